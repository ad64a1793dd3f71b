// Signing in the query: RFC 5849's protected-resource example gives the exact address with
// the signature last and no header, and the loopback verifier accepts it; the request-token
// leg has no token and signs with a key ending in "&"; a form post carries its parameters in
// both query and body, a multipart one only in the query; an address in capitals with its
// default port is signed normalised; nonces are decimal and in range, timestamps whole
// seconds; the signed address never reaches the log.
#include "src/sns/services/tencent/TencentOAuth1MutableURLRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "src/sns/sharing/oauth/OAuth1HMAC_SHA1SignatureProvider.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "tests/support/OAuth1Verifier.h"
#include "tests/support/VirtualClock.h"

namespace sns::services::tencent {
namespace {

using platform::Secret;
using sharing::oauth::OAuth1Consumer;
using sharing::oauth::OAuth1MutableURLRequest;
using sharing::oauth::OAuth1RequestParameter;
using sharing::oauth::OAuth1Token;

constexpr const char* kPhotosKey = "dpf43f3p2l4k3l03";
constexpr const char* kPhotosSecret = "kd94hf93k423kf44";
constexpr const char* kPhotosToken = "nnch734d00sl2jdk";
constexpr const char* kPhotosTokenSecret = "pfkkdhi9sl3r4s00";

std::shared_ptr<TencentOAuth1MutableURLRequest> photosRequest(const std::string& url, bool withToken, std::string nonce,
                                                              std::string timestamp) {
    return OAuth1MutableURLRequest::create<TencentOAuth1MutableURLRequest>(
        platform::net::Url::parse(url), OAuth1Consumer::create(kPhotosKey, Secret(kPhotosSecret)),
        withToken ? OAuth1Token::create(kPhotosToken, Secret(kPhotosTokenSecret)) : nullptr, std::nullopt, nullptr,
        std::move(nonce), std::move(timestamp));
}

// The request as the loopback server would receive it.
tvapp::test::TestRequest received(const OAuth1MutableURLRequest& request) {
    const auto& url = *request.URL();
    tvapp::test::TestRequest r;
    r.method = request.HTTPMethod();
    r.target = url.pathAndQuery();
    const std::optional<int>& port = url.port();
    r.headers = {{"Host", url.host().value_or("") + (port ? ":" + std::to_string(*port) : "")}};
    if (auto type = request.valueForHTTPHeaderField("Content-Type")) r.headers.emplace_back("Content-Type", *type);
    r.body = request.HTTPBody().value_or("");
    return r;
}

tvapp::test::OAuth1Verifier photosVerifier(const char* scheme, long long now) {
    tvapp::test::OAuth1Verifier::Options options;
    options.consumers = {{kPhotosKey, kPhotosSecret}};
    options.tokens = {{kPhotosToken, kPhotosTokenSecret}};
    options.formRepeatedInQuery = true;
    options.scheme = scheme;
    options.now = [now] { return now; };
    return tvapp::test::OAuth1Verifier(std::move(options));
}

TEST(TencentOAuth1Request, SignsTheProtectedResourceExampleInTheQuery) {
    platform::LogCapture logs;
    auto request =
        photosRequest("http://photos.example.net/photos?file=vacation.jpg&size=original", true, "chapoH", "137131202");
    request->setHTTPMethod("GET");
    request->prepare();
    EXPECT_EQ(request->URL()->absoluteString(),
              "http://photos.example.net/photos?file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce="
              "chapoH&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131202&oauth_token=nnch734d00sl2jdk&"
              "oauth_version=1.0&size=original&oauth_signature=1IAE9RzK%2BDqSqVTdQ%2F0zWANXVzs%3D");
    EXPECT_FALSE(request->valueForHTTPHeaderField("Authorization"));
    EXPECT_EQ(photosVerifier("http", 137131202).verify(received(*request)), std::nullopt);

    // Signed once: a later change of parameters is neither signed nor placed.
    const std::string signedURL = request->URL()->absoluteString();
    request->setOAuthParameterName(std::string("oauth_verifier"), std::string("late"));
    request->prepare();
    EXPECT_EQ(request->URL()->absoluteString(), signedURL);
    for (const char* secret : {"chapoH", kPhotosToken, "1IAE9RzK", "vacation.jpg"})
        EXPECT_FALSE(logs.contains(secret)) << secret << "\n" << logs.joined();
}

// A configured address in capitals with its default port is signed as the provider names it
// (scheme and host in lower case, no default port), while the request goes where it says.
TEST(TencentOAuth1Request, AMixedCaseAddressWithItsDefaultPortIsSignedNormalised) {
    const struct {
        const char* address;
        const char* scheme;
        const char* baseStart;
    } cases[] = {
        {"HTTP://Photos.Example.NET:80/photos", "http", "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&"},
        {"https://PHOTOS.example.net:443/photos", "https", "GET&https%3A%2F%2Fphotos.example.net%2Fphotos&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto request =
            photosRequest(std::string(c.address) + "?file=vacation.jpg&size=original", true, "chapoH", "137131202");
        request->setHTTPMethod("GET");
        EXPECT_EQ(request->signatureBaseString().rfind(c.baseStart, 0), 0u) << request->signatureBaseString();
        request->prepare();
        EXPECT_EQ(request->URL()->absoluteString().rfind(std::string(c.address) + "?", 0), 0u)
            << request->URL()->absoluteString();
        EXPECT_EQ(photosVerifier(c.scheme, 137131202).verify(received(*request)), std::nullopt);
    }
    // The protected-resource example's signature, whatever the address's spelling.
    auto shouted = photosRequest("HTTP://Photos.Example.NET:80/photos?file=vacation.jpg&size=original", true, "chapoH",
                                 "137131202");
    shouted->setHTTPMethod("GET");
    shouted->prepare();
    EXPECT_EQ(shouted->signature(), "1IAE9RzK+DqSqVTdQ/0zWANXVzs=");
}

TEST(TencentOAuth1Request, TheRequestTokenLegHasNoTokenAndAKeyEndingInAmpersand) {
    auto request = photosRequest("https://photos.example.net/initiate", false, "123400", "137131200");
    request->setHTTPMethod("GET");
    sharing::oauth::setParameters(*request, {OAuth1RequestParameter("oauth_callback", "null")});
    EXPECT_EQ(request->signatureBaseString().find("oauth_token"), std::string::npos);
    request->prepare();
    EXPECT_EQ(request->URL()->absoluteString(),
              "https://photos.example.net/initiate?oauth_callback=null&oauth_consumer_key=dpf43f3p2l4k3l03&"
              "oauth_nonce=123400&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131200&oauth_version=1.0&"
              "oauth_signature=yc17j6zSeB%2FC6F9W5Qcy5TkYxsg%3D");
    EXPECT_EQ(photosVerifier("https", 137131200).verify(received(*request)), std::nullopt);
}

TEST(TencentOAuth1Request, AFormPostSignsItsBodyInTheQueryAndOtherBodiesDoNot) {
    const std::vector<OAuth1RequestParameter> form = {OAuth1RequestParameter("format", "json"),
                                                      OAuth1RequestParameter("clientip", "error"),
                                                      OAuth1RequestParameter("content", "大桥 & 通车 +1")};
    const struct {
        const char* name;
        const char* contentType;  // nullptr: the form's own type
        bool multipart;
    } cases[] = {{"form", nullptr, false},
                 {"multipart", "multipart/form-data;  charset=utf-8; boundary=b", true},
                 {"json", "application/json", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = photosRequest("http://photos.example.net/api/t/add", true, "5555555", "137131202");
        request->setHTTPMethod("POST");
        sharing::oauth::setParameters(*request, form);
        const std::string formBody = request->HTTPBody().value_or("");
        if (c.contentType) request->setValueForHTTPHeaderField(std::string(c.contentType), "Content-Type");
        request->prepare();
        const std::string query = request->URL()->query().value_or("");
        for (const char* pair :
             {"clientip=error", "content=%E5%A4%A7%E6%A1%A5%20%26%20%E9%80%9A%E8%BD%A6%20%2B1", "format=json"})
            EXPECT_EQ(query.find(pair) != std::string::npos, !c.contentType) << pair << " in " << query;
        EXPECT_EQ(request->HTTPBody().value_or(""), formBody) << "the body stays";
        if (c.multipart) continue;  // the loopback peer reads a multipart body itself
        auto verifier = photosVerifier("http", 137131202);
        EXPECT_EQ(verifier.verify(received(*request)), std::nullopt);
        if (c.contentType) continue;  // a body that is no form is not signed, so altering it goes unseen
        auto altered = received(*request);
        altered.body = "format=json&clientip=error&content=other";
        EXPECT_TRUE(verifier.verify(altered)) << "a body the query does not hold";
    }
}

TEST(TencentOAuth1Request, NoncesAreDecimalAndInRangeAndTimestampsWholeSeconds) {
    tvapp::test::VirtualClock clock;
    clock.advance(0.75);
    const auto consumer = OAuth1Consumer::create("k", Secret("s"));
    for (int i = 0; i < 200; ++i) {
        auto request = OAuth1MutableURLRequest::create<TencentOAuth1MutableURLRequest>(
            platform::net::Url::parse("http://127.0.0.1/a"), consumer, nullptr, std::nullopt, nullptr);
        const std::string& nonce = request->nonce();
        ASSERT_FALSE(nonce.empty());
        ASSERT_TRUE(std::all_of(nonce.begin(), nonce.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) << nonce;
        const long long value = std::stoll(nonce);
        ASSERT_GE(value, 123400);
        ASSERT_LE(value, 9999998);
        ASSERT_EQ(request->timestamp(), std::to_string(static_cast<long long>(platform::Clock::now())));
    }
}

}  // namespace
}  // namespace sns::services::tencent
