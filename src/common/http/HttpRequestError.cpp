/*
 * Builds the errors of the HTTP client's domain. make() wraps the platform error factory with the
 * domain name. Five fixed errors are made once, on first use, and handed out by reference to every
 * caller. connectionFailure() builds code 1, with the SSL wording when the attached platform error
 * carries a TLS status code.
 */
#include "src/common/http/HttpRequestError.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/NoDestructor.h"

namespace common::http {

using platform::ErrorRef;

ErrorRef HttpRequestError::make(long code, std::string message, ErrorRef underlying) {
    return platform::Error::make(kHttpRequestErrorDomain, code, std::move(message), std::move(underlying));
}

namespace {
struct Canned {
    // All five are built together on the first canned() call and then shared, so every timed-out
    // request gets this same error object rather than a fresh one.
    ErrorRef timedOut = HttpRequestError::make(RequestTimedOutErrorType, HttpRequestError::kTimedOut);
    ErrorRef authentication = HttpRequestError::make(AuthenticationErrorType, HttpRequestError::kAuthenticationNeeded);
    ErrorRef cancelled = HttpRequestError::make(RequestCancelledErrorType, HttpRequestError::kCancelled);
    ErrorRef badURL = HttpRequestError::make(UnableToCreateRequestErrorType, HttpRequestError::kUnableToCreateRequest);
    ErrorRef redirects = HttpRequestError::make(TooMuchRedirectionErrorType, HttpRequestError::kTooManyRedirects);
};
// Never destroyed: the network thread outlives static destruction and may still hand these out
// while the process exits.
const Canned& canned() {
    static const platform::NoDestructor<Canned> c;
    return *c;
}
}  // namespace

const ErrorRef& HttpRequestError::timedOut() { return canned().timedOut; }
const ErrorRef& HttpRequestError::authenticationNeeded() { return canned().authentication; }
const ErrorRef& HttpRequestError::cancelled() { return canned().cancelled; }
const ErrorRef& HttpRequestError::unableToCreateRequest() { return canned().badURL; }
const ErrorRef& HttpRequestError::tooManyRedirects() { return canned().redirects; }

ErrorRef HttpRequestError::connectionFailure(const ErrorRef& underlying) {
    std::string message = kConnectionFailure;
    // For example, an underlying code of -9807 lies in -9818..-9800, so the plain text is put in
    // the format's %@; a null underlying keeps the plain text.
    if (underlying && isSSLStatus(underlying->code())) message = platform::fmt(kSSLProblemFormat, message);
    return make(ConnectionFailureErrorType, std::move(message), underlying);
}

}  // namespace common::http
