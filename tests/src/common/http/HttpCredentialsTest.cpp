// The session credential store: exact matches before close ones (same host, scheme and port),
// realm and credential filters, records identified by their credentials object.
#include "src/common/http/HttpCredentials.h"

#include <gtest/gtest.h>

namespace {

using common::http::HttpCredentials;
using common::http::HttpCredentialsRef;
using common::http::HttpSessionCredentialRecord;
using common::http::HttpSessionCredentialStore;
using platform::Secret;

// Each call makes a new shared credentials object, so two calls with equal values give two
// different objects. The store identifies records by object, which the removal test relies on.
HttpCredentialsRef creds(const std::string& user, const std::string& password) {
    auto c = std::make_shared<HttpCredentials>();
    c->user = user;
    c->password = Secret(password);
    return c;
}

// Builds a URL-scoped record with the proxy fields left unset. When no realm is given, the record
// carries none, and only a lookup that names no realm finds it, as the realm rows below show.
HttpSessionCredentialRecord record(const std::string& url, HttpCredentialsRef c,
                                   std::optional<std::string> realm = std::nullopt) {
    HttpSessionCredentialRecord r;
    r.url = platform::net::Url::parse(url);
    r.credentials = std::move(c);
    r.authenticationRealm = std::move(realm);
    return r;
}

TEST(SessionCredentialStore, LookupTable) {
    HttpSessionCredentialStore store;
    // Four distinct objects, one per record, so each table row can say exactly which record a
    // lookup returned by comparing pointers.
    auto closeA = creds("a", "1"), exact = creds("b", "2"), otherPort = creds("c", "3"), realmed = creds("d", "4");
    // closeA is stored before exact on the same host, scheme and default port but another path. It
    // is therefore the first close match, and the first table row shows that a later exact match
    // still wins over it.
    store.store(record("http://h.example/other", closeA));
    // Same host and scheme but port 8080, so only lookups on that port may find it.
    store.store(record("http://h.example:8080/x", otherPort));
    store.store(record("http://h.example/x", exact));
    // The only https record and the only one with a realm. It answers https lookups that name no
    // realm or name this realm.
    store.store(record("https://h.example/y", realmed, "vault"));

    // One lookup per row. Each of realm, user and password is a filter only when given, and a null
    // expected means no record is found.
    struct Case {
        const char* name;
        const char* url;
        std::optional<std::string> realm, user, password;
        HttpCredentialsRef expected;
    } cases[] = {
        {"ExactWinsOverAnEarlierCloseMatch", "http://h.example/x", {}, {}, {}, exact},
        {"CloseMatchIsTheFirst", "http://h.example/z", {}, {}, {}, closeA},
        {"PortMustMatch", "http://h.example:8080/q", {}, {}, {}, otherPort},
        {"SchemeMustMatch", "https://h.example/x", {}, {}, {}, realmed},
        {"RealmFilters", "https://h.example/y", "other", {}, {}, nullptr},
        {"RealmMatches", "https://h.example/y", "vault", {}, {}, realmed},
        {"OtherCredentialsSkipTheExact", "http://h.example/x", {}, "a", "1", closeA},
        {"UnknownHost", "http://elsewhere.example/x", {}, {}, {}, nullptr},
    };
    for (const auto& c : cases) {
        std::optional<Secret> pw;
        // The password is wrapped in a Secret only when the row gives one, so rows without a
        // password pass no password filter at all.
        if (c.password) pw = Secret(*c.password);
        auto found = store.findForURL(*platform::net::Url::parse(c.url), c.realm, c.user, pw);
        // Compares the found record's credentials pointer with the expected object, so a record
        // holding equal values but another object would fail the row.
        EXPECT_EQ(found ? found->credentials : nullptr, c.expected) << c.name;
    }
}

TEST(SessionCredentialStore, StoringTheSameCredentialsReplacesAndRemovingDropsOne) {
    HttpSessionCredentialStore store;
    auto c = creds("a", "1");
    store.store(record("http://h.example/1", c));
    // Same credentials object under a second URL: the store replaces the first record instead of
    // adding one, and the survivor keeps the later URL.
    store.store(record("http://h.example/2", c));
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].url->absoluteString(), "http://h.example/2");
    store.remove(creds("a", "1"));  // equal values, another object: nothing to remove
    EXPECT_EQ(store.records().size(), 1u);
    store.remove(c);
    EXPECT_TRUE(store.records().empty());

    // A proxy record has no URL, only a proxy host and port. findForProxy finds it only when both
    // match, so port 3129 finds nothing.
    HttpSessionCredentialRecord proxy;
    proxy.credentials = c;
    proxy.proxyHost = "p.example";
    proxy.proxyPort = 3128;
    store.store(proxy);
    EXPECT_TRUE(store.findForProxy("p.example", 3128));
    EXPECT_FALSE(store.findForProxy("p.example", 3129));
}

}  // namespace
