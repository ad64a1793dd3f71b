// "cache-image" addresses loaded through the URL-loading stand-in as a web view would: from the
// download cache when it holds the body, else fetched once from the fixture backend.
#include <gtest/gtest.h>

#include "platform/network/UrlProtocol.h"
#include "src/app/core/CacheURL.h"
#include "src/app/core/CacheURLProtocol.h"
#include "src/common/http/HttpDownloadCache.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/support/RunLoopPump.h"

namespace {

using app::core::CacheURLProtocol;
using platform::net::UrlLoading;
using platform::net::UrlProtocol;
using tvapp::test::FixtureBackendProcess;

// The web view's side: what one load delivered.
class RecordingClient : public platform::net::UrlProtocolClient {
public:
    // Chunks are appended in arrival order, so data holds the whole body once the load ends.
    std::string data;
    int finished = 0;
    int failed = 0;
    platform::ErrorRef error;
    // A load has ended after any finish or failure callback. Counts rather than flags let tests
    // check there was exactly one.
    bool ended() const { return finished + failed > 0; }

    void protocolDidLoadData(UrlProtocol&, const std::string& d) override { data += d; }
    void protocolDidFinishLoading(UrlProtocol&) override { ++finished; }
    void protocolDidFailWithError(UrlProtocol&, const platform::ErrorRef& e) override {
        ++failed;
        error = e;
    }
};

class CacheURLProtocolTest : public testing::Test {
protected:
    // The protocol class is registered for each test and removed by name afterwards, so
    // startLoading finds it only during these tests.
    void SetUp() override { UrlLoading::registerClass(CacheURLProtocol::protocolClass()); }
    void TearDown() override { UrlLoading::unregisterClass("CacheURLProtocol"); }

    // Loads the address as a web view would and waits for the end.
    std::shared_ptr<RecordingClient> load(const std::string& httpAddress) {
        auto client = std::make_shared<RecordingClient>();
        // The http address is wrapped into the cache-image scheme, the only scheme this protocol
        // takes.
        auto url = app::core::cacheurl::cacheImageURLWithString(httpAddress);
        EXPECT_TRUE(url);
        auto loading = UrlLoading::startLoading(*url, client);
        EXPECT_TRUE(loading) << "no protocol took " << url->absoluteString();
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return client->ended(); }, 20)) << "the load did not end in time";
        return client;
    }

    FixtureBackendProcess backend_;
    // This initialiser can call backend_.apiBase() because backend_ is declared first and is
    // therefore constructed first.
    std::string picture_ = backend_.apiBase() + "/mod/about/?pic=1";
};

TEST_F(CacheURLProtocolTest, FetchesOnceThenServesFromTheCacheEvenWithTheBackendStopped) {
    auto first = load(picture_);
    ASSERT_EQ(first->finished, 1);
    EXPECT_NE(first->data.find("关于我们"), std::string::npos);
    // Exactly one backend request was made, and the body is now in the shared download cache.
    EXPECT_EQ(backend_.requests()->count(), 1u);
    EXPECT_TRUE(
        common::http::HttpDownloadCache::sharedCache()->cachedResponseDataForURL(*platform::net::Url::parse(picture_)));

    auto second = load(picture_);
    EXPECT_EQ(second->finished, 1);
    EXPECT_EQ(second->data, first->data);
    EXPECT_EQ(backend_.requests()->count(), 1u);  // not asked again

    // With the backend stopped, the cached body still comes back unchanged, so the third load
    // never needed the network.
    backend_.stop();
    auto third = load(picture_);
    EXPECT_EQ(third->finished, 1);
    EXPECT_EQ(third->data, first->data);
}

// An address that was never cached cannot be served once the backend is stopped. The client gets
// one failure with an error and no data.
TEST_F(CacheURLProtocolTest, UncachedAddressWithTheBackendStoppedFails) {
    backend_.stop();
    auto client = load(backend_.apiBase() + "/mod/about/?pic=never");
    EXPECT_EQ(client->finished, 0);
    ASSERT_EQ(client->failed, 1);
    EXPECT_TRUE(client->error);
    EXPECT_TRUE(client->data.empty());
}

TEST_F(CacheURLProtocolTest, StopLoadingCancelsTheNetworkLoad) {
    // The slow fault keeps the response open long enough for the stop to land while data is still
    // arriving.
    backend_.setFault("slow", 8000);
    auto client = std::make_shared<RecordingClient>();
    auto loading = UrlLoading::startLoading(*app::core::cacheurl::cacheImageURLWithString(picture_ + "&slow"), client);
    auto protocol = std::dynamic_pointer_cast<CacheURLProtocol>(loading);
    ASSERT_TRUE(protocol);
    common::http::HttpRequestRef request = protocol->cacheRequest();
    ASSERT_TRUE(request);
    // Waiting for the first data makes sure the stop cancels a load already in progress.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !client->data.empty(); }, 20)) << "no data began to arrive";

    protocol->stopLoading();
    // stopLoading drops the protocol's handle at once, while the copy kept here shows the cancel
    // completing later.
    EXPECT_FALSE(protocol->cacheRequest());
    // The cancel runs on the network thread.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return request->isCancelled() && request->isFinished(); }, 20))
        << "the request was not cancelled";
    tvapp::test::pumpPending();
    // After a stop the client receives neither a finish nor a failure.
    EXPECT_FALSE(client->ended());
}

TEST_F(CacheURLProtocolTest, DroppingTheProtocolCancelsItsLoad) {
    backend_.setFault("slow", 8000);
    auto client = std::make_shared<RecordingClient>();
    auto loading = UrlLoading::startLoading(*app::core::cacheurl::cacheImageURLWithString(picture_ + "&drop"), client);
    common::http::HttpRequestRef request = std::dynamic_pointer_cast<CacheURLProtocol>(loading)->cacheRequest();
    ASSERT_TRUE(request);
    // Releasing the caller's handle on the protocol must cancel the request rather than leave it
    // running.
    loading.reset();
    EXPECT_TRUE(tvapp::test::pumpUntil([&] { return request->isCancelled(); }, 20)) << "the request was not cancelled";
}

TEST_F(CacheURLProtocolTest, TakesOnlyTheCacheImageScheme) {
    auto cacheImage = app::core::cacheurl::cacheImageURLWithString("http://h/a.png");
    auto image = app::core::cacheurl::imageURLWithString("http://h/a.png");
    // Only cache-image addresses are accepted, and the image scheme and plain http are refused.
    // The canonical request is the request itself. As a result, startLoading finds no protocol for
    // an image address.
    EXPECT_TRUE(CacheURLProtocol::canInitWithRequest(*cacheImage));
    EXPECT_FALSE(CacheURLProtocol::canInitWithRequest(*image));
    EXPECT_FALSE(CacheURLProtocol::canInitWithRequest(*platform::net::Url::parse("http://h/a.png")));
    EXPECT_EQ(CacheURLProtocol::canonicalRequestForRequest(*cacheImage), *cacheImage);
    EXPECT_FALSE(UrlLoading::startLoading(*image, std::make_shared<RecordingClient>()));
}

}  // namespace
