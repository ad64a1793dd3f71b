// Downloads into files: gzip bodies inflated afterwards or while reading, resuming a partial
// file with "Range", bodies that never arrive whole and bodies with no bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"
#include "src/common/http/HttpBodyLimits.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/utils/GzipCompressor.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

using common::http::HttpDownloadCache;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::FileUtil;
using tvapp::test::HttpTestServer;
using tvapp::test::Recorder;
using tvapp::test::run;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

std::string readFile(const std::string& path) {
    std::string s;
    FileUtil::readFile(path, s);
    return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, bytes));
}

// Bytes that compress somewhat but not wholly: repeated text with a pseudo-random run in each line.
std::string sampleBody(size_t size) {
    std::string s;
    uint32_t x = 12345;
    while (s.size() < size) {
        s += "line " + std::to_string(s.size()) + " ";
        for (int i = 0; i < 24; i++) {
            x = x * 1103515245u + 12345u;
            s += static_cast<char>(x >> 24);
        }
        s += '\n';
    }
    s.resize(size);
    return s;
}

std::string gzipped(const std::string& bytes) {
    return *common::utils::HttpDataCompressor::compressData(bytes, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Inflation

enum class Framing { ContentLength, Chunked, UntilClose };

struct InflateCase {
    const char* name;
    Framing framing;
    size_t size;
};
void PrintTo(const InflateCase& c, std::ostream* os) { *os << c.name; }

class InflateToFileTest : public ::testing::TestWithParam<InflateCase> {};

TEST_P(InflateToFileTest, InflatingAfterwardsAndWhileReadingGiveTheSameFile) {
    const InflateCase& c = GetParam();
    const std::string body = sampleBody(c.size);
    HttpTestServer server;
    TestResponse resp = TestResponse::text(body, 200, "application/octet-stream");
    resp.gzip = true;
    resp.chunked = c.framing == Framing::Chunked;
    resp.noContentLength = c.framing == Framing::UntilClose;
    server.route("/z", resp);
    const std::string dir = tvapp::test::makeTempDir("inflate");

    std::string files[2];
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "afterwards" : "while reading");
        std::string& path = files[wait ? 0 : 1];
        path = dir + (wait ? "/afterwards.bin" : "/reading.bin");
        writeFile(path, "an older file");
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/z")));
        r->setShouldWaitToInflateCompressedResponses(wait);
        r->setDownloadDestinationPath(path);
        ASSERT_TRUE(run(r));
        EXPECT_TRUE(r->isResponseCompressed());
        EXPECT_FALSE(r->temporaryFileDownloadPath().has_value());
        EXPECT_FALSE(r->temporaryUncompressedDataDownloadPath().has_value());
    }
    const std::string afterwards = readFile(files[0]);
    EXPECT_EQ(afterwards.size(), body.size());
    EXPECT_TRUE(afterwards == body);
    EXPECT_TRUE(readFile(files[1]) == afterwards);
}

INSTANTIATE_TEST_SUITE_P(Framings, InflateToFileTest,
                         ::testing::Values(InflateCase{"ContentLength", Framing::ContentLength, 700000},
                                           InflateCase{"Chunked", Framing::Chunked, 300000},
                                           InflateCase{"UntilClose", Framing::UntilClose, 300000},
                                           InflateCase{"Small", Framing::ContentLength, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Hostile bodies

// Resident memory from /proc/self/status ("VmHWM": the peak since the last reset, "VmRSS": now).
uint64_t residentBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field) + 1)) * 1024;
    return 0;
}

// A gzip stream of `inflated` zero bytes, made a megabyte at a time.
std::string gzipBomb(size_t inflated) {
    auto compressor = common::utils::HttpDataCompressor::compressor();
    const std::string zeros(1 << 20, '\0');
    std::string out;
    for (size_t done = 0; done < inflated; done += zeros.size())
        out += compressor->compressBytes(zeros.data(), zeros.size(), nullptr, done + zeros.size() >= inflated)
                   .value_or("");
    return out;
}

struct BombCase {
    const char* name;
    bool toFile;
    bool inflateWhileReading;
};
void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

class GzipBombTest : public ::testing::TestWithParam<BombCase> {};

TEST_P(GzipBombTest, FailsWithinBoundedMemoryAndDisk) {
    const BombCase& c = GetParam();
    const size_t inflated = size_t(256) << 20;
    static const std::string compressed = gzipBomb(inflated);
    HttpTestServer server;
    TestResponse bomb = TestResponse::text(compressed, 200, "application/json");
    bomb.header("Content-Encoding", "gzip");
    server.route("/bomb", bomb);
    const std::string dir = tvapp::test::makeTempDir("bomb");

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/bomb")));
    r->setShouldWaitToInflateCompressedResponses(!c.inflateWhileReading);
    if (c.toFile) r->setDownloadDestinationPath(dir + "/list.json");
    // "5" resets the peak to what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = residentBytes("VmRSS:");
    ASSERT_LE(residentBytes("VmHWM:"), before + (uint64_t(16) << 20)) << "the resident peak could not be reset";
    EXPECT_FALSE(run(r));
    const std::optional<std::string> body = r->responseData();  // read as an application would
    const uint64_t peak = residentBytes("VmHWM:");

    EXPECT_LT(peak - std::min(peak, before), uint64_t(96) << 20) << "peak " << peak << ", before " << before;
    EXPECT_LT(body ? body->size() : 0, inflated / 8);
    ASSERT_NE(r->error(), nullptr);
    EXPECT_EQ(r->error()->code(), common::http::CompressionError) << r->error()->localizedDescription();
    EXPECT_NE(r->error()->localizedDescription().find("inflates to more than"), std::string::npos);
    // Nothing of it stays on disk.
    EXPECT_TRUE(FileUtil::listDirectory(dir).empty());
    EXPECT_FALSE(r->temporaryFileDownloadPath().has_value());
    EXPECT_FALSE(r->temporaryUncompressedDataDownloadPath().has_value());
}

