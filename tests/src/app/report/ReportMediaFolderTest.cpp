// 清除缓存 in the report's media folder, on a real store, real files and a real upload against
// the fixture backend: what a stored report or an upload under way refers to stays, every
// other file goes, and a file an upload still sends goes only once that upload has ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/Dao.h"
#include "src/app/report/ReportMediaFolder.h"
#include "src/app/report/upload/ReportUploader.h"
#include "src/common/json/JSONSerializing.h"
#include "tests/src/app/report/ReportFixture.h"
#include "tests/support/VirtualClock.h"

namespace app::report::test {
namespace {

namespace fs = std::filesystem;

class ReportMediaFolderTest : public ReportFixture {
protected:
    // The store's first bytes (its header) overwritten with zeros, as a crash mid-write leaves it.
    static void zeroStoreHeader() {
        const platform::UniqueFd fd(::open(core::Dao::databasePath().c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        const std::string zeros(100, '\0');
        ASSERT_EQ(::pwrite(fd.get(), zeros.data(), zeros.size(), 0), static_cast<ssize_t>(zeros.size()));
    }
    static void folderInStoresPlace() {
        fs::remove(core::Dao::databasePath());
        fs::create_directory(core::Dao::databasePath());
    }
    // The application quits and starts again on the store's file as it is then.
    static void relaunch(const std::function<void()>& beforeLaunch) {
        core::Dao::resetForTesting();
        beforeLaunch();
        (void)core::Dao::setup();
    }
};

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

// When the store cannot say what its reports name, 清除缓存 keeps every file and says why: a
// store it cannot read, and a fresh one that took a damaged one's place in this run (the waiting
// report's photo is wanted again should the damaged store be recovered). A readable store
// still has its leftovers swept.
TEST_F(ReportMediaFolderTest, KeepsEveryFileWhenTheStoreCannotSayWhatReportsName) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* why;  // null: the store is read and the leftover goes
    };
    const std::vector<Case> cases = {
        {"a readable store", [] {}, nullptr},
        {"its header zeroed while open", [] { zeroStoreHeader(); }, "the report store could not be read"},
        {"its header zeroed, then a new launch", [] { relaunch(zeroStoreHeader); },
         "a damaged report store was set aside in this run"},
        {"a folder in its place at a new launch", [] { relaunch(folderInStoresPlace); },
         "a damaged report store was set aside in this run"},
        {"a folder in its place, first opened by the sweep",
         [] {
             core::Dao::resetForTesting();
             folderInStoresPlace();
         },
         "a damaged report store was set aside in this run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own for each case: the last one was set aside or spoilt.
        core::Dao::resetForTesting();
        fs::remove_all(core::Dao::databasePath());
        ASSERT_TRUE(core::Dao::setup());
        const std::string photo = makeFile("20260101080000-a1.jpg", 2000);
        storeReport("waiting", {photo});
        const std::string leftover = makeFile("20260101080400-e5.mov", 7000);

        c.spoil();
        platform::LogCapture log;
        const size_t removed = ReportMediaFolder::removeUnreferenced();
        EXPECT_TRUE(fs::exists(photo)) << log.joined();
        if (c.why) {
            EXPECT_EQ(removed, 0u);
            EXPECT_TRUE(fs::exists(leftover));
            EXPECT_TRUE(log.contains(std::string("[Report] media files kept: ") + c.why)) << log.joined();
            EXPECT_FALSE(log.contains("media files no report refers to removed")) << log.joined();
        } else {
            EXPECT_EQ(removed, 1u);
            EXPECT_FALSE(fs::exists(leftover));
            EXPECT_FALSE(log.contains("media files kept")) << log.joined();
        }
        fs::remove_all(leftover);
    }
}

// A stored report whose row's text is not whole reads as a report naming no file, though the
// report had some: 清除缓存 then keeps every file, as when the store cannot be read, whichever
// row it is. A row whose text reads whole still has the leftovers swept.
TEST_F(ReportMediaFolderTest, KeepsEveryFileWhenAStoredReportIsNotWhole) {
    enum class Row { waiting, favourite };
    struct Case {
        const char* name;
        Row row;
        std::string text;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"the waiting report's text cut short", Row::waiting, R"({"content": "waiting", "pic": )", false},
        {"cut inside its list of files", Row::waiting, R"({"content": "waiting", "files": [{"filePath": ")", false},
        {"a list, not a dictionary", Row::waiting, R"(["waiting"])", false},
        {"a text, not a dictionary", Row::waiting, R"("waiting")", false},
        {"a number", Row::waiting, "0", false},
        {"not JSON", Row::waiting, "waiting", false},
        {"empty", Row::waiting, "", false},
        {"a favourite's text cut short", Row::favourite, R"({"sid": "42", "pic": )", false},
        {"the waiting report's text written again whole", Row::waiting, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(raw().executeUpdate("DELETE FROM queue"));
        const std::string photo = makeFile("20260101080000-a1.jpg", 2000);
        auto waiting = storeReport("waiting", {photo});
        auto favourite = ReportRecord::create();
        favourite->sid = "42";
        ASSERT_TRUE(ReportQueue::addFavoriteRecord(*favourite));
        const std::string leftover = makeFile("20260101080400-e5.mov", 7000);

        std::string text = c.text;
        if (c.whole) text = common::json::serializing::JSONString(platform::Value(waiting->dict())).str();
        const auto rewrite = c.row == Row::waiting
                                 ? raw().executeUpdate("UPDATE queue SET data=? WHERE id=?", text, waiting->tabId)
                                 : raw().executeUpdate("UPDATE queue SET data=? WHERE domain=?", text,
                                                       std::string(kReportFavoriteDomain));
        ASSERT_TRUE(rewrite);
        ASSERT_EQ(raw().changes(), 1);

        platform::LogCapture log;
        const size_t removed = ReportMediaFolder::removeUnreferenced();
        EXPECT_TRUE(fs::exists(photo)) << log.joined();
        EXPECT_EQ(fs::exists(leftover), !c.whole);
        EXPECT_EQ(removed, c.whole ? 1u : 0u) << log.joined();
        EXPECT_EQ(log.contains("[Report] media files kept: a stored report could not be read whole"), !c.whole)
            << log.joined();
        fs::remove_all(leftover);
    }
}

}  // namespace
}  // namespace app::report::test
