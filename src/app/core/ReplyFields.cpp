/*
 * Walks reply values by dictionary keys and reads text fields leniently.
 */
#include "src/app/core/ReplyFields.h"

namespace app::core {

platform::Value replyValueAtPath(const platform::Value& root, std::initializer_list<std::string_view> path) {
    // An empty path answers the root itself.
    platform::Value at = root;
    for (std::string_view key : path) {
        if (!at.isDictionary()) return {};
        at = at.dict()->get(key);
    }
    return at;
}

std::optional<std::string> replyText(const platform::Value& value, ReplyTextKinds kinds) {
    if (value.isString()) return value.str();
    // A number becomes its description only when kinds allows numbers.
    if (value.isNumber() && kinds == ReplyTextKinds::TextOrNumber) return value.description();
    return std::nullopt;
}

}  // namespace app::core
