// "My Reports" against the fixture backend and the real upload engine: admission without
// double uploads, the two-wide engine seen from the rows, the move to the uploaded tab, the
// progress a reused cell shows, deletion in editing mode only, and a deleted row's upload.
#include <gtest/gtest.h>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UILabel.h"
#include "src/app/report/screens/ReportUploadViewCell.h"
#include "src/app/report/screens/ReportUploadViewController.h"
#include "src/common/ext/BProgressBar.h"
#include "src/common/ext/TableView.h"
#include "tests/src/app/report/screens/ReportScreenFixture.h"

namespace app::report::test {
namespace {

using namespace platform::ui;

// Drives a real ReportUploadViewController on the shared fixture store and backend; the static
// helpers recount the backend's request log or the completed queue on each call, so they see
// whatever the upload engine has done by that point of pumping.
class ReportUploadScreenTest : public ReportScreenFixture {
protected:
    // The test's reference to the screen is dropped before the base teardown dismisses the
    // navigation controller, pumps pending work and releases the window, so that pass is not kept
    // from releasing the screen.
    void TearDown() override {
        screen_.reset();
        ReportScreenFixture::TearDown();
    }

    // Presenting is done without animation, and the assertion fails the test if that did not load
    // the screen's view.
    void open() {
        screen_ = ReportUploadViewController::create();
        screen_->setConfig(reportConfig());
        present(screen_);
        ASSERT_TRUE(screen_->isViewLoaded());
    }
    // Requires the record to have at least one file; a first file without an id gives an empty
    // string.
    static std::string fidOf(const ReportRecordRef& record) { return record->files.front()->fileId().value_or(""); }
    // Matches "fid=<id>" anywhere in the query of requests to block.php, so the count covers both
    // the probe and the block uploads of that file, as the tests' expected value of 2 for one
    // small file shows.
    static int blockRequestsFor(const std::string& fid) {
        int n = 0;
        for (const platform::Value& r : requestsTo("/mod/ugc/block.php"))
            if (r["query"].str().find("fid=" + fid) != std::string::npos) ++n;
        return n;
    }
    // The form endpoint is reached with and without a trailing slash, so both paths are counted,
    // and only their POSTs, each being one submitted report.
    static int formPosts() {
        int n = 0;
        for (const char* path : {"/mod/ugc", "/mod/ugc/"})
            for (const platform::Value& r : requestsTo(path))
                if (r["method"].str() == "POST") ++n;
        return n;
    }
    // Records are compared by tabId, because the queue is re-read from the store and returns fresh
    // record objects.
    static bool isComplete(const ReportRecordRef& record) {
        for (const auto& r : ReportQueue::getReportRecordsByQueue(kReportQueueComplete))
            if (r->tabId == record->tabId) return true;
        return false;
    }
    // Yields null when the row is not on screen or its cell is not a ReportUploadViewCell; the
    // reused-cell test relies on the null for a scrolled-away row.
    std::shared_ptr<ReportUploadViewCell> cellAt(int row) {
        return std::dynamic_pointer_cast<ReportUploadViewCell>(
            screen_->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    // Every block request fails for now, so no upload moves while the test looks.
    static void failBlocks() { plan("route=block&nth=1&count=1000&fault=500"); }

    std::shared_ptr<ReportUploadViewController> screen_;
};

// Reloading and showing the waiting tab again after opening must not admit the same record twice:
// the uploader keeps one record and one thread, and the backend sees one probe, one block and one
// form post.
TEST_F(ReportUploadScreenTest, TheWaitingTabListedTwiceUploadsOnce) {
    auto record = storeReport("一次", {makeFile("once.jpg", 1000)});
    open();
    screen_->reload();
    screen_->showUploadRecords();
    EXPECT_EQ(screen_->uploader()->records().size(), 1u);
    EXPECT_EQ(screen_->uploader()->threads().size(), 1u);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return isComplete(record) && screen_->recordList.empty(); }, 15));
    EXPECT_EQ(blockRequestsFor(fidOf(record)), 2) << "one probe, one block";
    EXPECT_EQ(formPosts(), 1);
}

// The engine runs two uploads at once; a and b take both slots, while b is held, so c waits with
// zero progress until a finishes.
TEST_F(ReportUploadScreenTest, TheThirdReportShowsNoProgressUntilASlotFrees) {
    auto a = storeReport("甲", {makeFile("a.jpg", 1000)});
    auto b = storeReport("乙", {makeFile("b.jpg", 1000)});
    auto c = storeReport("丙", {makeFile("c.jpg", 400000)});
    plan("route=block&fid=" + fidOf(b) + "&nth=1&fault=hold");  // b keeps its slot
    plan("route=block&fid=" + fidOf(c) + "&nth=3&fault=hold");  // c stops after its first block
    open();
    ASSERT_EQ(screen_->uploader()->threads().size(), 2u);
    for (const auto& t : screen_->uploader()->threads()) EXPECT_NE(t->record()->tabId, c->tabId);
    EXPECT_EQ(screen_->progressForRecord(c->tabId), 0.0f);
    ASSERT_EQ(cellAt(2)->record()->tabId, c->tabId);
    EXPECT_EQ(cellAt(2)->progress(), 0.0f);

    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return isComplete(a); }, 15)) << "a finishes";
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return screen_->progressForRecord(c->tabId) > 0; }, 15));
    // The probe is c's first block request and its first block the second, so the hold on the
    // third leaves c at one 307200-byte block of 400000, 0.768.
    EXPECT_FLOAT_EQ(screen_->progressForRecord(c->tabId), 307200.0f / 400000.0f);
    ASSERT_EQ(screen_->recordList.size(), 2u) << "a left the waiting tab";
    ASSERT_EQ(cellAt(1)->record()->tabId, c->tabId);
    EXPECT_FLOAT_EQ(cellAt(1)->progress(), 307200.0f / 400000.0f);
    // b's first request is held, so nothing it sent has been counted.
    EXPECT_EQ(cellAt(0)->progress(), 0.0f) << "b has sent nothing";
}

