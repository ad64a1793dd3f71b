/*
 * Declares the exception thrown for programming errors, carrying a name (one of the constants
 * below), a reason and optional user info. what() returns the "name: reason" string built in the
 * constructor, kept in what_ so its pointer lives as long as the exception itself.
 */
#pragma once
// NSException counterpart, thrown for programming errors only, with the exact name and reason.
#include <exception>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* kMallocException = "NSMallocException";
inline constexpr const char* kGenericException = "NSGenericException";

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, DictRef userInfo = nullptr);
    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }
    const DictRef& userInfo() const noexcept { return userInfo_; }
    // "name: reason"
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string name_;
    std::string reason_;
    DictRef userInfo_;
    // Kept as a member so the c_str() pointer handed out by what() stays valid for the object's
    // lifetime.
    std::string what_;
};

}  // namespace platform
