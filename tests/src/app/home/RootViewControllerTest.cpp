/*
 * Tests the home grid controller. Some tests launch against the fixture backend through
 * LaunchFixture and check the tiles built from its reply. Others call createModRect and setup
 * directly with hand-made replies, and others tap tiles and buttons through Automation to see what
 * gets presented. Modules get screens by registering class names with ClassRegistry, and TearDown
 * removes those names again. The last tests cover configuration failures. There, the alert's OK
 * reaches the terminator, recorded in exitStatuses, and a stored good configuration serves later
 * launches without network.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITabBarController.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/G.h"
#include "src/common/ext/AppBaseViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/UIColorAdditions.h"
#include "src/common/ext/XUINavigationController.h"
#include "tests/src/app/home/LaunchFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

namespace fs = std::filesystem;
using app::core::G;
using app::home::AppIconView;
using app::home::RootViewController;
using platform::Dictionary;
using platform::Value;
using platform::ui::Automation;
using platform::ui::CGRect;

// A module screen that takes its configuration, and a module that is a tab bar controller.
class ModuleScreen : public common::ext::AppBaseViewController {
public:
    // Overriding className lets a screen made by a registered factory report a name of its own,
    // apart from the registry name it was made under.
    std::string className() const override { return "ModuleScreen"; }
};
class TabModule : public platform::ui::UITabBarController {
public:
    std::string className() const override { return "TabModule"; }
};

class RootViewControllerTest : public app::home::test::LaunchFixture {
protected:
    // The factories registered below capture a test's locals by reference, so a name left
    // registered would reach a destroyed local if a later test created that screen.
    void TearDown() override {
        // Back to modules without screens.
        for (const char* name : {"NewsViewController", "LiveViewController", "AboutViewController"})
            platform::ClassRegistry::shared().unregisterClass(name);
        LaunchFixture::TearDown();
    }
    // Linear search on the id in each tile's config; a missing id records a non-fatal failure and
    // yields nullptr instead of stopping the test.
    std::shared_ptr<AppIconView> tile(const std::string& id) {
        for (const auto& t : home()->iconViews())
            if (t->config() && t->config()->valueForKey("id").description() == id) return t;
        ADD_FAILURE() << "no tile " << id;
        return nullptr;
    }
    // Reads the first UILabel among the subviews of the overlay's box (tag kIndicatorBoxTag);
    // empty text means no overlay, and "<no label>" marks a box without a label.
    static std::string overlayText() {
        auto overlay = common::ext::BIndicator::currentOverlay();
        if (!overlay) return {};
        for (const auto& label : overlay->viewWithTag(common::ext::kIndicatorBoxTag)->subviews())
            if (auto l = std::dynamic_pointer_cast<platform::ui::UILabel>(label)) return l->text();
        return "<no label>";
    }
    // A reply with these modules, as the backend would send it.
    static Dictionary& reply(platform::ArrayRef apps, platform::DictRef& holder) {
        holder = Dictionary::of({{"status", 1}, {"apps", Value(apps)}});
        return *holder;
    }
    static Value module(std::initializer_list<std::pair<std::string_view, Value>> fields) {
        return Value(Dictionary::of(fields));
    }
};

TEST_F(RootViewControllerTest, TheGridHasOneTilePerModuleAtItsPosition) {
    launch();
    waitForGrid();
    // Tiles keep the reply's order, two per row; each tile's delegate is the home controller and
    // its colour must equal the parsed colour string.
    const struct {
        const char* id;
        CGRect frame;
        const char* title;
        const char* colour;
    } expected[] = {
        {"news", {{5, 5}, {150, 123.33}}, "新闻", "#b45a9b"},
        {"live", {{165, 5}, {150, 123.33}}, "直播", "#41b191"},
        {"vod", {{5, 138.33}, {150, 123.33}}, "点播", "#c2762c"},
        {"report", {{165, 138.33}, {150, 123.33}}, "报料", "#35817e"},
        {"weather", {{5, 271.67}, {150, 123.33}}, "天气", "#3f7fbf"},
        {"weibo", {{165, 271.67}, {150, 123.33}}, "微博", "#d2463c"},
    };
    // The container's subviews are counted too, so no stray or duplicate tile view may sit beside
    // the six tiles.
    ASSERT_EQ(home()->iconViews().size(), std::size(expected));
    EXPECT_EQ(home()->container()->subviews().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& t = home()->iconViews()[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(t->config()->valueForKey("id").str(), e.id);
        EXPECT_NEAR(t->frame().origin.x, e.frame.origin.x, 0.01);
        EXPECT_NEAR(t->frame().origin.y, e.frame.origin.y, 0.01);
        EXPECT_NEAR(t->frame().size.width, e.frame.size.width, 0.01);
        EXPECT_NEAR(t->frame().size.height, e.frame.size.height, 0.01);
        EXPECT_EQ(t->title(), e.title);
        EXPECT_TRUE(t->backgroundColor()->isEqual(*common::ext::colorFromString(Value(e.colour))));
        ASSERT_TRUE(t->iconView()->image()) << "the bundle image " << e.id;
        EXPECT_EQ(t->delegate(), home());
    }
    // Every top-level key of the reply is in the registry.
    for (const char* key : {"status", "msg", "version", "apps"}) EXPECT_TRUE(G::valueForKey(key).present()) << key;
    EXPECT_EQ(G::valueForKey("apps").array()->count(), 6u);
}

// A screen that was never launched: only the position string decides the frame, with no reply
// involved.
TEST_F(RootViewControllerTest, TileFramesFromPositions) {
    auto screen = RootViewController::create();
    (void)screen->view();
    // The expected frames fit x = 5 + px·320/0.99, width = pw·320/0.99 − 10, y = 5 + py·400/0.99,
    // height = ph·400/0.99 − 10. So 0.495 gives x 165 and width 150, and "0, 0.5, 0.99, 0.495"
    // gives y 207.02 and height 190. Spaces are accepted and a fifth field is ignored. Fewer than
    // four numbers, an empty field, letters or an empty string give no frame.
    const struct {
        const char* position;
        std::optional<CGRect> frame;
    } cases[] = {
        {"0,0,0.495,0.33", CGRect{{5, 5}, {150.0, 123.33}}},
        {"0.495,0.66,0.495,0.33", CGRect{{165, 271.67}, {150.0, 123.33}}},
        {"0, 0.5, 0.99, 0.495", CGRect{{5, 207.02}, {310, 190}}},
        {"0,0,0.99,0.99,7", CGRect{{5, 5}, {310, 390}}},
        {"0,0,0.495", std::nullopt},
        {"0,0,,0.33", std::nullopt},
        {"a,b,c,d", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        auto frame = screen->createModRect(c.position);
        // has_value is asserted first so the field checks below never read an empty optional.
        ASSERT_EQ(frame.has_value(), c.frame.has_value());
        if (!frame) continue;
        EXPECT_NEAR(frame->origin.x, c.frame->origin.x, 0.01);
        EXPECT_NEAR(frame->origin.y, c.frame->origin.y, 0.01);
        EXPECT_NEAR(frame->size.width, c.frame->size.width, 0.01);
        EXPECT_NEAR(frame->size.height, c.frame->size.height, 0.01);
    }
}

TEST_F(RootViewControllerTest, TilesFromARepliesEntries) {
    launch();
    waitForGrid();
    // Five entries give four tiles: "short" has only three position fields, so it gets no frame
    // and no tile, which moves vod to index 3.
    auto apps = platform::Array::make();
    apps->add(module({{"id", "news"}, {"position", "0,0,0.495,0.33"}}));                            // app.plist title
    apps->add(module({{"id", "mystery"}, {"position", "0.495,0,0.495,0.33"}, {"title", "神秘"}}));  // own title
    apps->add(module({{"id", "nobody"}, {"position", "0,0.33,0.495,0.33"}}));                       // untitled
    apps->add(module({{"id", "short"}, {"position", "0,0.66,0.495"}, {"title", "缺"}}));            // skipped
    // The icon field picks the image name, so vod's tile shows "weather" instead of an image named
    // after its id.
    apps->add(module({{"id", "vod"}, {"position", "0.495,0.33,0.495,0.33"}, {"icon", "weather"}}));
    platform::DictRef holder;
    home()->setup(reply(apps, holder));

    ASSERT_EQ(home()->iconViews().size(), 4u);
    EXPECT_EQ(home()->container()->subviews().size(), 4u);
    auto news = home()->iconViews()[0], mystery = home()->iconViews()[1], nobody = home()->iconViews()[2];
    EXPECT_EQ(news->title(), "新闻");
    EXPECT_EQ(news->appClass(), "NewsViewController");
    // An id with no registered screen leaves appClass empty, yet the tile still exists with the
    // reply's title.
    EXPECT_EQ(mystery->appClass(), "");  // no such screen
    EXPECT_EQ(mystery->title(), "神秘");
    EXPECT_FALSE(nobody->title());
    EXPECT_EQ(home()->iconViews()[3]->iconView()->image()->name(), "weather");
    EXPECT_EQ(news->iconView()->image()->name(), "news");

    // Titled: icon and label centred as a block; untitled: the icon alone, label hidden.
    for (const auto& t : {news, nobody}) t->layoutSubviews();
    const double h = news->bounds().size.height, w = news->bounds().size.width;
    EXPECT_NEAR(news->iconView()->frame().origin.y, (h - 85) / 2, 0.01);
    EXPECT_NEAR(news->iconView()->frame().origin.x, (w - 60) / 2, 0.01);
    EXPECT_NEAR(news->titleLabel()->frame().origin.y, (h - 85) / 2 + 65, 0.01);
    EXPECT_FALSE(news->titleLabel()->isHidden());
    EXPECT_NEAR(nobody->iconView()->frame().origin.y, (h - 60) / 2, 0.01);
    EXPECT_TRUE(nobody->titleLabel()->isHidden());
    // The title: bold 18, white on clear, no shadow, centred on one line, cut at its tail.
    const auto& label = news->titleLabel();
    EXPECT_TRUE(label->font()->isBold());
    EXPECT_DOUBLE_EQ(label->font()->pointSize(), 18);
    EXPECT_TRUE(platform::ui::sameColor(label->textColor(), platform::ui::UIColor::whiteColor()));
    EXPECT_TRUE(platform::ui::sameColor(label->backgroundColor(), platform::ui::UIColor::clearColor()));
    EXPECT_FALSE(label->shadowColor());
    EXPECT_EQ(label->textAlignment(), platform::ui::NSTextAlignmentCenter);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), platform::ui::NSLineBreakByTruncatingTail);
}

TEST_F(RootViewControllerTest, AReplyNeverReplacesTheRegistrysOwnEntries) {
    launch();
    waitForGrid();
    const Value viewer(Dictionary::of({{"uid", "1001"}}));
    G::setValue(viewer, app::core::kGUserKey);
    // The reply carries a USER entry beside ordinary keys; the stored user record keeps uid 1001
    // while theme and the empty apps array are taken, the latter leaving no tiles at all.
    platform::DictRef holder =
        Dictionary::of({{"USER", "intruder"}, {"apps", Value(platform::Array::make())}, {"theme", "red"}});
    home()->setup(*holder);
    EXPECT_EQ(G::valueForKey(app::core::kGUserKey)["uid"].str(), "1001");
    EXPECT_EQ(G::valueForKey("theme").str(), "red");
    EXPECT_TRUE(G::valueForKey("apps").isArray());
    EXPECT_TRUE(home()->iconViews().empty());
    EXPECT_TRUE(home()->container()->subviews().empty());
}

TEST_F(RootViewControllerTest, ARegisteredModuleOpensInABarOfItsColour) {
    std::shared_ptr<ModuleScreen> opened;
    // The factory records the screen it makes, so the test can check that the tap created it and
    // what it was given.
    platform::ClassRegistry::shared().registerClass("NewsViewController", [&] {
        opened = platform::ui::UIViewController::make<ModuleScreen>();
        return opened;
    });
    launch();
    waitForGrid();
    ASSERT_TRUE(Automation::tapView(tile("news")));
    ASSERT_TRUE(opened);
    auto stack = Automation::presentationStack();
    // The stack holds the root and, above it, the navigation controller wrapping the module
    // screen.
    ASSERT_EQ(stack.size(), 2u);
    auto navigation = std::dynamic_pointer_cast<common::ext::XUINavigationController>(stack[1]);
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), opened);
    EXPECT_TRUE(navigation->navBgColor()->isEqual(*common::ext::colorFromString(Value("#b45a9b"))));
    EXPECT_EQ(opened->title(), "新闻");
    ASSERT_TRUE(opened->config());
    EXPECT_EQ(opened->config()->valueForKey("id").str(), "news");
    // A distinct config pointer with the same id shows the screen was handed its own record, not
    // the tile's.
    EXPECT_NE(opened->config(), tile("news")->config()) << "the screen gets a fresh record";
    EXPECT_EQ(Automation::visibleViewController(), opened);
}

TEST_F(RootViewControllerTest, ATabBarModuleOpensBareWithItsOwnTitle) {
    std::shared_ptr<TabModule> opened;
    platform::ClassRegistry::shared().registerClass("LiveViewController", [&] {
        opened = platform::ui::UIViewController::make<TabModule>();
        opened->setTitle("频道");
        return opened;
    });
    launch();
    waitForGrid();
    ASSERT_TRUE(Automation::tapView(tile("live")));
    auto stack = Automation::presentationStack();
    // A tab bar module is presented itself, with no navigation wrapper, and the tile's title does
    // not replace the one it set.
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1], opened);
    EXPECT_EQ(opened->title(), "频道");
}

TEST_F(RootViewControllerTest, AModuleWithoutAScreenShowsNotFindForOneSecond) {
    launch();
    waitForGrid();
    auto apps = platform::Array::make();
    apps->add(module({{"id", "mystery"}, {"position", "0,0,0.495,0.33"}, {"title", "神秘"}}));  // no class
    platform::DictRef holder;
    home()->setup(reply(apps, holder));
    // The virtual clock is made before the tap so the overlay's timing follows clock.advance
    // instead of real time.
    tvapp::test::VirtualClock clock;
    ASSERT_TRUE(Automation::tapView(tile("mystery")));
    EXPECT_EQ(overlayText(), "Not find appid:mystery");
    EXPECT_EQ(Automation::presentationStack().size(), 1u);
    // The overlay is still there at 1.1 s and gone at 1.25 s, so it disappears within that window.
    clock.advance(1.1);
    EXPECT_TRUE(common::ext::BIndicator::currentOverlay()) << "gone too early";
    clock.advance(0.15);
    EXPECT_FALSE(common::ext::BIndicator::currentOverlay()) << "still there at 1.25 s";
    EXPECT_EQ(home()->iconViews().size(), 1u) << "the grid stays";
}

TEST_F(RootViewControllerTest, ATileWithoutAnIdDoesNothing) {
    launch();
    waitForGrid();
    auto apps = platform::Array::make();
    apps->add(module({{"position", "0,0,0.495,0.33"}, {"title", "无名"}}));
    platform::DictRef holder;
    home()->setup(reply(apps, holder));
    ASSERT_EQ(home()->iconViews().size(), 1u);
    // The overlay is the process's own: one an earlier screen left fading may still be there.
    const auto overlayBefore = common::ext::BIndicator::currentOverlay();
    ASSERT_TRUE(Automation::tapView(home()->iconViews()[0]));
    EXPECT_EQ(common::ext::BIndicator::currentOverlay(), overlayBefore) << "a tap without an id shows nothing";
    EXPECT_EQ(Automation::presentationStack().size(), 1u);
}

TEST_F(RootViewControllerTest, AboutAndSettingsButtons) {
    launch();
    waitForGrid();
    // Each button presents its registered screen in a navigation controller.
    ASSERT_TRUE(Automation::tapView(home()->infoButton()));
    // Before anything is registered here, the two buttons present screens of these class names.
    EXPECT_EQ(Automation::visibleViewController()->className(), "AboutViewController");
    // Dismissing without animation brings the stack back to the root at once, so the next tap
    // presents from the home screen.
    home()->dismissViewControllerAnimated(false);
    ASSERT_TRUE(Automation::tapView(home()->settingButton()));
    EXPECT_EQ(Automation::visibleViewController()->className(), "SettingRootViewController");
    home()->dismissViewControllerAnimated(false);
    EXPECT_EQ(Automation::presentationStack().size(), 1u);

    std::shared_ptr<ModuleScreen> about;
    // Registering now changes what the next tap builds, so the button looks the class up at tap
    // time, not at launch.
    platform::ClassRegistry::shared().registerClass("AboutViewController", [&] {
        about = platform::ui::UIViewController::make<ModuleScreen>();
        return about;
    });
    ASSERT_TRUE(Automation::tapView(home()->infoButton()));
    auto stack = Automation::presentationStack();
    ASSERT_EQ(stack.size(), 2u);
    auto navigation = std::dynamic_pointer_cast<common::ext::XUINavigationController>(stack[1]);
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), about);
}

// ---- the configuration's failures ----

TEST_F(RootViewControllerTest, WithoutAConfigurationTheAlertEndsTheProcess) {
    // The services point at a backend started with --refuse, so the configuration request fails on
    // a launch with nothing stored.
    tvapp::test::FixtureBackendProcess refused({"--refuse"});
    pointServicesAt(refused.origin());
    launch();
    waitForAlert();
    EXPECT_EQ(topAlertMessage(), "Network connection failed!");
    auto alert = std::dynamic_pointer_cast<platform::ui::UIAlertView>(Automation::visibleAlerts().back());
    EXPECT_EQ(alert->tag(), app::home::kConfigFailureAlertTag);
    EXPECT_TRUE(home()->iconViews().empty());
    // The terminator is reached only through the alert: nothing is recorded until OK is tapped,
    // then exit status 0.
    EXPECT_TRUE(exitStatuses.empty());
    ASSERT_TRUE(Automation::tapAlertButton("OK"));
    EXPECT_EQ(exitStatuses, std::vector<int>{0});
}

TEST_F(RootViewControllerTest, ARefusedLoadAfterAGoodLaunchShowsTheStoredGrid) {
    // The first launch against a working backend stores its configuration; after stop the same
    // origin refuses, and the relaunch builds all six tiles from what was stored.
    tvapp::test::FixtureBackendProcess own;
    pointServicesAt(own.origin());
    launch();
    waitForGrid();
    own.stop();  // the same address now refuses
    relaunch();
    waitForGrid();
    EXPECT_EQ(home()->iconViews().size(), 6u);
    EXPECT_TRUE(Automation::visibleAlerts().empty());
    EXPECT_EQ(G::valueForKey("version").str(), "2.3.1");
}

// A bad 200 (a body that is no JSON, a captive portal's page) is refused and never replaces the
// configuration kept for a launch without network.
TEST_F(RootViewControllerTest, ABadReplyLeavesTheLastGoodConfigurationForOfflineLaunches) {
    const struct {
        const char* name;
        const char* configBody;  // replaces config.json when set
        const char* fault;       // the backend's fault otherwise
    } cases[] = {
        {"not JSON", "Service temporarily unavailable", "none"},
        {"an HTML page", nullptr, "nonjson"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case copies the fixtures into a fresh folder, so a config.json written by one case
        // never reaches the next.
        const std::string fixtures = tvapp::test::makeTempDir("fixtures");
        fs::copy(tvapp::test::sourceDir() + "/tools/fixture-backend/fixtures", fixtures, fs::copy_options::recursive);
        tvapp::test::FixtureBackendProcess own({"--fixtures", fixtures});
        pointServicesAt(own.origin());
        // This first relaunch against the good fixtures stores the configuration the offline
        // launch below relies on.
        relaunch();
        waitForGrid();

        // The temporary ofstream truncates, writes and closes within this statement, so the file
        // is complete before the next request reads it.
        if (c.configBody) std::ofstream(fixtures + "/config.json", std::ios::trunc) << c.configBody;
        // For "not JSON" the fault is "none", so the rewritten file is served as is; for "an HTML
        // page" the file stays and the "nonjson" fault alters the reply.
        own.setFault(c.fault);
        relaunch();
        waitForAlert();
        EXPECT_EQ(topAlertMessage(), "Network connection failed!");
        ASSERT_TRUE(Automation::tapAlertButton("OK"));

        // With the backend stopped, the launch falls back to what the first relaunch stored,
        // version 2.3.1, so the bad reply replaced nothing.
        own.stop();
        relaunch();
        waitForGrid();
        EXPECT_EQ(home()->iconViews().size(), 6u);
        EXPECT_TRUE(Automation::visibleAlerts().empty()) << topAlertMessage();
        EXPECT_EQ(G::valueForKey("version").str(), "2.3.1");
    }
}

TEST_F(RootViewControllerTest, AReplyThatIsNoJSONObjectGivesTheAlert) {
    // The fixtures with config.json replaced.
    const std::string fixtures = tvapp::test::makeTempDir("fixtures");
    fs::copy(tvapp::test::sourceDir() + "/tools/fixture-backend/fixtures", fixtures, fs::copy_options::recursive);
    // An array, a body that is no JSON and a bare JSON string: none gives a JSON object, and each
    // must end in the alert with no tiles and no apps in G.
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"a JSON array", "[{\"apps\": []}]"},
        {"not JSON", "<html>maintenance</html>"},
        {"a JSON text", "\"apps\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(fixtures + "/config.json", std::ios::trunc) << c.body;
        // The fixture copy is shared across cases, each one overwriting config.json, and a new
        // backend per case serves the file just written.
        tvapp::test::FixtureBackendProcess other({"--fixtures", fixtures});
        pointServicesAt(other.origin());
        relaunch();
        waitForAlert();
        EXPECT_EQ(topAlertMessage(), "Network connection failed!");
        EXPECT_TRUE(home()->iconViews().empty());
        EXPECT_FALSE(G::valueForKey("apps").present());
    }
}

}  // namespace
