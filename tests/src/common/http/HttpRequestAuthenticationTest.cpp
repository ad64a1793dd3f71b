// Requests against loopback servers that ask for credentials: Basic sent before a challenge
// and kept for the session, Digest answered in one restart, refused credentials that end with
// code 3 without hammering the server, the delegate's answer, synchronous requests that never
// prompt, and the persistent credential file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/network/CredentialStorage.h"
#include "platform/network/HttpAuthentication.h"
#include "src/common/http/HttpCredentials.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestDelegate.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/AuthTestHandlers.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Secret;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

using tvapp::test::basicAuthorization;

// Handler that accepts Basic credentials only for this one user and password.
HttpTestServer::Handler basicServer(std::string user, std::string password) {
    return tvapp::test::basicAuthHandler(std::move(user), std::move(password));
}

// Counts the logged requests that carried an Authorization header, whatever its value.
size_t countAuthorized(const HttpTestServer& s) {
    size_t n = 0;
    for (const auto& r : s.requests()) n += r.header("Authorization").has_value();
    return n;
}

HttpRequestRef get(const std::string& url) { return HttpRequest::requestWithURL(tvapp::test::url(url)); }

// The session credential stores are shared by every request in the process. Each test therefore
// starts with both stores empty.
class AuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpRequest::sessionCredentialsStore().clear();
        HttpRequest::sessionProxyCredentialsStore().clear();
    }
    // Clearing the stores again after the test keeps its saved credentials out of the next test.
    void TearDown() override { SetUp(); }
    tvapp::test::TempAppRoot root_;
};

TEST_F(AuthTest, BasicGoesBeforeTheChallengeAndIsKeptForThatServerOnly) {
    HttpTestServer server, other;
    server.setHandler(basicServer("ann", "pw"));
    other.setHandler(basicServer("ann", "pw"));

    // With the scheme set to Basic, the credentials go out with the first request instead of
    // waiting for a 401.
    auto first = get(server.url("/a"));
    first->setUsername("ann");
    first->setPassword(Secret("pw"));
    first->setAuthenticationScheme("Basic");
    ASSERT_TRUE(tvapp::test::run(first));
    EXPECT_EQ(server.requestCount(), 1u);  // no 401 round trip
    EXPECT_EQ(first->responseString(), "secret");

    // This request has no credentials of its own. It still gets in, because the first request's
    // credentials were kept for the session and sent again.
    auto again = get(server.url("/a"));
    ASSERT_TRUE(tvapp::test::run(again));
    EXPECT_EQ(server.requests().back().header("Authorization"), basicAuthorization("ann", "pw"));

    // The session credentials belong to the first server only. No request to the other server
    // carries Authorization, so its 401 ends in AuthenticationErrorType.
    auto elsewhere = get(other.url("/a"));
    EXPECT_FALSE(tvapp::test::run(elsewhere));
    EXPECT_EQ(countAuthorized(other), 0u);
    ASSERT_TRUE(elsewhere->error());
    EXPECT_EQ(elsewhere->error()->code(), common::http::AuthenticationErrorType);
}

TEST_F(AuthTest, WithoutCredentialsBeforeTheChallengeTheFirstRequestGoesBareAndThe401IsAnswered) {
    HttpTestServer server;
    server.setHandler(basicServer("ann", "pw"));
    auto r = get(server.url("/a"));
    r->setUsername("ann");
    r->setPassword(Secret("pw"));
    r->setAuthenticationScheme("Basic");
    // With this off, the first request goes out bare. The credentials are sent only in answer to
    // the 401, which makes two server requests.
    r->setShouldPresentCredentialsBeforeChallenge(false);
    ASSERT_TRUE(tvapp::test::run(r));
    EXPECT_EQ(r->responseString(), "secret");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), basicAuthorization("ann", "pw"));
}