INSTANTIATE_TEST_SUITE_P(Bodies, GzipBombTest,
                         ::testing::Values(BombCase{"InMemoryInflatedWhenRead", false, false},
                                           BombCase{"InMemoryInflatedWhileReading", false, true},
                                           BombCase{"ToFileInflatedAfterwards", true, false},
                                           BombCase{"ToFileInflatedWhileReading", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpBodyLimits, ABodyPastTheMemoryCapFailsClearly) {
    const uint64_t saved = common::http::HttpBodyLimits::maxBodyInMemory();
    platform::ScopeExit restore([&] { common::http::HttpBodyLimits::setMaxBodyInMemory(saved); });
    common::http::HttpBodyLimits::setMaxBodyInMemory(1 << 20);
    HttpTestServer server;
    server.route("/big", TestResponse::text(sampleBody(3 << 20)));
    server.route("/fits", TestResponse::text(sampleBody(1 << 20)));
    const std::string dir = tvapp::test::makeTempDir("cap");

    HttpRequestRef big = HttpRequest::requestWithURL(tvapp::test::url(server.url("/big")));
    EXPECT_FALSE(run(big));
    ASSERT_NE(big->error(), nullptr);
    EXPECT_EQ(big->error()->code(), common::http::ConnectionFailureErrorType);
    EXPECT_EQ(big->error()->localizedDescription(),
              "The response is larger than the 1048576 bytes a response kept in memory may hold");
    EXPECT_LE(big->responseData().value_or("").size(), size_t(1) << 20);

    // At the cap, and any size into a file, arrive whole.
    HttpRequestRef fits = HttpRequest::requestWithURL(tvapp::test::url(server.url("/fits")));
    EXPECT_TRUE(run(fits));
    EXPECT_EQ(fits->responseData()->size(), size_t(1) << 20);
    HttpRequestRef toFile = HttpRequest::requestWithURL(tvapp::test::url(server.url("/big")));
    toFile->setDownloadDestinationPath(dir + "/big.bin");
    EXPECT_TRUE(run(toFile));
    EXPECT_EQ(FileUtil::fileSize(dir + "/big.bin"), uint64_t(3) << 20);
}

// A request's own bound (what its service can really send) holds beside the client's: the
// lower of the two, for the body as read and as inflated.
TEST(HttpBodyLimits, ARequestsOwnBoundHoldsBesideTheClients) {
    const uint64_t saved = common::http::HttpBodyLimits::maxBodyInMemory();
    platform::ScopeExit restore([&] { common::http::HttpBodyLimits::setMaxBodyInMemory(saved); });
    const struct {
        const char* name;
        uint64_t requestBound;
        uint64_t clientBound;
        size_t body;
        bool gzip;
        bool fits;
    } cases[] = {
        {"at its own bound", 4096, saved, 4096, false, true},
        {"a byte past its own bound", 4096, saved, 4097, false, false},
        {"inflating past its own bound", 4096, saved, 8192, true, false},
        {"no bound of its own", 0, 2048, 2048, false, true},
        {"the client's lower bound", 8192, 2048, 2049, false, false},
    };
    HttpTestServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        common::http::HttpBodyLimits::setMaxBodyInMemory(c.clientBound);
        TestResponse reply = TestResponse::text(sampleBody(c.body));
        reply.gzip = c.gzip;
        server.route("/reply", reply);
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/reply")));
        r->setMaxBodyInMemory(c.requestBound);
        EXPECT_EQ(run(r), c.fits);
        if (c.fits) {
            EXPECT_EQ(r->responseData().value_or("").size(), c.body);
            continue;
        }
        ASSERT_NE(r->error(), nullptr);
        const uint64_t bound = std::min(c.requestBound, c.clientBound);
        EXPECT_NE(r->error()->localizedDescription().find(std::to_string(bound)), std::string::npos)
            << r->error()->localizedDescription();
    }
}

// ---------------------------------------------------------------------------------------------
// Bodies that never arrive whole

enum class Cut { ShortOfContentLength, WrongContentLength, GzipShortOfContentLength, GzipStreamCutUntilClose };

struct CutCase {
    const char* name;
    Cut cut;
    long code;
    bool failsInMemory;  // a body held in memory gives what arrived when nothing on the wire tells
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutBodyTest : public ::testing::TestWithParam<CutCase> {
protected:
    TestResponse response() const {
        const CutCase& c = GetParam();
        const std::string body = sampleBody(200000);
        TestResponse r = TestResponse::text(body, 200, "image/jpeg");
        switch (c.cut) {
            case Cut::ShortOfContentLength:
                r.fault = TestResponse::Fault::TruncateBody;
                r.truncateAt = 70000;
                break;
            case Cut::WrongContentLength: r.contentLength = body.size() + 100; break;
            case Cut::GzipShortOfContentLength:
                r.gzip = true;
                r.fault = TestResponse::Fault::TruncateBody;
                r.truncateAt = 20000;
                break;
            case Cut::GzipStreamCutUntilClose: {
                // Nothing on the wire tells the body is short; only the gzip stream does.
                std::string z = gzipped(body);
                r.body = z.substr(0, z.size() / 2);
                r.noContentLength = true;
                r.header("Content-Encoding", "gzip");
                break;
            }
        }
        return r;
    }
};

TEST_P(CutBodyTest, NeverLandsInTheDestination) {
    const CutCase& c = GetParam();
    HttpTestServer server;
    server.route("/cut.jpg", response());
    const std::string dir = tvapp::test::makeTempDir("cut");

    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "inflate afterwards" : "inflate while reading");
        const std::string path = dir + "/picture.jpg";
        writeFile(path, "the good picture");
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/cut.jpg")));
        r->setShouldWaitToInflateCompressedResponses(wait);
        r->setDownloadDestinationPath(path);
        EXPECT_FALSE(run(r));
        ASSERT_NE(r->error(), nullptr);
        EXPECT_EQ(r->error()->code(), c.code);
        EXPECT_EQ(readFile(path), "the good picture");
        EXPECT_EQ(FileUtil::listDirectory(dir).size(), 1u);
        EXPECT_FALSE(r->temporaryFileDownloadPath().has_value());
        EXPECT_FALSE(r->temporaryUncompressedDataDownloadPath().has_value());
    }
}