// Both reports finish; the uploaded tab then lists the later-stored one first, with a status label
// and no progress bar.
TEST_F(ReportUploadScreenTest, AFinishedReportMovesToTheUploadedTabNewestFirst) {
    auto first = storeReport("第一", {makeFile("first.jpg", 1000)});
    auto second = storeReport("第二", {makeFile("second.jpg", 1000)});
    open();
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return isComplete(first) && isComplete(second); }, 15));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return screen_->recordList.empty(); }));

    ASSERT_TRUE(Automation::tapText("上传完成"));
    EXPECT_EQ(screen_->showType(), ReportUploadViewController::kUploadedTab);
    ASSERT_EQ(screen_->recordList.size(), 2u);
    EXPECT_EQ(screen_->recordList[0]->tabId, second->tabId);
    EXPECT_EQ(screen_->recordList[1]->tabId, first->tabId);
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->statusLabel->isHidden());
    EXPECT_EQ(cell->statusLabel->text(), "Uploaded");
    EXPECT_TRUE(cell->progressView->isHidden());

    ASSERT_TRUE(Automation::tapText("上传队列"));
    EXPECT_EQ(screen_->showType(), ReportUploadViewController::kWaitingTab);
    EXPECT_TRUE(screen_->recordList.empty());
}

// With every block failing, the engine reports no progress, so the only progress values are the
// ones the test feeds in through the delegate method.
TEST_F(ReportUploadScreenTest, AReusedCellShowsItsOwnReportsProgress) {
    failBlocks();
    for (int i = 0; i < 9; ++i)
        storeReport("报料 " + std::to_string(i), {makeFile("r" + std::to_string(i) + ".jpg", 100)});
    open();
    auto table = screen_->tableView();
    ASSERT_EQ(screen_->recordList.size(), 9u);
    screen_->uploaderUpdateProgress(*screen_->uploader(), *screen_->recordList[0], 0.6f);
    EXPECT_FLOAT_EQ(cellAt(0)->progress(), 0.6f);

    auto shown = cellAt(0);
    // contentSize height minus the visible height is the deepest offset, which puts the last rows
    // in view and row 0 out of it.
    table->setContentOffset(CGPointMake(0, table->contentSize().height - table->bounds().size.height));
    ASSERT_FALSE(cellAt(0)) << "row 0 scrolled away";
    screen_->uploaderUpdateProgress(*screen_->uploader(), *screen_->recordList[0], 0.7f);  // out of view: stored only
    // Cells reused for other rows must not keep row 0's 0.6; they show 0 because no progress was
    // given for their records.
    for (const auto& visible : table->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<ReportUploadViewCell>(visible);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->progress(), 0.0f) << cell->record()->content.value_or("");
    }
    table->setContentOffset(CGPointMake(0, 0));
    // The 0.7 given while row 0 was off screen is applied when its cell comes back.
    EXPECT_FLOAT_EQ(cellAt(0)->progress(), 0.7f);
}