// The proxy flag is part of the key. The same host, port, scheme and realm hold one credential for
// the server and another for the proxy, and removing one leaves the other.
TEST_F(AuthTest, AProxysAndAServersPasswordForOneSpaceAreTwoEntries) {
    auto& storage = platform::net::CredentialStorage::shared();
    platform::net::ProtectionSpace server{"h.example", 8080, "http", "r", false};
    platform::net::ProtectionSpace proxy = server;
    proxy.proxy = true;
    ASSERT_TRUE(storage.setDefaultCredential({"su", Secret("server-pw")}, server));
    ASSERT_TRUE(storage.setDefaultCredential({"pu", Secret("proxy-pw")}, proxy));
    const auto forServer = storage.defaultCredential(server);
    const auto forProxy = storage.defaultCredential(proxy);
    ASSERT_TRUE(forServer && forProxy);
    EXPECT_EQ(forServer->password.reveal(), "server-pw");
    EXPECT_EQ(forProxy->password.reveal(), "proxy-pw");
    storage.removeDefaultCredential(proxy);
    EXPECT_FALSE(storage.defaultCredential(proxy));
    const auto serverKept = storage.defaultCredential(server);
    ASSERT_TRUE(serverKept);
    EXPECT_EQ(serverKept->user, "su");
}

// No scheme is set. The request learns Digest and the realm from the 401's challenge and answers
// in a second request. The working credentials are then kept once in the session store.
TEST_F(AuthTest, DigestSucceedsInOneRestart) {
    HttpTestServer server;
    server.setHandler(tvapp::test::digestAuthHandler("bob", "s3cret"));
    auto r = get(server.url("/d?x=1"));
    r->setUsername("bob");
    r->setPassword(Secret("s3cret"));
    ASSERT_TRUE(tvapp::test::run(r));
    EXPECT_EQ(r->responseString(), "digested");
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(r->authenticationScheme(), "Digest");
    EXPECT_EQ(r->authenticationRealm(), "dig");
    ASSERT_EQ(HttpRequest::sessionCredentialsStore().records().size(), 1u);
}

TEST_F(AuthTest, CredentialsInTheUrlAnswerTheChallenge) {
    HttpTestServer server;
    server.setHandler(basicServer("u", "p"));
    // The user and password come from the URL. The count of two shows they are sent in answer to
    // the challenge, not before it.
    auto r = get("http://u:p@127.0.0.1:" + std::to_string(server.port()) + "/x");
    ASSERT_TRUE(tvapp::test::run(r));
    EXPECT_EQ(server.requestCount(), 2u);
}

// Supplies fixed credentials every time it is asked (or cancels), counting the questions.
class AnsweringDelegate : public platform::Object, public common::http::HttpAuthenticationDelegate {
public:
    AnsweringDelegate(std::string user, std::string password, bool cancel)
        : user_(std::move(user)), password_(std::move(password)), cancel_(cancel) {}
    // Every call is counted. A cancelling delegate calls cancelAuthentication; otherwise it sets
    // its fixed user and password and asks the request to retry with them.
    void authenticationNeededForRequest(HttpRequest& r) override {
        ++asked;
        if (cancel_) {
            r.cancelAuthentication();
            return;
        }
        r.setUsername(user_);
        r.setPassword(Secret(password_));
        r.retryUsingSuppliedCredentials();
    }
    std::atomic<int> asked{0};

private:
    std::string user_, password_;
    bool cancel_;
};

// One way credentials can fail to get in. maxServerRequests is the most requests the server may
// see before the request has to give up.
struct RejectionCase {
    const char* name;
    std::optional<std::string> user, password;  // set on the request
    std::optional<std::string> delegateUser;    // a delegate that answers with these
    bool delegateCancels;
    bool alwaysRefuse;  // the server answers 401 whatever it is sent
    size_t maxServerRequests;
};
void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

