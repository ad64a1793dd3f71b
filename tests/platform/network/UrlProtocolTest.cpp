// The URL-loading stand-in: which registered class takes a URL, and how a protocol object's
// reports reach the loading client.
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/network/UrlProtocol.h"
#include "tests/support/RunLoopPump.h"

namespace {

using platform::net::Url;
using platform::net::UrlLoading;
using platform::net::UrlProtocol;
using platform::net::UrlProtocolClass;
using platform::net::UrlProtocolClient;

// Reports from a worker thread what its class was told to say.
class ScriptedProtocol : public UrlProtocol {
public:
    ScriptedProtocol(Url request, std::shared_ptr<UrlProtocolClient> client, std::string tag)
        : UrlProtocol(std::move(request), std::move(client)), tag_(std::move(tag)) {}
    ~ScriptedProtocol() override {
        if (worker_.joinable()) worker_.join();
    }
    void startLoading() override {
        worker_ = std::thread([this] {
            reportData(tag_);
            reportFinished();
        });
    }
    void stopLoading() override { markStopped(); }

private:
    std::string tag_;
    std::thread worker_;
};

class ScriptedClass : public UrlProtocolClass {
public:
    ScriptedClass(std::string name, std::string scheme) : name_(std::move(name)), scheme_(std::move(scheme)) {}
    std::string name() const override { return name_; }
    bool canInitWithRequest(const Url& request) const override { return request.scheme() == scheme_; }
    std::shared_ptr<UrlProtocol> create(const Url& request, std::shared_ptr<UrlProtocolClient> client) const override {
        return std::make_shared<ScriptedProtocol>(request, std::move(client), name_);
    }

private:
    std::string name_, scheme_;
};

class Client : public UrlProtocolClient {
public:
    std::string data;
    int finished = 0;
    bool onMain = true;
    void protocolDidLoadData(UrlProtocol&, const std::string& d) override {
        onMain = onMain && platform::RunLoop::isMainThread();
        data += d;
    }
    void protocolDidFinishLoading(UrlProtocol&) override {
        onMain = onMain && platform::RunLoop::isMainThread();
        ++finished;
    }
    void protocolDidFailWithError(UrlProtocol&, const platform::ErrorRef&) override {}
};

class UrlProtocolTest : public testing::Test {
protected:
    void TearDown() override {
        for (const char* n : {"first", "second", "other"}) UrlLoading::unregisterClass(n);
    }
};

TEST_F(UrlProtocolTest, NewestClassAskedFirstAndReRegistrationMovesToTheFront) {
    UrlLoading::registerClass(std::make_shared<ScriptedClass>("first", "x-test"));
    UrlLoading::registerClass(std::make_shared<ScriptedClass>("second", "x-test"));
    UrlLoading::registerClass(std::make_shared<ScriptedClass>("other", "x-other"));
    auto client = std::make_shared<Client>();
    auto loading = UrlLoading::startLoading(*Url::parse("x-test://a"), client);
    ASSERT_TRUE(loading);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return client->finished > 0; }, 10));
    EXPECT_EQ(client->data, "second");
    EXPECT_TRUE(client->onMain);

    UrlLoading::registerClass(std::make_shared<ScriptedClass>("first", "x-test"));  // again
    size_t named = 0;
    for (const auto& c : UrlLoading::registeredClasses()) named += c->name() == "first";
    EXPECT_EQ(named, 1u);
    auto again = std::make_shared<Client>();
    auto second = UrlLoading::startLoading(*Url::parse("x-test://b"), again);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return again->finished > 0; }, 10));
    EXPECT_EQ(again->data, "first");

    UrlLoading::unregisterClass("first");
    UrlLoading::unregisterClass("second");
    EXPECT_FALSE(UrlLoading::startLoading(*Url::parse("x-test://c"), std::make_shared<Client>()));
}

TEST_F(UrlProtocolTest, NothingReachesTheClientAfterStop) {
    UrlLoading::registerClass(std::make_shared<ScriptedClass>("first", "x-test"));
    auto client = std::make_shared<Client>();
    auto loading = UrlLoading::startLoading(*Url::parse("x-test://a"), client);
    ASSERT_TRUE(loading);
    loading->stopLoading();  // the worker's reports are still queued for the main thread
    loading.reset();         // joins the worker
    tvapp::test::pumpPending();
    EXPECT_TRUE(client->data.empty());
    EXPECT_EQ(client->finished, 0);
}

}  // namespace
