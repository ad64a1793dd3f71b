/*
 * Checks that HttpAuthentication picks a scheme from a 401 or 407 challenge, writes Basic and
 * Digest answers into a request, judges from later responses whether the credentials failed, and
 * answers a live server over HttpReadStream. Challenges are built as raw wire text fed to an empty
 * response, so they are parsed the same way as a real reply. Digest answers are checked by parsing
 * the written header back with parseChallenges and recomputing the MD5 response locally from its
 * own nc and cnonce. NTLM is checked only for keeping its user, domain and password for the stream
 * and setting no header.
 */
#include "platform/network/HttpAuthentication.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "platform/network/NetErrors.h"
#include "tests/platform/network/StreamTestSupport.h"
#include "tests/support/HttpTestServer.h"

using namespace platform;
using namespace platform::net;
using tvapp::test::HttpTestServer;
using tvapp::test::makeRequest;
using tvapp::test::runStream;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// Builds a response head with one challenge line per value: a 407 status gets Proxy-Authenticate
// lines, any other status WWW-Authenticate lines. The reason phrase is arbitrary. An empty list
// gives a head with no challenge at all.
HttpMessageRef challenge(int status, std::vector<std::string> values) {
    auto m = HttpMessage::createEmptyResponse();
    std::string wire = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    for (const auto& v : values)
        wire += std::string(status == 407 ? "Proxy-Authenticate: " : "WWW-Authenticate: ") + v + "\r\n";
    // The trailing blank line closes the head; without it the message would not be header-complete
    // and would carry no fields.
    m->appendBytes(wire + "\r\n");
    return m;
}

// Returns the lowercase hex MD5 of s, the form Digest uses for HA1, HA2 and the response value.
std::string md5Hex(const std::string& s) {
    unsigned char d[16];
    unsigned n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    char out[33];
    // Each snprintf of size 3 writes two hex digits and a NUL; the last NUL lands at out[32] and
    // ends the string.
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

}  // namespace

TEST(HttpAuthentication, ChoosesTheStrongestSpokenScheme) {
    struct Case {
        std::vector<std::string> values;
        // The expected method() value; nullptr means createFromResponse must return no object.
        const char* method;  // nullptr: no authentication
        const char* realm;
    };
    // With Basic and Digest both offered, Digest wins; NTLM listed before Basic in one value wins;
    // Negotiate alone, Digest offering only auth-int, and Digest without a nonce all give no
    // object, as does an empty challenge list.
    const Case cases[] = {
        {{"Basic realm=\"Staff, only\""}, "Basic", "Staff, only"},
        {{"Basic realm=\"b\"", "Digest realm=\"d\", nonce=\"n1\", qop=\"auth,auth-int\""}, "Digest", "d"},
        {{"NTLM, Basic realm=\"b\""}, "NTLM", nullptr},
        {{"NTLM"}, "NTLM", nullptr},
        {{"Negotiate abc=="}, nullptr, nullptr},
        {{"Digest realm=\"d\", qop=\"auth-int\", nonce=\"x\""}, nullptr, nullptr},
        {{"Digest realm=\"d\""}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.empty() ? "(none)" : c.values[0]);
        auto a = HttpAuthentication::createFromResponse(*challenge(401, c.values));
        if (!c.method) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->method(), c.method);
        // NTLM challenges carry no realm, so for them realm() must be empty.
        if (c.realm) EXPECT_EQ(a->realm(), c.realm);
        else EXPECT_FALSE(a->realm());
        EXPECT_TRUE(a->requiresUserNameAndPassword());
        // NTLM names an account domain; the stream answers its legs.
        EXPECT_EQ(a->requiresAccountDomain(), std::string(c.method) == "NTLM");
    }
    // A 200 with no challenge field gives no object either.
    auto ok = HttpMessage::createResponse(200, "OK");
    EXPECT_EQ(HttpAuthentication::createFromResponse(*ok), nullptr);
}

