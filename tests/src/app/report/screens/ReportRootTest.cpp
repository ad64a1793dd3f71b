// The report list against the fixture backend (19 reports, pages of 10): paging and its "more"
// row, the title menu (categories, "Around", "Favorite"), failed pages that keep the rows, the
// row cell, and the way to "My Reports" after a "Send".
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CLLocation.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/ImagePickerNoCameraViewController.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/report/ReportMediaSave.h"
#include "src/app/report/ReportUtils.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/app/report/screens/ReportRecordCell.h"
#include "src/app/report/screens/ReportRootViewController.h"
#include "src/app/report/screens/ReportUploadViewController.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/TableView.h"
#include "tests/src/app/report/screens/ReportScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace app::report::test {
namespace {

using namespace platform::ui;

// Draws a 60 by 40 image through an image context. The context is ended before returning, so none
// stays current for the next caller.
UIImageRef blackPhoto() {
    UIGraphicsBeginImageContext({60, 40});
    UIGraphicsGetCurrentContext()->fillRect({{0, 0}, {60, 40}});
    auto photo = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return photo;
}

// A phone's photo library in `folder`: a picture, road.png, and a movie, clip.mp4, whose bytes
// go to `clipBytes` when asked.
void writePhotoLibrary(const std::string& folder, std::string* clipBytes = nullptr) {
    // ASSERT_* inside a void helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The movie is copied from the fixture directory's clip.mp4.
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(platform::FileUtil::join(folder, "road.png"),
                                                        UIImagePNGRepresentation(blackPhoto())));
    std::string clip;
    ASSERT_TRUE(platform::FileUtil::readFile(tvapp::test::fixtureDir() + "/clip.mp4", clip));
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(platform::FileUtil::join(folder, "clip.mp4"), clip));
    if (clipBytes) *clipBytes = std::move(clip);
}

// Each test opens the list through open(). TearDown clears any library folder a test set, then
// drops the screen, then lets the fixture tear down.
class ReportRootTest : public ReportScreenFixture {
protected:
    void TearDown() override {
        PhotoLibraryFolder::setPath("");
        screen_.reset();
        ReportScreenFixture::TearDown();
    }

    // Opens the list and waits for its first page and the categories.
    void open() {
        screen_ = ReportRootViewController::create();
        // The config is set before present(), so the screen's first load already has it.
        screen_->setConfig(reportConfig());
        present(screen_);
        waitForRows(10);
        // The categories come separately from the first page, so they are waited for on their own.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !screen_->categories.empty(); })) << "the categories";
    }
    // The row count alone could match while a later request is still on its way. Requiring
    // settled() too keeps that from passing.
    void waitForRows(size_t rows) {
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return settled() && screen_->recordList.size() == rows; }))
            << "rows: " << screen_->recordList.size() << " of " << rows;
    }
    // No list request on its way.
    bool settled() const {
        // requestForKey() may give null when no list request was ever made. Null and finished both
        // count as settled.
        auto r = screen_->requestForKey(kLoadRecordKey);
        return !r || r->isFinished();
    }
    void waitSettled() {
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return settled(); })) << "the list request";
        // After the request finishes, pumpPending() runs the work its completion posted, so the
        // list has taken in the result.
        tvapp::test::pumpPending();
    }
    // Chooses the menu entry of that name, as a tap on its row does.
    void choose(const std::string& name) {
        auto menu = screen_->topDropMenu();
        for (const auto& entry : menu->items()) {
            auto item = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(entry);
            if (item && item->name() == name) {
                screen_->dropMenuDidSelectItem(*menu, item);
                return;
            }
        }
        ADD_FAILURE() << "no menu entry " << name;
    }
    // The more row is one table row beyond the records: for example, 10 records and 11 rows.
    bool hasMoreRow() const { return screen_->totalRows() == static_cast<int>(screen_->recordList.size()) + 1; }

    std::shared_ptr<ReportRootViewController> screen_;
};

