// The access leg's signed request: the callback among the signed pairs and first after the
// realm in the header, the verifier last; an empty callback or token leaves its pair and its
// header field out; a form body is signed, a multipart or XML one is not; the shared verifier accepts
// what it signs; signing happens once.
#include "src/sns/services/linkedin/ShareLinkedInOAuth1MutableURLRequest.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "src/sns/sharing/oauth/ParameterAdditions.h"
#include "tools/httpserver/OAuth1Verifier.h"

namespace sns::services::linkedin {
namespace {

using sharing::oauth::OAuth1Consumer;
using sharing::oauth::OAuth1Token;

// Fixed consumer, token secret, nonce "walatlh" and timestamp "137131201" make the base string and
// the signature reproducible. An empty token passes null, so no oauth_token pair exists; the
// method is POST.
ShareLinkedInOAuth1MutableURLRequest::Ref accessLeg(const std::string& url, const std::string& token,
                                                    const std::string& callback) {
    auto request = ShareLinkedInOAuth1MutableURLRequest::create(
        platform::net::Url::parse(url),
        OAuth1Consumer::create("dpx95u4j0o4d8s18", platform::Secret("kd24iq12o263ja94")),
        token.empty() ? nullptr : OAuth1Token::create(token, platform::Secret("hdro6908p8h5va26")), std::nullopt,
        nullptr, "walatlh", "137131201", callback);
    request->setHTTPMethod("POST");
    return request;
}

TEST(ShareLinkedInOAuth1MutableURLRequestTest, TheAccessLegSignsTheCallbackAndNamesItFirst) {
    auto request = accessLeg("https://api.linkedin.com/uas/oauth/accessToken", "hh8y41x9cueuliin",
                             "http://printer.example.com/ready");
    // The verifier is added after construction. The base string sorts the pairs by name, so it
    // sits between oauth_token and oauth_version there, while the header below puts it last.
    request->setOAuthParameterName(std::string("oauth_verifier"), std::string("hfdp7dh39dks9884"));
    // The callback is encoded twice in the base string ("%253A"): once as a pair value and once
    // more as part of the whole encoded parameter string.
    EXPECT_EQ(request->signatureBaseString(),
              "POST&https%3A%2F%2Fapi.linkedin.com%2Fuas%2Foauth%2FaccessToken&oauth_callback%3Dhttp%253A%252F%252F"
              "printer.example.com%252Fready%26oauth_consumer_key%3Ddpx95u4j0o4d8s18%26oauth_nonce%3Dwalatlh%26"
              "oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dhh8y41x9cueuliin%26"
              "oauth_verifier%3Dhfdp7dh39dks9884%26oauth_version%3D1.0");
    // Captures the log lines written during prepare(), so the checks below can confirm that
    // neither the verifier nor the token appears in them.
    platform::LogCapture logs;
    request->prepare();
    // In the header below the same signature appears percent-encoded, its "+" and "=" turned into
    // "%2B" and "%3D".
    EXPECT_EQ(request->signature(), "xY+dIExsKAh58yGM38uy5hlMu1A=");
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"),
              "OAuth realm=\"\", oauth_callback=\"http%3A%2F%2Fprinter.example.com%2Fready\", "
              "oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_token=\"hh8y41x9cueuliin\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\"xY%2BdIExsKAh58yGM38uy5hlMu1A%3D\", "
              "oauth_timestamp=\"137131201\", oauth_nonce=\"walatlh\", oauth_version=\"1.0\", "
              "oauth_verifier=\"hfdp7dh39dks9884\"");
    EXPECT_FALSE(logs.contains("hfdp7dh39dks9884")) << logs.joined();
    EXPECT_FALSE(logs.contains("hh8y41x9cueuliin")) << logs.joined();

    // Signed once: later changes leave the header as it was.
    const auto header = request->valueForHTTPHeaderField("Authorization");
    // Changing the callback after prepare() and preparing again must leave the Authorization
    // header as first signed.
    request->setCallback("http://elsewhere.example/");
    request->prepare();
    EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), header);
}

TEST(ShareLinkedInOAuth1MutableURLRequestTest, WhatIsSignedFollowsTheCallbackTokenAndBody) {
    const struct {
        const char* name;
        const char* token;
        const char* callback;
        // Null leaves the body from setParameters, "a=1", as a form body; a content type set here
        // makes it multipart or XML, which must not be signed.
        const char* contentType;  // nullptr: a form body "a=1"
        bool callbackSigned, tokenSigned, bodySigned;
    } cases[] = {
        {"callback and token", "tok", "tvapp://li/done", nullptr, true, true, true},
        {"no callback", "tok", "", nullptr, false, true, true},
        {"no token", "", "tvapp://li/done", nullptr, true, false, true},
        {"multipart body", "tok", "tvapp://li/done", "multipart/form-data; boundary=b", true, true, false},
        {"XML body", "tok", "tvapp://li/done", "text/xml;charset=UTF-8", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = accessLeg("http://127.0.0.1:9/uas/oauth/accessToken", c.token, c.callback);
        sharing::oauth::setParameters(*request, {sharing::oauth::OAuth1RequestParameter("a", "1")});
        // The value comes first and the field name second in this setter's argument order.
        if (c.contentType) request->setValueForHTTPHeaderField(c.contentType, "Content-Type");
        const std::string base = request->signatureBaseString();
        EXPECT_EQ(base.find("oauth_callback%3D") != std::string::npos, c.callbackSigned) << base;
        EXPECT_EQ(base.find("oauth_token%3D") != std::string::npos, c.tokenSigned) << base;
        // The body pair "a" sorts before every "oauth_" name, so it follows the URL's "&"
        // directly; the "%26" form covers any later position.
        EXPECT_EQ(base.find("%26a%3D1") != std::string::npos || base.find("&a%3D1") != std::string::npos, c.bodySigned)
            << base;
        request->prepare();
        const std::string header = request->valueForHTTPHeaderField("Authorization").value_or("");
        EXPECT_EQ(header.find("oauth_callback=") != std::string::npos, c.callbackSigned) << header;
        // rfind with position 0 works as a starts-with test: the header begins with the realm and
        // then the callback, or the consumer key when no callback is signed.
        EXPECT_EQ(
            header.rfind(
                c.callbackSigned ? "OAuth realm=\"\", oauth_callback=" : "OAuth realm=\"\", oauth_consumer_key=", 0),
            0u)
            << header;

        // The shared verifier rebuilds the same base string from the header and the body.
        tvapp::test::OAuth1Verifier::Options options;
        options.consumers = {{"dpx95u4j0o4d8s18", "kd24iq12o263ja94"}};
        options.tokens = {{"tok", "hdro6908p8h5va26"}};
        // The verifier's clock is fixed at the request's timestamp, so a freshness check cannot
        // refuse the fixed "137131201".
        options.now = [] { return 137131201LL; };
        tvapp::test::OAuth1Verifier verifier(options);
        tvapp::test::TestRequest sent;
        sent.method = "POST";
        sent.target = "/uas/oauth/accessToken";
        // The Host header matches the URL given to accessLeg, so the verifier rebuilds the same
        // base URL the request signed.
        sent.headers = {{"Host", "127.0.0.1:9"},
                        {"Authorization", header},
                        {"Content-Type", request->valueForHTTPHeaderField("Content-Type").value_or("")}};
        sent.body = request->HTTPBody().value_or("");
        // nullopt means the verifier found nothing to refuse: its base string and signature match
        // the request's.
        EXPECT_EQ(verifier.verify(sent), std::nullopt);
    }
}

}  // namespace
}  // namespace sns::services::linkedin
