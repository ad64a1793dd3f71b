// The action sheet and the share menu over test sharers registered under names of the sharers
// list: which sharers they offer and in what order, what each choice does, and the menu's
// editing, where hiding a service stores the choice and logs the service out only on Done.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UISwitch.h"
#include "src/sns/sharing/builtin/SimpleSharer.h"
#include "src/sns/sharing/forms/ShareActionSheet.h"
#include "src/sns/sharing/forms/ShareMenu.h"
#include "src/sns/sharing/lifecycle/SharerDelegate.h"
#include "tests/src/sns/sharing/SharingFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"
#include "tests/support/RunLoopPump.h"

namespace sns::sharing::test {
namespace {

using platform::Value;
using platform::ui::Automation;
using platform::ui::UIActionSheet;

// A share delegate whose gate answers as the test says.
class Gate final : public platform::Object, public ShareItemGate {
public:
    // The answer is fixed when the gate is built, and aboutToShareItem returns it for every item
    // and sharer. A gate built with false must stop the share: the second case of
    // EachChoiceOfTheSheetDoesItsJob expects no "share" call.
    explicit Gate(bool answer) : answer_(answer) {}
    bool aboutToShareItem(const ShareItemRef&, Sharer&) override { return answer_; }

private:
    bool answer_;
};

// Each test starts with the same setup. Four scoped test sharers and two simple sharers are
// registered, three favourite URL sharers are configured, and Twitter holds a stored password, so
// it begins logged in.
class ShareMenuTest : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        // Only the sharers this test registers: the rest of the list stays unregistered.
        for (const char* key : {"actions", "services"})
            for (const Value& name : *ShareCenter::sharersDictionary()->get(key).array())
                platform::ClassRegistry::shared().unregisterClass(name.str());
        // These registrations come after the unregistering loop, so the only classes left under
        // these list names are the test sharers. Their titles are set after registration, and the
        // mixed letter case of the titles is what the alphabetical case sorts.
        for (const auto* scoped : {&twitter, &facebook, &reader, &mail}) SharerClass::registerClass(scoped->get());
        twitter->title = "twitter";
        facebook->title = "Facebook";
        reader->title = "zeta reader";
        mail->title = "E-mail";
        // Tumblr takes URLs but its canShare answers false. It is a favourite, yet it is never
        // offered. VK takes images only, so it shows up only for the picture item.
        SharerClass::registerClass(SimpleSharerClass::create(
            "ShareTumblr", {.title = "Tumblr", .types = {ShareTypeURL}, .canShare = [] { return false; }}));
        SharerClass::registerClass(
            SimpleSharerClass::create("ShareVkontakte", {.title = "VK", .types = {ShareTypeImage}}));
        // The favourites are in the order Twitter, Tumblr, Facebook. With Tumblr dropped because
        // it cannot share, the sheet expects twitter then Facebook, in that order.
        configurator->values["defaultFavoriteURLSharers"] =
            Value(platform::Array::of({Value("ShareTwitter"), Value("ShareTumblr"), Value("ShareFacebook")}, false));
        // twitterLoggedIn tests for this stored password. "Logout All" and hiding Twitter on Done
        // are the steps expected to remove it.
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTwitter"));
    }
    // The two simple sharers are registered by name in SetUp, so they are unregistered by name
    // before the base teardown runs.
    void TearDown() override {
        for (const char* name : {"ShareTumblr", "ShareVkontakte"})
            platform::ClassRegistry::shared().unregisterClass(name);
        SharingFixture::TearDown();
    }

