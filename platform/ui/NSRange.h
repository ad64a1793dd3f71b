#pragma once
// NSRange: a location and a length, in UTF-16 units where it indexes text (text fields and
// text views report edits this way).
#include <cstddef>

namespace platform::ui {

struct NSRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

inline constexpr NSRange NSMakeRange(size_t location, size_t length) { return {location, length}; }

}  // namespace platform::ui
