// The provider request: addresses and bodies as the provider reads them, multipart bodies to
// the byte, replies mapped to results and errors (by "error_code", not by HTTP status), and
// requests that must not leave (a field name that breaks the framing, a secret over plain
// http to another machine, directly or through a redirect), replies past the provider's bound.
#include "src/sns/clients/sina/SinaRequest.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/network/TlsIdentity.h"
#include "platform/ui/UIImage.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/clients/sina/SinaTransportPolicy.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/OutsideHost.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TlsTestCerts.h"
#include "tools/fixture-backend/FixturePictures.h"

namespace {

using platform::Dictionary;
using platform::Value;
using sns::clients::sina::SinaRequest;
using sns::clients::sina::SinaRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

// Keeps the raw reply, the result and the error. `ends` counts both the finish and the failure
// callbacks, so a test can require exactly one outcome.
class Outcome : public platform::Object, public sns::clients::sina::SinaRequestDelegate {
public:
    void requestDidReceiveRawData(SinaRequest&, const std::string& data) override { raw = data; }
    void requestDidFailWithError(SinaRequest&, const platform::ErrorRef& e) override {
        error = e;
        ++ends;
    }
    void requestDidFinishLoadingWithResult(SinaRequest&, const Value& r) override {
        result = r;
        ++ends;
    }
    std::string raw;
    Value result;
    platform::ErrorRef error;
    int ends = 0;
};

// Splits on '&' into a set, so the order of the pairs does not matter. "a=1&b=2" gives
// {"a=1","b=2"}, and an empty text gives a set holding one empty string.
std::set<std::string> pairsOf(const std::string& text) {
    std::set<std::string> pairs;
    size_t start = 0;
    while (start <= text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string::npos) amp = text.size();
        pairs.insert(text.substr(start, amp - start));
        start = amp + 1;
    }
    return pairs;
}

class SinaRequestTest : public testing::Test {
protected:
    // Connects and waits for the one outcome.
    std::shared_ptr<Outcome> run(const SinaRequestRef& request, const std::shared_ptr<Outcome>& outcome) {
        request->connect();
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return outcome->ends > 0; }, 15)) << "no outcome";
        tvapp::test::pumpPending();
        EXPECT_EQ(outcome->ends, 1);
        return outcome;
    }
    std::shared_ptr<Outcome> send(const std::string& path, const std::string& method, platform::DictRef params,
                                  int type) {
        auto outcome = std::make_shared<Outcome>();
        // The request is kept in `request_` for the rest of the test; the last test shows that
        // letting it go ends the request without an outcome.
        request_ = SinaRequest::requestWithURL(server.url(path), method, std::move(params), type, nullptr, outcome);
        return run(request_, outcome);
    }

    HttpTestServer server;
    SinaRequestRef request_;
};

