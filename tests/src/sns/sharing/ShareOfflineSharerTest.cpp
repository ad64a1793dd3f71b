// Replaying the offline queue through a test OAuth sharer against a loopback provider: image
// and file items go out with their side files' bytes, and an entry and its file leave only
// after the send succeeded; a failing service or a missing login keeps both; an entry whose
// uid could name another path or whose sharer is not registered touches no file; a cancelled
// replay returns at once, and one whose send never ends stops at the wait limit. No log line
// holds a token or a secret.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "src/common/utils/Base64Codec.h"
#include "src/sns/sharing/lifecycle/ShareOfflineSharer.h"
#include "tests/src/sns/sharing/SharerOutcomes.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestOAuthSharer.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/SecretCanaries.h"
#include "tests/support/providers/OAuth1TestProvider.h"

namespace sns::sharing::test {
namespace {

using platform::FileUtil;
using platform::Value;

platform::ui::UIImageRef offlinePicture() {
    platform::ui::UIGraphicsBeginImageContext({12, 9});
    auto* ctx = platform::ui::UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.9, 0.3, 0.1, 1);
    ctx->fillRect({{0, 0}, {12, 9}});
    auto image = platform::ui::UIGraphicsGetImageFromCurrentImageContext();
    platform::ui::UIGraphicsEndImageContext();
    return image;
}

std::string base64(const std::string& bytes) {
    return common::utils::Base64Codec::stringByEncodingData(bytes).value_or("");
}

class ShareOfflineSharerTest : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        logs_ = std::make_unique<platform::LogCapture>();
    }
    void TearDown() override {
        ShareOfflineSharer::setWaitSecondsForTesting(ShareOfflineSharer::kDefaultWaitSeconds);
        waitForReplays();
        tvapp::test::expectNoCanaryLeaks(provider.canaries(), *logs_);
        SharingFixture::TearDown();
    }

    void logIn() {
        const auto [key, secret] = provider.issueAccessToken();
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret(key), kShareOAuthAccessKey, kTestOAuthSharer));
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret(secret), kShareOAuthAccessSecret, kTestOAuthSharer));
    }
    // Queued while offline; the uid of the new entry.
    std::string queue(const ShareItemRef& item) {
        goOffline();
        EXPECT_TRUE(ShareCenter::addToOfflineQueue(item, kTestOAuthSharer));
        network->setDefaultFlags(platform::reachability::kFlagReachable);
        const platform::ArrayRef list = ShareCenter::getOfflineQueueList();
        return list && list->count() ? list->at(list->count() - 1)["uid"].str() : std::string();
    }
    void waitForReplays() {
        const auto queue = ShareCenter::currentHelper()->offlineQueue();
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return queue->operationCount() == 0; }, 15))
            << "the replays did not end";
        tvapp::test::pumpPending();
    }
    static std::vector<std::string> listedUids() {
        std::vector<std::string> uids;
        if (const platform::ArrayRef list = ShareCenter::getOfflineQueueList())
            for (const Value& entry : *list) uids.push_back(entry["uid"].str());
        return uids;
    }
    static std::string sideFile(const std::string& uid) {
        std::string bytes;
        EXPECT_TRUE(FileUtil::readFile(*ShareCenter::offlineSideFilePath(uid), bytes)) << uid;
        return bytes;
    }
    static bool hasSideFile(const std::string& uid) {
        return FileUtil::fileExists(*ShareCenter::offlineSideFilePath(uid));
    }

    tvapp::test::OAuth1TestProvider provider;
    ScopedTestOAuthSharer registered{provider, provider.url("/oauth/callback")};
    SharerOutcomes outcomes;

private:
    std::unique_ptr<platform::LogCapture> logs_;
};

TEST_F(ShareOfflineSharerTest, ImageAndFileGoOutWithTheirSideFilesAndLeaveTheQueueOnlyAfterSuccess) {
    logIn();
    const std::string file(std::string("%PDF-1.4\0\x01\xff", 11));
    const std::string imageUid = queue(ShareItem::image(offlinePicture(), std::string("photo")));
    const std::string fileUid =
        queue(ShareItem::file(file, std::string("r.pdf"), std::string("application/pdf"), std::string("report")));
    ASSERT_EQ(listedUids(), (std::vector<std::string>{imageUid, fileUid}));
    const std::string jpeg = sideFile(imageUid);
    EXPECT_EQ(sideFile(fileUid), file);

    ShareCenter::flushOfflineQueue();
    ShareCenter::flushOfflineQueue();  // entries under way are not queued twice
    waitForReplays();

    const std::string png = platform::ui::UIImagePNGRepresentation(platform::ui::UIImage::imageWithData(jpeg));
    std::vector<std::string> received = provider.apiBodies();  // the replays run side by side
    std::vector<std::string> expected = {base64(png), base64(file)};
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(listedUids().empty());
    EXPECT_FALSE(hasSideFile(imageUid));
    EXPECT_FALSE(hasSideFile(fileUid));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "started", "finished", "finished"}));
}

