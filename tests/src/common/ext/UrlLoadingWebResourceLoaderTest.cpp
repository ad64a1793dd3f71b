// Web view loads through the URL loading stand-in: a scripted protocol class answers with
// pieces of data, a failure, or too many bytes; addresses no class takes are unsupported.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/UrlProtocol.h"
#include "src/common/ext/UrlLoadingWebResourceLoader.h"
#include "tests/support/RunLoopPump.h"

namespace {

using platform::net::Url;
using platform::net::UrlLoading;
using platform::net::UrlProtocol;
using platform::net::UrlProtocolClient;
using platform::ui::WebResource;
using tvapp::test::pumpUntil;

// "test://pieces" answers "ab" then "cd"; "test://fail" fails with 42; "test://inline" answers
// inside startLoading. Every protocol made is kept, to see whether it was stopped.
class ScriptedProtocol : public UrlProtocol {
public:
    ScriptedProtocol(Url request, std::shared_ptr<UrlProtocolClient> client)
        : UrlProtocol(std::move(request), std::move(client)) {}
    void startLoading() override {
        const std::string host = request().absoluteString().substr(7);
        if (host == "fail") {
            reportFailure(platform::Error::make("test", 42, "scripted failure"));
        } else {
            // Any host other than "fail" gets both pieces and the finish, all reported before
            // startLoading returns.
            reportData("ab");
            reportData("cd");
            reportFinished();
        }
    }
    // Records the stop for the limit test, then calls markStopped.
    void stopLoading() override {
        stopped = true;
        markStopped();
    }
    bool stopped = false;
};

class ScriptedClass : public platform::net::UrlProtocolClass {
public:
    std::string name() const override { return "ScriptedProtocol"; }
    bool canInitWithRequest(const Url& request) const override {
        return request.absoluteString().rfind("test://", 0) == 0;
    }
    std::shared_ptr<UrlProtocol> create(const Url& request, std::shared_ptr<UrlProtocolClient> client) const override {
        auto protocol = std::make_shared<ScriptedProtocol>(request, std::move(client));
        // Kept so a test can check that the last protocol made was stopped; the vector is mutable
        // because create is const.
        made.push_back(protocol);
        return protocol;
    }
    mutable std::vector<std::shared_ptr<ScriptedProtocol>> made;
};

class UrlLoadingWebResourceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { UrlLoading::registerClass(scripted_); }
    void TearDown() override { UrlLoading::unregisterClass(scripted_->name()); }

    struct Answer {
        WebResource resource;
        platform::ErrorRef error;
        int count = 0;
    };
    // Starts a load, pumps until the callback runs, then pumps the rest of the queue and checks
    // the callback ran only once. The callback holds its own shared_ptr to the answer, so a late
    // second call still writes to live memory.
    Answer load(const std::string& url, size_t maxBytes = 0) {
        auto answer = std::make_shared<Answer>();
        loader_.load(url, maxBytes, [answer](WebResource resource, platform::ErrorRef error) {
            answer->resource = std::move(resource);
            answer->error = std::move(error);
            ++answer->count;
        });
        EXPECT_TRUE(pumpUntil([&] { return answer->count > 0; }, 5)) << "no answer for " << url;
        tvapp::test::pumpPending();
        EXPECT_EQ(answer->count, 1) << "answered once";
        return *answer;
    }

    std::shared_ptr<ScriptedClass> scripted_ = std::make_shared<ScriptedClass>();
    common::ext::UrlLoadingWebResourceLoader loader_;
};

TEST_F(UrlLoadingWebResourceLoaderTest, AnswersWithTheProtocolsBytesOrItsFailure) {
    const Answer pieces = load("test://pieces");
    EXPECT_FALSE(pieces.error);
    EXPECT_EQ(pieces.resource.data, "abcd");
    EXPECT_EQ(pieces.resource.url, "test://pieces");

    const Answer failed = load("test://fail");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), 42);
    EXPECT_TRUE(failed.resource.data.empty());
}

TEST_F(UrlLoadingWebResourceLoaderTest, RefusesWhatNoClassTakesAndBodiesPastTheLimit) {
    // Both an unknown scheme and a string that is not a URL are expected to fail with the same
    // code.
    for (const char* url : {"other://x", "not a url"}) {
        const Answer none = load(url);
        ASSERT_TRUE(none.error) << url;
        EXPECT_EQ(none.error->code(), -1002) << url;
    }
    // The 4 bytes of "abcd" exceed the limit of 3, so the load must fail with the length error.
    const Answer big = load("test://pieces", 3);
    ASSERT_TRUE(big.error);
    EXPECT_EQ(big.error->code(), platform::ui::kURLErrorDataLengthExceedsMaximum);
    // The loader is expected to stop the protocol it started; the last one made is checked.
    ASSERT_FALSE(scripted_->made.empty());
    EXPECT_TRUE(scripted_->made.back()->stopped) << "the protocol is told to stop";
}

}  // namespace
