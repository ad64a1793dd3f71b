// What a request puts on the wire: method switching for bodies, gzip request bodies, cookies,
// the User-Agent, and the fields carried by copies and HEAD sub-requests.
#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/network/HttpCookie.h"
#include "platform/network/HttpCookieStorage.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/utils/GzipDecompressor.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

common::http::CookieRef cookie(const std::string& name, const std::string& value) {
    platform::net::HttpCookie::Properties p;
    p.name = name;
    p.value = value;
    p.domain = "127.0.0.1";
    return platform::net::HttpCookie::make(p);
}

// Each test gets its own server, whose default handler answers every request with "echo " plus the
// method. Tests that only inspect what was received therefore need no route of their own.
class HttpRequestMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([](const TestRequest& r) { return TestResponse::text("echo " + r.method); });
    }
    // Requests default to /echo; tests pass another path when a route registered with server.route
    // must answer instead.
    HttpRequestRef make(const std::string& path = "/echo") {
        return HttpRequest::requestWithURL(tvapp::test::url(server.url(path)));
    }
    // Runs the request synchronously and answers what the server received.
    TestRequest send(const HttpRequestRef& r) {
        r->startSynchronous();
        // The error's description is streamed only when an error exists, so a failed send shows
        // why without dereferencing null.
        EXPECT_EQ(r->error(), nullptr) << (r->error() ? r->error()->localizedDescription() : "");
        // The server logs every request it receives, and sends run one at a time, so the last
        // entry is the request just sent.
        auto log = server.requests();
        EXPECT_FALSE(log.empty());
        // An empty log has already failed the expectation above; returning a blank TestRequest
        // lets callers keep reading fields instead of indexing an empty vector.
        return log.empty() ? TestRequest{} : log.back();
    }
    // The server lives as long as the fixture, so its log grows across every send in one test.
    HttpTestServer server;
};

// One row of the body table: the method set before the body is appended, the body, the method the
// server must receive, and the Content-Length it must see (nullopt meaning the header is absent).
struct BodyCase {
    const char* name;
    const char* method;
    std::string body;
    const char* sentMethod;
    std::optional<std::string> contentLength;
};
// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class HttpRequestBodyMethodTest : public HttpRequestMessageTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpRequestBodyMethodTest, BodySwitchesTheMethodAndSetsTheLength) {
    const BodyCase& c = GetParam();
    HttpRequestRef r = make();
    // The method is set first and the body appended after, so the switch must happen even when the
    // method was chosen explicitly.
    r->setRequestMethod(c.method);
    r->appendPostData(c.body);
    TestRequest got = send(r);
    EXPECT_EQ(got.method, c.sentMethod);
    EXPECT_EQ(got.header("Content-Length"), c.contentLength);
    EXPECT_EQ(got.body, c.body);
    // The switched method is also visible on the request object afterwards, not only on the wire.
    EXPECT_EQ(r->requestMethod(), c.sentMethod);
}

// GET and DELETE with a body go out as POST, PUT keeps its method, and an empty body leaves GET
// alone with no Content-Length; "0123456789" gives "10". The lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(Bodies, HttpRequestBodyMethodTest,
                         ::testing::Values(BodyCase{"GetWithBody", "GET", "0123456789", "POST", "10"},
                                           BodyCase{"DeleteWithBody", "DELETE", "abc", "POST", "3"},
                                           BodyCase{"PutKeepsPut", "PUT", "0123456789", "PUT", "10"},
                                           BodyCase{"EmptyBodyStaysGet", "GET", "", "GET", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fresh GET starts with persistent connections on, and merely setting POST turns them off before
// any body exists.
TEST_F(HttpRequestMessageTest, PostTurnsPersistentConnectionsOffEvenWithoutBody) {
    HttpRequestRef r = make();
    EXPECT_TRUE(r->shouldAttemptPersistentConnection());
    r->setRequestMethod("POST");
    EXPECT_FALSE(r->shouldAttemptPersistentConnection());
}

TEST_F(HttpRequestMessageTest, GzipBodiesInflateAtTheServer) {
    std::string body;
    // 40000 numbered, near-identical lines give a large, repetitive body that gzip must shrink,
    // which EXPECT_LT below relies on.
    for (int i = 0; i < 40000; i++) body += "line " + std::to_string(i) + " of the body\n";
    std::string file = tvapp::test::makeTempDir() + "/body.txt";
    { std::ofstream(file, std::ios::binary) << body; }
    // The same checks run for a body held in memory and for one streamed from the file.
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        HttpRequestRef r = make();
        r->setShouldCompressRequestBody(true);
        if (fromFile) {
            r->setShouldStreamPostDataFromDisk(true);
            r->appendPostDataFromFile(file);
        } else {
            r->appendPostData(body);
        }
        TestRequest got = send(r);
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.header("Content-Encoding"), "gzip");
        // Content-Length must match the compressed bytes the server actually read, not the
        // original body size.
        EXPECT_EQ(got.header("Content-Length"), std::to_string(got.body.size()));
        EXPECT_LT(got.body.size(), body.size());
        platform::ErrorRef err;
        // Inflating what arrived must give back the original body byte for byte.
        EXPECT_EQ(common::utils::HttpDataDecompressor::uncompressData(got.body, &err), body);
        // postLength() reports the compressed length as well.
        EXPECT_EQ(r->postLength(), got.body.size());
        if (fromFile) {
            // The request's own temporary files are gone once it is done.
            ASSERT_FALSE(r->postBodyFilePath().has_value());
        }
    }
}