TEST_P(CutBodyTest, NeverReachesTheCache) {
    HttpTestServer server;
    const std::string good = "the good picture";
    std::atomic<bool> cut{false};
    const TestResponse bad = response();
    server.route("/cut.jpg",
                 [&](const TestRequest&) { return cut ? bad : TestResponse::text(good, 200, "image/jpeg"); });
    const std::string root = tvapp::test::makeTempDir("cutcache") + "/root";
    auto cache = HttpDownloadCache::create();
    cache->setStoragePath(root);
    const auto url = tvapp::test::url(server.url("/cut.jpg"));

    for (bool toFile : {true, false}) {
        if (!toFile && !GetParam().failsInMemory) continue;
        SCOPED_TRACE(toFile ? "into the cache's body file" : "in memory");
        cache->clearCachedResponsesForStoragePolicy(1);
        cut = false;
        auto load = [&](int policy) {
            auto r = HttpRequest::requestWithURL(url, cache, policy);
            r->setCacheStoragePolicy(1);
            if (toFile) r->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*r));
            return r;
        };
        ASSERT_TRUE(run(load(1)));
        ASSERT_EQ(cache->cachedResponseDataForURL(url), good);
        const auto storedHeaders = readFile(*cache->pathToCachedResponseHeadersForURL(url));

        cut = true;
        auto r = load(1);  // past the stored copy, to the network
        EXPECT_FALSE(run(r));
        ASSERT_NE(r->error(), nullptr);
        EXPECT_EQ(cache->cachedResponseDataForURL(url), good);
        EXPECT_EQ(readFile(*cache->pathToCachedResponseHeadersForURL(url)), storedHeaders);
        EXPECT_EQ(FileUtil::listDirectory(root + "/PermanentStore").size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutBodyTest,
                         ::testing::Values(CutCase{"ShortOfContentLength", Cut::ShortOfContentLength, 1, true},
                                           CutCase{"WrongContentLength", Cut::WrongContentLength, 1, true},
                                           CutCase{"GzipShortOfContentLength", Cut::GzipShortOfContentLength, 1, true},
                                           // Only inflating the file finds the gzip stream cut short.
                                           CutCase{"GzipStreamCutUntilClose", Cut::GzipStreamCutUntilClose, 11, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Resuming

struct ResumeCase {
    const char* name;
    bool honoursRange;  // 206 with "Content-Range", else the whole body with 200
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

// The body from the asked "Range" on with 206 when the server honours ranges, else all of it.
TestResponse answerRange(const TestRequest& r, const std::string& body, bool honoursRange) {
    auto range = r.header("Range");
    if (!range || !honoursRange) return TestResponse::text(body, 200, "application/octet-stream");
    size_t from = std::stoul(range->substr(std::string("bytes=").size()));
    return TestResponse::text(body.substr(from), 206, "application/octet-stream")
        .header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                     std::to_string(body.size()));
}

class ResumeTest : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeTest, PartialFileIsCompletedOrStartedAgain) {
    const ResumeCase& c = GetParam();
    const std::string body = sampleBody(100000);
    const size_t have = 30000;
    HttpTestServer server;
    server.route("/big.bin", [&](const TestRequest& r) { return answerRange(r, body, c.honoursRange); });
    const std::string dir = tvapp::test::makeTempDir("resume");
    const std::string partial = dir + "/big.bin.part";
    writeFile(partial, body.substr(0, have));

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/big.bin")));
    r->setAllowResumeForFileDownloads(true);
    r->setDownloadDestinationPath(dir + "/big.bin");
    r->setTemporaryFileDownloadPath(partial);
    ASSERT_TRUE(run(r));
    EXPECT_EQ(server.requests().at(0).header("Range"), "bytes=30000-");
    EXPECT_EQ(r->responseStatusCode(), c.honoursRange ? 206 : 200);
    EXPECT_EQ(r->partialDownloadSize(), c.honoursRange ? have : 0u);
    const std::string got = readFile(dir + "/big.bin");
    EXPECT_EQ(got.size(), body.size());
    EXPECT_TRUE(got == body);
    EXPECT_FALSE(FileUtil::fileExists(partial));
}

INSTANTIATE_TEST_SUITE_P(Replies, ResumeTest,
                         ::testing::Values(ResumeCase{"WithContentRange", true}, ResumeCase{"RangeIgnored", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestDownload, ResumedDownloadCutAgainAsksForTheRestOnTheReconnect) {
    const std::string body = sampleBody(100000);
    HttpTestServer server;
    std::atomic<int> seen{0};
    server.route("/big.bin", [&](const TestRequest& r) {
        size_t from = 0;
        if (auto range = r.header("Range")) from = std::stoul(range->substr(std::string("bytes=").size()));
        TestResponse resp = TestResponse::text(body.substr(from), from ? 206 : 200, "application/octet-stream");
        if (from) {
            resp.header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                                             std::to_string(body.size()));
        }
        if (seen++ == 0) {
            // The first answer stops part-way: 20,000 more bytes arrive, then the connection drops.
            resp.fault = TestResponse::Fault::TruncateBody;
            resp.truncateAt = 20000;
        }
        return resp;
    });
    const std::string dir = tvapp::test::makeTempDir("resume");
    const std::string partial = dir + "/big.bin.part";
    writeFile(partial, body.substr(0, 30000));

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/big.bin")));
    r->setAllowResumeForFileDownloads(true);
    r->setDownloadDestinationPath(dir + "/big.bin");
    r->setTemporaryFileDownloadPath(partial);
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r->retryCount(), 1);
    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].header("Range"), "bytes=30000-");
    EXPECT_EQ(received[1].header("Range"), "bytes=50000-");
    const std::string got = readFile(dir + "/big.bin");
    EXPECT_EQ(got.size(), body.size());
    EXPECT_TRUE(got == body);
}