// The first page of 10 leaves offset 10 and a more row. loadMore() asks for offset 10 and gets 9,
// so there are 19 rows, offset 19 and no more row. The sids run from "500" to "518".
TEST_F(ReportRootTest, APageOfTenShowsMoreAndTheNextPageAppends) {
    open();
    EXPECT_TRUE(hasMoreRow());
    EXPECT_EQ(screen_->offset(), 10);
    EXPECT_EQ(listQueries(), std::vector<std::string>{"mod=report&offset=0&type=0"});

    screen_->loadMore();
    waitForRows(19);
    EXPECT_FALSE(hasMoreRow()) << "a page of 9 shows no more row";
    EXPECT_EQ(screen_->offset(), 19);
    EXPECT_EQ(listQueries().back(), "mod=report&offset=10&type=0");
    EXPECT_EQ(screen_->recordList.front()->sid, "500");
    EXPECT_EQ(screen_->recordList.back()->sid, "518");
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 19);
}

// The menu is All, Around, a separator, Favorite, a separator, then the backend's categories. 交通
// is type 1 with 7 reports. Fewer than 10 reports means no more row.
TEST_F(ReportRootTest, TheMenuListsACategoryAndTheCurrentItemSendsNothing) {
    open();
    std::vector<std::string> names;
    for (const auto& entry : screen_->topDropMenu()->items()) {
        auto item = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(entry);
        names.push_back(item ? item->name().value_or("") : "-");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Around", "-", "Favorite", "-", "交通", "民生", "天气"}));

    choose("交通");
    waitForRows(7);
    EXPECT_EQ(screen_->searchType(), 1);
    EXPECT_EQ(screen_->title(), "交通");
    EXPECT_FALSE(hasMoreRow());
    EXPECT_EQ(listQueries().back(), "mod=report&offset=0&type=1");

    // Choosing the entry already shown sends no request, so the query count stays the same.
    const size_t before = listQueries().size();
    choose("交通");
    waitSettled();
    EXPECT_EQ(listQueries().size(), before) << "the item already listed is not asked again";
    EXPECT_EQ(screen_->recordList.size(), 7u);
}

// Around with no fix sends no loc parameter. After a fix arrives, update() sends it. Location
// updates stop while a detail screen is on top and resume when it is popped.
TEST_F(ReportRootTest, AroundSendsTheLastFixAndWithoutOneNoPosition) {
    open();
    EXPECT_TRUE(screen_->locMgr()->isUpdatingLocation()) << "the list follows the position while shown";
    screen_->showDropMenu(nullptr);
    // Tapping the menu row through the window checks the real menu path, not only the delegate
    // call that choose() makes.
    ASSERT_TRUE(Automation::tapText("AROUND")) << "the menu's row";
    waitForRows(10);
    EXPECT_EQ(listQueries().back(), "mod=report&offset=0&type=0");

    ScriptedLocationSource::shared().feedLocation(CLLocation::create(39.9, 116.4));
    // update() reads the location manager's last fix, so the test waits for the fed location to
    // reach it.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return screen_->locMgr()->location() != nullptr; }));
    screen_->update();
    waitSettled();
    EXPECT_EQ(listQueries().back(), "mod=report&loc=39.900000%2C116.400000&offset=0&type=0");

    ASSERT_TRUE(Automation::tapRow(screen_->tableView(), 0));
    EXPECT_FALSE(screen_->locMgr()->isUpdatingLocation()) << "not while another screen is shown";
    navigation_->popViewControllerAnimated(false);
    EXPECT_TRUE(screen_->locMgr()->isUpdatingLocation());
}

// Favorite lists the stored favourites without any list request, with offset 0 and no more row. It
// is empty until records are added with addFavoriteRecord.
TEST_F(ReportRootTest, FavoritesAreTheStoredRowsWithoutARequest) {
    open();
    choose("Favorite");
    waitSettled();
    EXPECT_TRUE(screen_->recordList.empty());
    EXPECT_TRUE(shows("You have no favorites yet!"));

    for (const char* sid : {"900", "901"}) {
        auto record = ReportRecord::create();
        record->sid = sid;
        record->content = std::string("收藏 ") + sid;
        ASSERT_TRUE(ReportQueue::addFavoriteRecord(*record));
    }
    const size_t before = listQueries().size();
    // startUpdate() reads the favourites at once: the rows are checked before waitSettled(), and
    // the query count afterwards shows no request went out.
    screen_->tableView()->startUpdate();
    ASSERT_EQ(screen_->recordList.size(), 2u);
    EXPECT_EQ(screen_->recordList[0]->sid, "900");
    EXPECT_FALSE(hasMoreRow());
    EXPECT_EQ(screen_->offset(), 0);
    waitSettled();
    EXPECT_EQ(listQueries().size(), before);

    // Back from a detail where the favourite was removed, the list is read again.
    ASSERT_TRUE(Automation::tapRow(screen_->tableView(), 0));
    auto detail = std::dynamic_pointer_cast<ReportDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(detail);
    // On a record that is already a favourite, addFav removes it, so only "901" is left when the
    // list is read again.
    detail->addFav(nullptr);
    navigation_->popViewControllerAnimated(false);
    ASSERT_EQ(screen_->recordList.size(), 1u);
    EXPECT_EQ(screen_->recordList[0]->sid, "901");
}

// update() starts an all-reports request, and choosing 民生 starts a type 2 request before the first
// one answers. Only the later answer may fill the list: 6 rows, all of type 2.
TEST_F(ReportRootTest, OfTwoQuickRefreshesOnlyTheLaterFillsTheList) {
    open();
    screen_->update();  // all reports: a page of 10
    choose("民生");     // type 2: 6 reports
    waitSettled();
    tvapp::test::pumpPending();
    EXPECT_EQ(screen_->recordList.size(), 6u);
    for (const auto& record : screen_->recordList) EXPECT_EQ(record->type, 2);
}

// Each fault hits a refresh of the full first page. The 10 rows stay, the network message shows,
// and the empty-list message does not.
TEST_F(ReportRootTest, AFailedPageKeepsTheRows) {
    open();
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    // 500 and the non-JSON reply are planned for the first list request after the plan is cleared.
    // "close" refuses connections until the fault is set back to "none".
    const Case cases[] = {
        {"500", [] { plan("route=list&nth=1&fault=500"); }},
        {"not JSON", [] { plan("route=list&nth=1&fault=reply&body=%3Chtml%3Eoops"); }},
        {"refused", [] { backend().setFault("close"); }},
    };
    for (const Case& c : cases) {
        // Clearing the plan first makes nth=1 count from this case's request.
        backend().control("/_fixture/report/clearplan");
        c.fault();
        screen_->update();
        waitSettled();
        // The fault is cleared only after the request has settled, so the failing request is the
        // one that met it.
        backend().setFault("none");
        EXPECT_EQ(screen_->recordList.size(), 10u) << c.name;
        EXPECT_TRUE(shows("Network connection failed!")) << c.name;
        EXPECT_FALSE(shows("There is no record yet...")) << c.name;
        // The message is faded out and pending work run before the next case checks for its own
        // message.
        screen_->fadeOut();
        tvapp::test::pumpPending();
    }
}

TEST_F(ReportRootTest, AnEmptyPageSaysSo) {
    open();
    // The planned reply gives the first list request after the clear a page with no reports.
    backend().control("/_fixture/report/clearplan");  // counts the list requests from here
    plan("route=list&nth=1&fault=reply&body=%7B%22list%22%3A%5B%5D%7D");
    screen_->update();
    waitSettled();
    EXPECT_TRUE(screen_->recordList.empty());
    EXPECT_FALSE(hasMoreRow());
    EXPECT_TRUE(shows("There is no record yet..."));
}

// Tapping row 2 pushes a detail for that very record object, not for a copy.
TEST_F(ReportRootTest, SelectingARowPushesItsDetail) {
    open();
    ASSERT_TRUE(Automation::tapRow(screen_->tableView(), 2));
    auto detail = std::dynamic_pointer_cast<ReportDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->reportRecord(), screen_->recordList[2]);
}

