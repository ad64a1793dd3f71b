#pragma once
// Handlers for HttpTestServer that ask for credentials the way real servers and proxies do:
// Basic, Digest (MD5, qop "auth", checking the response) and a scripted NTLM exchange that
// hands out a challenge and reads the domain and user of the final message.
#include <optional>
#include <string>

#include "tests/support/HttpTestServer.h"

namespace tvapp::test {

// "Basic " and the Base64 of "user:password".
std::string basicAuthorization(const std::string& user, const std::string& password);

// 200 "secret" for the right credentials, else 401 with a Basic challenge for the realm.
// `proxy` answers 407 and reads "Proxy-Authorization" instead.
HttpTestServer::Handler basicAuthHandler(std::string user, std::string password, std::string realm = "tv",
                                         bool proxy = false);

// 200 "digested" for a correct Digest response, else 401 with a challenge (realm "dig").
// As a real server does, the digest is checked against the request it rides on: its "uri"
// names the request-target received (an absolute target may be named by its path and query),
// and the response is computed from the method received. `proxy` answers 407 and reads
// "Proxy-Authorization" instead (a CONNECT's target is its "host:port").
HttpTestServer::Handler digestAuthHandler(std::string user, std::string password, bool proxy = false);

// What the final NTLM message named.
struct NtlmIdentity {
    std::string domain, user;
};
// Decodes the domain and user of an NTLM authenticate message (Base64 text after "NTLM ").
std::optional<NtlmIdentity> parseNtlmAuthenticate(const std::string& base64);

// A server (or, with `proxy`, a proxy) speaking NTLM: no credentials → 401 "NTLM"; a negotiate
// message → 401 with a challenge; an authenticate message naming the expected domain and user
// → 200 "ntlm <domain>\<user>", other names → 401 "NTLM".
HttpTestServer::Handler ntlmAuthHandler(std::string domain, std::string user, bool proxy = false);

}  // namespace tvapp::test
