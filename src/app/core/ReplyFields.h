#pragma once
// Reading fields of a decoded backend or service reply whose types cannot be trusted.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace app::core {

// The value at the path of dictionary keys; absent as soon as a step is not a dictionary or
// lacks the key.
platform::Value replyValueAtPath(const platform::Value& root, std::initializer_list<std::string_view> path);
// A text field: text as it is, a number as its decimal text; none for anything else (null,
// absent, containers).
std::optional<std::string> replyText(const platform::Value& value);

}  // namespace app::core
