#pragma once
// A cursor over an array that can step forward and jump, remembering the element last reached.
// Before the first step `pos` is -1 and `currentObject` is absent. A step out of range answers
// absent and leaves the cursor where it was.
#include <memory>

#include "platform/foundation/Value.h"

namespace common::utils {

class BEnumerator {
public:
    explicit BEnumerator(platform::ArrayRef array = nullptr) { setArray(std::move(array)); }

    void setArray(platform::ArrayRef array);
    const platform::ArrayRef& array() const noexcept { return array_; }

    // The element at i (0 <= i < count), which becomes the current one; absent otherwise.
    platform::Value objectInArrayAtIndex(int i);
    // Jumps to 0, then reads it (an empty array leaves pos at 0 and answers absent).
    platform::Value firstObject();
    platform::Value nextObject() { return objectInArrayAtIndex(pos_ + 1); }

    int count() const noexcept;
    int pos() const noexcept { return pos_; }
    void setPos(int pos) noexcept { pos_ = pos; }
    const platform::Value& currentObject() const noexcept { return current_; }

private:
    platform::ArrayRef array_;
    int pos_ = -1;
    platform::Value current_;
};

// A new cursor over the array.
std::shared_ptr<BEnumerator> iterator(platform::ArrayRef array);

}  // namespace common::utils