    static ShareItemRef link() { return ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1"), "大桥"); }
    // The titles are kept in index order, so one vector comparison checks both the labels and
    // their positions. That matters because the tests also check the destructive and cancel
    // indexes.
    static std::vector<std::string> buttons(const UIActionSheet& sheet) {
        std::vector<std::string> titles;
        titles.reserve(static_cast<size_t>(sheet.numberOfButtons()));
        for (int i = 0; i < sheet.numberOfButtons(); ++i) titles.push_back(sheet.buttonTitleAtIndex(i));
        return titles;
    }
    static bool twitterLoggedIn() { return ShareCenter::getAuthValueForKey("password", "ShareTwitter").has_value(); }
    // The menu shown through ShareCenter, or null.
    std::shared_ptr<ShareMenu> shownMenu() const {
        auto nav = std::dynamic_pointer_cast<platform::ui::UINavigationController>(home->presentedViewController());
        return nav ? std::dynamic_pointer_cast<ShareMenu>(nav->topViewController()) : nullptr;
    }
    // The menu is the ShareCustomShareMenu subclass, showing the link item. pumpPending lets the
    // presentation finish, so shownMenu can find the menu straight after this returns.
    std::shared_ptr<ShareMenu> showMenu() {
        auto menu = ShareMenu::create<ShareCustomShareMenu>(platform::ui::UITableViewStyleGrouped);
        menu->setItem(link());
        ShareCenter::currentHelper()->showViewController(menu);
        tvapp::test::pumpPending();
        return menu;
    }
    static std::vector<std::string> titles(const std::vector<ShareMenu::Row>& rows) {
        std::vector<std::string> names;
        names.reserve(rows.size());
        for (const auto& row : rows) names.push_back(row.name);
        return names;
    }
    // The switch of the row's cell while editing (null when it shows none).
    static std::shared_ptr<platform::ui::UISwitch> rowSwitch(ShareMenu& menu, int row, int section) {
        // The dynamic cast yields null for any cell that is not a ShareCustomShareMenuCell, and so
        // does a row with no cell.
        auto cell = std::dynamic_pointer_cast<ShareCustomShareMenuCell>(
            menu.tableView()->cellForRowAtIndexPath(platform::ui::NSIndexPath::indexPathForRow(row, section)));
        return cell ? cell->editingSwitch() : nullptr;
    }

    // These members are built before SetUp runs, so SetUp can register them. Each one records its
    // calls and the items it was asked to share, and the tests read those records.
    ScopedTestSharerClass twitter{"ShareTwitter"};
    ScopedTestSharerClass facebook{"ShareFacebook"};
    ScopedTestSharerClass reader{"ShareReadability"};
    ScopedTestSharerClass mail{"ShareMail"};
};

// Worked case with the More button on: the buttons are twitter 0, Facebook 1, More... 2, Logout
// All 3, Cancel 4. That gives destructive 3 and cancel 4. With the button off, everything after
// Facebook moves down by one, giving destructive 2 and cancel 3.
TEST_F(ShareMenuTest, TheSheetOffersTheFavouritesThatCanShareThenMoreLogoutAllAndCancel) {
    const struct {
        bool more;
        std::vector<std::string> buttons;
        int destructive;
    } cases[] = {
        {true, {"twitter", "Facebook", "More...", "Logout All", "Cancel"}, 3},
        {false, {"twitter", "Facebook", "Logout All", "Cancel"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more);
        configurator->values["showActionSheetMoreButton"] = Value(c.more);
        auto sheet = ShareActionSheet::actionSheetForItem(link());
        EXPECT_EQ(buttons(*sheet), c.buttons) << "Tumblr cannot share now";
        EXPECT_EQ(sheet->sharers(), (std::vector<std::string>{"ShareTwitter", "ShareFacebook"}));
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructive);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.destructive + 1);
        EXPECT_EQ(sheet->className(), "ShareCustomActionSheet");
    }
}

