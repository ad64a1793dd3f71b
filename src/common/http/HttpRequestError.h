#pragma once
// The HTTP client's error domain, codes and messages, and the errors made once and shared.
#include <string>

#include "platform/foundation/Error.h"

namespace common::http {

inline constexpr const char* kHttpRequestErrorDomain = "HttpRequestErrorDomain";

// Codes of "HttpRequestErrorDomain" (10 is not used).
enum HttpRequestErrorCode : long {
    ConnectionFailureErrorType = 1,
    RequestTimedOutErrorType = 2,
    AuthenticationErrorType = 3,
    RequestCancelledErrorType = 4,
    UnableToCreateRequestErrorType = 5,
    InternalErrorWhileBuildingRequestType = 6,
    InternalErrorWhileApplyingCredentialsType = 7,
    FileManagementError = 8,
    TooMuchRedirectionErrorType = 9,
    CompressionError = 11,
};

class HttpRequestError {
public:
    static constexpr const char* kConnectionFailure = "A connection failure occurred";
    static constexpr const char* kSSLProblemFormat =
        "%@: SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong date)";
    static constexpr const char* kTimedOut = "The request timed out";
    static constexpr const char* kAuthenticationNeeded = "Authentication needed";
    static constexpr const char* kCancelled = "The request was cancelled";
    static constexpr const char* kUnableToCreateRequest = "Unable to create request (bad url?)";
    static constexpr const char* kUnableToCreateReadStream = "Unable to create read stream";
    static constexpr const char* kUnableToStartConnection = "Unable to start HTTP connection";
    static constexpr const char* kNoProxyInformation =
        "Unable to obtain information on proxy servers needed for request";
    static constexpr const char* kNoAuthenticationObject = "Failed to get authentication object from response headers";
    static constexpr const char* kCannotApplyCredentials = "Failed to apply credentials to request";
    static constexpr const char* kCannotApplyProxyCredentials = "Failed to apply proxy credentials to request";
    static constexpr const char* kNoFileAttributesFormat = "Failed to get attributes for file at path '%@'";
    static constexpr const char* kCannotMoveFileFormat = "Failed to move file from '%@' to '%@'";
    static constexpr const char* kCannotDeleteFileFormat = "Failed to delete file at path '%@'";
    static constexpr const char* kTooManyRedirects = "The request failed because it redirected too many times";

    // An error of the domain with the message as its localized description.
    static platform::ErrorRef make(long code, std::string message, platform::ErrorRef underlying = nullptr);

    // The canned errors (codes 2, 3, 4, 5 and 9), made once and shared by every request.
    static const platform::ErrorRef& timedOut();
    static const platform::ErrorRef& authenticationNeeded();
    static const platform::ErrorRef& cancelled();
    static const platform::ErrorRef& unableToCreateRequest();
    static const platform::ErrorRef& tooManyRedirects();

    // Code 1 for a stream failure; the SSL wording when the platform error is a TLS status
    // (-9818 to -9800). The platform error is attached as the underlying error.
    static platform::ErrorRef connectionFailure(const platform::ErrorRef& underlying);
    static bool isSSLStatus(long code) { return code >= -9818 && code <= -9800; }
};

}  // namespace common::http
