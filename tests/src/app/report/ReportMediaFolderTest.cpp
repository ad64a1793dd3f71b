// 清除缓存 in the report's media folder, on a real store, real files and a real upload against
// the fixture backend: what a stored report or an upload under way refers to stays, every
// other file goes, and a file an upload still sends goes only once that upload has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "src/app/core/BQueue.h"
#include "src/app/report/ReportMediaFolder.h"
#include "src/app/report/upload/ReportUploader.h"
#include "tests/src/app/report/ReportFixture.h"
#include "tests/support/VirtualClock.h"

namespace app::report::test {
namespace {

namespace fs = std::filesystem;

class ReportMediaFolderTest : public ReportFixture {};

TEST_F(ReportMediaFolderTest, KeepsWhatReportsAndUploadsReferToAndRemovesTheRest) {
    tvapp::test::VirtualClock clock;
    // Stored reports: waiting, sent, and a favourite that names a local file.
    const std::string waitingPhoto = makeFile("20260101080000-a1.jpg", 2000);
    const std::string waitingVideo = makeFile("20260101080000-a1.mp4", 9000);
    storeReport("waiting", {waitingPhoto}, {waitingVideo});
    const std::string sentPhoto = makeFile("20260101080100-b2.jpg", 1500);
    auto sent = storeReport("sent", {sentPhoto});
    sent->sid = "41";
    ASSERT_TRUE(ReportQueue::completeRecord(*sent));
    const std::string favouritePhoto = makeFile("20260101080200-c3.jpg", 1200);
    auto favourite = ReportRecord::create();
    favourite->sid = "42";
    favourite->setPic(favouritePhoto);
    ASSERT_TRUE(ReportQueue::addFavoriteRecord(*favourite));

    // A report deleted while its upload waits to try again: the upload still needs its file.
    const std::string sendingVideo = makeFile("20260101080300-d4.mp4", 5000);
    auto sending = storeReport("deleted while sending", {}, {sendingVideo});
    plan("route=block&fid=" + *sending->files[0]->fileId() + "&nth=1&fault=500");
    auto uploader = ReportUploader::uploader();
    uploader->addQueue(sending);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        return uploader->threads().size() == 1 && uploader->threads()[0]->isWaitingToRetry();
    })) << "the first probe failed";
    ASSERT_TRUE(core::BQueue::removeById(sending->tabId));

    // What no report holds: a cancelled choice's movie and thumbnail, a save cut short.
    const std::vector<std::string> leftovers = {makeFile("20260101080400-e5.mov", 7000),
                                                makeFile("20260101080400-e5.jpg", 800),
                                                makeFile(".writing-20260101080500-f6", 300)};

    EXPECT_EQ(ReportMediaFolder::removeUnreferenced(), leftovers.size());
    for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : {waitingPhoto, waitingVideo, sentPhoto, favouritePhoto, sendingVideo})
        EXPECT_TRUE(fs::exists(path)) << path;

    // The upload tries again, finds its row gone and ends: its file is nobody's now.
    clock.advance(uploader->threads()[0]->retryDelay());
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return uploader->records().empty(); })) << "the upload ended";
    EXPECT_EQ(ReportMediaFolder::removeUnreferenced(), 1u);
    EXPECT_FALSE(fs::exists(sendingVideo));
    for (const auto& path : {waitingPhoto, waitingVideo, sentPhoto, favouritePhoto}) EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace app::report::test