class RejectionTest : public AuthTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(RejectionTest, EndsWithCode3AndABoundedNumberOfAttempts) {
    const RejectionCase& c = GetParam();
    HttpTestServer server;
    // A server that always refuses rejects even the right password, so retries cannot succeed.
    if (c.alwaysRefuse)
        server.setHandler([](const TestRequest&) {
            return TestResponse::text("no", 401).header("WWW-Authenticate", "Basic realm=\"tv\"");
        });
    else server.setHandler(basicServer("right", "right"));
    auto r = get(server.url("/p"));
    if (c.user) r->setUsername(*c.user);
    if (c.password) r->setPassword(Secret(*c.password));
    std::shared_ptr<AnsweringDelegate> d;
    if (c.delegateUser || c.delegateCancels) {
        // The delegate always answers with the password "wrong", whatever delegateUser holds. A
        // cancelling delegate gets an empty user.
        d = std::make_shared<AnsweringDelegate>(c.delegateUser.value_or(""), "wrong", c.delegateCancels);
        r->setDelegate(d);
    }
    tvapp::test::Recorder rec;
    auto keepDelegate = d;
    // Each block logs its name, so the test can count how often the failed block ran.
    r->setCompletionBlock([l = rec.log] { l->add("block:finished"); });
    r->setFailedBlock([l = rec.log] { l->add("block:failed"); });
    r->startAsynchronous();
    // Waits until a block has run and the request reports it is finished. It then pumps once more,
    // so late callbacks land before anything is counted.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); })) << "request never ended";
    tvapp::test::pumpPending();
    EXPECT_EQ(rec.log->count("block:failed"), 1u);
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code(), common::http::AuthenticationErrorType);
    EXPECT_EQ(r->error()->localizedDescription(), "Authentication needed");
    // The upper bound is the point of the test. A request that kept retrying refused credentials
    // would send more requests than this.
    EXPECT_LE(server.requestCount(), c.maxServerRequests);
    // A delegate that keeps answering must be asked at least twice. A refusal of its credentials
    // therefore leads back to it instead of reusing the old answer.
    if (d && !c.delegateCancels) {
        EXPECT_GE(d->asked.load(), 2) << "the delegate was asked again after a refusal";
    }
    // Refused credentials are never kept in the session store.
    EXPECT_TRUE(HttpRequest::sessionCredentialsStore().records().empty());
}

// NoCredentials allows one request: with nothing to offer, the first 401 ends it. WrongPassword
// allows two: a bare request, then one with the credentials. The delegate cases allow one request
// plus one for each permitted application of credentials, kMaxCredentialApplications + 1 in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectionTest,
    ::testing::Values(
        RejectionCase{"NoCredentials", {}, {}, {}, false, false, 1},
        RejectionCase{"WrongPassword", "right", "wrong", {}, false, false, 2},
        RejectionCase{
            "DelegateGivesWrongValues", {}, {}, "wrong", false, false, HttpRequest::kMaxCredentialApplications + 1},
        RejectionCase{"DelegateCancels", {}, {}, {}, true, false, 1},
        RejectionCase{"ServerAlwaysRefuses", "right", "right", {}, false, true, 2},
        RejectionCase{"ServerAlwaysRefusesAndDelegateInsists",
                      {},
                      {},
                      "right",
                      false,
                      true,
                      HttpRequest::kMaxCredentialApplications + 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthTest, DelegateWithTheRightAnswerGetsIn) {
    HttpTestServer server;
    server.setHandler(basicServer("right", "right"));
    auto r = get(server.url("/p"));
    // The block captures a weak pointer, so the request does not own itself through its own block.
    r->setAuthenticationNeededBlock([weak = std::weak_ptr<HttpRequest>(r)] {
        auto req = weak.lock();
        req->setUsername("right");
        req->setPassword(Secret("right"));
        req->retryUsingSuppliedCredentials();
    });
    ASSERT_TRUE(tvapp::test::run(r));
    EXPECT_EQ(r->responseString(), "secret");
}

// A synchronous request fails with AuthenticationErrorType without calling the delegate, even with
// the dialog turned on. pumpPending runs first, so a late call would still show up in asked.
TEST_F(AuthTest, SynchronousRequestNeverAsks) {
    HttpTestServer server;
    server.setHandler(basicServer("right", "right"));
    auto r = get(server.url("/p"));
    auto d = std::make_shared<AnsweringDelegate>("right", "right", false);
    r->setDelegate(d);
    r->setShouldPresentAuthenticationDialog(true);
    r->startSynchronous();
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code(), common::http::AuthenticationErrorType);
    tvapp::test::pumpPending();
    EXPECT_EQ(d->asked.load(), 0);
}