// Take photo opens a camera picker. The taken photo is saved before the compose screen replaces
// the picker. The compose screen has a picture and no video, the list's categories, the list as
// delegate, and the config's colour on its bar.
TEST_F(ReportRootTest, TheCameraPresentsTheComposeScreenWithThePickedPhoto) {
    open();
    ASSERT_TRUE(Automation::tapView(screen_->cameraButton));
    ASSERT_TRUE(Automation::tapAlertButton("Take photo"));
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), UIImagePickerControllerSourceTypeCamera);
    ASSERT_TRUE(ImagePickerDriver::takePhoto(*picker, blackPhoto()));

    std::shared_ptr<common::ext::XUINavigationController> navigation;
    // The compose screen shows up only after takePhoto() returns and the save finishes, so the
    // test pumps until it appears.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] {
        navigation =
            std::dynamic_pointer_cast<common::ext::XUINavigationController>(screen_->presentedViewController());
        return navigation != nullptr;
    })) << "the picker gave way to the compose screen, once the photo was saved";
    auto compose = std::dynamic_pointer_cast<ReportEditViewController>(navigation->topViewController());
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose, screen_->composeScreen());
    EXPECT_TRUE(compose->imagePath());
    EXPECT_FALSE(compose->videoPath());
    EXPECT_EQ(compose->categories.size(), screen_->categories.size());
    EXPECT_EQ(compose->delegate(), screen_);
    ASSERT_TRUE(navigation->navBgColor());
    EXPECT_TRUE(navigation->navBgColor()->isEqual(*reportConfig()->color()));
}