TEST_P(ResumeTest, TimeOutRetryPartWayThroughTheBodyKeepsTheFileWhole) {
    const ResumeCase& c = GetParam();
    tvapp::test::VirtualClock clock;
    const std::string body = sampleBody(100000);
    HttpTestServer server;
    std::atomic<int> seen{0};
    server.route("/big.bin", [&](const TestRequest& r) {
        if (seen++ == 0) {
            // 30,000 bytes, then silence until the server stops.
            TestResponse stall = TestResponse::text(body, 200, "application/octet-stream");
            stall.fault = TestResponse::Fault::SlowDrip;
            stall.dripBytes = 30000;
            stall.dripDelayMs = 600000;
            return stall;
        }
        return answerRange(r, body, c.honoursRange);
    });
    const std::string dir = tvapp::test::makeTempDir("retry");

    for (bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resuming allowed" : "no resuming");
        seen = 0;
        server.clearLog();
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/big.bin")));
        r->setAllowResumeForFileDownloads(resume);
        r->setNumberOfTimesToRetryOnTimeout(1);
        r->setDownloadDestinationPath(dir + "/big.bin");
        Recorder rec;
        rec.attach(*r);
        r->startAsynchronous();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return r->totalBytesRead() >= 30000; }));
        clock.advance(10.5);
        clock.advance(1.0);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
        ASSERT_EQ(r->error(), nullptr);
        EXPECT_EQ(r->retryCount(), 1);
        const auto received = server.requests();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[1].header("Range"), resume ? std::optional<std::string>("bytes=30000-") : std::nullopt);
        const std::string got = readFile(dir + "/big.bin");
        EXPECT_EQ(got.size(), body.size());
        EXPECT_TRUE(got == body);
    }
}

// ---------------------------------------------------------------------------------------------
// Empty bodies

// A successful reply with no body bytes, however it says so, leaves an empty file at the
// destination: never no file, never an earlier one, and never a file left at the temporary
// path. A reply that fails, or a plain error reply, leaves the destination as it was.
TEST(HttpRequestDownload, AnEmptyBodyLeavesAnEmptyFileNeverAnEarlierOne) {
    struct Reply {
        const char* name;
        TestResponse response;
        bool compressed = false;  // "Content-Encoding: gzip" on no bytes at all
    };
    auto empty = [](int status = 200) { return TestResponse::text("", status, "application/octet-stream"); };
    std::vector<Reply> replies = {{"Content-Length 0", empty()},
                                  {"chunked", empty()},
                                  {"until the connection closes", empty()},
                                  {"204", empty(204)},
                                  {"gzip header, no bytes", empty(), true}};
    replies[1].response.chunked = true;
    replies[2].response.noContentLength = true;
    replies[4].response.header("Content-Encoding", "gzip");

    HttpTestServer server;
    const std::string dir = tvapp::test::makeTempDir("empty");
    const std::string destination = dir + "/object.bin";
    const std::string given = dir + "/object.bin.download";
    enum class Temporary { Own, GivenNothingThere, GivenLeftoverThere };

    for (const Reply& reply : replies) {
        server.route("/empty", reply.response);
        for (bool fileBefore : {false, true}) {
            for (Temporary temporary : {Temporary::Own, Temporary::GivenNothingThere, Temporary::GivenLeftoverThere}) {
                for (bool wait : {true, false}) {
                    if (!wait && !reply.compressed) continue;
                    SCOPED_TRACE(std::string(reply.name) + (fileBefore ? ", a stale file before" : ", no file before") +
                                 ", temporary " + std::to_string(static_cast<int>(temporary)) +
                                 (wait ? "" : ", inflating while reading"));
                    FileUtil::removeItem(destination);
                    FileUtil::removeItem(given);
                    if (fileBefore) writeFile(destination, "an earlier download");
                    if (temporary == Temporary::GivenLeftoverThere) writeFile(given, "a leftover part");

                    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/empty")));
                    r->setShouldWaitToInflateCompressedResponses(wait);
                    r->setDownloadDestinationPath(destination);
                    if (temporary != Temporary::Own) r->setTemporaryFileDownloadPath(given);
                    ASSERT_TRUE(run(r));
                    EXPECT_EQ(r->responseStatusCode(), reply.response.status);
                    ASSERT_TRUE(FileUtil::fileExists(destination));
                    EXPECT_EQ(readFile(destination), "");
                    EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"object.bin"});
                    EXPECT_FALSE(r->temporaryFileDownloadPath().has_value());
                    EXPECT_FALSE(r->temporaryUncompressedDataDownloadPath().has_value());
                }
            }
        }
    }

    // No body because the reply failed, or one that is no download: the earlier file stays.
    struct Kept {
        const char* name;
        TestResponse response;
        const char* method;
        bool finishes;
    };
    TestResponse cut = empty();
    cut.fault = TestResponse::Fault::TruncateBody;
    cut.contentLength = 10;
    const Kept kept[] = {{"body announced, none sent", cut, "GET", false},
                         {"404 without a body", empty(404), "GET", true},
                         {"HEAD", TestResponse::text("twelve bytes"), "HEAD", true}};
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.name);
        server.route("/empty", k.response);
        FileUtil::removeItem(given);
        writeFile(destination, "the good file");
        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/empty")));
        r->setRequestMethod(k.method);
        r->setDownloadDestinationPath(destination);
        EXPECT_EQ(run(r), k.finishes);
        EXPECT_EQ(readFile(destination), "the good file");
        EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"object.bin"});
    }
}

// A picture loaded into the cache's body file that is now empty replaces the stored one, and
// the stored pair stays whole (the body agrees with its headers' length).
TEST(HttpRequestDownload, AnEmptyBodyIntoTheCachesFileIsStoredEmpty) {
    HttpTestServer server;
    std::atomic<bool> emptied{false};
    server.route("/pic.jpg", [&](const TestRequest&) {
        return TestResponse::text(emptied ? "" : "picture v1", 200, "image/jpeg");
    });
    auto cache = HttpDownloadCache::create();
    cache->setStoragePath(tvapp::test::makeTempDir("emptycache") + "/root");
    const auto url = tvapp::test::url(server.url("/pic.jpg"));
    auto load = [&] {
        auto r = HttpRequest::requestWithURL(url, cache, 1);  // past the stored copy, to the network
        r->setCacheStoragePolicy(1);
        r->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*r));
        EXPECT_TRUE(run(r));
    };
    load();
    ASSERT_EQ(cache->cachedResponseDataForURL(url), "picture v1");
    emptied = true;
    load();
    EXPECT_EQ(cache->cachedResponseDataForURL(url), "");
    ASSERT_TRUE(cache->cachedResponseHeadersForURL(url));
    EXPECT_EQ(cache->cachedResponseHeadersForURL(url)->get("Content-Length").str(), "0");
}

// ---------------------------------------------------------------------------------------------
// Replies that are not the download