// A GET puts the text parameters in the address, percent-encoded as UTF-8 (space as %20, & as %26,
// ? as %3F), and leaves out the number `count`. An address that already has a query gets the pairs
// appended after "&". A POST leaves the address unchanged.
TEST_F(SinaRequestTest, GetAddressesCarryTheTextParameters) {
    const platform::DictRef params = Dictionary::of({{"uid", "1404376560"}, {"count", 20}, {"q", "新闻 & 天气?"}});
    const struct {
        const char* url;
        const char* method;
        std::string want;
    } cases[] = {
        {"http://h.example/2/x.json", "GET",
         "http://h.example/2/x.json?uid=1404376560&q=%E6%96%B0%E9%97%BB%20%26%20%E5%A4%A9%E6%B0%94%3F"},
        {"http://h.example/2/x.json?source=1", "GET",
         "http://h.example/2/x.json?source=1&uid=1404376560&q=%E6%96%B0%E9%97%BB%20%26%20%E5%A4%A9%E6%B0%94%3F"},
        {"http://h.example/2/x.json", "POST", "http://h.example/2/x.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(SinaRequest::serializeURL(c.url, params, c.method), c.want) << c.url;

    // Sent: the server reads the pairs back, the number left out.
    send("/2/x.json", "GET", params, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(pairsOf(server.requests()[0].query()),
              (std::set<std::string>{"uid=1404376560", "q=%E6%96%B0%E9%97%BB%20%26%20%E5%A4%A9%E6%B0%94%3F"}));
}

// Type 1 sends a form-encoded body. The number `visible` is dropped, the secret token is written
// out in the clear, and "=" and ")" are encoded as %3D and %29. The query stays empty.
TEST_F(SinaRequestTest, FormBodiesHoldTheTextPairs) {
    server.route("/2/statuses/update.json", TestResponse::text("{\"id\":1}", 200, "application/json"));
    send("/2/statuses/update.json", "POST",
         Dictionary::of({{"status", "今晚 8 点直播 =)"},
                         {"visible", 0},
                         {"access_token", Value(platform::Secret::make("2.00abc"))}}),
         1);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_EQ(pairsOf(sent.body),
              (std::set<std::string>{"status=%E4%BB%8A%E6%99%9A%208%20%E7%82%B9%E7%9B%B4%E6%92%AD%20%3D%29",
                                     "access_token=2.00abc"}));
    EXPECT_TRUE(sent.query().empty());
}

// Type 2 builds a multipart body. Text parts keep their line breaks as they are, and raw data goes
// as content/unknown in binary. The number is dropped, and the body ends with the closing
// boundary. Port 1 is never contacted; only the body is built.
TEST_F(SinaRequestTest, MultipartBodiesToTheByte) {
    const std::string png = "\x89PNG\r\n\x1a\n-bytes";
    auto request = SinaRequest::requestWithURL(
        "http://127.0.0.1:1/2/statuses/upload.json", "POST",
        Dictionary::of({{"status", "带图\r\n第二行"}, {"pic", Value::data(png)}, {"count", 2}}), 2, nullptr, nullptr);
    const std::string& b = request->multipartBoundary();
    EXPECT_EQ(*request->postBody(), "--" + b + "\r\n" +
                                        "Content-Disposition: form-data; name=\"status\"\r\n\r\n带图\r\n第二行\r\n" +
                                        "--" + b + "\r\n" +
                                        "Content-Disposition: form-data; name=\"pic\"\r\n"
                                        "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                                        png + "\r\n--" + b + "--\r\n");
    // A picture goes as "file.png", as PNG.
    auto image =
        platform::ui::UIImage::imageWithData(tools::fixture::writeRgbPng({2, 2, std::vector<uint8_t>(12, 255)}));
    ASSERT_TRUE(image);
    auto withImage = SinaRequest::requestWithURL("http://127.0.0.1:1/u", "POST",
                                                 Dictionary::of({{"pic", Value(image)}}), 2, nullptr, nullptr);
    const std::string body = *withImage->postBody();
    EXPECT_NE(body.find("name=\"pic\"; filename=\"file.png\"\r\nContent-Type: image/png\r\n"), std::string::npos);
    EXPECT_NE(body.find("\x89PNG"), std::string::npos);
    // Each request frames with a boundary of its own.
    EXPECT_NE(withImage->multipartBoundary(), b);
    EXPECT_GE(b.size(), 32u);
}

// Every case carries a token. A field name holding a line break or a quote cannot be framed, so
// the request cannot be built. A secret over plain http to a non-local host fails in the URL
// domain. The server's count of zero at the end shows that none of them was sent.
TEST_F(SinaRequestTest, RequestsThatMustNotLeaveFailWithoutBeingSent) {
    const struct {
        const char* name;
        std::string url;
        platform::DictRef params;
        int type;
        const char* domain;
        long code;
    } cases[] = {
        {"a field name with a line break", server.url("/u"), Dictionary::of({{"pic\r\nX-Evil: 1", "x"}}), 2,
         common::http::kHttpRequestErrorDomain, common::http::UnableToCreateRequestErrorType},
        {"a field name with a quote", server.url("/u"), Dictionary::of({{"a\"b", "x"}}), 2,
         common::http::kHttpRequestErrorDomain, common::http::UnableToCreateRequestErrorType},
        {"a secret over plain http to another machine", "http://api.weibo.invalid/2/statuses/update.json",
         Dictionary::of({{"status", "x"}}), 1, platform::kURLErrorDomain, -1022},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<Outcome>();
        auto request = SinaRequest::requestWithAccessToken(platform::Secret("2.00abc"), c.url, "POST", c.params, c.type,
                                                           nullptr, outcome);
        run(request, outcome);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), c.domain);
        EXPECT_EQ(outcome->error->code(), c.code);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// Replies are judged by error_code, not by HTTP status. A 403 or 500 carrying an error_code fails
// with code 100, and its whole reply becomes userInfo. An error_code of 200, or a 500 without an
// error_code, is a result. A body that is not JSON fails with code 101 and holds the status as
// text. The raw body reaches the delegate in every case.
TEST_F(SinaRequestTest, RepliesBecomeResultsOrErrors) {
    const struct {
        const char* name;
        int status;
        std::string body;
        long code;  // 0: a result
        std::string userInfo;
    } cases[] = {
        {"an object", 200, R"({"id":3456789012345678901,"text":"好"})", 0, ""},
        {"error_code 200 is no error", 200, R"({"error_code":200,"result":true})", 0, ""},
        {"a provider error", 403, R"({"error":"auth faild!","error_code":21301,"request":"/2/x.json"})", 100,
         R"({"error":"auth faild!","error_code":21301,"request":"/2/x.json"})"},
        {"an array", 200, R"([{"id":1},{"id":2}])", 0, ""},
        {"an HTML page", 200, "<html><body>502 Bad Gateway</body></html>", 101, R"({"SinaClientErrorCodeKey":"200"})"},
        {"a 500 judged by its error_code", 500, R"({"error":"system error","error_code":10001})", 100,
         R"({"error":"system error","error_code":10001})"},
        {"a 500 without one", 500, R"({"statuses":[]})", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/2/x.json", TestResponse::text(c.body, c.status, "application/json"));
        auto outcome = send("/2/x.json", "GET", nullptr, 0);
        EXPECT_EQ(outcome->raw, c.body);
        if (c.code == 0) {
            EXPECT_FALSE(outcome->error);
            EXPECT_EQ(outcome->result.description(),
                      common::json::deserializing::objectFromJSONString(c.body).description());
            continue;
        }
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), "SinaClientErrorDomain");
        EXPECT_EQ(outcome->error->code(), c.code);
        // Compares userInfo with the expected JSON through their descriptions.
        EXPECT_EQ(Value(outcome->error->userInfo()).description(),
                  common::json::deserializing::objectFromJSONString(c.userInfo).description());
        EXPECT_TRUE(outcome->result.isAbsent());
    }
    // The id past 2^53 arrives exact.
    server.route("/2/x.json", TestResponse::text(R"({"id":3456789012345678901})", 200, "application/json"));
    EXPECT_EQ(send("/2/x.json", "GET", nullptr, 0)->result["id"].description(), "3456789012345678901");
}

// A reply cut short never passes for a result: a broken exchange fails with the transport's
// error, a body that ends early without a length fails as unreadable.
TEST_F(SinaRequestTest, BrokenRepliesFailOnce) {
    const std::string body = R"({"id":3456789012345678901,"text":"好"})";
    const auto withFault = [&](TestResponse::Fault fault) {
        // Each faulty reply carries the full body with a cut at byte 9, and its fault decides how
        // the exchange breaks.
        TestResponse r = TestResponse::text(body, 200, "application/json");
        r.fault = fault;
        r.truncateAt = 9;
        return r;
    };
    // Without a Content-Length and with "Connection: close", the body is read until the close.
    // Here it is only `{"id":345`, which arrives as raw data and then fails to parse. The
    // transport faults above give no raw data at all.
    TestResponse unframed = TestResponse::text(body.substr(0, 9), 200, "application/json");
    unframed.rawHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    const struct {
        const char* name;
        TestResponse reply;
        std::string domain;
        std::string raw;
    } cases[] = {
        {"the body cut short of its length", withFault(TestResponse::Fault::TruncateBody),
         common::http::kHttpRequestErrorDomain, ""},
        {"closed before a reply", withFault(TestResponse::Fault::CloseWithoutReply),
         common::http::kHttpRequestErrorDomain, ""},
        {"reset after the head", withFault(TestResponse::Fault::ResetAfterHeaders),
         common::http::kHttpRequestErrorDomain, ""},
        {"a body without a length that stops early", unframed, "SinaClientErrorDomain", body.substr(0, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/2/x.json", c.reply);
        auto outcome = send("/2/x.json", "GET", nullptr, 0);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->domain(), c.domain);
        EXPECT_EQ(outcome->raw, c.raw);
        EXPECT_TRUE(outcome->result.isAbsent());
    }
}

// A post (its token in the body) answered by a redirect: followed on its own origin only; the
// outside host sees nothing of it.
TEST_F(SinaRequestTest, APostIsNotRedirectedWhereItCouldNotGoDirectly) {
    // Following a 307 or 302 to another host would carry the token there. The client refuses such
    // a redirect with its insecure-transport error. A 308 is not followed, so the "moved" page is
    // parsed and fails as not JSON. A redirect on the same origin is followed, with the body
    // resent.
    enum class Ends { Refused, Posted, NotJson };
    const struct {
        const char* name;
        bool tls;
        int status;
        bool toOutside;
        Ends ends;
    } cases[] = {
        {"https, 307 to plain http elsewhere", true, 307, true, Ends::Refused},
        {"loopback, 307 to another host", false, 307, true, Ends::Refused},
        {"loopback, 302 to another host", false, 302, true, Ends::Refused},
        // Not followed by the client: the redirect's own page is the reply.
        {"loopback, 308 to another host", false, 308, true, Ends::NotJson},
        {"https, 307 on the same origin", true, 307, false, Ends::Posted},
        {"loopback, 307 on the same origin", false, 307, false, Ends::Posted},
    };
    // Trusts the test CA so that the CA-signed provider can be reached over https at
    // bucket.localhost.
    ASSERT_TRUE(platform::net::TlsTrust::addTrustedCertificatePem(tvapp::test::TlsTestCerts::shared().ca.certPem));
    const std::string token = "2.00secretTokenForTheRedirectTable";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tvapp::test::OutsideHost outside(TestResponse::text(R"({"id":666})", 200, "application/json"));
        HttpTestServer provider(
            HttpTestServer::Options{.tls = c.tls ? HttpTestServer::Tls::CaSigned : HttpTestServer::Tls::None});
        const std::string origin =
            c.tls ? "https://bucket.localhost:" + std::to_string(provider.port()) : provider.baseUrl();
        provider.route(
            "/2/statuses/update.json",
            TestResponse::text("moved", c.status)
                .header("Location", c.toOutside ? outside.url("/2/statuses/update.json") : origin + "/2/landed.json"));
        // Replies with the size of the body it received, so a same-origin redirect can be seen to
        // have kept the body.
        provider.route("/2/landed.json", [](const tvapp::test::TestRequest& r) {
            return TestResponse::text(R"({"id":1,"posted":")" + std::to_string(r.body.size()) + R"("})", 200,
                                      "application/json");
        });
        auto outcome = std::make_shared<Outcome>();
        auto request =
            SinaRequest::requestWithAccessToken(platform::Secret(token), origin + "/2/statuses/update.json", "POST",
                                                Dictionary::of({{"status", "新闻"}}), 1, nullptr, outcome);
        run(request, outcome);
        // The message is built only when the check fails, and then there is at least one request
        // to show.
        EXPECT_TRUE(outside.requests().empty()) << outside.requests()[0].body;
        switch (c.ends) {
            case Ends::Refused:
                ASSERT_TRUE(outcome->error);
                EXPECT_EQ(outcome->error->domain(), platform::kURLErrorDomain);
                EXPECT_EQ(outcome->error->code(), sns::clients::sina::kSinaInsecureTransportError);
                break;
            case Ends::NotJson:
                ASSERT_TRUE(outcome->error);
                EXPECT_EQ(outcome->error->domain(), sns::clients::sina::kSinaClientErrorDomain);
                break;
            case Ends::Posted:
                EXPECT_FALSE(outcome->error);
                EXPECT_EQ(outcome->result["id"].intValue(), 1);
                EXPECT_NE(outcome->result["posted"].str(), "0") << "the body goes along on the same origin";
                break;
        }
    }
    platform::net::TlsTrust::removeAllAddedCertificates();
}

// `fits` is exactly kServiceReplyMaxBytes bytes long: "[" plus max−2 spaces plus "]". `past` is
// one byte longer. That one extra byte must fail in the HTTP request domain, with the bound named
// in the description.
TEST_F(SinaRequestTest, AReplyPastTheProvidersBoundFails) {
    const std::string fits = "[" + std::string(sns::services::kServiceReplyMaxBytes - 2, ' ') + "]";
    server.route("/2/fits.json", TestResponse::text(fits, 200, "application/json"));
    server.route("/2/past.json", TestResponse::text(fits + " ", 200, "application/json"));

    auto outcome = send("/2/fits.json", "GET", nullptr, 0);
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(outcome->result.isArray());

    outcome = send("/2/past.json", "GET", nullptr, 0);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), common::http::kHttpRequestErrorDomain);
    EXPECT_NE(outcome->error->localizedDescription().find(std::to_string(sns::services::kServiceReplyMaxBytes)),
              std::string::npos)
        << outcome->error->localizedDescription();
    EXPECT_TRUE(outcome->result.isAbsent());
}

// The slow reply drips every 200 ms. Once the server has seen the request, the request is
// released, and for 0.3 s no callback of any kind may arrive.
TEST_F(SinaRequestTest, LettingTheRequestGoEndsItQuietly) {
    TestResponse slow = TestResponse::text(R"({"id":1})", 200, "application/json");
    slow.fault = TestResponse::Fault::SlowDrip;
    slow.dripDelayMs = 200;
    server.route("/slow", slow);
    auto outcome = std::make_shared<Outcome>();
    auto request = SinaRequest::requestWithURL(server.url("/slow"), "GET", nullptr, 0, nullptr, outcome);
    request->connect();
    ASSERT_TRUE(server.waitForRequests(1));
    request.reset();
    (void)tvapp::test::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(outcome->ends, 0);
}

}  // namespace
