#pragma once
// Parsing JSON held in a string or in bytes, in one call. Each call uses its own decoder state,
// so nothing is cached between calls. Text forms take UTF-8 text: text that is not UTF-8
// fails with "An error occurred converting the contents of a NSString to UTF8.". Byte forms
// pass the bytes to the decoder as they are. A view without a data pointer stands for nil and
// gives absent. Absent on failure; the error through `error` when given.
#include <string_view>

#include "src/common/json/JSONDecoder.h"

namespace common::json::deserializing {

platform::Value objectFromJSONString(std::string_view text);
platform::Value objectFromJSONStringWithParseOptions(std::string_view text, ParseOptionFlags options,
                                                     platform::ErrorRef* error = nullptr);
platform::Value mutableObjectFromJSONString(std::string_view text);
platform::Value mutableObjectFromJSONStringWithParseOptions(std::string_view text, ParseOptionFlags options,
                                                            platform::ErrorRef* error = nullptr);

platform::Value objectFromJSONData(std::string_view data);
platform::Value objectFromJSONDataWithParseOptions(std::string_view data, ParseOptionFlags options,
                                                   platform::ErrorRef* error = nullptr);
platform::Value mutableObjectFromJSONData(std::string_view data);
platform::Value mutableObjectFromJSONDataWithParseOptions(std::string_view data, ParseOptionFlags options,
                                                          platform::ErrorRef* error = nullptr);

}  // namespace common::json::deserializing