// The object is 20 bytes; a kept partial file holds its first 10.
const std::string kObject = "0123456789abcdefghij";
const std::string kKept = "0123456789";
const std::string kRest = "abcdefghij";
const std::string kGood = "the good file";
const std::string kPage = "<html>not here</html>";

TestResponse reply(int status, const std::string& body = "", const char* contentRange = nullptr) {
    TestResponse r = TestResponse::text(body, status, body == kPage ? "text/html" : "application/octet-stream");
    if (contentRange) r.header("Content-Range", contentRange);
    if (status == 401) r.header("WWW-Authenticate", "Basic realm=\"tv\"");
    if (status == 302) r.header("Location", "/gone");
    return r;
}

TestResponse chunked(TestResponse r) {
    r.chunked = true;
    return r;
}

struct ReplyRow {
    const char* name;
    bool resume;  // resuming allowed: a kept file asks for the rest with "Range"
    bool kept;    // a file at the temporary path before the request
    TestResponse response;
    long failsWith;  // 0: the request finishes
    std::string destination;
    std::optional<std::string> temporary;  // what stands at the temporary path after (none: nothing)
    const char* ownRange = nullptr;        // a "Range" header the caller adds (name as written)
};

// Only the download's own bytes, or a kept file the server confirms whole, replace the good
// file; nothing else moves a kept file, and a reply the request fails on leaves both as they
// were. "302" goes to an empty 404.
TEST(HttpRequestDownload, OnlyTheDownloadReplacesTheDestination) {
    const ReplyRow rows[] = {
        {"resume: 200 whole body", true, true, reply(200, kObject), 0, kObject, {}},
        {"resume: 200 empty", true, true, reply(200), 0, "", {}},
        {"resume: 204", true, true, reply(204), 0, "", {}},
        {"resume: 206 the rest", true, true, reply(206, "abcdefghij", "bytes 10-19/20"), 0, kObject, {}},
        {"resume: 206 from another byte", true, true, reply(206, "56789abcdefghij", "bytes 5-19/20"), 1, kGood, kKept},
        {"resume: 206 without a range", true, true, reply(206, "abcdefghij"), 1, kGood, kKept},
        // The body must be exactly the range it names, and that range the rest of the object.
        {"resume: 206 the rest, no body", true, true, reply(206, "", "bytes 10-19/20"), 1, kGood, kKept},
        {"resume: 206 the rest, 5 bytes", true, true, reply(206, "abcde", "bytes 10-19/20"), 1, kGood, kKept},
        {"resume: 206 the rest, 1,000 bytes", true, true, reply(206, std::string(1000, 'z'), "bytes 10-19/20"), 1,
         kGood, kKept},
        {"resume: 206 the rest, 1,000 bytes chunked", true, true,
         chunked(reply(206, std::string(1000, 'z'), "bytes 10-19/20")), 1, kGood, kKept},
        {"resume: 206 short of the end", true, true, reply(206, "abcde", "bytes 10-14/20"), 1, kGood, kKept},
        {"resume: 206 of an unknown length", true, true, reply(206, "abcdefghij", "bytes 10-19/*"), 1, kGood, kKept},
        {"resume: 416 kept file whole", true, true, reply(416, kPage, "bytes */10"), 0, kKept, {}},
        {"resume: 416 kept file whole, no body", true, true, reply(416, "", "bytes */10"), 0, kKept, {}},
        {"resume: 416 kept file not whole", true, true, reply(416, kPage, "bytes */20"), 1, kGood, kKept},
        {"resume: 416 without a length", true, true, reply(416), 1, kGood, kKept},
        {"resume: 404 empty", true, true, reply(404), 0, kGood, kKept},
        {"resume: 404 page", true, true, reply(404, kPage), 0, kGood, kKept},
        {"resume: 500 empty", true, true, reply(500), 0, kGood, kKept},
        {"resume: 500 page", true, true, reply(500, kPage), 0, kGood, kKept},
        {"resume: 401 empty", true, true, reply(401), 3, kGood, kKept},
        {"resume: 401 page", true, true, reply(401, kPage), 3, kGood, kKept},
        {"resume: 302", true, true, reply(302), 0, kGood, kKept},
        {"resume, nothing kept: 200", true, false, reply(200, kObject), 0, kObject, {}},
        {"resume, nothing kept: 404 empty", true, false, reply(404), 0, kGood, {}},
        {"resume, nothing kept: 401 page", true, false, reply(401, kPage), 3, kGood, {}},
        {"resume, nothing kept: 302", true, false, reply(302, kPage), 0, kGood, {}},
        {"given path: 200 whole body", false, true, reply(200, kObject), 0, kObject, {}},
        {"given path: 204", false, true, reply(204), 0, "", {}},
        {"given path: 404 empty", false, true, reply(404), 0, kGood, kKept},
        {"given path: 416 empty", false, true, reply(416), 0, kGood, kKept},
        {"given path: 500 empty", false, true, reply(500), 0, kGood, kKept},
        {"given path: 401 empty", false, true, reply(401), 3, kGood, kKept},
        {"given path: 401 page", false, true, reply(401, kPage), 3, kGood, kKept},
        {"given path: 302", false, true, reply(302), 0, kGood, kKept},
        // A part answers a request for a part: one that asked for all of it is not the download.
        {"given path: 206 to a request for all", false, true, reply(206, "abcdefghij", "bytes 10-19/20"), 1, kGood,
         kKept},
        {"own path: 206 to a request for all", false, false, reply(206, "abcdefghij", "bytes 10-19/20"), 1, kGood, {}},
        // The caller's own range is answered with its part, whatever the case of the header's name.
        {"given path: 206 to its own range", false, true, reply(206, kRest, "bytes 10-19/20"), 0, kRest, {}, "Range"},
        {"own path: 206 to its own range", false, false, reply(206, kRest, "bytes 10-19/20"), 0, kRest, {}, "range"},
        // The client's rule for an error reply's own body: it is the download, the caller reads
        // the status.
        {"given path: 404 page", false, true, reply(404, kPage), 0, kPage, {}},
        {"own path: 404 page", false, false, reply(404, kPage), 0, kPage, {}},
        {"own path: 302 page", false, false, reply(302, kPage), 0, kGood, {}},
    };
    tvapp::test::TempAppRoot root;  // the request's own temporary files go here
    HttpTestServer server;
    server.route("/gone", reply(404));
    const std::string dir = tvapp::test::makeTempDir("notthedownload");
    const std::string destination = dir + "/object.bin";
    const std::string temporary = dir + "/object.bin.part";
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        server.route("/object", row.response);
        server.clearLog();
        FileUtil::removeItem(temporary);
        writeFile(destination, kGood);
        if (row.kept) writeFile(temporary, kKept);

        HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/object")));
        r->setAllowResumeForFileDownloads(row.resume);
        r->setDownloadDestinationPath(destination);
        if (row.kept || row.resume) r->setTemporaryFileDownloadPath(temporary);
        if (row.ownRange) r->addRequestHeader(row.ownRange, "bytes=10-19");
        EXPECT_EQ(run(r), row.failsWith == 0);
        EXPECT_EQ(r->error() ? r->error()->code() : 0, row.failsWith);
        std::optional<std::string> range;
        if (row.ownRange) range = "bytes=10-19";
        else if (row.resume && row.kept) range = "bytes=10-";
        EXPECT_EQ(server.requests().at(0).header("Range"), range);
        EXPECT_EQ(readFile(destination), row.destination);
        EXPECT_EQ(FileUtil::fileExists(temporary) ? std::optional<std::string>(readFile(temporary)) : std::nullopt,
                  row.temporary);
        const std::vector<std::string> expected = row.temporary
                                                      ? std::vector<std::string>{"object.bin", "object.bin.part"}
                                                      : std::vector<std::string>{"object.bin"};
        EXPECT_EQ(FileUtil::listDirectory(dir), expected);
        EXPECT_EQ(FileUtil::listDirectory(platform::Paths::temporaryDirectory()), std::vector<std::string>{});
    }
}

