// The video module's tab root: tabs from the channel table and the configuration, the "more"
// list and its rows, skipped and missing entries, tab icons, the home button on every tab, and
// what a tab choice tells the screen it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UITableView.h"
#include "src/app/media/Media.h"
#include "src/app/vod/VodCategoryViewController.h"
#include "src/app/vod/VodFavViewController.h"
#include "src/app/vod/VodHistoryViewController.h"
#include "src/app/vod/VodListViewController.h"
#include "src/app/vod/VodRecommendViewController.h"
#include "src/app/vod/VodRootViewController.h"
#include "src/common/ext/TabBarMoreViewController.h"
#include "src/common/ext/TableView.h"
#include "tests/src/app/vod/VodFixture.h"

namespace {

using app::vod::VodRootViewController;
using common::ext::TabBarMoreViewController;
using namespace platform::ui;
using tvapp::test::pumpPending;

// Seven channels as the fixture configuration has them, with `extra` entries after them.
std::string moduleConfig(const std::string& extra = "") {
    // The channels come in this order: category, recommend, rank, movie, history, then `extra`,
    // then series and favorite. `extra` must end with a comma, since it is spliced between
    // entries. The last two entries carry ${BASE} icons.
    return R"({"id":"vod","title":"点播","color":"#c2762c","actions":{"comment":1},"channels":[
        {"id":"category","title":"分类","tabName":"分类","icon":"vod"},
        {"id":"recommend","title":"推荐","tabName":"推荐"},
        {"id":"rank","title":"排行","tabName":"排行"},
        {"id":"movie","title":"电影","tabName":"电影","api":{"list":"${BASE}/mod/vod/query.php?cid=1"}},
        {"id":"history","title":"观看记录","tabName":"记录"},)" +
           extra + R"(
        {"id":"series","title":"电视剧","tabName":"电视剧","icon":"${BASE}/mod/vod/icon/series.png",
         "api":{"list":"${BASE}/mod/vod/query.php?cid=2"}},
        {"id":"favorite","title":"我的收藏","tabName":"收藏","icon":"${BASE}/mod/vod/icon/favorite.png"}]})";
}

// Builds roots from configurations and reaches the screen at the bottom of each tab's navigation
// stack.
class VodRootTest : public app::vod::test::VodFixture {
protected:
    // The tabs exist as soon as setConfig returns. The tests read viewControllers without showing
    // the root.
    std::shared_ptr<VodRootViewController> open(const std::string& config) {
        auto root = VodRootViewController::create();
        root->setConfig(conf(config));
        return root;
    }
    // Gives null when the tab is not a navigation controller or has no screens.
    static UIViewControllerRef rootOf(const UIViewControllerRef& tab) {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(tab);
        return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().front() : nullptr;
    }
};

// Seven channels give six tabs: each of the first five channels sits in its own navigation
// controller, and a sixth tab holds the "more" list with the two remaining channels.
TEST_F(VodRootTest, SevenChannelsGiveFiveWrappedTabsAndAMoreListWhoseRowsOpenTheirScreens) {
    auto root = open(moduleConfig());
    const auto& tabs = root->viewControllers();
    ASSERT_EQ(tabs.size(), 6u);
    const char* classes[] = {"VodCategoryViewController", "VodRecommendViewController", "VodRankViewController",
                             "VodListViewController", "VodHistoryViewController"};
    // Tab titles come from tabName, not title. The history channel is titled "观看记录", but its tab
    // reads "记录".
    const char* titles[] = {"分类", "推荐", "排行", "电影", "记录"};
    for (size_t i = 0; i < 5; ++i) {
        auto navigation = std::dynamic_pointer_cast<common::ext::XUINavigationController>(tabs[i]);
        ASSERT_TRUE(navigation) << i;
        auto screen = rootOf(tabs[i]);
        EXPECT_EQ(screen->className(), classes[i]);
        EXPECT_EQ(screen->tabBarItem()->title(), titles[i]);
        EXPECT_EQ(screen->tabBarItem()->tag(), 0);
        // The navigation controller and its root screen share one tab bar item object.
        EXPECT_EQ(tabs[i]->tabBarItem(), screen->tabBarItem());  // what the bar shows
        // Every tab can close the module, lists included.
        EXPECT_TRUE(screen->navigationItem()->leftBarButtonItem()) << classes[i];
    }
    // The movie channel's list gets its own configuration, the module's colour, the module's
    // actions (a dictionary taken from "actions") and the channel title.
    auto list = std::dynamic_pointer_cast<app::vod::VodListViewController>(rootOf(tabs[3]));
    ASSERT_TRUE(list->config());
    EXPECT_EQ(list->config()->color(), root->config()->color());
    EXPECT_TRUE(list->actions().isDictionary());
    EXPECT_EQ(list->title(), "电影");

    auto more = std::dynamic_pointer_cast<TabBarMoreViewController>(rootOf(tabs[5]));
    ASSERT_TRUE(more);
    ASSERT_TRUE(more->items());
    // The two items are series and favourites, in configuration order. ${BASE} in the series icon
    // is replaced by the backend's API base.
    ASSERT_EQ(more->items()->size(), 2u);
    EXPECT_EQ((*more->items())[0]->title(), "电视剧");
    EXPECT_EQ((*more->items())[0]->icon(), backend_.apiBase() + "/mod/vod/icon/series.png");
    EXPECT_EQ((*more->items())[1]->controller()->className(), "VodFavViewController");
    EXPECT_TRUE(more->navigationItem()->leftBarButtonItem());
    // Titled and in the module's colour, as the other tabs.
    EXPECT_EQ(more->title(), "more");
    EXPECT_EQ(more->tabBarItem()->title(), "more");
    // All six tabs are colour-checked, the "more" tab included.
    for (const auto& tab : tabs) {
        auto navigation = std::dynamic_pointer_cast<common::ext::XUINavigationController>(tab);
        ASSERT_TRUE(navigation);
        EXPECT_TRUE(platform::ui::sameColor(navigation->navBgColor(), root->config()->color()));
    }

    // The "more" screen shown: two rows with their titles; a row pushes its screen.
    showRoot(root);
    root->setSelectedViewController(tabs[5]);
    ASSERT_TRUE(more->tableView());
    EXPECT_EQ(more->tableView()->numberOfRowsInSection(0), 2);
    // Row 1 is favourites. Tapping it pushes that item's own controller onto the "more" tab's
    // stack.
    ASSERT_TRUE(Automation::tapRow(more->tableView(), 1));
    EXPECT_EQ(more->navigationController()->topViewController(), (*more->items())[1]->controller());
}

