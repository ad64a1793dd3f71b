/*
 * Makes shared index paths and orders, compares and prints them section first, then row; isEqual
 * and sameIndexPath both go through compare, so they agree on equality.
 */
#include "platform/ui/NSIndexPath.h"

#include <cstdio>

namespace platform::ui {

NSIndexPathRef NSIndexPath::indexPathForRow(int row, int section) {
    return std::make_shared<NSIndexPath>(row, section);
}

int NSIndexPath::compare(const NSIndexPath& o) const noexcept {
    // Section 0 row 9 sorts before section 1 row 0.
    if (section_ != o.section_) return section_ < o.section_ ? -1 : 1;
    if (row_ != o.row_) return row_ < o.row_ ? -1 : 1;
    return 0;
}

bool NSIndexPath::isEqual(const Object& other) const {
    auto* o = dynamic_cast<const NSIndexPath*>(&other);
    return o && compare(*o) == 0;
}

std::string NSIndexPath::description() const {
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    return std::string("<NSIndexPath ") + addr + "> 2 indexes [" + std::to_string(section_) + ", " +
           std::to_string(row_) + "]";
}

bool sameIndexPath(const NSIndexPathRef& a, const NSIndexPathRef& b) {
    // Two nulls match; one null never does.
    if (!a || !b) return !a && !b;
    return a->compare(*b) == 0;
}

}  // namespace platform::ui
