/*
 * Presents the settings root screen through AccountScreensFixture and checks it from the outside,
 * through its table, its login button and its passport row. Each test opens a fresh screen, acts
 * through Automation or by calling viewWillAppear, and reads the result back through the helpers.
 * The tests cover the grouped table layout, a binding cell class taken from the class registry for
 * each account row, how the passport row and button follow login and logout, navigation to the
 * login chooser and to feedback, and what clearing the cache removes and keeps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableViewCell.h"
#include "src/app/account/AccountBindingCell.h"
#include "src/app/account/AppSettingViewController.h"
#include "src/app/account/AuthViewController.h"
#include "src/app/account/FeedbackViewController.h"
#include "src/app/account/LoginViewController.h"
#include "src/app/account/SettingRootViewController.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/G.h"
#include "src/app/report/ReportQueue.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIViewController.h"
#include "tests/src/app/account/AccountScreensFixture.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::account::SettingRootViewController;
using app::core::BUser;
using app::core::G;
using platform::ui::Automation;
using platform::ui::NSIndexPath;
using platform::ui::UITableViewCell;

class SettingRootTest : public app::account::test::AccountScreensFixture {
protected:
    // Pumps pending work after presenting so that the table has loaded its rows before any test
    // reads a cell.
    std::shared_ptr<SettingRootViewController> open() {
        auto screen = present(SettingRootViewController::create());
        tvapp::test::pumpPending();
        return screen;
    }
    // Row defaults to 0, which suits the passport section and the one-row sections 2 and 3. The
    // result is null when no cell is shown at that index path.
    static std::shared_ptr<UITableViewCell> cell(const std::shared_ptr<SettingRootViewController>& s, int section,
                                                 int row = 0) {
        return s->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section));
    }
    // Gives "<no button>" when the login button is missing or is not a UIButton, and an empty
    // string when it has no normal title. A missing button then fails the expectation instead of
    // crashing the test.
    static std::string loginTitle(const std::shared_ptr<SettingRootViewController>& s) {
        auto button = std::dynamic_pointer_cast<platform::ui::UIButton>(s->loginButton());
        return button ? button->titleForState(platform::ui::UIControlStateNormal).value_or("") : "<no button>";
    }
    // The passport text is the label of row 0 in section 0. It reads "<no row>" when that cell is
    // absent.
    static std::string passportText(const std::shared_ptr<SettingRootViewController>& s) {
        auto c = cell(s, 0);
        return c ? c->textLabel()->text() : "<no row>";
    }
};

TEST_F(SettingRootTest, TheTableHasFourGroupedSectionsOfFixedHeights) {
    auto s = open();
    auto table = s->tableView();
    EXPECT_EQ(table->style(), platform::ui::UITableViewStyleGrouped);
    EXPECT_EQ(s->title(), "Setting");
    EXPECT_TRUE(s->navigationItem()->leftBarButtonItem()) << "the home button";
    ASSERT_EQ(table->numberOfSections(), 4);
    // Expected layout, indexed by section: the passport section, the three binding rows, then the
    // clear-cache and feedback rows. The last two have empty titles and 5-point headers. Every row
    // is checked at 44 points high.
    const struct {
        int rows;
        double header;
        const char* title;
    } sections[] = {{1, 48, "Passport"}, {3, 32, "Other platforms"}, {1, 5, ""}, {1, 5, ""}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table->numberOfRowsInSection(i), sections[i].rows);
        EXPECT_DOUBLE_EQ(table->rectForHeaderInSection(i).size.height, sections[i].header);
        EXPECT_EQ(s->titleForHeaderInSection(*table, i), sections[i].title);
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, i)).size.height, 44);
    }
    // The binding cells name the accounts and offer to bind them.
    const char* names[] = {"新浪微博", "腾讯微博", "人人网"};
    // Section 1 holds the binding cells in a fixed order. Each one uses the Value1 style, has a
    // button accessory titled "Binding", and shows an image.
    for (int row = 0; row < 3; ++row) {
        auto c = cell(s, 1, row);
        ASSERT_TRUE(c) << row;
        EXPECT_EQ(c->style(), platform::ui::UITableViewCellStyleValue1);
        EXPECT_EQ(c->textLabel()->text(), names[row]);
        auto button = std::dynamic_pointer_cast<platform::ui::UIButton>(c->accessoryView());
        ASSERT_TRUE(button) << row;
        EXPECT_EQ(button->titleForState(platform::ui::UIControlStateNormal), std::optional<std::string>("Binding"));
        EXPECT_TRUE(c->imageView()->image()) << "the account's picture";
    }
    // Only the feedback row is expected to carry a disclosure indicator.
    EXPECT_EQ(cell(s, 2)->textLabel()->text(), "Clear Cache");
    EXPECT_EQ(cell(s, 3)->textLabel()->text(), "Feedback");
    EXPECT_EQ(cell(s, 3)->accessoryType(), platform::ui::UITableViewCellAccessoryDisclosureIndicator);
}

// A registered binding cell gets its screen and the account type of its row.
class RecordingBindingCell : public UITableViewCell, public app::account::AccountBindingCell {
public:
    // The screen is kept as a weak pointer, so the cell does not keep the screen alive. The test
    // compares the locked pointer with the screen it opened.
    void setViewController(const std::shared_ptr<common::ext::XUIViewController>& s) override { screen = s; }
    void setAccountType(int type) override { accountType = type; }
    std::weak_ptr<common::ext::XUIViewController> screen;
    // -1 means setAccountType was never called. The test expects the row index, 0 to 2, in its
    // place.
    int accountType = -1;
};

// The factory is registered before open() because cells are made while the table loads. It is
// removed straight after, so later tests get the default cells again.
TEST_F(SettingRootTest, ARegisteredBindingCellIsAskedForEachAccount) {
    platform::ClassRegistry::shared().registerClass(app::account::kBindingCellClass, [] {
        return UITableViewCell::makeCell<RecordingBindingCell>(platform::ui::UITableViewCellStyleValue1, "cell1");
    });
    auto s = open();
    platform::ClassRegistry::shared().unregisterClass(app::account::kBindingCellClass);
    for (int row = 0; row < 3; ++row) {
        auto c = std::dynamic_pointer_cast<RecordingBindingCell>(cell(s, 1, row));
        ASSERT_TRUE(c) << row;
        EXPECT_EQ(c->accountType, row);
        EXPECT_EQ(c->screen.lock(), s);
    }
}

TEST_F(SettingRootTest, ThePassportRowFollowsTheUser) {
    auto s = open();
    EXPECT_EQ(passportText(s), "Not logged");
    EXPECT_EQ(loginTitle(s), "Login");

    // A login made elsewhere shows when the table appears again.
    ASSERT_TRUE(BUser::login(viewer()));
    // The login happened outside the screen, so viewWillAppear is called by hand. The passport row
    // and button are re-read only when the screen appears.
    s->viewWillAppear(false);
    EXPECT_EQ(passportText(s), "viewer");
    EXPECT_EQ(loginTitle(s), "Logout");

    // Logout: gone from the registry and the store at once, said, and the row changes back.
    ASSERT_TRUE(Automation::tapView(s->loginButton()));
    EXPECT_FALSE(G::valueForKey(app::core::kUserCacheKey).present());
    EXPECT_FALSE(storedUserText());
    EXPECT_FALSE(BUser::user());
    EXPECT_EQ(boxText(s->indicatorView()), "Logout");
    EXPECT_EQ(passportText(s), "Not logged");
    EXPECT_EQ(loginTitle(s), "Login");
    // The observers recorded the earlier login and then this logout, in that order.
    EXPECT_EQ(posted, (std::vector<std::string>{"NotifyLogin", "NotifyLogout"}));

    // A user whose record has no name is logged in all the same: named (empty) beside "Logout".
    auto nameless = BUser::create();
    nameless->uid = "31";
    ASSERT_TRUE(BUser::login(nameless));
    s->viewWillAppear(false);
    EXPECT_EQ(passportText(s), "");
    EXPECT_EQ(loginTitle(s), "Logout");
}

// Walks the whole path: the login button opens the chooser, the chooser's button opens the form,
// and return in the password field submits it. No viewWillAppear is called here, so showing the
// settings again is what refreshes the row.
TEST_F(SettingRootTest, ALoginThroughTheChooserAndTheFormShowsWhenTheSettingsComeBack) {
    auto s = open();
    ASSERT_TRUE(Automation::tapView(s->loginButton()));
    auto chooser = std::dynamic_pointer_cast<app::account::AuthViewController>(front());
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(Automation::tapView(chooser->loginBtn()));
    auto form = std::dynamic_pointer_cast<app::account::LoginViewController>(front());
    ASSERT_TRUE(form);
    ASSERT_TRUE(Automation::typeText(form->userNameTextField(), "viewer"));
    ASSERT_TRUE(Automation::typeText(form->pwdTextField(), "secret"));
    ASSERT_TRUE(Automation::pressReturn(form->pwdTextField()));
    // Waits until the form and the chooser have closed and the settings screen is in front again.
    waitFor([&] { return front() == s; }, "the settings in front again");
    EXPECT_EQ(passportText(s), "viewer");
    EXPECT_EQ(loginTitle(s), "Logout");
}

// A plain test with no fixture: the screen is created but never presented. Only Portrait answers
// true.
TEST(AppSettingViewControllerTest, TurnsToPortraitOnly) {
    auto screen = app::account::AppSettingViewController::create();
    using namespace platform::ui;
    const std::pair<UIInterfaceOrientation, bool> cases[] = {{UIInterfaceOrientationPortrait, true},
                                                             {UIInterfaceOrientationPortraitUpsideDown, false},
                                                             {UIInterfaceOrientationLandscapeLeft, false},
                                                             {UIInterfaceOrientationLandscapeRight, false}};
    for (const auto& [orientation, turns] : cases)
        EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(orientation), turns) << orientation;
}

TEST_F(SettingRootTest, LoginOpensTheChooserAndFeedbackTheForm) {
    auto s = open();
    ASSERT_TRUE(Automation::tapView(s->loginButton()));
    EXPECT_TRUE(std::dynamic_pointer_cast<app::account::AuthViewController>(front()));
    // The chooser is dismissed first so that the settings screen is in front again before the
    // feedback row (row 0 of section 3) is tapped.
    s->dismissViewControllerAnimated(false);
    ASSERT_TRUE(Automation::tapRow(s->tableView(), 0, 3));
    EXPECT_TRUE(std::dynamic_pointer_cast<app::account::FeedbackViewController>(front()));
    // The tapped row does not stay selected.
    EXPECT_FALSE(s->tableView()->indexPathForSelectedRow());
}

TEST_F(SettingRootTest, ClearCacheEmptiesTheDownloadCacheAndTheReportMediaNoReportHolds) {
    // The virtual clock controls the timing of the overlay checked at the end.
    tvapp::test::VirtualClock clock;
    // A stored page and a stored configuration in the download cache, a user and a database row.
    auto cache = common::http::HttpDownloadCache::sharedCache();
    // An empty path means the download cache has no disk store, so there would be nothing to
    // clear.
    const std::string storePath = cache->storagePath().value_or("");
    ASSERT_FALSE(storePath.empty());
    // One file is placed in each store folder, and both folders must be empty after the clear.
    for (const char* folder : {"PermanentStore", "SessionStore"}) {
        std::filesystem::create_directories(storePath + "/" + folder);
        std::ofstream(storePath + "/" + folder + "/page.cachedata") << "cached";
    }
    ASSERT_TRUE(BUser::login(viewer()));
    ASSERT_TRUE(app::core::DBCache::setValue(platform::Value("kept"), "other"));
    // The report media: a waiting report's photo, and the movie of a form left with 取消.
    const std::string media = platform::Paths::cachesDirectory() + "/cache_image";
    std::filesystem::create_directories(media);
    std::ofstream(media + "/20260101080000-a1.jpg") << "photo";
    std::ofstream(media + "/20260101080100-b2.mov") << "movie";
    auto report = app::report::ReportRecord::create();
    auto photo = app::report::ReportRecordFile::create();
    photo->setPicPath(media + "/20260101080000-a1.jpg");
    report->addRecordFile(photo);
    // Queuing the report is what makes its photo count as held.
    ASSERT_TRUE(app::report::ReportQueue::addUploadRecord(*report));

    auto s = open();
    // Row 0 of section 2 is Clear Cache. The folders are emptied and the media pruned before the
    // tap returns, while the overlay is still showing.
    ASSERT_TRUE(Automation::tapRow(s->tableView(), 0, 2));
    EXPECT_EQ(overlayText(), "Clear cache...");
    for (const char* folder : {"PermanentStore", "SessionStore"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(std::filesystem::is_empty(storePath + "/" + folder));
    }
    EXPECT_TRUE(std::filesystem::exists(media + "/20260101080000-a1.jpg")) << "a waiting report's photo stays";
    EXPECT_FALSE(std::filesystem::exists(media + "/20260101080100-b2.mov")) << "a cancelled form's movie goes";
    // The clear leaves the user row, other DBCache keys and the login in place.
    EXPECT_TRUE(storedUserText());
    EXPECT_EQ(app::core::DBCache::valueForKey("other").value_or(""), "kept");
    EXPECT_EQ(passportText(s), "viewer");

    // The overlay is still up 2.9 s after the tap and gone by 3.4 s. pumpPending runs the
    // dismissal that became due.
    clock.advance(2.9);
    EXPECT_EQ(overlayText(), "Clear cache...");
    clock.advance(0.5);
    tvapp::test::pumpPending();
    EXPECT_FALSE(common::ext::BIndicator::currentOverlay());
}

}  // namespace
