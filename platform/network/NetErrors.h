#pragma once
// Error numbers the network stand-ins report, in the platform's own numbering, so the HTTP
// client can compare them the way the platform's callers do.
#include <string>

#include "platform/foundation/Error.h"

namespace platform::net {

// POSIX domain (kPosixErrorDomain), with the platform's (BSD) numbers, not Linux's.
inline constexpr long kPosixBrokenPipe = 32;          // EPIPE
inline constexpr long kPosixConnectionReset = 54;     // ECONNRESET
inline constexpr long kPosixNotConnected = 57;        // ENOTCONN
inline constexpr long kPosixTimedOut = 60;            // ETIMEDOUT
inline constexpr long kPosixConnectionRefused = 61;   // ECONNREFUSED
inline constexpr long kPosixHostUnreachable = 65;     // EHOSTUNREACH
inline constexpr long kPosixNetworkUnreachable = 51;  // ENETUNREACH
inline constexpr long kPosixIoError = 5;              // EIO

// Network domain (kNetworkErrorDomain); the URL-loading numbers.
inline constexpr long kNetErrorUnknown = -998;
inline constexpr long kNetErrorBadUrl = -1000;
inline constexpr long kNetErrorTimedOut = -1001;
inline constexpr long kNetErrorUnsupportedUrl = -1002;
inline constexpr long kNetErrorCannotFindHost = -1003;
inline constexpr long kNetErrorCannotConnectToHost = -1004;
inline constexpr long kNetErrorNetworkConnectionLost = -1005;
inline constexpr long kNetErrorBadServerResponse = -1011;
inline constexpr long kNetErrorCannotParseResponse = -1017;
inline constexpr long kNetErrorHttpProxyConnectionFailure = -1019;  // tunnel refused by the proxy
inline constexpr long kNetErrorSocksFailure = -1020;

// TLS status codes (kStreamSocketSSLErrorDomain); the Parts treat -9818..-9800 as "SSL problem".
inline constexpr long kSslProtocol = -9800;           // errSSLProtocol
inline constexpr long kSslNegotiation = -9801;        // errSSLNegotiation
inline constexpr long kSslFatalAlert = -9802;         // errSSLFatalAlert
inline constexpr long kSslClosedAbort = -9806;        // errSSLClosedAbort
inline constexpr long kSslXCertChainInvalid = -9807;  // errSSLXCertChainInvalid
inline constexpr long kSslBadCert = -9808;            // errSSLBadCert
inline constexpr long kSslCrypto = -9809;             // errSSLCrypto
inline constexpr long kSslUnknownRootCert = -9812;    // errSSLUnknownRootCert
inline constexpr long kSslNoRootCert = -9813;         // errSSLNoRootCert
inline constexpr long kSslCertExpired = -9814;        // errSSLCertExpired
inline constexpr long kSslCertNotYetValid = -9815;    // errSSLCertNotYetValid
inline constexpr long kSslClosedNoNotify = -9816;     // errSSLClosedNoNotify
inline constexpr long kSslBadCipherSuite = -9818;     // errSSLBadCipherSuite

inline constexpr long kSslFirstStatus = -9818;
inline constexpr long kSslLastStatus = -9800;
inline bool isSslStatus(long code) { return code >= kSslFirstStatus && code <= kSslLastStatus; }

// An error in one of the domains above with the platform's wording as its description.
ErrorRef makeNetError(const std::string& domain, long code);
ErrorRef posixError(long code);
ErrorRef networkError(long code);
ErrorRef sslError(long code);

// The platform's (BSD) POSIX number for a Linux errno value; unknown values pass through.
long bsdErrno(int linuxErrno);

}  // namespace platform::net