// As a person does it in the window: the sheet's button, the picker's page (the library's grid,
// or the camera page of a device without one, whose button leads there), a tap on a thumbnail.
TEST_F(ReportRootTest, AThumbnailChosenInThePickerOpensTheComposeScreenWithIt) {
    // The grid lists by name, so clip.mp4 is index 0 and road.png index 1. clearForTesting()
    // empties the album, so the later check sees only what these picks saved.
    const std::string folder = tvapp::test::makeTempDir("pictures");
    ASSERT_NO_FATAL_FAILURE(writePhotoLibrary(folder));
    PhotoLibraryFolder::setPath(folder);
    PhotoAlbum::clearForTesting();
    struct Case {
        const char* button;
        bool camera;       // the page says there is no camera, and its button opens the grid
        size_t thumbnail;  // chosen: the clip is first, the picture second by name
        bool video;
    };
    // Each case cancels its compose screen, so the list has nothing presented when the next case
    // taps the camera button.
    open();
    for (const Case& c : {Case{"Select from lib", false, 1, false}, Case{"Select from lib", false, 0, true},
                          Case{"Take photo", true, 0, false}, Case{"Take video", true, 0, true}}) {
        SCOPED_TRACE(std::string(c.button) + (c.video ? ", a video" : ", a picture"));
        ASSERT_TRUE(Automation::tapView(screen_->cameraButton));
        ASSERT_TRUE(Automation::tapAlertButton(c.button));
        auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController());
        ASSERT_TRUE(picker);
        auto camera = std::dynamic_pointer_cast<ImagePickerNoCameraViewController>(picker->topViewController());
        EXPECT_EQ(camera != nullptr, c.camera);
        // A device without a camera shows this page first. Its button replaces it with the library
        // grid in the same picker.
        if (camera) ASSERT_TRUE(Automation::tapView(camera->libraryButton()));
        auto grid = std::dynamic_pointer_cast<ImagePickerLibraryViewController>(picker->topViewController());
        ASSERT_TRUE(grid);
        // The thumbnails load after the grid appears. A tap before they finish would find no cell.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !grid->isLoading(); }));
        ASSERT_TRUE(grid->thumbnailAtIndex(c.thumbnail));
        ASSERT_TRUE(Automation::tapView(grid->cellAtIndex(c.thumbnail)));
        // The item is made ready on a worker, then handed over.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !grid->isChoosing(); }));

        auto navigation =
            std::dynamic_pointer_cast<common::ext::XUINavigationController>(screen_->presentedViewController());
        ASSERT_TRUE(navigation) << "the picker gave way to the compose screen";
        auto compose = std::dynamic_pointer_cast<ReportEditViewController>(navigation->topViewController());
        ASSERT_TRUE(compose);
        ASSERT_TRUE(compose->imagePath()) << "the picture, or the video's thumbnail";
        EXPECT_TRUE(UIImage::imageWithContentsOfFile(*compose->imagePath()));
        EXPECT_EQ(compose->videoPath().has_value(), c.video);
        EXPECT_TRUE(PhotoAlbum::savedImages().empty()) << "a picture from the library is not saved again";
        // The login prompt answered, as a person does.
        for (const auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
        // Cancelling the compose screen dismisses the whole presented navigation, back to the
        // list.
        compose->cancel(nullptr);
        EXPECT_FALSE(screen_->presentedViewController());
    }

    // 取消 leaves the list as it was.
    ASSERT_TRUE(Automation::tapView(screen_->cameraButton));
    ASSERT_TRUE(Automation::tapAlertButton("Select from lib"));
    ASSERT_TRUE(std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController()));
    ASSERT_TRUE(Automation::tapText("Cancel"));
    EXPECT_FALSE(screen_->presentedViewController());
}

