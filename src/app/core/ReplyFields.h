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
// Which kinds of value a text field takes.
enum class ReplyTextKinds {
    TextOrNumber,  // text as it is, a number as its decimal text
    TextOnly,      // text alone
};
// A text field, the one "value to text" rule of the application: text as it is, a number as
// its decimal text (unless `kinds` takes text alone); none for anything else (null, absent,
// containers).
std::optional<std::string> replyText(const platform::Value& value, ReplyTextKinds kinds = ReplyTextKinds::TextOrNumber);

}  // namespace app::core
