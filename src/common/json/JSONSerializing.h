#pragma once
// Writing a dictionary, an array or a string as JSON in one call. The receiver's kind chooses
// the form, as the platform's dynamic dispatch would: arrays and dictionaries are written as
// JSON documents, a string as a JSON string (with its quotes unless told otherwise). Absent
// receivers give absent. "Data" forms give a data value of UTF-8 bytes, "String" forms a
// string value; absent on failure, with the error through `error` when given.
#include "src/common/json/JSONSerializer.h"

namespace common::json::serializing {

platform::Value JSONData(const platform::Value& receiver);
platform::Value JSONString(const platform::Value& receiver);

// Arrays and dictionaries.
platform::Value JSONDataWithOptions(const platform::Value& collection, SerializeOptionFlags options,
                                    platform::ErrorRef* error = nullptr);
platform::Value JSONStringWithOptions(const platform::Value& collection, SerializeOptionFlags options,
                                      platform::ErrorRef* error = nullptr);
platform::Value JSONDataWithOptionsUsingDelegate(const platform::Value& collection, SerializeOptionFlags options,
                                                 const std::shared_ptr<platform::Object>& delegate,
                                                 const UnsupportedClassSelector& selector,
                                                 platform::ErrorRef* error = nullptr);
platform::Value JSONStringWithOptionsUsingDelegate(const platform::Value& collection, SerializeOptionFlags options,
                                                   const std::shared_ptr<platform::Object>& delegate,
                                                   const UnsupportedClassSelector& selector,
                                                   platform::ErrorRef* error = nullptr);
platform::Value JSONDataWithOptionsUsingBlock(const platform::Value& collection, SerializeOptionFlags options,
                                              const UnsupportedClassBlock& block, platform::ErrorRef* error = nullptr);
platform::Value JSONStringWithOptionsUsingBlock(const platform::Value& collection, SerializeOptionFlags options,
                                                const UnsupportedClassBlock& block,
                                                platform::ErrorRef* error = nullptr);

// Strings.
platform::Value JSONDataWithOptions(const platform::Value& string, SerializeOptionFlags options, bool includeQuotes,
                                    platform::ErrorRef* error = nullptr);
platform::Value JSONStringWithOptions(const platform::Value& string, SerializeOptionFlags options, bool includeQuotes,
                                      platform::ErrorRef* error = nullptr);

}  // namespace common::json::serializing
