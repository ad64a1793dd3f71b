/*
 * Keeps credential records for servers or proxies in one vector under a leaf lock, and answers
 * look-ups by URL or by proxy address. store first removes records that hold the same credentials
 * pointer and then appends, so each pointer has one record. findForURL filters by realm and by
 * user and password, then prefers an exact URL match over the first record with the same host,
 * scheme and port. Every call returns copies, so callers get snapshots.
 */
#include "src/common/http/HttpCredentials.h"

#include <algorithm>

namespace common::http {

namespace {

// The scheme is compared lowercased, while host and port are compared as the Url returns them.
bool sameCredentialOrigin(const platform::net::Url& a, const platform::net::Url& b) {
    return a.host() == b.host() && a.schemeLower() == b.schemeLower() && a.port() == b.port();
}

// A missing realm on the query accepts any realm, and the user is checked only when a password is
// given too.
bool acceptable(const HttpSessionCredentialRecord& r, const std::optional<std::string>& realm,
                const std::optional<std::string>& user, const std::optional<platform::Secret>& password) {
    if (realm && r.authenticationRealm != realm) return false;
    // A record with null credentials passes this test, so it stays a candidate even when user and
    // password are given; passwords are compared by their revealed strings.
    if (user && password && r.credentials &&
        (r.credentials->user != *user || r.credentials->password.reveal() != password->reveal()))
        return false;
    return true;
}

}  // namespace

void HttpSessionCredentialStore::store(HttpSessionCredentialRecord record) {
    platform::MutexLock lock(lock_);
    // Equality is shared_ptr pointer equality, so two distinct objects with the same user and
    // password both stay.
    std::erase_if(records_, [&](const auto& r) { return r.credentials == record.credentials; });
    records_.push_back(std::move(record));
}

void HttpSessionCredentialStore::remove(const HttpCredentialsRef& credentials) {
    if (!credentials) return;
    platform::MutexLock lock(lock_);
    // Only the first record holding the pointer is removed, and store keeps at most one per
    // pointer.
    auto it =
        std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.credentials == credentials; });
    if (it != records_.end()) records_.erase(it);
}

void HttpSessionCredentialStore::clear() {
    platform::MutexLock lock(lock_);
    records_.clear();
}

std::vector<HttpSessionCredentialRecord> HttpSessionCredentialStore::records() const {
    platform::MutexLock lock(lock_);
    return records_;
}

std::optional<HttpSessionCredentialRecord> HttpSessionCredentialStore::findForURL(
    const platform::net::Url& url, const std::optional<std::string>& realm, const std::optional<std::string>& user,
    const std::optional<platform::Secret>& password) const {
    platform::MutexLock lock(lock_);
    const HttpSessionCredentialRecord* close = nullptr;
    for (const auto& r : records_) {
        // Records without a URL, such as proxy records, are never candidates here.
        if (!r.url || !acceptable(r, realm, user, password)) continue;
        if (*r.url == url) return r;
        // The first origin match in vector order is kept while the scan goes on for an exact one;
        // the pointer stays valid because the lock is held until the copy is made.
        if (!close && sameCredentialOrigin(*r.url, url)) close = &r;
    }
    if (close) return *close;
    return std::nullopt;
}

std::optional<HttpSessionCredentialRecord> HttpSessionCredentialStore::findForProxy(const std::string& host,
                                                                                    int port) const {
    platform::MutexLock lock(lock_);
    // Host and port must both match exactly, and the first record in store order wins.
    for (const auto& r : records_)
        if (r.proxyHost == host && r.proxyPort == port) return r;
    return std::nullopt;
}

}  // namespace common::http