TEST_F(ReportUploadScreenTest, RowsAreDeletedOnlyInEditingMode) {
    failBlocks();
    auto kept = storeReport("留下", {makeFile("kept.jpg", 100)});
    auto gone = storeReport("删除", {makeFile("gone.jpg", 100)});
    open();
    auto table = screen_->tableView();
    const auto row0 = NSIndexPath::indexPathForRow(0, 0);
    // Outside editing mode a delete request on a row is refused.
    EXPECT_FALSE(table->userDeleteRow(row0)) << "a swipe outside editing mode offers nothing";

    ASSERT_TRUE(Automation::tapText("Edit"));
    ASSERT_TRUE(table->isEditing());
    // The SQLite trigger aborts any DELETE on the queue table, making removal fail; the screen
    // then shows an alert and keeps both rows.
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER keep_rows BEFORE DELETE ON queue BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    EXPECT_TRUE(table->userDeleteRow(row0));
    EXPECT_FALSE(Automation::visibleAlerts().empty());
    EXPECT_TRUE(shows("Removed fail!"));
    EXPECT_TRUE(Automation::tapAlertButton("OK"));
    EXPECT_EQ(screen_->recordList.size(), 2u);

    ASSERT_TRUE(raw().executeUpdate("DROP TRIGGER keep_rows"));
    // Row 1 is the second-stored report, listed after the first on the waiting tab.
    EXPECT_TRUE(table->userDeleteRow(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_EQ(screen_->recordList.size(), 1u);
    EXPECT_EQ(screen_->recordList[0]->tabId, kept->tabId);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(row(gone->tabId)) << "the queue row is gone";
    EXPECT_TRUE(row(kept->tabId));
}

// Deletes the report's row (through the screen, in editing mode) as soon as its first block
// has been taken.
class DeleteOnFirstBlock final : public platform::Object, public ReportUploadDelegate {
public:
    // Held weakly so the listener, which the uploader keeps, does not keep the screen alive.
    std::weak_ptr<ReportUploadViewController> screen;
    int tabId = 0;
    bool deleted = false;
    void uploaderUpdateProgress(ReportUploader&, ReportRecord& record, float progress) override {
        auto s = screen.lock();
        // The flag makes it delete once; progress of zero or another record is ignored. The single
        // report sits in row 0.
        if (deleted || !s || record.tabId != tabId || progress <= 0) return;
        deleted = s->tableView()->userDeleteRow(NSIndexPath::indexPathForRow(0, 0));
    }
    void uploaderDidUpload(ReportUploader&, ReportRecord&) override {}
};

// A 700000-byte file needs more than one 307200-byte block, so deleting the row right after the
// first block must stop the rest: no further block, no form post, no new backend record.
TEST_F(ReportUploadScreenTest, ADeletedRowsUploadSendsNothingMore) {
    auto record = storeReport("三块", {makeFile("three.jpg", 700000)});
    const int recordsBefore = static_cast<int>(backendState()["records"].array()->count());
    open();
    // Deletion through the table is only accepted in editing mode.
    screen_->edit(nullptr);
    auto listener = std::make_shared<DeleteOnFirstBlock>();
    listener->screen = screen_;
    listener->tabId = record->tabId;
    screen_->uploader()->setDelegate(listener);

    ASSERT_TRUE(
        tvapp::test::pumpUntil([&] { return listener->deleted && screen_->uploader()->threads().empty(); }, 15));
    // Runs whatever work is still queued so the counts below include any late request.
    tvapp::test::pumpPending();
    EXPECT_EQ(blockRequestsFor(fidOf(record)), 2) << "the probe and the first block, nothing after";
    EXPECT_EQ(formPosts(), 0);
    EXPECT_EQ(backendState()["files"][fidOf(record)]["size"].intValue(), 307200);
    EXPECT_EQ(static_cast<int>(backendState()["records"].array()->count()), recordsBefore);
    EXPECT_FALSE(row(record->tabId));
    EXPECT_TRUE(screen_->recordList.empty());
}

// Screens share one uploader; loading a second screen's view registers it as a delegate, and
// tearing down the first must not remove it.
TEST_F(ReportUploadScreenTest, GoingAwayLeavesALaterScreenListening) {
    open();
    auto uploader = screen_->uploader();
    auto later = ReportUploadViewController::create();
    later->view();
    EXPECT_TRUE(uploader->hasDelegate(later.get()));
    root_->dismissViewControllerAnimated(false);
    navigation_.reset();
    screen_.reset();
    tvapp::test::pumpPending();
    EXPECT_TRUE(uploader->hasDelegate(later.get())) << "the earlier screen's teardown left it alone";
    // Kept only as an identity to compare after the screen is destroyed, never dereferenced.
    const ReportUploadDelegate* gone = later.get();
    later.reset();
    EXPECT_FALSE(uploader->hasDelegate(gone));
}

}  // namespace
}  // namespace app::report::test