// Each case gives the button tapped, the gate's answer, whether Twitter shared the item, whether a
// menu was shown for the item, and whether Twitter is still logged in afterwards.
TEST_F(ShareMenuTest, EachChoiceOfTheSheetDoesItsJob) {
    const struct {
        const char* button;
        bool gate;
        bool shared;
        bool menuShown;
        bool loggedIn;
    } cases[] = {
        {"twitter", true, true, false, true}, {"twitter", false, false, false, true},
        {"More...", true, false, true, true}, {"Logout All", true, false, false, false},
        {"Cancel", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.gate ? "" : ", the gate says NO"));
        // The password is stored again on every pass because the "Logout All" case removes it. The
        // cases after it still expect Twitter to be logged in.
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTwitter"));
        twitter->calls.clear();
        twitter->sharedItems.clear();
        const ShareItemRef item = link();
        auto sheet = ShareActionSheet::actionSheetForItem(item);
        sheet->setShareDelegate(std::make_shared<Gate>(c.gate));
        // The sheet must be on screen before Automation can tap one of its buttons by title.
        sheet->showInView(home->view());
        ASSERT_TRUE(Automation::tapAlertButton(c.button));
        tvapp::test::pumpPending();

        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        // Sharing is recognised only when "share" is Twitter's first recorded call. Any other
        // first call counts as not shared.
        EXPECT_EQ(!twitter->calls.empty() && twitter->calls.front() == "share", c.shared);
        if (c.shared) EXPECT_EQ(twitter->sharedItems.front(), item);
        EXPECT_EQ(shownMenu() != nullptr, c.menuShown);
        if (c.menuShown) {
            EXPECT_EQ(shownMenu()->item(), item);
            EXPECT_EQ(shownMenu()->className(), "ShareCustomShareMenu");
        }
        EXPECT_EQ(twitterLoggedIn(), c.loggedIn);
        // Any presented screen is dismissed, the share centre is reset and pending work is pumped,
        // so the next case starts with nothing shown.
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        ShareCenter::resetForTesting();
        tvapp::test::pumpPending();
    }
}

// In list order the services are Facebook, zeta reader, twitter. Sorted by title they become
// Facebook, twitter, zeta reader. Section 0 holds E-mail alone in both orders.
TEST_F(ShareMenuTest, TheMenuListsTheSharersThatTakeTheItemInListOrderOrByName) {
    const struct {
        bool alphabetical;
        std::vector<std::string> services;
    } cases[] = {
        {false, {"Facebook", "zeta reader", "twitter"}},
        {true, {"Facebook", "twitter", "zeta reader"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphabetical);
        configurator->values["shareMenuAlphabeticalOrder"] = Value(c.alphabetical);
        auto menu = ShareMenu::create(platform::ui::UITableViewStyleGrouped);
        menu->setItem(link());
        ASSERT_EQ(menu->tableData().size(), 2u);
        EXPECT_EQ(titles(menu->tableData()[0]), std::vector<std::string>{"E-mail"});
        // Only three services take the link: VK takes images only, and Tumblr answers that it
        // cannot share.
        EXPECT_EQ(titles(menu->tableData()[1]), c.services) << "no Tumblr (cannot share), no VK (pictures only)";
        EXPECT_EQ(menu->titleForHeaderInSection(*menu->tableView(), 1), "Services");
    }
    // The image item carries a null picture. VK is the only sharer here that takes images, and
    // section 0 is left empty, so its header is an empty string.
    auto picture = ShareMenu::create(platform::ui::UITableViewStyleGrouped);
    picture->setItem(ShareItem::image(nullptr, "photo"));
    EXPECT_EQ(titles(picture->tableData()[1]), std::vector<std::string>{"VK"});
    EXPECT_EQ(picture->titleForHeaderInSection(*picture->tableView(), 0), "") << "an empty section has no header";
}

TEST_F(ShareMenuTest, ARowSharesTheItemAndTheMenuGoes) {
    auto menu = showMenu();
    ASSERT_EQ(shownMenu(), menu);
    ASSERT_TRUE(Automation::tapRow(menu->tableView(), 2, 1));  // twitter, in list order
    tvapp::test::pumpPending();
    EXPECT_EQ(twitter->calls.front(), "share");
    EXPECT_EQ(twitter->sharedItems.front(), menu->item());
}

// Facebook starts out hidden. The Done pass expects the stored list to grow to two names and
// Twitter to be logged out. The Cancel pass expects the list to stay at one name and Twitter to
// stay logged in.
TEST_F(ShareMenuTest, AServiceSwitchedOffIsHiddenAndLoggedOutOnlyOnDone) {
    platform::UserDefaults::standardUserDefaults()->setObject(kShareExcludedKey,
                                                              Value(platform::Array::of({Value("ShareFacebook")})));
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "Done" : "Cancel");
        ASSERT_TRUE(ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTwitter"));
        auto menu = showMenu();
        EXPECT_EQ(titles(menu->tableData()[1]), (std::vector<std::string>{"zeta reader", "twitter"}))
            << "the hidden service is left out";
        // Starting to edit brings the hidden Facebook row back at row 0, with its switch off. The
        // shown services keep their on switches.
        ASSERT_TRUE(menu->navigationItem()->rightBarButtonItem()->sendAction());  // Edit
        ASSERT_EQ(titles(menu->tableData()[1]), (std::vector<std::string>{"Facebook", "zeta reader", "twitter"}));
        EXPECT_FALSE(rowSwitch(*menu, 0, 1)->isOn());
        EXPECT_TRUE(rowSwitch(*menu, 2, 1)->isOn());

        // While the menu is editing, tapping a row flips its switch instead of sharing the item.
        ASSERT_TRUE(Automation::tapRow(menu->tableView(), 2, 1));  // twitter off
        EXPECT_FALSE(rowSwitch(*menu, 2, 1)->isOn());
        EXPECT_TRUE(twitterLoggedIn()) << "nothing happens before Done";
        if (done) {
            ASSERT_TRUE(menu->navigationItem()->rightBarButtonItem()->sendAction());
            EXPECT_EQ(titles(menu->tableData()[1]), std::vector<std::string>{"zeta reader"});
        } else {
            ASSERT_TRUE(menu->navigationItem()->leftBarButtonItem()->sendAction());
        }
        tvapp::test::pumpPending();
        const Value stored = platform::UserDefaults::standardUserDefaults()->objectForKey(kShareExcludedKey);
        EXPECT_EQ(stored.array()->count(), done ? 2u : 1u);
        EXPECT_EQ(stored.array()->contains(Value("ShareTwitter")), done);
        EXPECT_EQ(twitterLoggedIn(), !done);
        // Facebook is hidden throughout, yet it must get no calls at all, so the menu never logs
        // out a service that was already hidden.
        EXPECT_EQ(facebook->calls.size(), 0u);
        if (home->presentedViewController()) home->dismissViewControllerAnimated(false);
        ShareCenter::resetForTesting();
        tvapp::test::pumpPending();
        // The Done pass wrote Twitter into the stored list, so the list is put back to Facebook
        // alone before the Cancel pass runs.
        platform::UserDefaults::standardUserDefaults()->setObject(kShareExcludedKey,
                                                                  Value(platform::Array::of({Value("ShareFacebook")})));
    }
}