// How a file is put in place, and where a download may write.
struct PlacingCase {
    const char* name;
    const char* path;  // on the server
    bool resume;       // a kept file of 10 bytes asks for the rest
    bool wait = true;  // gzip: inflated afterwards, else while reading
};

TestResponse gzipReply(const std::string& body) {
    TestResponse r = TestResponse::text(body, 200, "application/octet-stream");
    r.gzip = true;
    return r;
}

// The request a placing case makes: its path on the server, inflated as it says, resuming
// allowed when it resumes, to `destination`.
HttpRequestRef placingRequest(const HttpTestServer& server, const PlacingCase& c, const std::string& destination) {
    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url(c.path)));
    r->setShouldWaitToInflateCompressedResponses(c.wait);
    r->setAllowResumeForFileDownloads(c.resume);
    r->setDownloadDestinationPath(destination);
    return r;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder at the destination is the caller's: the download fails saying so, and the folder
// keeps everything in it. With resuming allowed the body stays at the temporary path for the
// next try; otherwise no temporary file stays behind.
TEST(HttpRequestDownload, AFolderAtTheDestinationIsKept) {
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    server.route("/object", reply(200, kObject));
    server.route("/rest", reply(206, "abcdefghij", "bytes 10-19/20"));
    server.route("/gzip", gzipReply(kObject));
    server.route("/whole", reply(416, kPage, "bytes */10"));
    struct Row {
        PlacingCase c;
        std::optional<std::string> temporaryAfter;  // what the temporary path holds after
    };
    const Row rows[] = {
        {{"body", "/object", false}, {}},
        {{"gzip inflated afterwards", "/gzip", false, true}, {}},
        {{"gzip inflated while reading", "/gzip", false, false}, {}},
        {{"whole body, resuming allowed", "/object", true}, kObject},
        {{"rest of a kept file", "/rest", true}, kObject},
        {{"kept file whole", "/whole", true}, kKept},
    };
    for (const Row& row : rows) {
        const PlacingCase& c = row.c;
        SCOPED_TRACE(c.name);
        const std::string dir = tvapp::test::makeTempDir("folder");
        const std::string destination = dir + "/object.bin";
        const std::string temporary = dir + "/object.bin.part";
        EXPECT_TRUE(FileUtil::createDirectory(destination));
        writeFile(destination + "/inside.txt", "mine");
        if (c.resume) writeFile(temporary, kKept);

        HttpRequestRef r = placingRequest(server, c, destination);
        if (c.resume) r->setTemporaryFileDownloadPath(temporary);
        EXPECT_FALSE(run(r));
        EXPECT_EQ(r->error() ? r->error()->code() : 0, common::http::FileManagementError);
        const std::string message = r->error() ? r->error()->localizedDescription() : "";
        EXPECT_NE(message.find("folder"), std::string::npos) << message;
        EXPECT_EQ(tvapp::test::describeEntry(destination), "a folder of inside.txt (a file of mine)");
        EXPECT_EQ(tvapp::test::describeEntry(temporary),
                  row.temporaryAfter ? "a file of " + *row.temporaryAfter : std::string("nothing"));
        EXPECT_EQ(FileUtil::listDirectory(platform::Paths::temporaryDirectory()), std::vector<std::string>{});
    }
}

// A link at a temporary path is refused: the file it points at keeps every byte, the link
// stays a link, the good file stays, and no temporary file of the request's own is left.
TEST(HttpRequestDownload, ALinkAtATemporaryPathIsNeverWrittenThrough) {
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    server.route("/object", reply(200, kObject));
    server.route("/empty", reply(200));
    server.route("/rest", reply(206, "abcdefghij", "bytes 10-19/20"));
    server.route("/whole", reply(416, kPage, "bytes */10"));
    server.route("/gzip", gzipReply(kObject));
    const PlacingCase cases[] = {
        {"body", "/object", false},
        {"empty body", "/empty", false},
        {"rest of a kept file", "/rest", true},
        {"kept file whole", "/whole", true},
        {"inflated afterwards into a link", "/gzip", false, true},
        {"inflated while reading into a link", "/gzip", false, false},
    };
    for (const PlacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tvapp::test::makeTempDir("link");
        const std::string destination = dir + "/object.bin";
        const std::string link = dir + "/object.bin.part";
        const std::string notes = dir + "/notes.txt";
        writeFile(destination, kGood);
        writeFile(notes, kKept);
        EXPECT_EQ(::symlink(notes.c_str(), link.c_str()), 0);

        HttpRequestRef r = placingRequest(server, c, destination);
        if (std::string(c.path) == "/gzip") r->setTemporaryUncompressedDataDownloadPath(link);
        else r->setTemporaryFileDownloadPath(link);
        EXPECT_FALSE(run(r));
        EXPECT_EQ(r->error() ? r->error()->code() : 0, common::http::FileManagementError);
        const std::string message = r->error() ? r->error()->localizedDescription() : "";
        EXPECT_NE(message.find("symbolic link"), std::string::npos) << message;
        EXPECT_EQ(readFile(notes), kKept);
        EXPECT_TRUE(isLink(link));
        EXPECT_EQ(readFile(destination), kGood);
        EXPECT_EQ(FileUtil::listDirectory(platform::Paths::temporaryDirectory()), std::vector<std::string>{});
    }
}

