// OAuth 1.0 signing: the published examples, the request's base string, signing key and
// "Authorization" header over a table of requests, signing once, the generators a subclass
// overrides, 64-bit timestamps, and a log line that names parameters but shows no value.
#include "src/sns/sharing/oauth/OAuth1MutableURLRequest.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "src/sns/sharing/oauth/OAuth1HMAC_SHA1SignatureProvider.h"
#include "src/sns/sharing/oauth/OAuth1PlaintextSignatureProvider.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "tests/support/OAuth1Verifier.h"

namespace {

using namespace sns::sharing::oauth;
using platform::Secret;
using platform::net::Url;

// The consumer credentials of the photos example, used as the default consumer so the signatures
// below match its vectors.
OAuth1ConsumerRef photosConsumer() { return OAuth1Consumer::create("dpx95u4j0o4d8s18", Secret("kd24iq12o263ja94")); }

// A request with a fixed nonce and timestamp, set up by `change` and then signed.
OAuth1MutableURLRequestRef signedRequest(const std::string& url,
                                         const std::function<void(OAuth1MutableURLRequest&)>& change,
                                         OAuth1TokenRef token = nullptr, OAuth1SignatureProviderRef provider = nullptr,
                                         OAuth1ConsumerRef consumer = photosConsumer(),
                                         std::string nonce = "kllo9940pd9333jh", std::string timestamp = "1191242096") {
    // Nonce and timestamp are given rather than generated, so the base string and signature are
    // the same on every run.
    auto r = OAuth1MutableURLRequest::create(Url::parse(url), std::move(consumer), std::move(token), std::nullopt,
                                             std::move(provider), std::move(nonce), std::move(timestamp));
    // The change runs before prepare, so any method, body or extra parameter it sets is part of
    // what gets signed.
    change(*r);
    // prepare signs the request and writes its Authorization header; the accessors used by the
    // tests read what it produced.
    r->prepare();
    return r;
}

std::string authorization(const OAuth1MutableURLRequest& r) {
    // A missing header shows as "(none)" in a failure message instead of comparing equal to an
    // empty string.
    return r.valueForHTTPHeaderField("Authorization").value_or("(none)");
}

std::vector<OAuth1RequestParameter> statusForm() {
    // The blank in "hello world" shows the double escaping in a base string: it appears there as
    // "hello%2520world".
    return {OAuth1RequestParameter("status", "hello world"), OAuth1RequestParameter("b", "2")};
}

// RFC 5849's own examples. Its requests carry no oauth_version, which this client always
// sends, so they are checked where they apply: the HMAC-SHA1 provider signs their base strings
// to their signatures, and the verifier the tests use rebuilds their base strings and accepts
// their requests.
TEST(OAuth1Signing, Rfc5849Examples) {
    const OAuth1HMAC_SHA1SignatureProvider hmac;
    struct Example {
        const char* name;
        const char* baseString;
        const char* key;
        const char* signature;
    } examples[] = {
        {"TemporaryCredentials",
         "POST&https%3A%2F%2Fphotos.example.net%2Finitiate&oauth_callback%3Dhttp%253A%252F%252Fprinter.example.com%"
         "252Fready%26oauth_consumer_key%3Ddpx95u4j0o4d8s18%26oauth_nonce%3DwIjqoS%26oauth_signature_method%3DHMAC-"
         "SHA1%26oauth_timestamp%3D137131200",
         "kd24iq12o263ja94&", "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
        {"TokenCredentials",
         "POST&https%3A%2F%2Fphotos.example.net%2Ftoken&oauth_consumer_key%3Ddpx95u4j0o4d8s18%26oauth_nonce%"
         "3Dwalatlh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%"
         "3Dhh8y41x9cueuliin%26oauth_verifier%3Dhfdp7dh39dks9884",
         "kd24iq12o263ja94&hdhd0244k9j7ao03", "gKgrFCywp7rO0OXSjdot/IHF7IU="},
        {"ProtectedResource",
         "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpx95u4j0o4d8s18%"
         "26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202%26oauth_token%"
         "3Dnnpp935s01sl7vtp%26size%3Doriginal",
         "kd24iq12o263ja94&pfsferu6ol9j7j98", "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
    // The key is the consumer secret, "&", then the token secret; the first example has no token
    // yet, so its key ends in "&".
    for (const Example& e : examples) EXPECT_EQ(hmac.signClearText(e.baseString, Secret(e.key)), e.signature) << e.name;

    tvapp::test::OAuth1Verifier::Options options;
    options.consumers = {{"dpx95u4j0o4d8s18", "kd24iq12o263ja94"}};
    options.tokens = {{"hh8y41x9cueuliin", "hdhd0244k9j7ao03"}, {"nnpp935s01sl7vtp", "pfsferu6ol9j7j98"}};
    // The verifier's clock is fixed between the examples' timestamps, 137131200 to 137131202, so
    // none of them is refused for its time.
    options.now = [] { return 137131201LL; };
    struct Request {
        const char* scheme;
        const char* method;
        const char* target;
        const char* authorization;
    } requests[] = {
        {"https", "POST", "/initiate",
         "OAuth realm=\"Photos\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_signature_method=\"HMAC-SHA1\", "
         "oauth_timestamp=\"137131200\", oauth_nonce=\"wIjqoS\", "
         "oauth_callback=\"http%3A%2F%2Fprinter.example.com%2Fready\", "
         "oauth_signature=\"74KNZJeDHnMBp0EMJ9ZHt%2FXKycU%3D\""},
        {"https", "POST", "/token",
         "OAuth realm=\"Photos\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_token=\"hh8y41x9cueuliin\", "
         "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131201\", oauth_nonce=\"walatlh\", "
         "oauth_verifier=\"hfdp7dh39dks9884\", oauth_signature=\"gKgrFCywp7rO0OXSjdot%2FIHF7IU%3D\""},
        {"http", "GET", "/photos?file=vacation.jpg&size=original",
         "OAuth realm=\"Photos\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_token=\"nnpp935s01sl7vtp\", "
         "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", oauth_nonce=\"chapoH\", "
         "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""},
    };
    for (const Request& r : requests) {
        // The scheme is set per request because the first two examples are https and the third
        // http, and the scheme is part of the base string.
        options.scheme = r.scheme;
        tvapp::test::OAuth1Verifier verifier(options);
        tvapp::test::TestRequest request;
        request.method = r.method;
        request.target = r.target;
        // Each header carries realm="Photos", yet the base strings above hold no realm, so the
        // verifier must leave it out when it rebuilds them.
        request.headers = {{"Host", "photos.example.net"}, {"Authorization", r.authorization}};
        // nullopt means accepted; a refusal comes back as a message, as the "signature does not
        // match" check further down shows.
        EXPECT_EQ(verifier.verify(request), std::nullopt) << r.target;
    }

    // Section 3.4.1.1: parameters from the query, a form body and the header, decoded and
    // normalised.
    EXPECT_EQ(tvapp::test::OAuth1Verifier::baseString("POST", "http://example.com/request",
                                                      {{"b5", "=%3D"},
                                                       {"a3", "a"},
                                                       {"c@", ""},
                                                       {"a2", "r b"},
                                                       {"oauth_consumer_key", "9dagj38o78pch4q4"},
                                                       {"oauth_token", "kkg2d1bg8f75shh5"},
                                                       {"oauth_signature_method", "HMAC-SHA1"},
                                                       {"oauth_timestamp", "137131201"},
                                                       {"oauth_nonce", "7d8f3e4a"},
                                                       {"c2", ""},
                                                       {"a3", "2 q"}}),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%"
              "2540%3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26oauth_signature_"
              "method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuth1Signing, SignsTheRequestsOfTheTable) {
    // A factory, so that each case gets its own token object.
    const auto photosToken = [] { return OAuth1Token::create("nnpp935s01sl7vtp", Secret("pfsferu6ol9j7j98")); };
    const auto nothing = [](OAuth1MutableURLRequest&) {};
    // Builds a change that makes the request a POST with the status form. When a type is given, it
    // overrides the Content-Type that setParameters wrote, so the body no longer counts as a form.
    const auto postForm = [](const char* contentType) {
        return [contentType](OAuth1MutableURLRequest& r) {
            r.setHTTPMethod("POST");
            setParameters(r, statusForm());
            if (contentType) r.setValueForHTTPHeaderField(std::string(contentType), "Content-Type");
        };
    };
    // Signature and header are compared whole only where a row gives them. The four lists hold
    // substrings that must or must not appear in the base string or the header. In
    // "OAuthCore10PhotosExample" the header shows the order this client writes: realm (empty
    // here), consumer key, token, method, signature, timestamp, nonce, version. In the signature,
    // "+", "/" and "=" are escaped as "%2B", "%2F" and "%3D". "FormBodySigned" signs the body's
    // pairs but keeps them out of the header.
    struct Case {
        const char* name;
        OAuth1MutableURLRequestRef request;
        std::optional<std::string> signature;
        std::optional<std::string> header;
        std::vector<std::string> inBase, notInBase, inHeader, notInHeader;
    } cases[] = {
        {"OAuthCore10PhotosExample",
         signedRequest("http://photos.example.net/photos?file=vacation.jpg&size=original", nothing, photosToken()),
         "tR3+Ty81lMeYAr/Fid0kMTYa/WM=",
         "OAuth realm=\"\", oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_token=\"nnpp935s01sl7vtp\", "
         "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", "
         "oauth_timestamp=\"1191242096\", oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"",
         {"GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key"},
         {},
         {},
         {}},
        // PLAINTEXT signs with the key itself: consumer secret, "&", and no token secret.
        {"NoToken",
         signedRequest("http://h.example/p", nothing, nullptr, std::make_shared<OAuth1PlaintextSignatureProvider>(),
                       OAuth1Consumer::create("ck", Secret("cs"))),
         "cs&",
         std::nullopt,
         {"oauth_signature_method%3DPLAINTEXT"},
         {"oauth_token"},
         {"oauth_signature=\"cs%26\""},
         {"oauth_token"}},
        // Sorted by name, then value: "a" before "a1", although "1" comes before "=".
        {"NameThenValueOrder",
         signedRequest("http://h.example/p?a=2&a1=1", nothing),
         std::nullopt,
         std::nullopt,
         {"&a%3D2%26a1%3D1%26oauth_consumer_key"},
         {},
         {},
         {}},
        // Encoded as a pair, then once more with the joined text; the header has it once.
        {"VerifierWithAt",
         signedRequest("http://h.example/p",
                       [](OAuth1MutableURLRequest& r) { r.setOAuthParameterName("oauth_verifier", "x@y"); }),
         std::nullopt,
         std::nullopt,
         {"oauth_verifier%3Dx%2540y"},
         {},
         {", oauth_verifier=\"x%40y\""},
         {}},
        {"FormBodySigned",
         signedRequest("http://h.example/p", postForm(nullptr)),
         std::nullopt,
         std::nullopt,
         {"POST&", "b%3D2", "status%3Dhello%2520world"},
         {},
         {},
         {"status"}},
        {"MultipartBodyNotSigned",
         signedRequest("http://h.example/p", postForm("multipart/form-data; boundary=0xKhTmLbOuNdArY")),
         std::nullopt,
         std::nullopt,
         {"POST&"},
         {"status", "b%3D2"},
         {},
         {}},
        {"AtomBodyNotSigned",
         signedRequest("http://h.example/p", postForm("application/atom+xml")),
         std::nullopt,
         std::nullopt,
         {"POST&"},
         {"status", "b%3D2"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // The base string and header are read once, after prepare, and reused for every check
        // below.
        const std::string base = c.request->signatureBaseString();
        const std::string header = authorization(*c.request);
        if (c.signature) {
            EXPECT_EQ(c.request->signature(), *c.signature) << c.name;
        }
        if (c.header) {
            EXPECT_EQ(header, *c.header) << c.name;
        }
        for (const auto& t : c.inBase)
            EXPECT_NE(base.find(t), std::string::npos) << c.name << ": " << t << " in " << base;
        for (const auto& t : c.notInBase) EXPECT_EQ(base.find(t), std::string::npos) << c.name << ": " << t;
        for (const auto& t : c.inHeader)
            EXPECT_NE(header.find(t), std::string::npos) << c.name << ": " << t << " in " << header;
        for (const auto& t : c.notInHeader) EXPECT_EQ(header.find(t), std::string::npos) << c.name << ": " << t;
    }
}

// The cases where providers following RFC 5849 section 3.4.1 checked this client. Each base
// string is written out by hand from the RFC's rules; each signature was computed from that
// text by another implementation (python3's hmac module, confirmed with `openssl dgst -sha1
// -hmac <key> -binary | base64`). The verifier, which implements the RFC on its own, must
// accept each request as the client sends it.
TEST(OAuth1Signing, FollowsRfc5849WhereProvidersCheckIt) {
    const auto rfcConsumer = OAuth1Consumer::create("9dagj38o78pch4q4", Secret("j49sk3j29djd"));
    const auto rfcToken = OAuth1Token::create("kkg2d1bg8f75shh5", Secret("dh893hdasih9"));
    const auto consumer = OAuth1Consumer::create("ck", Secret("cs"));
    const auto token = OAuth1Token::create("tk", Secret("ts"));
    // The base-string values worked out in the rows: in "PostWithAQuery" both the query's "q" and
    // the body's "status" are signed, with "; charset=UTF-8" on the type. In "PlusInARawQuery",
    // "+" becomes a blank and "%2B" a "+", giving "a%2520b%252Bc". In "ValueWithASecondEquals" the
    // whole value "1=2" is kept. In the "Capitals" row the scheme and host are lower-cased, the
    // path keeps its case, and ":80" and "#frag" are dropped. ":443" is dropped for https and
    // ":8080" is kept. A JSON body is not signed even though it holds pairs.
    struct Case {
        const char* name;
        const char* method;
        const char* url;
        // nullptr sets no Content-Type and, for body, no body.
        const char* contentType;
        const char* body;
        const char* baseString;
        const char* signature;
        // Picks the RFC consumer, token, nonce "7d8f3e4a" and timestamp "137131201" instead of the
        // shared "ck", "tk", "n0" and "1300000000".
        bool rfcExample = false;
    } cases[] = {
        // Section 3.4.1.1, plus the oauth_version this client always sends (key
        // "j49sk3j29djd&dh893hdasih9"): query and form body signed, "+" a blank, a body item
        // without "=" an empty value.
        {"Rfc5849Section3411", "POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b",
         "application/x-www-form-urlencoded", "c2&a3=2+q",
         "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%"
         "3D%26c2%3D%26oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5%26oauth_version%3D1.0",
         "OB33pYjWAnf+xtOHN4Gmbdil168=", true},
        // The rest use key "cs&ts", nonce "n0", timestamp "1300000000".
        // One name a prefix of another: "a" < "a.b" < "a1" by name, not by "name=value" text.
        {"NameIsAPrefixOfAnother", "GET", "http://example.com/p?a1=3&a.b=1&a=2", nullptr, nullptr,
         "GET&http%3A%2F%2Fexample.com%2Fp&a%3D2%26a.b%3D1%26a1%3D3%26oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%"
         "26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0",
         "Vnqg7lMOI9Sc1oUULJPWyYWcZjQ="},
        {"PostWithAQuery", "POST", "http://example.com/p?q=1", "application/x-www-form-urlencoded; charset=UTF-8",
         "status=hi%20there",
         "POST&http%3A%2F%2Fexample.com%2Fp&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0%26q%3D1%26status%3Dhi%"
         "2520there",
         "O46droI4pj+zPlNTVV9uvAmhXSg="},
        {"PlusInARawQuery", "GET", "http://example.com/s?q=a+b%2Bc", nullptr, nullptr,
         "GET&http%3A%2F%2Fexample.com%2Fs&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%3DHMAC-"
         "SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0%26q%3Da%2520b%252Bc",
         "uasjEjiJ6m6NGXt1fsCypdEutNM="},
        {"ValueWithASecondEquals", "GET", "http://example.com/p?x=1=2", nullptr, nullptr,
         "GET&http%3A%2F%2Fexample.com%2Fp&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%3DHMAC-"
         "SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0%26x%3D1%253D2",
         "a8A9jbFuQvD5o9KtxfC7RleFI9c="},
        {"CapitalsDefaultPortAndFragment", "GET", "HTTP://Example.COM:80/Path?x=1#frag", nullptr, nullptr,
         "GET&http%3A%2F%2Fexample.com%2FPath&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0%26x%3D1",
         "ztghSpp8Ed5V5voxZv18vf9TEdY="},
        {"HttpsDefaultPort", "GET", "https://EXAMPLE.com:443/a", nullptr, nullptr,
         "GET&https%3A%2F%2Fexample.com%2Fa&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0",
         "7/BlXYxILlQ85vJgQJFb9Y0O6E4="},
        {"OtherPortKept", "GET", "http://example.com:8080/a", nullptr, nullptr,
         "GET&http%3A%2F%2Fexample.com%3A8080%2Fa&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0",
         "7y/g5KCigZuOVlY8KkiQOXNuM+w="},
        {"JsonBodyNotSigned", "POST", "http://example.com/j", "application/json", "{\"a\":\"b=c&d=e\"}",
         "POST&http%3A%2F%2Fexample.com%2Fj&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0",
         "9OxlKEygY5HAsJLqACP0XqFp2Y8="},
        {"MultipartBodyNotSigned", "POST", "http://example.com/m", "multipart/form-data; boundary=xyz", "a=b",
         "POST&http%3A%2F%2Fexample.com%2Fm&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%"
         "3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0",
         "MuTKL8rk2VpdcSaOLQqXz4Wxq8o="},
    };
    for (const Case& c : cases) {
        auto r = OAuth1MutableURLRequest::create(
            Url::parse(c.url), c.rfcExample ? rfcConsumer : consumer, c.rfcExample ? rfcToken : token, std::nullopt,
            nullptr, c.rfcExample ? "7d8f3e4a" : "n0", c.rfcExample ? "137131201" : "1300000000");
        // Stops this case if the request kept no URL, since the lines below dereference it.
        ASSERT_TRUE(r->URL()) << c.name;
        r->setHTTPMethod(c.method);
        // Content-Type is set before prepare, so prepare sees it when deciding whether the body is
        // signed.
        if (c.contentType) r->setValueForHTTPHeaderField(std::string(c.contentType), "Content-Type");
        if (c.body) r->setHTTPBody(std::string(c.body));
        r->prepare();
        EXPECT_EQ(r->signatureBaseString(), c.baseString) << c.name;
        EXPECT_EQ(r->signature(), c.signature) << c.name;

        tvapp::test::OAuth1Verifier::Options options;
        options.consumers = {{"9dagj38o78pch4q4", "j49sk3j29djd"}, {"ck", "cs"}};
        options.tokens = {{"kkg2d1bg8f75shh5", "dh893hdasih9"}, {"tk", "ts"}};
        options.scheme = r->URL()->schemeLower();
        // The verifier's clock reads the request's own timestamp, so each case counts as current
        // whatever its timestamp.
        options.now = [&] { return std::stoll(r->timestamp()); };
        tvapp::test::OAuth1Verifier verifier(options);
        tvapp::test::TestRequest sent;
        sent.method = c.method;
        // The target is path and query only; the fragment is never sent.
        sent.target = r->URL()->pathAndQuery();
        const std::optional<int>& port = r->URL()->port();
        // When the URL names a port, Host carries it after a colon, so the verifier itself must
        // drop a default port from the base string.
        sent.headers = {{"Host", r->URL()->encodedHost().value_or("") + (port ? ":" + std::to_string(*port) : "")},
                        {"Authorization", authorization(*r)}};
        if (c.contentType) sent.headers.emplace_back("Content-Type", c.contentType);
        sent.body = c.body ? c.body : "";
        EXPECT_EQ(verifier.verify(sent), std::nullopt) << c.name;
    }
}

// RFC 5849 signs the query whatever the method, so a provider refuses a request whose query
// was changed on the way, a DELETE's as much as a GET's.
TEST(OAuth1Signing, TheQueryIsSignedForEveryMethod) {
    // The shared sorted tail of the base string: the query's "tag=a%20b" is decoded to "a b" and
    // then encoded twice as "a%2520b".
    const std::string pairs =
        "oauth_consumer_key%3Dck%26oauth_nonce%3Dn0%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
        "3D1300000000%26oauth_token%3Dtk%26oauth_version%3D1.0%26tag%3Da%2520b%26x%3D1";
    for (const char* method : {"GET", "POST", "DELETE", "PUT"}) {
        SCOPED_TRACE(method);
        auto r = OAuth1MutableURLRequest::create(
            Url::parse("http://example.com/items/7?tag=a%20b&x=1"), OAuth1Consumer::create("ck", Secret("cs")),
            OAuth1Token::create("tk", Secret("ts")), std::nullopt, nullptr, "n0", "1300000000");
        r->setHTTPMethod(method);
        r->prepare();
        // Only the method at the front differs, so the query is signed for DELETE and PUT exactly
        // as for GET and POST.
        EXPECT_EQ(r->signatureBaseString(), std::string(method) + "&http%3A%2F%2Fexample.com%2Fitems%2F7&" + pairs);

        tvapp::test::OAuth1Verifier::Options options;
        options.consumers = {{"ck", "cs"}};
        options.tokens = {{"tk", "ts"}};
        options.now = [] { return 1300000000LL; };
        tvapp::test::OAuth1Verifier verifier(options);
        tvapp::test::TestRequest sent;
        sent.method = method;
        sent.target = r->URL()->pathAndQuery();
        sent.headers = {{"Host", "example.com"}, {"Authorization", authorization(*r)}};
        tvapp::test::TestRequest changed = sent;
        // Only the value of x changes, from 1 to 2, and the signature no longer matches.
        changed.target = "/items/7?tag=a%20b&x=2";
        EXPECT_EQ(verifier.verify(changed), "signature does not match");
        // The untouched request, with the same header, is accepted.
        EXPECT_EQ(verifier.verify(sent), std::nullopt);
    }
}

TEST(OAuth1Signing, PreparingAgainAfterAChangeKeepsTheFirstSignature) {
    // The request is signed once here, with nothing changed first.
    auto r = signedRequest("http://h.example/p", [](OAuth1MutableURLRequest&) {});
    const std::string signature = r->signature();
    const std::string header = authorization(*r);
    // The verifier is added after the first prepare; preparing again must not re-sign.
    r->setOAuthParameterName("oauth_verifier", "late");
    r->prepare();
    EXPECT_EQ(r->signature(), signature);
    EXPECT_EQ(authorization(*r), header);

    // A verifier the provider left out is not added.
    auto unsent = signedRequest("http://h.example/p", [](OAuth1MutableURLRequest& q) {
        // A nullopt verifier adds no extra parameter and nothing to the header.
        q.setOAuthParameterName("oauth_verifier", std::nullopt);
    });
    EXPECT_TRUE(unsent->extraOAuthParameters().empty());
    EXPECT_EQ(authorization(*unsent).find("oauth_verifier"), std::string::npos);
}

// A subclass's generators run when the request is made (as the Tencent request's do).
class FixedNonceRequest : public OAuth1MutableURLRequest {
protected:
    // Only the nonce is replaced; the timestamp generator of the base class still runs.
    void generateNonce() override { setNonce("4711"); }
};

TEST(OAuth1Signing, CreateRunsTheGeneratorsAndTimestampsPast2038) {
    // The virtual clock must be set before create, because the timestamp is read when the request
    // is made.
    platform::Clock::setVirtual(4102444800.0);  // 2100-01-01
    auto plain = OAuth1MutableURLRequest::create(Url::parse("http://h.example/p"), photosConsumer(), nullptr,
                                                 std::nullopt, nullptr);
    auto fixed = OAuth1MutableURLRequest::create<FixedNonceRequest>(Url::parse("http://h.example/p"), photosConsumer(),
                                                                    nullptr, std::nullopt, nullptr);
    // The real clock is restored before the checks, so later tests do not run on the virtual one.
    platform::Clock::setReal();

    // 4102444800 is past 2147483647, the largest signed 32-bit value, so the timestamp must be
    // formatted from a 64-bit number.
    EXPECT_EQ(plain->timestamp(), "4102444800");
    EXPECT_EQ(plain->nonce().size(), 36u);
    // The timeout and cache policy are set when the request is created, as shown here before any
    // prepare.
    EXPECT_EQ(plain->timeoutInterval(), 10);
    EXPECT_EQ(plain->cachePolicy(), sns::sharing::MutableURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_EQ(fixed->nonce(), "4711");
    EXPECT_EQ(fixed->timestamp(), "4102444800");
    // The header exists only after prepare.
    fixed->prepare();
    EXPECT_NE(authorization(*fixed).find("oauth_timestamp=\"4102444800\", oauth_nonce=\"4711\""), std::string::npos);
}

TEST(OAuth1Signing, TheLogLineNamesTheParametersAndShowsNoValue) {
    // Captures the log lines written while it is in scope, so the checks below see what signing
    // logged.
    platform::LogCapture log;
    // The logged names are sorted and joined by "&", and take in the OAuth fields, the query's
    // "q", the form body's "x_auth_password" and the added verifier.
    signedRequest(
        "http://h.example/p?q=query-value",
        [](OAuth1MutableURLRequest& r) {
            r.setHTTPMethod("POST");
            setParameters(r, {OAuth1RequestParameter("x_auth_password", "hunter2")});
            r.setOAuthParameterName("oauth_verifier", "verifier-value");
        },
        OAuth1Token::create("token-key", Secret("token-secret")), nullptr,
        OAuth1Consumer::create("consumer-key", Secret("consumer-secret")));
    EXPECT_TRUE(
        log.contains("OAuth1MutableURLRequest parameters oauth_consumer_key&oauth_nonce&"
                     "oauth_signature_method&oauth_timestamp&oauth_token&oauth_verifier&oauth_version&q&"
                     "x_auth_password"));
    // No value appears in the log, neither the secrets nor the keys, the verifier, the password or
    // the query value.
    for (const char* value :
         {"hunter2", "verifier-value", "token-key", "token-secret", "consumer-key", "consumer-secret", "query-value"})
        EXPECT_FALSE(log.contains(value)) << value;
}

}  // namespace
