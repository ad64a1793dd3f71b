#pragma once
// NSError counterpart: a domain, a code and user info; held by shared_ptr.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace platform {

class Error;
using ErrorRef = std::shared_ptr<Error>;

inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";

// Platform domains whose numbers the Parts compare; stand-ins report in these values.
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kStreamSocketSSLErrorDomain = "kCFStreamErrorDomainSSL";
inline constexpr const char* kNetworkErrorDomain = "kCFErrorDomainCFNetwork";

class Error : public Object {
public:
    static ErrorRef make(std::string domain, long code, DictRef userInfo = nullptr);
    // Convenience: user info {NSLocalizedDescription: description[, NSUnderlyingError: underlying]}.
    static ErrorRef make(std::string domain, long code, std::string description, ErrorRef underlying = nullptr);

    const std::string& domain() const noexcept { return domain_; }
    long code() const noexcept { return code_; }
    // Never null: an empty immutable dictionary when none was given.
    const DictRef& userInfo() const noexcept { return userInfo_; }
    // The user info's NSLocalizedDescription, else "The operation couldn’t be completed. (%@ error %ld.)".
    std::string localizedDescription() const;
    ErrorRef underlyingError() const;

    std::string className() const override { return "NSError"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;

private:
    Error(std::string domain, long code, DictRef userInfo);
    std::string domain_;
    long code_;
    DictRef userInfo_;
};

}  // namespace platform