// Choosing a movie as a person does, with the caches on another file system than the picker's
// copy (so the move is a copy), held part way: the copy runs on a worker while the window
// answers, the picker's spinner stays up and takes no second choice. Let go, the form opens
// with the movie; cancelled meanwhile, no file stays anywhere.
TEST_F(ReportRootTest, AChosenMovieIsSavedOffTheMainThreadUnderThePickersSpinner) {
    // The move hook makes every move a cross-device copy and holds it on a worker until letGo().
    // One pass cancels during the copy, the other lets it finish.
    const std::string folder = tvapp::test::makeTempDir("pictures");
    std::string clip;
    ASSERT_NO_FATAL_FAILURE(writePhotoLibrary(folder, &clip));
    PhotoLibraryFolder::setPath(folder);
    const std::string media = platform::Paths::cachesDirectory() + "/" + kReportMediaFolder;
    // The files a save can leave: anything in the report media folder under the caches, and
    // temporary files whose names start with "capture-".
    auto leftBehind = [&] {
        std::vector<std::string> files;
        for (const auto& name : platform::FileUtil::listDirectory(media)) files.push_back(name);
        for (const auto& name : platform::FileUtil::listDirectory(platform::Paths::temporaryDirectory()))
            if (name.rfind("capture-", 0) == 0) files.push_back(name);
        return files;
    };
    open();
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "取消 while it is saved" : "saved");
        // The copy waits on its thread until let go; on the main thread it would not wait.
        struct Hold {
            std::mutex mutex;
            std::condition_variable changed;
            std::optional<std::thread::id> copier;
            bool letGo = false;
        };
        auto hold = std::make_shared<Hold>();
        platform::FileUtil::setCrossDeviceMovesForTesting([hold] {
            std::unique_lock<std::mutex> lock(hold->mutex);
            hold->copier = std::this_thread::get_id();
            // On the main thread the hook only records the thread and returns, so a copy there
            // cannot block the pump. The check below then fails instead.
            if (platform::RunLoop::isMainThread()) return;
            // The wait is capped at 60 seconds, so a failing test cannot hang forever.
            hold->changed.wait_for(lock, std::chrono::seconds(60), [&] { return hold->letGo; });
        });
        auto copier = [&] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            return hold->copier;
        };
        auto letGo = [&] {
            std::lock_guard<std::mutex> lock(hold->mutex);
            hold->letGo = true;
            hold->changed.notify_all();
        };

        ASSERT_TRUE(Automation::tapView(screen_->cameraButton));
        ASSERT_TRUE(Automation::tapAlertButton("Select from lib"));
        auto picker = std::dynamic_pointer_cast<UIImagePickerController>(screen_->presentedViewController());
        ASSERT_TRUE(picker);
        auto grid = std::dynamic_pointer_cast<ImagePickerLibraryViewController>(picker->topViewController());
        ASSERT_TRUE(grid);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return !grid->isLoading(); }));
        ASSERT_TRUE(Automation::tapView(grid->cellAtIndex(0)));  // the clip, first by name
        // The copy has begun once the hook has recorded a thread.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return copier().has_value(); })) << "the copy began";
        EXPECT_NE(*copier(), std::this_thread::get_id()) << "the movie is copied on the main thread";

        // Meanwhile: the main loop turns, the spinner stays, a second choice is not taken.
        bool turned = false;
        platform::RunLoop::main().post([&] { turned = true; });
        EXPECT_TRUE(tvapp::test::pumpUntil([&] { return turned; }));
        EXPECT_EQ(screen_->presentedViewController(), picker);
        EXPECT_TRUE(grid->isChoosing());
        (void)Automation::tapView(grid->cellAtIndex(1));

        // The Cancel tap comes before letGo(), so the copy is still running when the picker
        // closes.
        if (cancelled) ASSERT_TRUE(Automation::tapText("Cancel"));
        letGo();
        if (cancelled) {
            EXPECT_FALSE(screen_->presentedViewController()) << "取消 closed the picker";
            // settleForTesting() waits for the save to end, so the left-behind files are listed
            // only after any cleanup.
            ReportMediaSave::settleForTesting();
            EXPECT_FALSE(screen_->presentedViewController()) << "no form after 取消";
            for (const auto& name : leftBehind()) ADD_FAILURE() << name << " left behind";
        } else {
            std::shared_ptr<ReportEditViewController> compose;
            ASSERT_TRUE(tvapp::test::pumpUntil([&] {
                auto navigation =
                    std::dynamic_pointer_cast<common::ext::XUINavigationController>(screen_->presentedViewController());
                compose = navigation
                              ? std::dynamic_pointer_cast<ReportEditViewController>(navigation->topViewController())
                              : nullptr;
                return compose != nullptr;
            })) << "the form opened";
            ASSERT_TRUE(compose->videoPath()) << "the movie, not the picture tapped second";
            std::string saved;
            ASSERT_TRUE(platform::FileUtil::readFile(*compose->videoPath(), saved));
            // The saved file must match the library's clip byte for byte.
            EXPECT_TRUE(saved == clip);
            EXPECT_TRUE(compose->imagePath()) << "its thumbnail";
            for (const auto& alert : UIAlertView::visibleAlertViews()) alert->dismissWithClickedButtonIndex(0, false);
            compose->cancel(nullptr);
        }
        // The hook is cleared at the end of each pass. Otherwise it would hold moves in later
        // tests.
        platform::FileUtil::setCrossDeviceMovesForTesting(nullptr);
    }
}