TEST_F(ShareOfflineSharerTest, AFailingServiceOrAMissingLoginKeepsTheEntryAndItsFile) {
    const struct {
        const char* name;
        bool loggedIn;
        int status;
        size_t bodies;
    } cases[] = {
        {"the service answers 500", true, 500, 1},
        {"no login stored", false, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.loggedIn) logIn();
        else SharerClass::named(kTestOAuthSharer)->logout();
        provider.setApiStatus(c.status);
        const size_t before = provider.apiBodies().size();
        const std::string uid =
            queue(ShareItem::file(std::string("bytes"), std::string("a.bin"), std::string("application/x"), {}));
        ShareCenter::flushOfflineQueue();
        waitForReplays();
        EXPECT_EQ(provider.apiBodies().size() - before, c.bodies);
        EXPECT_NE(std::find(listedUids().begin(), listedUids().end(), uid), listedUids().end());
        EXPECT_EQ(sideFile(uid), "bytes");
    }
}

TEST_F(ShareOfflineSharerTest, AnEntryThatCouldNameAnotherPathOrHasNoSharerTouchesNoFile) {
    logIn();
    const std::string folder = ShareCenter::offlineQueuePath();
    const std::string victim = FileUtil::join(platform::Paths::cachesDirectory(), "victim");
    ASSERT_TRUE(FileUtil::writeFileAtomically(victim, "keep me"));
    const std::string strayUid = "ShareNowhere-4-1700000000-7";
    ASSERT_TRUE(FileUtil::writeFileAtomically(FileUtil::join(folder, strayUid), "stray"));
    auto fileItem = ShareItem::file(std::string("x"), std::string("a"), std::string("b"), {});
    auto entry = [&](const std::string& sharer, const std::string& uid) {
        return Value(platform::Dictionary::of(
            {{"item", Value(fileItem->dictionaryRepresentation())}, {"sharer", Value(sharer)}, {"uid", Value(uid)}}));
    };
    ASSERT_TRUE(ShareCenter::saveOfflineQueueList(
        platform::Array::of({entry(kTestOAuthSharer, "../victim"), entry(kTestOAuthSharer, "../../victim-4-1-1"),
                             entry("ShareNowhere", strayUid), entry("../x", "x-4-1-1")})));
    std::string listBefore;
    ASSERT_TRUE(FileUtil::readFile(ShareCenter::offlineQueueListPath(), listBefore));

    ShareCenter::flushOfflineQueue();
    waitForReplays();

    std::string listAfter, kept, stray;
    ASSERT_TRUE(FileUtil::readFile(ShareCenter::offlineQueueListPath(), listAfter));
    EXPECT_EQ(listAfter, listBefore);
    ASSERT_TRUE(FileUtil::readFile(victim, kept));
    EXPECT_EQ(kept, "keep me");
    ASSERT_TRUE(FileUtil::readFile(FileUtil::join(folder, strayUid), stray));
    EXPECT_EQ(stray, "stray");
    EXPECT_TRUE(provider.apiBodies().empty());
    EXPECT_TRUE(provider.server().requests().empty());
}

// Offline, nothing is replayed and nothing is queued again: a flush starts no replay, and a
// replay that finds the network gone when it starts sends nothing and keeps the one entry.
TEST_F(ShareOfflineSharerTest, OfflineAFlushStartsNoReplayAndAReplayQueuesNothingAgain) {
    const struct {
        const char* name;
        bool offlineAtTheFlush;
        size_t replaysStarted;
    } cases[] = {
        {"flushed while offline", true, 0},
        {"offline again when the replay starts", false, 1},
    };
    logIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uid = queue(ShareItem::text(std::string("later")));
        const auto replays = ShareCenter::currentHelper()->offlineQueue();
        if (c.offlineAtTheFlush) goOffline();
        ShareCenter::flushOfflineQueue();
        // The replay's share runs on the main loop, which has not turned yet.
        EXPECT_EQ(replays->operationCount(), c.replaysStarted);
        goOffline();
        waitForReplays();
        EXPECT_EQ(listedUids(), std::vector<std::string>{uid});
        EXPECT_TRUE(provider.apiBodies().empty());
        EXPECT_TRUE(outcomes.all.empty());
        ASSERT_TRUE(ShareCenter::removeFromOfflineQueue(uid));
        network->setDefaultFlags(platform::reachability::kFlagReachable);
    }
}

TEST_F(ShareOfflineSharerTest, ACancelledReplayReturnsAtOnce) {
    logIn();
    const std::string uid = queue(ShareItem::text(std::string("later")));
    auto replay = ShareOfflineSharer::create(ShareItem::text(std::string("later")), kTestOAuthSharer, uid);
    replay->cancel();
    EXPECT_FALSE(replay->shouldRun());
    EXPECT_TRUE(tvapp::test::finishesWithin([replay] { replay->main(); }, 5));
    tvapp::test::pumpPending();
    EXPECT_TRUE(provider.server().requests().empty());
    EXPECT_EQ(listedUids(), std::vector<std::string>{uid});
}

TEST_F(ShareOfflineSharerTest, ASendThatNeverEndsStopsAtTheWaitLimitAndKeepsTheEntry) {
    logIn();
    ShareOfflineSharer::setWaitSecondsForTesting(0.3);
    provider.setApiStatus(0);  // the service never answers
    const std::string uid = queue(ShareItem::file(std::string("slow"), std::string("s"), std::string("t"), {}));
    ShareCenter::flushOfflineQueue();
    waitForReplays();
    EXPECT_EQ(listedUids(), std::vector<std::string>{uid});
    EXPECT_EQ(sideFile(uid), "slow");
    // The exchange left behind ends when the service goes; nothing more is reported then.
    provider.server().stop();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return outcomes.all.size() == 2; }, 15));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(listedUids(), std::vector<std::string>{uid});
}

}  // namespace
}  // namespace sns::sharing::test
