#include "platform/foundation/Exception.h"

namespace platform {

// Builds the "name: reason" text once, here, so what() returns a pointer into a member without
// allocating.
Exception::Exception(std::string name, std::string reason, DictRef userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {
    what_.reserve(name_.size() + 2 + reason_.size());
    what_ += name_;
    what_ += ": ";
    what_ += reason_;
}

}  // namespace platform