// Which of the request's paths a case puts something at.
enum class AtPath { Temporary, Inflated };

// A link planted at the moment the written file is about to be put in place (another process
// renaming it over the request's path): what lands at the destination is the file the request
// wrote, never the link, and the file the link names is never written.
TEST(HttpRequestDownload, ALinkPlantedBeforeThePlacingIsNeverPlaced) {
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    server.route("/object", reply(200, kObject));
    server.route("/rest", reply(206, "abcdefghij", "bytes 10-19/20"));
    server.route("/whole", reply(416, kPage, "bytes */10"));
    server.route("/gzip", gzipReply(kObject));
    struct Row {
        PlacingCase c;
        AtPath at;
        std::string placed;  // what the destination holds after
    };
    const Row rows[] = {
        {{"body", "/object", false}, AtPath::Temporary, kObject},
        {{"rest of a kept file", "/rest", true}, AtPath::Temporary, kObject},
        {{"kept file whole", "/whole", true}, AtPath::Temporary, kKept},
        {{"inflated afterwards", "/gzip", false, true}, AtPath::Inflated, kObject},
        {{"inflated while reading", "/gzip", false, false}, AtPath::Inflated, kObject},
    };
    for (const Row& row : rows) {
        const PlacingCase& c = row.c;
        SCOPED_TRACE(c.name);
        const std::string dir = tvapp::test::makeTempDir("planted");
        const std::string destination = dir + "/object.bin";
        const std::string temporary = dir + "/object.bin.part";
        const std::string inflated = dir + "/object.bin.inflated";
        const std::string notes = dir + "/notes.txt";
        writeFile(destination, kGood);
        writeFile(notes, kGood);
        if (c.resume) writeFile(temporary, kKept);
        const std::string planted = row.at == AtPath::Temporary ? temporary : inflated;

        HttpRequestRef r = placingRequest(server, c, destination);
        r->setTemporaryFileDownloadPath(temporary);
        r->setTemporaryUncompressedDataDownloadPath(inflated);
        int plantings = 0;
        r->setBeforePlacingDownloadForTesting([&] {
            const std::string link = dir + "/link";
            if (::symlink(notes.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), planted.c_str()) == 0)
                ++plantings;
        });
        EXPECT_TRUE(run(r));
        EXPECT_EQ(plantings, 1);
        EXPECT_EQ(tvapp::test::describeEntry(destination), "a file of " + row.placed);
        EXPECT_EQ(readFile(notes), kGood);
        // The planted link is the other process's: it stays as it was put.
        EXPECT_EQ(tvapp::test::describeEntry(planted), "a link to " + notes);
    }
}

// The client's removal of a file takes a file, a link (never what it names) or a FIFO, and
// refuses a folder with code 8, keeping everything in it; nothing there is success.
TEST(HttpRequestDownload, RemovingAFileNeverRemovesAFolder) {
    const std::string dir = tvapp::test::makeTempDir("remove");
    const std::string path = dir + "/item";
    const std::string named = dir + "/named.txt";
    writeFile(named, kGood);
    struct Row {
        const char* name;
        std::function<void()> plant;
        bool removed;
    };
    const Row rows[] = {
        {"nothing", [] {}, true},
        {"a file", [&] { writeFile(path, kKept); }, true},
        {"a link", [&] { EXPECT_EQ(::symlink(named.c_str(), path.c_str()), 0); }, true},
        {"a FIFO", [&] { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }, true},
        {"a folder",
         [&] {
             EXPECT_TRUE(FileUtil::createDirectory(path));
             writeFile(path + "/inside.txt", "mine");
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.plant();
        const std::string before = tvapp::test::describeEntry(path);
        platform::ErrorRef error;
        EXPECT_EQ(HttpRequest::removeFileAtPath(path, &error), row.removed);
        EXPECT_EQ(error ? error->code() : 0, row.removed ? 0 : common::http::FileManagementError);
        EXPECT_EQ(tvapp::test::describeEntry(path), row.removed ? std::string("nothing") : before);
        EXPECT_EQ(readFile(named), kGood);
    }
}

// Opens the FIFO's other end when a request has waited on it past the deadline (a fault), so
// that the request can end and the tests after it run.
bool runWithoutWaitingOnFifos(const HttpRequestRef& r, const std::vector<std::string>& fifos) {
    Recorder rec;
    rec.attach(*r);
    r->startAsynchronous();
    if (!tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); })) {
        ADD_FAILURE() << "the request waits on a FIFO";
        std::vector<platform::UniqueFd> ends;
        ends.reserve(fifos.size());
        for (const std::string& fifo : fifos) ends.emplace_back(::open(fifo.c_str(), O_RDWR | O_NONBLOCK));
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
    }
    tvapp::test::pumpPending();
    return rec.log->count("block:finished") == 1;
}