// The virtual clock drives the delay: at 0.19 s the list is still on top, and at 0.21 s My Reports
// has been pushed with the list's categories.
TEST_F(ReportRootTest, AFinishedEditOpensMyReportsAfterAFifthOfASecond) {
    open();
    tvapp::test::VirtualClock clock;
    auto compose = ReportEditViewController::create();
    screen_->didFinishedEdit(*compose);
    clock.advance(0.19);
    EXPECT_EQ(navigation_->topViewController(), screen_);
    clock.advance(0.02);
    auto upload = std::dynamic_pointer_cast<ReportUploadViewController>(navigation_->topViewController());
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->categories.size(), screen_->categories.size());
}

// A name is shown when present. Without one the userid is used, and with both empty or absent the
// cell shows 未知用户. The play mark shows for http and HTTPS URLs only, not for a local path or no
// video.
TEST(ReportRecordCell, ShowsTheAuthorAndAPlayMarkForWebVideos) {
    struct Case {
        std::optional<std::string> username, userid, video;
        std::string author;
        bool mark;
    };
    const Case cases[] = {
        {"网友", "7", "http://x/v.mp4", "网友", true},
        {std::nullopt, "7", "HTTPS://x/v.mp4", "7", true},
        {"", "", "/var/cache_image/v.mov", "未知用户", false},
        {std::nullopt, std::nullopt, std::nullopt, "未知用户", false},
    };
    // One cell is reused for every case, so each setRecord must also reset the label and the mark
    // left by the previous record.
    auto cell = ReportRecordCell::loadFromNib();
    ASSERT_TRUE(cell);
    for (const Case& c : cases) {
        auto record = ReportRecord::create();
        record->username = c.username;
        record->userid = c.userid;
        record->setVideo(c.video);
        record->content = "路灯不亮";
        record->addr = "文三路";
        cell->setRecord(record);
        EXPECT_EQ(cell->userLabel->text(), c.author);
        EXPECT_EQ(!cell->videoIndicator->isHidden(), c.mark) << c.video.value_or("none");
        EXPECT_EQ(cell->titleLabel()->text(), "路灯不亮");
        EXPECT_EQ(cell->addrLabel->text(), "文三路");
    }
}

}  // namespace
}  // namespace app::report::test