TEST_F(VodRootTest, UnknownIdsAreSkippedAndNothingBuildsWithoutConfigurationOrTable) {
    // An unknown id between the entries: the same tabs, the later ones move up.
    auto root = open(moduleConfig(R"({"id":"nosuch","title":"无","tabName":"无"},)"));
    ASSERT_EQ(root->viewControllers().size(), 6u);
    EXPECT_EQ(rootOf(root->viewControllers()[4])->className(), "VodHistoryViewController");

    auto bare = VodRootViewController::create();
    // Without a configuration, no tab is built.
    bare->setConfig(nullptr);
    EXPECT_TRUE(bare->viewControllers().empty());

    // No channel table in the resources.
    const std::string resources = platform::Bundle::resourcesDirectory();
    const std::string empty = rootPath() + "/no-resources";
    std::filesystem::create_directories(empty);
    platform::Bundle::setResourcesDirectory(empty);
    auto withoutTable = open(moduleConfig());
    platform::Bundle::setResourcesDirectory(resources);
    // Without a channel table, the same configuration builds no tab.
    EXPECT_TRUE(withoutTable->viewControllers().empty());
}

TEST_F(VodRootTest, TabIconsFallBackFromIconToLogoToIdAndWideOnesScaleTo28) {
    struct Case {
        const char* entry;
        double width, height;
    };
    // Icon lookup tries icon, then logo, then the id, and an empty string counts as missing.
    // Images wider than 30 are scaled to 28 x 28: the 60-wide icon and the 44 x 30 "home" image
    // both come out 28 x 28. The 30 x 30 logo keeps its size, and "close" stays 20 x 20. A numeric
    // id is looked up by its text.
    const Case cases[] = {
        {R"({"id":"close","icon":"vod","logo":"backward"})", 28, 28},  // icon first, 60 wide: scaled
        {R"({"id":"close","icon":"","logo":"backward"})", 30, 30},     // the logo; 30 is not wider than 30
        {R"({"id":"close","logo":""})", 20, 20},                       // the id
        {R"({"id":"home"})", 28, 28},                                  // 44 x 30 loses its ratio
        {R"({"id":3232})", 28, 28},                                    // a numeric id as text
    };
    for (const Case& c : cases) {
        auto image = app::vod::vodTabImage(*conf(c.entry));
        ASSERT_TRUE(image) << c.entry;
        EXPECT_EQ(image->size().width, c.width) << c.entry;
        EXPECT_EQ(image->size().height, c.height) << c.entry;
    }
    // An id with no image gives null.
    EXPECT_FALSE(app::vod::vodTabImage(*conf(R"({"id":"nosuchimage"})")));
}

TEST_F(VodRootTest, ChoosingTheHistoryTabShowsAVideoPlayedMeanwhile) {
    auto root = open(moduleConfig());
    showRoot(root);
    auto history = std::dynamic_pointer_cast<app::vod::VodHistoryViewController>(rootOf(root->viewControllers()[4]));
    // Choosing the history tab first shows an empty table.
    root->setSelectedIndex(4);
    ASSERT_TRUE(history->tableView());
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 0);
    root->setSelectedIndex(0);
    // The row is stored while another tab is chosen. Choosing history again shows it, so the tab
    // choice itself makes the list read the store again.
    ASSERT_EQ(app::media::Media::addMedias(platform::Array::of({json(R"({"sid":"v1","title":"看过的"})")}),
                                           app::media::kVideoHistoryGroup),
              1);
    root->setSelectedIndex(4);
    EXPECT_EQ(history->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(VodRootTest, HomeClosesTheModuleFromATabAndFromTheMoreListAndNoNetworkIsSaid) {
    auto base = UIViewController::create();
    showRoot(base);
    // Tab 4 is history and tab 5 the "more" list. Each pass builds a fresh root on the same base.
    for (size_t tab : {4u, 5u}) {
        // The scripted source is current only while the root is presented, and the overlay must
        // then carry the no-network text. Resetting it right after lets later code see the default
        // source again.
        auto offline = platform::reachability::ScriptedReachabilitySource::create();
        platform::reachability::ReachabilitySource::setCurrent(offline);
        auto root = open(moduleConfig());
        base->presentViewController(root, false);
        platform::reachability::ReachabilitySource::setCurrent(nullptr);
        EXPECT_NE(textsIn(common::ext::BIndicator::currentOverlay()).find("There is no available network connection!"),
                  std::string::npos);
        root->setSelectedIndex(tab);
        auto home = rootOf(root->viewControllers()[tab])->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(home) << tab;
        // The home button's custom view takes the tap. After pending work runs, the base presents
        // nothing, so the whole module is closed.
        ASSERT_TRUE(Automation::tapView(home->customView())) << tab;
        pumpPending();
        EXPECT_FALSE(base->presentedViewController()) << tab;
    }
}

}  // namespace