// serverDomain and serverUser are the domain and user the NTLM handler expects to receive.
struct NtlmCase {
    const char* name;
    std::string user;
    std::optional<std::string> domain;  // the request's `domain`
    std::string serverDomain, serverUser;
};
void PrintTo(const NtlmCase& c, std::ostream* os) { *os << c.name; }

class NtlmTest : public AuthTest, public ::testing::WithParamInterface<NtlmCase> {};

TEST_P(NtlmTest, DomainAndUserReachTheServerSeparately) {
    const NtlmCase& c = GetParam();
    HttpTestServer server;
    server.setHandler(tvapp::test::ntlmAuthHandler(c.serverDomain, c.serverUser));
    auto r = get(server.url("/n"));
    r->setUsername(c.user);
    r->setPassword(Secret("pw"));
    if (c.domain) r->setDomain(*c.domain);
    const bool ok = tvapp::test::run(r);
    ASSERT_TRUE(ok) << (r->error() ? r->error()->localizedDescription() : "");
    // The server echoes the domain and user it received, joined by a backslash.
    EXPECT_EQ(r->responseString(), "ntlm " + c.serverDomain + "\\" + c.serverUser);
    EXPECT_EQ(r->authenticationScheme(), "NTLM");
    // NTLM carries no realm, so none is recorded.
    EXPECT_FALSE(r->authenticationRealm());
    // The handshake's legs share one connection.
    auto log = server.requests();
    ASSERT_GE(log.size(), 3u);
    // The last two requests, the final legs of the handshake, must arrive on the same connection.
    EXPECT_EQ(log[log.size() - 1].connection, log[log.size() - 2].connection);
}