TEST(HttpAuthentication, AppliesBasicAndDigestCredentials) {
    auto basic = HttpAuthentication::createFromResponse(*challenge(401, {"Basic realm=\"r\""}));
    auto req = makeRequest("GET", "http://h/dir/index.html");
    ASSERT_TRUE(basic->applyCredentials(*req, "user", Secret("pass")));
    EXPECT_EQ(req->headerField("Authorization"), "Basic dXNlcjpwYXNz");
    // An empty user name makes Basic refuse to apply, returning false.
    EXPECT_FALSE(basic->applyCredentials(*req, "", Secret("pass")));

    auto digest = HttpAuthentication::createFromResponse(*challenge(
        401,
        {"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
         "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""}));
    ASSERT_TRUE(digest);
    ASSERT_TRUE(digest->applyCredentials(*req, "Mufasa", Secret("Circle Of Life")));
    std::string h = *req->headerField("Authorization");
    // The Authorization value is an auth-param list, so the challenge parser can read back what
    // the object wrote.
    auto parsed = HttpAuthentication::parseChallenges(h);
    ASSERT_EQ(parsed.size(), 1u);
    const auto& p = parsed[0];
    EXPECT_EQ(p.param("uri"), "/dir/index.html");
    EXPECT_EQ(p.param("nc"), "00000001");
    // Offered "auth,auth-int", the answer picks auth.
    EXPECT_EQ(p.param("qop"), "auth");
    EXPECT_EQ(p.param("opaque"), "5ccc069c403ebaf9f0171e9517f40e41");
    // HA1 = MD5(user:realm:password), HA2 = MD5(method:uri), response =
    // MD5(HA1:nonce:nc:qop-fields:HA2); the cnonce is chosen by the object, so it is taken from
    // the header.
    std::string ha1 = md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    std::string ha2 = md5Hex("GET:/dir/index.html");
    EXPECT_EQ(p.param("response"),
              md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:" + *p.param("cnonce") + ":auth:" + ha2));
    // Only the digest reaches the header; the password never appears in it.
    EXPECT_EQ(h.find("Circle Of Life"), std::string::npos);

    auto proxy = HttpAuthentication::createFromResponse(*challenge(407, {"Basic realm=\"p\""}));
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->isProxy());
    // The return value is not checked: the point is which header name a 407 object writes.
    proxy->applyCredentials(*req, "u", Secret("p"));
    EXPECT_TRUE(req->headerField("Proxy-Authorization"));
}

// A Digest answer covers the request its header rides on: a proxy's for an https URL rides on
// the tunnel's CONNECT, whose target the read stream's library writes as "host:port".
TEST(HttpAuthentication, DigestCoversTheRequestItsHeaderRidesOn) {
    struct Case {
        int status;
        const char* url;
        const char* method;  // what the header rides on
        const char* uri;
    };
    // A 407 on an https URL rides on CONNECT, so uri is host:port with the default 443 filled in,
    // the host's case kept and an IPv6 host kept in brackets; a 407 on plain http and any 401 use
    // the request's own method and path with query.
    const Case cases[] = {
        {407, "https://Proxy.Example:8443/a/b?c=1", "CONNECT", "Proxy.Example:8443"},
        {407, "https://h.example/x", "CONNECT", "h.example:443"},
        {407, "https://[::1]:9443/x", "CONNECT", "[::1]:9443"},
        {407, "http://h.example:8080/a?b", "POST", "/a?b"},
        {401, "https://h.example:8443/a?b", "POST", "/a?b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto a =
            HttpAuthentication::createFromResponse(*challenge(c.status, {"Digest realm=\"r\", nonce=\"n\", qop=auth"}));
        ASSERT_TRUE(a);
        auto req = makeRequest("POST", c.url);
        ASSERT_TRUE(a->applyCredentials(*req, "u", Secret("pw")));
        auto parsed = HttpAuthentication::parseChallenges(
            *req->headerField(c.status == 407 ? "Proxy-Authorization" : "Authorization"));
        ASSERT_EQ(parsed.size(), 1u);
        const auto& p = parsed[0];
        EXPECT_EQ(p.param("uri"), c.uri);
        // HA2 uses the method the header rides on, so for the CONNECT cases it is not the
        // request's POST.
        const std::string ha2 = md5Hex(std::string(c.method) + ":" + c.uri);
        EXPECT_EQ(p.param("response"),
                  md5Hex(md5Hex("u:r:pw") + ":n:" + *p.param("nc") + ":" + *p.param("cnonce") + ":auth:" + ha2));
    }
}

TEST(HttpAuthentication, ARepeatedChallengeMeansBadCredentials) {
    auto req = makeRequest("GET", "http://h/");
    auto a = HttpAuthentication::createFromResponse(*challenge(401, {"Digest realm=\"d\", nonce=\"1\", qop=auth"}));
    ASSERT_TRUE(a);
    // A challenge before any credentials were applied is the opening round, not a failure.
    a->noteResponse(*challenge(401, {"Digest realm=\"d\", nonce=\"2\""}));
    EXPECT_TRUE(a->isValid());  // nothing applied yet
    a->applyCredentials(*req, "u", Secret("p"));
    // stale=true says only the nonce was old, so the applied credentials still count as good.
    a->noteResponse(*challenge(401, {"Digest realm=\"d\", nonce=\"3\", qop=auth, stale=true"}));
    EXPECT_TRUE(a->isValid());  // only the nonce was old
    a->noteResponse(*HttpMessage::createResponse(200, "OK"));
    EXPECT_TRUE(a->isValid());
    // A plain challenge after credentials were applied means the server refused them.
    a->noteResponse(*challenge(401, {"Digest realm=\"d\", nonce=\"4\""}));
    ErrorRef err;
    EXPECT_FALSE(a->isValid(&err));
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code(), kHttpAuthenticationBadPassword);
}

TEST(HttpAuthentication, AnsweringAServerChallengeOverTheStream) {
    HttpTestServer server;
    // Only a request carrying one fixed Basic value gets "welcome"; any other request gets 401
    // with a Basic challenge for realm "members".
    server.route("/private", [](const TestRequest& r) {
        if (r.header("Authorization") == "Basic YWxpY2U6c2VjcmV0") return TestResponse::text("welcome");
        TestResponse denied = TestResponse::text("denied", 401);
        denied.header("WWW-Authenticate", "Basic realm=\"members\"");
        return denied;
    });
    auto first = runStream(HttpReadStream::create(makeRequest("GET", server.url("/private"))));
    ASSERT_EQ(first.response->statusCode(), 401);
    auto auth = HttpAuthentication::createFromResponse(*first.response);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->realm(), "members");
    // The retry is a new request; credentials must be applied to it before its stream is created.
    auto retry = makeRequest("GET", server.url("/private"));
    ASSERT_TRUE(auth->applyCredentials(*retry, "alice", Secret("secret")));
    auto second = runStream(HttpReadStream::create(retry));
    EXPECT_EQ(second.response->statusCode(), 200);
    EXPECT_EQ(second.body, "welcome");
}

namespace {

TEST(HttpAuthentication, NtlmKeepsTheCredentialsForTheStreamAndSetsNoHeader) {
    auto a = HttpAuthentication::createFromResponse(*challenge(401, {"NTLM"}));
    ASSERT_NE(a, nullptr);
    auto request = HttpMessage::createRequest("GET", *Url::parse("http://h.example/x"), kHttpVersion1_1);
    EXPECT_FALSE(a->applyCredentials(*request, "user", Secret("pw")));  // NTLM needs the domain form
    ASSERT_TRUE(a->applyCredentials(*request, "user", Secret("pw"), "DOM"));
    // No Authorization header: the stream runs the NTLM legs itself from the kept user, domain and
    // password.
    EXPECT_FALSE(request->headerField("Authorization"));
    EXPECT_EQ(a->ntlmUser(), "user");
    EXPECT_EQ(a->ntlmDomain(), "DOM");
    EXPECT_EQ(a->ntlmPassword().reveal(), "pw");
    // An empty user name is refused even with a domain.
    EXPECT_FALSE(a->applyCredentials(*request, "", Secret("pw"), "DOM"));
    // A bare challenge after the last leg is a refusal.
    a->noteResponse(*challenge(401, {"NTLM"}));
    platform::ErrorRef why;
    EXPECT_FALSE(a->isValid(&why));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->code(), kHttpAuthenticationBadPassword);
}

}  // namespace
