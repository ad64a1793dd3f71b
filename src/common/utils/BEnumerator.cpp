/*
 * Implements an array cursor whose every read goes through objectInArrayAtIndex, which
 * bounds-checks, then moves pos_ and stores the element. nextObject reads pos_+1, and firstObject
 * sets pos_ to 0 first.
 */
#include "src/common/utils/BEnumerator.h"

namespace common::utils {

void BEnumerator::setArray(platform::ArrayRef array) {
    array_ = std::move(array);
    pos_ = -1;
}

int BEnumerator::count() const noexcept { return array_ ? static_cast<int>(array_->count()) : 0; }

platform::Value BEnumerator::objectInArrayAtIndex(int i) {
    if (i < 0 || i >= count()) return {};
    pos_ = i;
    current_ = array_->at(static_cast<size_t>(i));
    return current_;
}

platform::Value BEnumerator::firstObject() {
    pos_ = 0;
    return objectInArrayAtIndex(0);
}

std::shared_ptr<BEnumerator> iterator(platform::ArrayRef array) {
    return std::make_shared<BEnumerator>(std::move(array));
}

}  // namespace common::utils
