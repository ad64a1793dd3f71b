/*
 * Builds error objects for the network domains, attaching a fixed English description when the
 * domain and code are known, and translates errno values into the platform's POSIX codes. The
 * domain helpers all go through makeNetError, so adding a text in posixText or networkText changes
 * every error made for that code.
 */
#include "platform/network/NetErrors.h"

#include <cerrno>

namespace platform::net {

namespace {

// Codes outside this switch, including raw errno values passed through by bsdErrno, get no text.
const char* posixText(long code) {
    switch (code) {
        case kPosixIoError: return "Input/output error";
        case kPosixBrokenPipe: return "Broken pipe";
        case kPosixNetworkUnreachable: return "Network is unreachable";
        case kPosixConnectionReset: return "Connection reset by peer";
        case kPosixNotConnected: return "Socket is not connected";
        case kPosixTimedOut: return "Operation timed out";
        case kPosixConnectionRefused: return "Connection refused";
        case kPosixHostUnreachable: return "No route to host";
        default: return nullptr;
    }
}

const char* networkText(long code) {
    switch (code) {
        case kNetErrorUnknown: return "An unknown error occurred.";
        case kNetErrorBadUrl: return "unsupported URL";
        case kNetErrorTimedOut: return "The request timed out.";
        case kNetErrorUnsupportedUrl: return "unsupported URL";
        case kNetErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case kNetErrorCannotConnectToHost: return "Could not connect to the server.";
        case kNetErrorNetworkConnectionLost: return "The network connection was lost.";
        case kNetErrorBadServerResponse: return "The server returned a bad response.";
        case kNetErrorCannotParseResponse: return "cannot parse response";
        case kNetErrorHttpProxyConnectionFailure: return "The proxy refused the connection.";
        case kNetErrorSocksFailure: return "The SOCKS proxy connection failed.";
        default: return nullptr;
    }
}

}  // namespace

ErrorRef makeNetError(const std::string& domain, long code) {
    const char* text = nullptr;
    // The network and URL domains share one table, and every code in the SSL stream domain gets
    // the same text.
    if (domain == kPosixErrorDomain) text = posixText(code);
    else if (domain == kNetworkErrorDomain || domain == kURLErrorDomain) text = networkText(code);
    else if (domain == kStreamSocketSSLErrorDomain)
        text = "An SSL error has occurred and a secure connection to the server cannot be made.";
    // An unknown domain or code yields an error with no description rather than one with an empty
    // description.
    if (!text) return Error::make(domain, code);
    return Error::make(domain, code, std::string(text));
}

// Each helper fixes the domain, so posixError(kPosixTimedOut) gets the text for a timed-out
// operation.
ErrorRef posixError(long code) { return makeNetError(kPosixErrorDomain, code); }
ErrorRef networkError(long code) { return makeNetError(kNetworkErrorDomain, code); }
ErrorRef sslError(long code) { return makeNetError(kStreamSocketSSLErrorDomain, code); }

// Named errno values map to the matching POSIX constants and a few more map to fixed codes; any
// other value passes through unchanged. For example, EPIPE becomes kPosixBrokenPipe.
long bsdErrno(int e) {
    switch (e) {
        case EPIPE: return kPosixBrokenPipe;
        case ECONNRESET: return kPosixConnectionReset;
        case ENOTCONN: return kPosixNotConnected;
        case ETIMEDOUT: return kPosixTimedOut;
        case ECONNREFUSED: return kPosixConnectionRefused;
        case EHOSTUNREACH: return kPosixHostUnreachable;
        case ENETUNREACH: return kPosixNetworkUnreachable;
        case EIO: return kPosixIoError;
        case ECONNABORTED: return 53;
        case EADDRNOTAVAIL: return 49;
        case EADDRINUSE: return 48;
        case ENETDOWN: return 50;
        case EHOSTDOWN: return 64;
        default: return e;
    }
}

}  // namespace platform::net
