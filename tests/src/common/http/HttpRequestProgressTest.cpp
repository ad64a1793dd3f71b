// Download progress reaches the progress delegate, its indicator and the block on the main
// thread; a body of unknown length counts as one unit.
#include <gtest/gtest.h>

#include <ostream>

#include "src/common/http/HttpProgressDelegate.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

class ProgressView : public platform::Object,
                     public common::http::HttpProgressDelegate,
                     public common::http::HttpProgressIndicator {
public:
    void setProgress(float p) override { values.push_back(p); }
    void requestDidReceiveBytes(HttpRequest&, long long bytes) override { received += bytes; }
    void requestIncrementDownloadSizeBy(HttpRequest&, long long amount) override { size += amount; }
    std::vector<float> values;
    long long received = 0, size = 0;
};

struct ProgressCase {
    const char* name;
    bool announcesLength;
    long long expectedUnits;  // -1: the body length
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }


class HttpRequestProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(HttpRequestProgressTest, DownloadProgressReachesOne) {
    const ProgressCase& c = GetParam();
    std::string body(300 * 1024 + 7, 'p');
    HttpTestServer server;
    TestResponse response = TestResponse::text(body);
    response.noContentLength = !c.announcesLength;
    server.route("/file", response);

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/file")));
    auto view = std::make_shared<ProgressView>();
    r->setDownloadProgressDelegate(view);
    long long blockSum = 0;
    unsigned long long blockTotal = 0;
    r->setBytesReceivedBlock([&](unsigned long long size, unsigned long long total) {
        blockSum += static_cast<long long>(size);
        blockTotal = total;
    });
    bool done = false;
    r->setCompletionBlock([&] { done = true; });
    r->startAsynchronous();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done; }));
    tvapp::test::pumpPending();

    long long units = c.expectedUnits < 0 ? static_cast<long long>(body.size()) : c.expectedUnits;
    EXPECT_EQ(r->responseData()->size(), body.size());
    EXPECT_EQ(view->received, units);
    EXPECT_EQ(view->size, units);
    EXPECT_EQ(blockSum, units);
    ASSERT_FALSE(view->values.empty());
    EXPECT_FLOAT_EQ(view->values.back(), 1.0f);
    for (size_t i = 1; i < view->values.size(); i++) EXPECT_LE(view->values[i - 1], view->values[i]);
    if (c.announcesLength) {
        EXPECT_EQ(blockTotal, body.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, HttpRequestProgressTest,
                         ::testing::Values(ProgressCase{"Announced", true, -1}, ProgressCase{"Unknown", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
