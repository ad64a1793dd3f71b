#pragma once
// NSIndexPath as tables use it: a section and a row. Immutable; equal by value, so it can key
// caches and sit in a Value (user info of row image requests).
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace platform::ui {

class NSIndexPath;
using NSIndexPathRef = std::shared_ptr<NSIndexPath>;

class NSIndexPath : public Object {
public:
    static NSIndexPathRef indexPathForRow(int row, int section);

    int section() const noexcept { return section_; }
    int row() const noexcept { return row_; }
    // Section first, then row: -1, 0 or 1.
    int compare(const NSIndexPath& other) const noexcept;

    bool isEqual(const Object& other) const override;
    std::string className() const override { return "NSIndexPath"; }
    // "<NSIndexPath 0x...> 2 indexes [section, row]"
    std::string description() const override;

    NSIndexPath(int row, int section) : section_(section), row_(row) {}

private:
    int section_;
    int row_;
};

// Equal index paths (both null counts as equal).
bool sameIndexPath(const NSIndexPathRef& a, const NSIndexPathRef& b);

}  // namespace platform::ui
