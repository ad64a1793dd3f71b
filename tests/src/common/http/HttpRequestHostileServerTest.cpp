// Replies a hostile or broken server sends, through the whole client over loopback: each ends
// in a clear failure that keeps nothing of the damaged reply, and the next request on the
// same client works.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

// One reply to serve: head goes into the raw head of the served response and body follows it, so
// each case controls every byte of the status line, headers and framing.
struct HostileCase {
    const char* name;
    std::string head;
    std::string body;
};
// gtest calls this to print a parameter, so a failing case is shown by its name rather than by its
// raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Head shared by the chunked cases; each of them puts its broken chunk framing in the body.
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

class HostileServerTest : public ::testing::TestWithParam<HostileCase> {};

// A fresh server per case serves the hostile reply at /hostile and an ordinary one at /fine on the
// same address.
TEST_P(HostileServerTest, FailsClearlyAndTheNextRequestWorks) {
    const HostileCase& c = GetParam();
    HttpTestServer server;
    TestResponse hostile;
    hostile.rawHead = c.head;
    hostile.body = c.body;
    server.route("/hostile", hostile);
    server.route("/fine", TestResponse::text("fine"));

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/hostile")));
    EXPECT_FALSE(tvapp::test::run(r));
    ASSERT_NE(r->error(), nullptr);
    EXPECT_EQ(r->error()->code(), common::http::ConnectionFailureErrorType) << r->error()->localizedDescription();
    // Rules out the damaged reply passing as a success: being complete, with status 200 and no
    // error, must not all hold together.
    EXPECT_FALSE(r->complete() && r->responseStatusCode() == 200 && r->error() == nullptr);

    // The same server, asked again right after the failure, must answer normally, so the failure
    // leaves the client fit for its next request.
    HttpRequestRef next = HttpRequest::requestWithURL(tvapp::test::url(server.url("/fine")));
    ASSERT_TRUE(tvapp::test::run(next));
    EXPECT_EQ(next->responseString(), "fine");
}

// 9223372036854775808 is one above the largest signed 64-bit value, and 2147483648 one above the
// largest signed 32-bit value; both announce far more than the five bytes of "short". The chunked
// cases break the size digits, the size's range, the line end after the chunk data (an X in its
// place) or the closing zero-size chunk.
INSTANTIATE_TEST_SUITE_P(
    Replies, HostileServerTest,
    ::testing::Values(
        HostileCase{"LengthBeyondSigned64Bits", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n",
                    "short"},
        HostileCase{"LengthBeyond64Bits", "HTTP/1.1 200 OK\r\nContent-Length: 36893488147419103232\r\n\r\n", "short"},
        HostileCase{"TwoGigabytesAnnouncedFewSent", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", "short"},
        HostileCase{"BareCarriageReturnInAValue",
                    "HTTP/1.1 200 OK\r\nX-A: a\rInjected: yes\r\nContent-Length: 2\r\n\r\n", "ok"},
        HostileCase{"StatusLineOfNoHttp", "HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"},
        HostileCase{"NoStatusLine", "garbage\r\n\r\n", "ok"},
        HostileCase{"ChunkSizeNotHex", kChunked, "zz\r\nhello\r\n0\r\n\r\n"},
        HostileCase{"ChunkSizeOverflows", kChunked, "fffffffffffffffffffff\r\nhello\r\n0\r\n\r\n"},
        HostileCase{"ChunkWithoutItsLineEnd", kChunked, "5\r\nhelloX5\r\nhello\r\n0\r\n\r\n"},
        HostileCase{"ChunksCutBeforeTheLast", kChunked, "5\r\nhello\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileServer, RedirectsToOtherSchemesAreNotFollowed) {
    HttpTestServer server;
    // A real file with known contents, so a followed file redirect would show up as "local secret"
    // in the response.
    const std::string secret = tvapp::test::makeTempDir("redirect") + "/secret.txt";
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(secret, "local secret"));
    // A file URL has no host to connect to; an ftp URL gets no stream.
    const std::pair<std::string, long> cases[] = {{"file://" + secret, common::http::UnableToCreateRequestErrorType},
                                                  {"ftp://127.0.0.1/file", common::http::ConnectionFailureErrorType}};
    for (const auto& [location, code] : cases) {
        SCOPED_TRACE(location);
        // Each pass points /moved at the next Location with a 302 status.
        server.route("/moved", TestResponse::text("moved", 302).header("Location", location));
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/moved")));
        EXPECT_FALSE(tvapp::test::run(r));
        ASSERT_NE(r->error(), nullptr);
        EXPECT_EQ(r->error()->code(), code) << r->error()->localizedDescription();
        // value_or("") turns an absent body into an empty string, so the check holds both when
        // there is no body and when the body lacks the file's text.
        EXPECT_EQ(r->responseString().value_or("").find("local secret"), std::string::npos);
    }
}

}  // namespace
