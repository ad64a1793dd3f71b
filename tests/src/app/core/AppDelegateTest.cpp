/*
 * Launches the app delegate through LaunchFixture and checks what the launch leaves behind: the
 * store set up with its tables, the cache URL protocol registered once, the download cache in the
 * image cache folder, sharing configured once, and a white key window holding the home grid. A
 * step observer checks the order of the launch steps. Further tests cover a broken schema
 * statement, image cache folders that are blocked or cannot be made, the push token lifecycle and
 * its hex form, and how remote notifications are shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/network/UrlProtocol.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppShareConfigurator.h"
#include "src/app/core/DBCache.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/utils/Functions.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "tests/src/app/home/LaunchFixture.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using app::core::AppDelegate;
using app::core::DBCache;
using app::core::kDeviceTokenKey;
using platform::Value;
using platform::ui::Automation;

class AppDelegateTest : public app::home::test::LaunchFixture {
protected:
    // Counts lines that contain the text, not the number of times it occurs.
    static size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // sharedInstance throws until sharing is configured, so the catch turns "not yet" into false
    // for the step observer.
    static bool sharingConfigured() {
        try {
            (void)sns::sharing::ShareConfiguration::sharedInstance();
            return true;
        } catch (const platform::Exception&) {
            return false;
        }
    }
    // The tables of the store's file, as another connection sees them.
    std::vector<std::string> tables() {
        // Reads sqlite_master through the raw connection. A null name becomes an empty string.
        std::vector<std::string> names;
        auto rows = raw().executeQuery("select name from sqlite_master where type='table' order by name");
        while (rows && rows->next()) names.push_back(rows->stringForColumn("name").value_or(""));
        return names;
    }
};

TEST_F(AppDelegateTest, LaunchOnAFreshRootSetsEverythingUpInOrder) {
    // The connection is reset before the file is removed, so the launch has to create the store
    // from nothing.
    app::core::Dao::resetForTesting();
    ASSERT_TRUE(fs::remove(app::core::Dao::databasePath()));
    platform::LogCapture log;
    launch();
    waitForGrid();

    // setup ran twice around the home grid's first request, on one file, without an error.
    const auto lines = log.lines();
    // Setup logs the same database path twice, once before the first config.php request and once
    // after. No errMsg line appears.
    EXPECT_EQ(countOf(lines, "dbFile:" + app::core::Dao::databasePath()), 2u) << log.joined();
    const auto configLine = std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.find("config.php") != std::string::npos; });
    ASSERT_NE(configLine, lines.end());
    EXPECT_EQ(countOf({lines.begin(), configLine}, "dbFile:"), 1u) << log.joined();
    EXPECT_EQ(countOf(lines, "errMsg"), 0u) << log.joined();
    const auto names = tables();
    for (const char* table : {"cache", "media", "queue"})
        EXPECT_NE(std::find(names.begin(), names.end(), table), names.end()) << table;

    // The protocol class once, the download cache in "cache_image", the configurator once.
    const auto protocols = platform::net::UrlLoading::registeredClasses();
    // Setup runs twice, yet the protocol class is registered only once.
    EXPECT_EQ(std::count_if(protocols.begin(), protocols.end(),
                            [](const auto& c) { return c->name() == "CacheURLProtocol"; }),
              1);
    EXPECT_EQ(common::http::HttpDownloadCache::sharedCache()->storagePath(), common::utils::imageCacheDirectory());
    EXPECT_EQ(fs::path(*common::utils::imageCacheDirectory()).filename(), "cache_image");
    EXPECT_TRUE(fs::is_directory(*common::utils::imageCacheDirectory()));
    const auto sharing = sns::sharing::ShareConfiguration::sharedInstance();
    EXPECT_TRUE(std::dynamic_pointer_cast<app::core::AppShareConfigurator>(sharing->configurator()));
    // A second configuration throws and leaves the launch's instance in place.
    EXPECT_THROW(
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(app::core::AppShareConfigurator::create()),
        platform::Exception);
    EXPECT_EQ(sns::sharing::ShareConfiguration::sharedInstance(), sharing) << "the launch's stays";

    // The white key window holds the home grid.
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_TRUE(delegate->window()->backgroundColor()->isEqual(*platform::ui::UIColor::whiteColor()));
    EXPECT_EQ(delegate->window()->rootViewController(), home());
    EXPECT_TRUE(platform::ui::UIDevice::currentDevice()->isProximityMonitoringEnabled());
}

TEST_F(AppDelegateTest, EachLaunchStepFindsTheStepsBeforeItDoneAndTheOnesAfterItNot) {
    struct World {
        bool configurator, window, proximity, root;
        bool operator==(const World&) const = default;
    };
    auto device = platform::ui::UIDevice::currentDevice();
    // Proximity is switched off first so that no earlier state shows at the "proximity" step.
    device->setProximityMonitoringEnabled(false);
    std::map<std::string, World> seen;
    // Records, at each named step, the state of sharing, the key window, proximity and the root
    // controller. The expected table shows each step seeing the effects of the steps before it and
    // none of the steps after.
    AppDelegate::setLaunchStepObserverForTesting([&](const char* step) {
        seen[step] = {sharingConfigured(), delegate->window() && delegate->window()->isKeyWindow(),
                      device->isProximityMonitoringEnabled(), delegate->rootViewController() != nullptr};
    });
    launch();
    // Cleared so that later launches do not call a lambda whose captured locals have gone.
    AppDelegate::setLaunchStepObserverForTesting(nullptr);
    const std::pair<const char*, World> expected[] = {
        {"setup", {false, false, false, false}}, {"sharing configuration", {true, false, false, false}},
        {"window", {true, true, false, false}},  {"proximity", {true, true, true, false}},
        {"home grid", {true, true, true, true}},
    };
    for (const auto& [step, world] : expected) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(seen.count(step));
        EXPECT_EQ(seen[step], world);
    }
}

TEST_F(AppDelegateTest, ProximityChangesAreLogged) {
    launch();
    auto device = platform::ui::UIDevice::currentDevice();
    const struct {
        bool near;
        const char* logged;
    } cases[] = {{true, "接近"}, {false, "远离"}, {true, "接近"}};
    // Each change writes exactly one line, and repeating "near" writes it again. The final call
    // leaves the device far.
    for (const auto& c : cases) {
        platform::LogCapture log;
        device->setProximityState(c.near);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logged}) << c.near;
    }
    device->setProximityState(false);
}

TEST_F(AppDelegateTest, AFailingSchemaStatementIsLoggedAndLaunchGoesOn) {
    // The repository's resources with one statement of the schema broken.
    const std::string resources = tvapp::test::makeTempDir("resources");
    for (const auto& entry : fs::directory_iterator(tvapp::test::sourceDir() + "/resources"))
        fs::copy(entry.path(), resources + "/" + entry.path().filename().string(), fs::copy_options::recursive);
    std::ifstream original(tvapp::test::sourceDir() + "/resources/sql.plist");
    std::string schema((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    const size_t end = schema.rfind("</array>");
    ASSERT_NE(end, std::string::npos);
    schema.insert(end, "<string>THIS IS NOT SQL</string>\n");
    std::ofstream(resources + "/sql.plist", std::ios::trunc) << schema;
    platform::Bundle::setResourcesDirectory(resources);
    platform::LogCapture log;
    launch();
    waitForGrid();
    platform::Bundle::setResourcesDirectory(tvapp::test::sourceDir() + "/resources");
    EXPECT_EQ(countOf(log.lines(), "errMsg"), 2u) << log.joined();
    EXPECT_EQ(countOf(log.lines(), "the database schema did not apply in full"), 2u) << log.joined();
    EXPECT_EQ(home()->iconViews().size(), 6u);
}

// A launch never ends on the image cache's folders: a file in the way of one is moved aside and
// the folder made; a folder that cannot be made (no inode left, say) leaves the download cache
// without a disk store, said once for the launch's two set-ups.
TEST_F(AppDelegateTest, ABlockedImageCacheFolderNeverEndsTheLaunch) {
    using common::http::HttpDownloadCache;
    // Each case starts with the image cache root removed.
    const std::string root = common::utils::cacheFilePath(common::utils::kImageCacheFolderName);
    const struct {
        const char* name;
        std::string fileInTheWay;  // empty: none
        bool mkdirFails;
    } cases[] = {
        {"a file for the image cache", root, false},
        {"a file for its permanent store", root + "/PermanentStore", false},
        {"a folder that cannot be made", "", true},
    };
    // The last case leaves the process's cache without a folder: the tests after this one get
    // the one it had back.
    const std::optional<std::string> before = HttpDownloadCache::sharedCache()->storagePath();
    // Puts the cache's earlier storage path back even when an ASSERT leaves the test early.
    platform::ScopeExit restore([&] { HttpDownloadCache::sharedCache()->setStoragePath(before); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        if (!c.fileInTheWay.empty()) {
            fs::create_directories(fs::path(c.fileInTheWay).parent_path());
            std::ofstream(c.fileInTheWay) << "left here";
        }
        if (c.mkdirFails) {
            // The hook makes every folder fail with ENOSPC. It is cleared after the relaunch so
            // that later launches make real folders.
            HttpDownloadCache::setFolderMakerForTesting([](const std::string&, unsigned) {
                errno = ENOSPC;
                return false;
            });
        }
        platform::LogCapture log;
        ASSERT_NO_THROW(relaunch());
        waitForGrid();
        HttpDownloadCache::setFolderMakerForTesting(nullptr);
        const auto cached = HttpDownloadCache::sharedCache()->storagePath();
        if (c.mkdirFails) {
            EXPECT_FALSE(cached) << *cached;
            EXPECT_EQ(countOf(log.lines(), "going on without a disk cache"), 1u) << log.joined();
        } else {
            EXPECT_EQ(cached, root);
            // Where the file stood there is now a folder. The file's text is kept at that path
            // plus the misplaced suffix, and "moved aside" is logged once.
            EXPECT_TRUE(fs::is_directory(c.fileInTheWay));
            std::ifstream aside(c.fileInTheWay + app::core::kMisplacedSuffix);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "left here");
            EXPECT_EQ(countOf(log.lines(), "moved aside"), 1u) << log.joined();
            EXPECT_EQ(countOf(log.lines(), "without a disk cache"), 0u) << log.joined();
        }
        EXPECT_EQ(home()->iconViews().size(), 6u);
    }
}

// A folder of the user's at "<path>.misplaced" is not in the way: it keeps what it holds, and
// the file standing where the image cache's folder belongs goes to the next free name.
TEST_F(AppDelegateTest, AFolderAtTheMisplacedNameStaysAndTheImageCacheFolderIsStillMade) {
    // A folder already at the misplaced name is left as it is, with its contents. The file
    // standing at the root goes to the next name, ".1".
    const std::string root = common::utils::cacheFilePath(common::utils::kImageCacheFolderName);
    const std::string aside = root + app::core::kMisplacedSuffix;
    fs::remove_all(root);
    std::ofstream(root) << "left here";
    fs::create_directory(aside);
    std::ofstream(aside + "/inside") << "the user's";
    platform::LogCapture log;
    ASSERT_NO_THROW(relaunch());
    waitForGrid();
    EXPECT_EQ(common::http::HttpDownloadCache::sharedCache()->storagePath(), root);
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(tvapp::test::describeEntry(aside), "a folder of inside (a file of the user's)");
    EXPECT_EQ(tvapp::test::describeEntry(aside + ".1"), "a file of left here");
}

TEST_F(AppDelegateTest, PushRegistrationIsAskedOnlyWhileNoTokenIsStored) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::vector<platform::ui::UIRemoteNotificationType> asked;
    } cases[] = {
        {"no token", std::nullopt, {7u}},
        {"a stored token", std::string(64, 'a'), {}},
    };
    // Both cases use one store, in order. With no token, one registration is asked for. Once a
    // 64-character token is stored, none is asked for.
    for (const auto& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(DBCache::setValue(Value(*c.stored), kDeviceTokenKey));
        }
        relaunch();
        EXPECT_EQ(application().remoteNotificationRegistrations(), c.asked) << c.name;
    }
}

TEST_F(AppDelegateTest, ADeliveredTokenIsStoredAsLowerCaseHexAndStopsLaterRegistrations) {
    launch();
    std::string bytes;
    // Byte i is i*8, plus 0x0f when i is odd: i=1 gives 0x17 and i=2 gives 0x10. The last byte is
    // forced to 0xff. expected is each byte as two lowercase hex digits, 64 in all.
    for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(i * 8 + (i % 2 ? 0x0f : 0x00)));
    bytes[31] = '\xff';
    std::string expected;
    for (unsigned char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        expected += two;
    }
    platform::LogCapture log;
    application().deliverDeviceToken(bytes);
    EXPECT_EQ(DBCache::valueForKey(kDeviceTokenKey), expected);
    EXPECT_EQ(expected.size(), 64u);
    EXPECT_TRUE(log.contains("didRegisterForRemoteNotificationsWithDeviceToken deviceToken=<redacted>"))
        << log.joined();
    // The log shows the token as redacted, and not even its first 16 hex digits appear.
    EXPECT_FALSE(log.contains(expected.substr(0, 16))) << "the token reached the log";

    // With the token stored, the next launch asks for no registration.
    relaunch();
    EXPECT_TRUE(application().remoteNotificationRegistrations().empty());
    EXPECT_EQ(DBCache::valueForKey(kDeviceTokenKey), expected);
}

// A failure is only logged and nothing is stored, so the next launch asks again, once.
TEST_F(AppDelegateTest, AFailedRegistrationIsOnlyLoggedAndAskedAgainNextLaunch) {
    launch();
    platform::LogCapture log;
    application().failRemoteNotificationRegistration(platform::Error::make("PushDomain", 3010, "no push here"));
    EXPECT_TRUE(log.contains("didFailToRegisterForRemoteNotificationsWithError deviceToken=")) << log.joined();
    EXPECT_FALSE(DBCache::valueForKey(kDeviceTokenKey));
    relaunch();
    EXPECT_EQ(application().remoteNotificationRegistrations().size(), 1u);
}

TEST_F(AppDelegateTest, APushShowsAnyAlertItCarriesLogsItAndClearsTheBadge) {
    launch();
    waitForGrid();
    using platform::Dictionary;
    auto withAlert = [](Value alert) {
        return Value(Dictionary::of({{"aps", Value(Dictionary::of({{"alert", alert}, {"badge", 3}}))}}));
    };
    const struct {
        const char* name;
        Value payload;
        std::optional<std::string> shown;
    } cases[] = {
        {"text alert", withAlert(Value("今晚八点直播")), "今晚八点直播"},
        {"empty text alert", withAlert(Value("")), ""},
        {"alert dictionary with a body", withAlert(Value(Dictionary::of({{"body", "新闻更新"}, {"loc-key", "K"}}))),
         "新闻更新"},
        {"alert dictionary without a body", withAlert(Value(Dictionary::of({{"loc-key", "K"}}))), ""},
        {"alert that is a number", withAlert(Value(5)), "5"},
        {"null alert", withAlert(Value::null()), std::nullopt},
        {"no aps.alert", Value(Dictionary::of({{"aps", Value(Dictionary::of({{"badge", 9}}))}})), std::nullopt},
        {"no aps", Value(Dictionary::of({{"id", "42"}})), std::nullopt},
    };
    // The badge is set to 4 before each delivery and must be 0 after it. A text alert, a
    // dictionary with a body, or a number shows one untitled alert with tag 0, which OK dismisses.
    // A dictionary without a body shows an empty message. A null alert, no alert, or no aps shows
    // nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        application().setApplicationIconBadgeNumber(4);
        platform::LogCapture log;
        application().deliverRemoteNotification(c.payload.dict());
        EXPECT_TRUE(log.contains("didReceiveRemoteNotification:" + c.payload.description())) << log.joined();
        EXPECT_EQ(application().applicationIconBadgeNumber(), 0);
        ASSERT_EQ(Automation::visibleAlerts().size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(topAlertMessage(), *c.shown);
            auto alert = std::dynamic_pointer_cast<platform::ui::UIAlertView>(Automation::visibleAlerts().back());
            EXPECT_EQ(alert->title(), "");
            EXPECT_EQ(alert->tag(), 0);
            EXPECT_TRUE(Automation::tapAlertButton("OK"));
        }
        EXPECT_TRUE(Automation::visibleAlerts().empty());
    }
}

TEST(AppDelegateTokenTest, HexFormIsTwoLowerCaseDigitsPerByte) {
    const struct {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", ""},
        {std::string("\x00", 1), "00"},
        {"\x01\xab\xff", "01abff"},
        {std::string("\x0f\xf0\x00\x7f", 4), "0ff0007f"},
    };
    // Each byte becomes two lowercase digits, keeping any leading zero: 0x0f gives "0f", and no
    // bytes gives an empty string.
    for (const auto& c : cases) EXPECT_EQ(AppDelegate::hexToken(c.bytes), c.hex);
}

}  // namespace