// A FIFO or a folder at a path the request writes is not its file: the request fails at once
// (never waiting on the FIFO), leaves what stands there as it was and the good file too, and
// no temporary file of its own stays behind.
TEST(HttpRequestDownload, AFifoOrFolderAtATemporaryPathIsRefusedAndKept) {
    tvapp::test::TempAppRoot root;
    HttpTestServer server;
    server.route("/object", reply(200, kObject));
    server.route("/gzip", gzipReply(kObject));
    enum class Thing { Fifo, Folder };
    struct Row {
        const char* name;
        Thing thing;
        AtPath at;
        PlacingCase c;
    };
    const Row rows[] = {
        {"FIFO at the temporary path", Thing::Fifo, AtPath::Temporary, {"", "/object", false}},
        {"FIFO at the kept path, resuming", Thing::Fifo, AtPath::Temporary, {"", "/object", true}},
        {"FIFO at the inflated path, afterwards", Thing::Fifo, AtPath::Inflated, {"", "/gzip", false, true}},
        {"FIFO at the inflated path, while reading", Thing::Fifo, AtPath::Inflated, {"", "/gzip", false, false}},
        {"folder at the temporary path", Thing::Folder, AtPath::Temporary, {"", "/object", false}},
        {"folder at the kept path, resuming", Thing::Folder, AtPath::Temporary, {"", "/object", true}},
        {"folder at the inflated path, afterwards", Thing::Folder, AtPath::Inflated, {"", "/gzip", false, true}},
        {"folder at the inflated path, while reading", Thing::Folder, AtPath::Inflated, {"", "/gzip", false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string dir = tvapp::test::makeTempDir("notafile");
        const std::string destination = dir + "/object.bin";
        const std::string path = dir + (row.at == AtPath::Temporary ? "/object.bin.part" : "/object.bin.inflated");
        writeFile(destination, kGood);
        if (row.thing == Thing::Fifo) {
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            EXPECT_TRUE(FileUtil::createDirectory(path));
            writeFile(path + "/inside.txt", "mine");
        }
        const std::string before = tvapp::test::describeEntry(path);

        HttpRequestRef r = placingRequest(server, row.c, destination);
        if (row.at == AtPath::Temporary) r->setTemporaryFileDownloadPath(path);
        else r->setTemporaryUncompressedDataDownloadPath(path);
        EXPECT_FALSE(runWithoutWaitingOnFifos(r, {path}));
        EXPECT_EQ(r->error() ? r->error()->code() : 0, common::http::FileManagementError);
        EXPECT_EQ(tvapp::test::describeEntry(path), before);
        EXPECT_EQ(readFile(destination), kGood);
        EXPECT_EQ(FileUtil::listDirectory(platform::Paths::temporaryDirectory()), std::vector<std::string>{});
    }
}

// Lowers the file-size limit of the whole process while it lives, with SIGXFSZ ignored so that
// a write past the limit fails (EFBIG) rather than ending the process. Both are put back on
// every path. Only the soft limit moves, so putting it back needs no privilege.
class LoweredFileSizeLimit {
public:
    explicit LoweredFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ignoring_ = ::sigaction(SIGXFSZ, &ignore, &earlierAction_) == 0;
        if (!ignoring_ || ::getrlimit(RLIMIT_FSIZE, &earlier_) != 0) return;
        rlimit lowered = earlier_;
        lowered.rlim_cur = bytes;
        lowered_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~LoweredFileSizeLimit() {
        if (lowered_) EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &earlier_), 0);
        if (ignoring_) EXPECT_EQ(::sigaction(SIGXFSZ, &earlierAction_, nullptr), 0);
    }
    LoweredFileSizeLimit(const LoweredFileSizeLimit&) = delete;
    LoweredFileSizeLimit& operator=(const LoweredFileSizeLimit&) = delete;
    bool inForce() const { return ignoring_ && lowered_; }

private:
    struct sigaction earlierAction_ {};
    rlimit earlier_{};
    bool ignoring_ = false;
    bool lowered_ = false;
};

// Whether the error, or one beneath it, is the POSIX error `code`.
bool hasPosixCause(platform::ErrorRef error, int code) {
    for (; error; error = error->underlyingError())
        if (error->domain() == platform::kPosixErrorDomain && error->code() == code) return true;
    return false;
}

// A body its files cannot take whole (a full disk, a file-size limit) is never put in place
// cut short: the request fails with the file's error and an earlier file at the destination
// stays as it was. No file of the request's own stays behind; with resuming allowed the body's
// file stays at its temporary path holding what came before the failed write. The limit holds
// only while the request runs, when every file written is the request's own, and the verdicts
// are read once it is lifted.
TEST(HttpRequestDownload, ABodyItsFileCannotTakeWholeIsNeverPlaced) {
    tvapp::test::TempAppRoot root;
    constexpr rlim_t kLimit = rlim_t(1) << 20;
    const std::string big = sampleBody(4 * kLimit);
    HttpTestServer server;
    server.route("/big", TestResponse::text(big, 200, "application/octet-stream"));
    // Small on the wire, past the limit once inflated.
    server.route("/gzip", gzipReply(std::string(4 * kLimit, 'x')));
    struct Row {
        PlacingCase c;
        bool earlier;  // a file at the destination before
    };
    const Row rows[] = {
        {{"body over an earlier file", "/big", false}, true},
        {{"body, nothing earlier", "/big", false}, false},
        {{"body, resuming allowed", "/big", true}, true},
        {{"gzip inflated afterwards", "/gzip", false, true}, true},
        {{"gzip inflated while reading", "/gzip", false, false}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.c.name);
        const std::string dir = tvapp::test::makeTempDir("filesize");
        const std::string destination = dir + "/big.bin";
        const std::string temporary = dir + "/big.bin.part";
        if (row.earlier) writeFile(destination, kGood);

        HttpRequestRef r = placingRequest(server, row.c, destination);
        if (row.c.resume) r->setTemporaryFileDownloadPath(temporary);
        bool finished = true;
        {
            LoweredFileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.inForce());
            finished = run(r);
        }
        EXPECT_FALSE(finished);
        EXPECT_TRUE(hasPosixCause(r->error(), EFBIG)) << (r->error() ? r->error()->localizedDescription() : "none");
        const std::string after = tvapp::test::describeEntry(destination);
        EXPECT_TRUE(after == (row.earlier ? "a file of " + kGood : "nothing")) << after.substr(0, 80);
        std::vector<std::string> left = row.earlier ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{};
        if (row.c.resume) {
            left.emplace_back("big.bin.part");
            EXPECT_TRUE(readFile(temporary) == big.substr(0, kLimit)) << FileUtil::fileSize(temporary).value_or(0);
        }
        EXPECT_EQ(FileUtil::listDirectory(dir), left);
        EXPECT_EQ(FileUtil::listDirectory(platform::Paths::temporaryDirectory()), std::vector<std::string>{});
    }
}

}  // namespace