TEST_F(HttpRequestMessageTest, MissingBodyFileFailsWithCodeEightOnceStarted) {
    HttpRequestRef r = make();
    r->setShouldStreamPostDataFromDisk(true);
    // Setting only a path that does not exist; nothing fails until the request starts.
    r->setPostBodyFilePath(std::string("/nonexistent/body.bin"));
    tvapp::test::Recorder rec;
    rec.attach(*r);
    r->startAsynchronous();
    // Waits for both the recorder's end and isFinished so neither check below can run before the
    // other condition holds.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
    ASSERT_NE(r->error(), nullptr);
    EXPECT_EQ(r->error()->code(), common::http::FileManagementError);
    // The message carries the missing path, and the filesystem's own error is kept as the
    // underlying error.
    EXPECT_EQ(r->error()->localizedDescription(), "Failed to get attributes for file at path '/nonexistent/body.bin'");
    EXPECT_NE(r->error()->underlyingError(), nullptr);
    // The failure reaches the delegate, the failed block and the queue in that order, each once.
    EXPECT_EQ(rec.log->entries(), (std::vector<std::string>{"delegate:failed", "block:failed", "queue:failed"}));
    // The request failed before any connection reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpRequestMessageTest, RequestCookiesAreJoinedInOrder) {
    HttpRequestRef r = make();
    // Persistence is off so only the two given cookies go out; they are joined with "; " in the
    // order given.
    r->setUseCookiePersistence(false);
    r->setRequestCookies({cookie("a", "1"), cookie("b", "2")});
    EXPECT_EQ(send(r).header("Cookie"), "a=1; b=2");
}

TEST_F(HttpRequestMessageTest, ResponseCookiesAreSentToTheSameServerLater) {
    // The /login route sets a session cookie that later requests to the same server should carry
    // back.
    server.route("/login", TestResponse::text("ok").header("Set-Cookie", "msgsession=s3cr3t; Path=/"));
    HttpRequestRef first = make("/login");
    send(first);
    ASSERT_EQ(first->responseCookies().size(), 1u);
    EXPECT_EQ(first->responseCookies()[0]->name(), "msgsession");
    bool inSession = false;
    // sessionCookies() is shared across requests, so the whole list is searched rather than
    // assuming this cookie is the only one.
    for (const auto& c : HttpRequest::sessionCookies()) inSession |= c->name() == "msgsession";
    EXPECT_TRUE(inSession);

    TestRequest again = send(make("/next"));
    ASSERT_TRUE(again.header("Cookie").has_value());
    EXPECT_NE(again.header("Cookie")->find("msgsession=s3cr3t"), std::string::npos);

    HttpRequestRef without = make("/next");
    without->setUseCookiePersistence(false);
    // With persistence off, the stored session cookie is not attached and no Cookie header is
    // sent.
    EXPECT_FALSE(send(without).header("Cookie").has_value());
}

TEST_F(HttpRequestMessageTest, AServerFloodingCookiesGetsOnlyWhatTheJarKeeps) {
    // One response: an oversized cookie and more cookies than a domain may hold.
    TestResponse flood = TestResponse::text("ok");
    // A single cookie whose value is 90 KiB.
    flood.header("Set-Cookie", "floodBig=" + std::string(size_t(90) * 1024, 'x') + "; Path=/");
    // Eighty small cookies, each with a Max-Age of 600 seconds.
    for (int i = 0; i < 80; ++i) flood.header("Set-Cookie", "flood" + std::to_string(i) + "=v; Path=/; Max-Age=600");
    server.route("/flood", flood);
    send(make("/flood"));

    size_t inSession = 0;
    for (const auto& c : HttpRequest::sessionCookies()) {
        // The oversized cookie must never enter the session list.
        EXPECT_NE(c->name(), "floodBig");
        inSession += c->name().rfind("flood", 0) == 0;
    }
    // The session list may hold more than the jar sends; only a lower bound is checked here.
    EXPECT_GE(inSession, platform::net::HttpCookieStorage::kMaxCookiesPerDomain);
    const std::string sent = send(make("/next")).header("Cookie").value_or("");
    EXPECT_EQ(sent.find("floodBig="), std::string::npos);
    size_t sentFlood = 0;
    // Counts every occurrence of "flood" in the header; floodBig is already known absent, so this
    // is the number of floodN cookies sent, which must equal the per-domain limit exactly.
    for (size_t at = sent.find("flood"); at != std::string::npos; at = sent.find("flood", at + 1)) ++sentFlood;
    EXPECT_EQ(sentFlood, platform::net::HttpCookieStorage::kMaxCookiesPerDomain);
    // Removes the flood cookies from shared storage so later tests do not inherit them.
    for (const auto& c : platform::net::HttpCookieStorage::shared().cookies())
        if (c->name().rfind("flood", 0) == 0) platform::net::HttpCookieStorage::shared().deleteCookie(*c);
}