// The hidden services' rows fade in as editing starts and fade out, where they stood, as it ends.
TEST_F(ShareMenuTest, HiddenServicesFadeInForEditingAndOutAfterDone) {
    platform::UserDefaults::standardUserDefaults()->setObject(kShareExcludedKey,
                                                              Value(platform::Array::of({Value("ShareFacebook")})));
    auto menu = showMenu();
    // A row change is reduced to (section, row) pairs so it can be compared as a whole.
    const auto paths = [](const platform::ui::UITableView::RowChange& change) {
        std::vector<std::pair<int, int>> shown;
        for (const auto& path : change.indexPaths) shown.emplace_back(path->section(), path->row());
        return shown;
    };
    EXPECT_FALSE(menu->tableView()->lastRowChange()) << "setting the item reloads without animation";

    ASSERT_TRUE(menu->navigationItem()->rightBarButtonItem()->sendAction());  // Edit
    auto change = menu->tableView()->lastRowChange();
    ASSERT_TRUE(change);
    EXPECT_TRUE(change->inserted);
    EXPECT_EQ(change->animation, platform::ui::UITableViewRowAnimationFade);
    // Only the hidden Facebook row is inserted, at (1, 0), which makes three rows while editing.
    EXPECT_EQ(paths(*change), (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(menu->tableView()->numberOfRowsInSection(1), 3);

    ASSERT_TRUE(Automation::tapRow(menu->tableView(), 2, 1));                 // twitter off
    ASSERT_TRUE(menu->navigationItem()->rightBarButtonItem()->sendAction());  // Done
    change = menu->tableView()->lastRowChange();
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->inserted);
    EXPECT_EQ(change->animation, platform::ui::UITableViewRowAnimationFade);
    // The removed rows are given by their positions in the editing list: Facebook at row 0 and
    // twitter, just switched off, at row 2. That leaves zeta reader as the one row.
    EXPECT_EQ(paths(*change), (std::vector<std::pair<int, int>>{{1, 0}, {1, 2}}));
    EXPECT_EQ(menu->tableView()->numberOfRowsInSection(1), 1);
}

}  // namespace
}  // namespace sns::sharing::test
