#pragma once
// A user name, password and (for NTLM) account domain applied to a request, and the
// class-wide session stores that remember which credentials worked for a server or a proxy.
// Records are identified by their credentials object: storing one replaces any record holding
// the same object, removing drops the first such record.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/Secret.h"
#include "platform/network/HttpAuthentication.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpLockOrder.h"

namespace common::http {

struct HttpCredentials {
    std::string user;
    platform::Secret password;
    std::string domain;  // empty unless the challenge needs an account domain
};
using HttpCredentialsRef = std::shared_ptr<const HttpCredentials>;

struct HttpSessionCredentialRecord {
    // Absent for Basic credentials sent before any challenge.
    platform::net::HttpAuthenticationRef authentication;
    HttpCredentialsRef credentials;
    std::optional<platform::net::Url> url;  // server records
    std::string proxyHost;                  // proxy records
    int proxyPort = 0;
    std::optional<std::string> authenticationScheme;
    std::optional<std::string> authenticationRealm;
};

// One store (server or proxy). Its lock is a leaf: nothing else is taken while it is held.
class HttpSessionCredentialStore {
public:
    void store(HttpSessionCredentialRecord record);
    void remove(const HttpCredentialsRef& credentials);
    void clear();
    std::vector<HttpSessionCredentialRecord> records() const;

    // The first record for exactly this URL, else the first with the URL's host, scheme and
    // port. A record with another realm (when `realm` is given) or other credentials (when
    // `user` and `password` are given) is never a candidate.
    std::optional<HttpSessionCredentialRecord> findForURL(const platform::net::Url& url,
                                                          const std::optional<std::string>& realm,
                                                          const std::optional<std::string>& user,
                                                          const std::optional<platform::Secret>& password) const;
    // The first record for this proxy host and port.
    std::optional<HttpSessionCredentialRecord> findForProxy(const std::string& host, int port) const;

private:
    mutable platform::Mutex lock_{lock_order::kLeaf};
    std::vector<HttpSessionCredentialRecord> records_ GUARDED_BY(lock_);
};

}  // namespace common::http