TEST_F(HttpRequestMessageTest, UserAgentRules) {
    // The caller's own header stays.
    HttpRequestRef own = make();
    own->addRequestHeader("User-Agent", "Mine/1");
    own->setUserAgent(std::string("Other/2"));
    // A header added by the caller wins over setUserAgent.
    EXPECT_EQ(send(own).header("User-Agent"), "Mine/1");

    // The request's own value beats the class default.
    HttpRequestRef mine = make();
    mine->setUserAgent(std::string("Other/2"));
    EXPECT_EQ(send(mine).header("User-Agent"), "Other/2");

    // The class default, built from the bundle: short version and build differ.
    std::string dir = tvapp::test::makeTempDir("bundle");
    {
        // A minimal Info.plist with name News, short version 1.2 and build 45, so the expected
        // prefix shows which key feeds which part.
        std::ofstream(dir + "/Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleName</key><string>News</string>"
               "<key>CFBundleShortVersionString</key><string>1.2</string>"
               "<key>CFBundleVersion</key><string>45</string></dict></plist>\n";
    }
    platform::Bundle::setResourcesDirectory(dir);
    // Clearing the default forces it to be rebuilt from the bundle just pointed at.
    HttpRequest::setDefaultUserAgentString(std::nullopt);
    std::optional<std::string> ua = HttpRequest::defaultUserAgentString();
    // The resources directory is restored right after the string is read, before any assertion can
    // end the test.
    platform::Bundle::setResourcesDirectory("");
    ASSERT_TRUE(ua.has_value());
    // The default must start with the name, the short version, "rv:" plus the build, then an
    // opening parenthesis; the rest is not checked.
    EXPECT_EQ(ua->rfind("News 1.2 rv:45 (", 0), 0u) << *ua;
    EXPECT_EQ(send(make()).header("User-Agent"), ua);

    HttpRequest::setDefaultUserAgentString(std::string("Fixed/9"));
    EXPECT_EQ(send(make()).header("User-Agent"), "Fixed/9");
    // Resetting to nullopt keeps the fixed string from leaking into later tests.
    HttpRequest::setDefaultUserAgentString(std::nullopt);
}

TEST_F(HttpRequestMessageTest, AutomaticHeaders) {
    HttpRequestRef r = make();
    TestRequest got = send(r);
    // By default requests ask for gzip responses, yet with no body they send no Content-Encoding.
    EXPECT_EQ(got.header("Accept-Encoding"), "gzip");
    EXPECT_FALSE(got.header("Content-Encoding").has_value());

    HttpRequestRef plain = make();
    plain->setAllowCompressedResponse(false);
    // Turning compressed responses off drops Accept-Encoding entirely.
    EXPECT_FALSE(send(plain).header("Accept-Encoding").has_value());
}

TEST_F(HttpRequestMessageTest, CopyCarriesTheListedFields) {
    auto delegate = std::make_shared<tvapp::test::RecordingDelegate>(std::make_shared<tvapp::test::CallLog>(), "d");
    HttpRequestRef r = make();
    r->setDelegate(delegate);
    // The same object serves as delegate and queue, showing that only the delegate is carried to
    // the copy.
    r->setQueue(delegate);
    r->setRequestMethod("PUT");
    r->appendPostData("payload");
    r->addRequestHeader("X-One", "1");
    r->setUserInfo(platform::Dictionary::of({{"k", "v"}}));
    r->setTag(7);
    r->setTimeOutSeconds(3.5);
    r->setNumberOfTimesToRetryOnTimeout(2);
    r->setUsername(std::string("user"));
    r->setDownloadDestinationPath(std::string("/tmp/x"));
    r->setCompletionBlock([] {});

    HttpRequestRef c = r->copy();
    EXPECT_EQ(c->url(), r->url());
    EXPECT_EQ(c->delegate(), delegate);
    EXPECT_EQ(c->queue(), nullptr);
    EXPECT_EQ(c->requestMethod(), "PUT");
    // Pointer equality: the copy shares the original's post body object.
    EXPECT_EQ(c->postBody(), r->postBody());  // the same data object
    ASSERT_NE(c->requestHeaders(), nullptr);
    // The headers are a distinct dictionary holding the same entries, so editing one leaves the
    // other as it was.
    EXPECT_NE(c->requestHeaders(), r->requestHeaders());
    EXPECT_EQ(c->requestHeaders()->get("X-One").str(), "1");
    EXPECT_EQ(c->userInfo()->get("k").str(), "v");
    EXPECT_EQ(c->tag(), 7);
    EXPECT_EQ(c->timeOutSeconds(), 3.5);
    EXPECT_EQ(c->numberOfTimesToRetryOnTimeout(), 2);
    EXPECT_EQ(c->username(), "user");
    EXPECT_EQ(c->downloadDestinationPath(), "/tmp/x");
    // A copy is a standalone request, not a sub-request of the original.
    EXPECT_EQ(c->mainRequest(), nullptr);

    // The copy runs on its own and sends the same body.
    c->setDelegate(nullptr);
    // The delegate was cleared just above, so this send reaches no callback of the original's
    // delegate.
    TestRequest got = send(c);
    EXPECT_EQ(got.method, "PUT");
    EXPECT_EQ(got.body, "payload");
    EXPECT_EQ(got.header("X-One"), "1");
}

TEST_F(HttpRequestMessageTest, HeadRequestCarriesHeadersAndReportsToItsMainRequest) {
    HttpRequestRef r = make("/file");
    r->addRequestHeader("X-Token", "abc");
    r->setUseCookiePersistence(false);
    // Cookies set on the main request are expected on the HEAD request as "c=3".
    r->setRequestCookies({cookie("c", "3")});
    r->setTimeOutSeconds(4);
    // The HEAD request takes the method HEAD, a link back to r, r's timeout and r's headers.
    HttpRequestRef head = r->HEADRequest();
    EXPECT_EQ(head->requestMethod(), "HEAD");
    EXPECT_EQ(head->mainRequest(), r);
    EXPECT_EQ(head->timeOutSeconds(), 4);
    EXPECT_EQ(head->requestHeaders()->get("X-Token").str(), "abc");

    tvapp::test::Recorder headRec, mainRec;
    headRec.attach(*head);
    mainRec.attach(*r);
    head->startSynchronous();
    // Delivers anything queued for the main thread, so the empty logs below mean nothing was
    // reported, not merely nothing yet.
    tvapp::test::pumpPending();
    TestRequest got = server.requests().back();
    EXPECT_EQ(got.method, "HEAD");
    EXPECT_EQ(got.header("X-Token"), "abc");
    EXPECT_EQ(got.header("Cookie"), "c=3");
    // A HEAD sub-request reports nothing of its own.
    EXPECT_TRUE(headRec.log->entries().empty());
    EXPECT_TRUE(mainRec.log->entries().empty());

    // Its failure goes to the main request.
    r->setURL(tvapp::test::url("http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/"));
    HttpRequestRef failing = r->HEADRequest();
    failing->startSynchronous();
    tvapp::test::pumpPending();
    ASSERT_NE(r->error(), nullptr);
    EXPECT_EQ(r->error()->code(), common::http::ConnectionFailureErrorType);
    // The failure is recorded on the main request and its failed block runs once.
    EXPECT_EQ(mainRec.log->count("block:failed"), 1u);
}

TEST_F(HttpRequestMessageTest, HeadRequestsAreMadeWhileAnotherBuildsItsHeaders) {
    // The network thread builds a HEAD request's headers (which reads its main request) while
    // the main thread makes the next HEAD request of the same main request.
    HttpRequestRef r = make("/file");
    r->addRequestHeader("X-Token", "abc");
    r->setUseCookiePersistence(false);
    HttpRequestRef head = r->HEADRequest();
    std::vector<HttpRequestRef> more;
    // A second thread builds the first HEAD request's headers, which reads r, while this thread
    // creates twenty more HEAD requests of r.
    std::thread builder([&] { head->buildRequestHeaders(); });
    for (int i = 0; i < 20; ++i) more.push_back(r->HEADRequest());
    builder.join();
    EXPECT_EQ(head->requestHeaders()->get("X-Token").str(), "abc");
    for (const auto& h : more) {
        h->buildRequestHeaders();
        // Every HEAD request made during the race still gets r's header and points back to r.
        EXPECT_EQ(h->requestHeaders()->get("X-Token").str(), "abc");
        EXPECT_EQ(h->mainRequest(), r);
    }
}

}  // namespace