INSTANTIATE_TEST_SUITE_P(Cases, NtlmTest,
                         ::testing::Values(NtlmCase{"DomainInTheUserName", "DOM\\user", {}, "DOM", "user"},
                                           NtlmCase{"ExplicitDomainWins", "DOM\\user", "OTHER", "OTHER", "DOM\\user"},
                                           NtlmCase{"NoDomain", "plain", {}, "", "plain"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handler expects a different user, so the handshake is refused. At most four requests reach
// the server, and nothing is stored in the session.
TEST_F(AuthTest, RefusedNtlmEndsWithCode3) {
    HttpTestServer server;
    server.setHandler(tvapp::test::ntlmAuthHandler("DOM", "someone-else"));
    auto r = get(server.url("/n"));
    r->setUsername("DOM\\user");
    r->setPassword(Secret("pw"));
    EXPECT_FALSE(tvapp::test::run(r));
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->error()->code(), common::http::AuthenticationErrorType);
    EXPECT_LE(server.requestCount(), 4u);
    EXPECT_TRUE(HttpRequest::sessionCredentialsStore().records().empty());
}

TEST_F(AuthTest, StoredCredentialsSurviveAReopenSealedInAnOwnerOnlyFile) {
    HttpTestServer server;
    server.setHandler(basicServer("kay", "hunter2-very-secret"));
    platform::LogCapture logs;
    auto r = get(server.url("/k"));
    // Persistence makes the credentials that work be written to the file at storagePath.
    r->setUseKeychainPersistence(true);
    r->setUsername("kay");
    r->setPassword(Secret("hunter2-very-secret"));
    ASSERT_TRUE(tvapp::test::run(r));

    const std::string path = platform::net::CredentialStorage::storagePath();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the credential file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes;
    ASSERT_TRUE(platform::FileUtil::readFile(path, bytes));
    // The file is read as raw bytes, and the password's text must not appear in it.
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos);

    // A later launch: nothing in the session, the request knows no password.
    HttpRequest::sessionCredentialsStore().clear();
    auto later = get(server.url("/k"));
    later->setUseKeychainPersistence(true);
    ASSERT_TRUE(tvapp::test::run(later));
    EXPECT_EQ(later->responseString(), "secret");
    // Neither run writes the password into any captured log line.
    EXPECT_FALSE(logs.contains("hunter2"));
    EXPECT_EQ(later->password(), std::nullopt) << "the stored password is not copied onto the request";
}

TEST_F(AuthTest, SavedCredentialsByProtectionSpace) {
    // One server entry and one proxy entry, for the same host, port and realm.
    ASSERT_TRUE(HttpRequest::saveCredentials({"u", Secret("p")}, "h.example", 443, "https", "r"));
    ASSERT_TRUE(HttpRequest::saveCredentialsForProxy({"pu", Secret("pp")}, "h.example", 443, "r"));
    auto saved = HttpRequest::savedCredentialsForHost("h.example", 443, "https", "r");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->user, "u");
    EXPECT_EQ(saved->password.reveal(), "p");
    // Each part of the space counts, and a proxy's space is not a server's.
    EXPECT_FALSE(HttpRequest::savedCredentialsForHost("h.example", 443, "http", "r"));
    EXPECT_FALSE(HttpRequest::savedCredentialsForHost("h.example", 443, "https", "other"));
    EXPECT_FALSE(HttpRequest::savedCredentialsForHost("h.example", 80, "https", "r"));
    EXPECT_EQ(HttpRequest::savedCredentialsForProxy("h.example", 443, "r")->user, "pu");
    // Removing the server entry leaves the proxy entry in place, and the proxy's own removal then
    // clears it.
    HttpRequest::removeCredentialsForHost("h.example", 443, "https", "r");
    EXPECT_FALSE(HttpRequest::savedCredentialsForHost("h.example", 443, "https", "r"));
    EXPECT_TRUE(HttpRequest::savedCredentialsForProxy("h.example", 443, "r"));
    HttpRequest::removeCredentialsForProxy("h.example", 443, "r");
    EXPECT_FALSE(HttpRequest::savedCredentialsForProxy("h.example", 443, "r"));
}

// A one-byte change inside the stored value makes the credential unreadable, so defaultCredential
// returns nothing instead of a wrong password.
TEST_F(AuthTest, DamagedStoredPasswordIsNotOffered) {
    platform::net::ProtectionSpace space{"127.0.0.1", 1, "http", "r", false};
    ASSERT_TRUE(platform::net::CredentialStorage::shared().setDefaultCredential({"u", Secret("p")}, space));
    std::string bytes;
    const std::string path = platform::net::CredentialStorage::storagePath();
    ASSERT_TRUE(platform::FileUtil::readFile(path, bytes));
    // Flip a byte inside the sealed password (base64 text of the data element).
    size_t at = bytes.find("<data>");
    ASSERT_NE(at, std::string::npos);
    // at + 8 is two characters past the six-character "<data>" tag. Toggling between 'A' and 'B'
    // makes sure the byte differs from what was there.
    bytes[at + 8] = bytes[at + 8] == 'A' ? 'B' : 'A';
    // Rewritten with owner-only mode 0600, the same mode the store's own file has.
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, bytes, 0600));
    EXPECT_FALSE(platform::net::CredentialStorage::shared().defaultCredential(space));
}

}  // namespace
