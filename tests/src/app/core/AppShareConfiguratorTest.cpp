// The application's sharing configurator: its keys are settings (environment, then user
// default, then the built-in value), unknown keys keep the framework's answer, the two bar
// tints, and no value ever reaches the log.
#include "src/app/core/AppShareConfigurator.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIViewController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::core::AppShareConfigurator;
using platform::Value;
using sns::sharing::ShareConfiguration;

class AppShareConfiguratorTest : public testing::Test {
protected:
    void SetUp() override {
        // Reset before creating, so the shared instance used by this test is built with the
        // application's configurator.
        ShareConfiguration::resetForTesting();
        configuration = ShareConfiguration::sharedInstanceWithConfigurator(AppShareConfigurator::create());
    }
    // Resetting again keeps this test's shared instance from reaching later tests.
    void TearDown() override { ShareConfiguration::resetForTesting(); }

    tvapp::test::TempAppRoot root;
    sns::sharing::ShareConfigurationRef configuration;
};

// Each case sets at most one environment variable and one stored user default, then reads the key
// through the shared configuration. When both are set, the environment wins: in the fourth case
// the loopback address comes back, not the stored one. An empty environment value counts as unset,
// so appName falls back to its built-in value. Number-valued keys ignore both sources:
// readabilityUseXAuth is set to "0" in both places and still reads 1. Unknown keys give an absent
// Value.
TEST_F(AppShareConfiguratorTest, KeysAreSettingsOverTheirBuiltInValues) {
    struct Case {
        const char* name;
        const char* key;
        const char* env;     // null: unset
        const char* stored;  // null: none
        Value expected;
    };
    const Case cases[] = {
        {"built in", "sinaWeiboConsumerKey", nullptr, nullptr, Value("5803917264")},
        {"environment", "sinaWeiboConsumerKey", "env-key", nullptr, Value("env-key")},
        {"user default", "twitterSecret", nullptr, "stored-secret", Value("stored-secret")},
        {"environment before user default", "appURL", "http://127.0.0.1:9/app", "https://stored.example.invalid/",
         Value("http://127.0.0.1:9/app")},
        {"empty environment passes over", "appName", "", nullptr, Value("Share Demo App")},
        {"a service address", "diigoURL", nullptr, nullptr, Value("https://secure.diigo.com")},
        {"a service address from the environment", "sinaWeiboShortURLBase", "http://127.0.0.1:9/sina", nullptr,
         Value("http://127.0.0.1:9/sina")},
        {"a service address from a user default", "doubanURL", nullptr, "https://douban.localhost:9",
         Value("https://douban.localhost:9")},
        {"an empty built-in value", "netEaseWeiboUserID", nullptr, nullptr, Value("")},
        {"the misspelt key", "netEaseaWeiboScreenname", "demo", nullptr, Value("demo")},
        {"numbers are fixed", "readabilityUseXAuth", "0", "0", Value(1)},
        {"not overridden", "maxFavCount", nullptr, nullptr, Value(3)},
        {"unknown", "noSuchKey", nullptr, nullptr, Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own TempAppRoot, made before its user default is written.
        tvapp::test::TempAppRoot caseRoot;
        // The variable name comes from the same mapping the configurator uses, e.g.
        // sinaWeiboConsumerKey becomes TVAPP_SHARE_SINA_WEIBO_CONSUMER_KEY, so setting it reaches
        // the right key.
        const std::string env = AppShareConfigurator::environmentNameForKey(c.key);
        // Overwrite is 1, so a value already in the process environment is replaced for this case.
        if (c.env) ::setenv(env.c_str(), c.env, 1);
        if (c.stored) platform::UserDefaults::standardUserDefaults()->setObject(c.key, Value(c.stored));
        EXPECT_EQ(configuration->configurationValue(c.key), c.expected);
        ::unsetenv(env.c_str());
    }
    // An array-valued key: the three sharer ids must come back in this order.
    EXPECT_EQ(configuration->configurationValue("defaultFavoriteURLSharers"),
              Value(platform::Array::of({Value("ShareSinaWeibo"), Value("ShareTwitter"), Value("ShareFacebook")})));
}

// For each of the URL, text and image share types, ShareCenter's stored favourites are the same
// three ids, in the same order as defaultFavoriteURLSharers above.
TEST_F(AppShareConfiguratorTest, TheApplicationsFavouritesAreNamedInTheSharersList) {
    const std::vector<std::string> expected = {"ShareSinaWeibo", "ShareTwitter", "ShareFacebook"};
    for (int type : {sns::sharing::ShareTypeURL, sns::sharing::ShareTypeText, sns::sharing::ShareTypeImage}) {
        const platform::ArrayRef stored = sns::sharing::ShareCenter::favoriteSharersForType(type);
        std::vector<std::string> favourites;
        // Converting each id to a string lets the whole ordered list be compared at once.
        for (const Value& id : *stored) favourites.push_back(id.str());
        EXPECT_EQ(favourites, expected) << type;
    }
}

// Names are TVAPP_SHARE_ plus the key in upper case, split into words. A break comes before each
// capital that follows a lower-case letter, and at the end of a capital run that is followed by a
// lower-case letter, so URLBase gives URL_BASE. A digit stays with the capital before it (V2), and
// Screenname, which has no inner capital, stays one word.
TEST_F(AppShareConfiguratorTest, EnvironmentNamesSplitTheKeysWords) {
    const std::pair<const char*, const char*> names[] = {
        {"sinaWeiboConsumerKey", "TVAPP_SHARE_SINA_WEIBO_CONSUMER_KEY"},
        {"appURL", "TVAPP_SHARE_APP_URL"},
        {"evernoteNetStoreURLBase", "TVAPP_SHARE_EVERNOTE_NET_STORE_URL_BASE"},
        {"foursquareV2ClientId", "TVAPP_SHARE_FOURSQUARE_V2_CLIENT_ID"},
        {"netEaseaWeiboScreenname", "TVAPP_SHARE_NET_EASEA_WEIBO_SCREENNAME"},
    };
    for (const auto& [key, env] : names) EXPECT_EQ(AppShareConfigurator::environmentNameForKey(key), env);
}

// The only override is className, which returns the given string, so the test can stand in for a
// screen of any class name.
class NamedScreen final : public platform::ui::UIViewController {
public:
    explicit NamedScreen(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// Channels are written as 0–255 and divided by 255 before comparing, e.g. 151 becomes about 0.592,
// always with alpha 1. A negative red means the class must get no tint at all.
TEST_F(AppShareConfiguratorTest, TheBarTintFollowsTheScreensClass) {
    const struct {
        const char* screen;
        double red, green, blue;  // negative: no tint
    } cases[] = {{"ShareTwitter", 0, 151, 222},
                 {"ShareFacebook", 59, 89, 152},
                 {"ShareMail", -1, 0, 0},
                 {"UIViewController", -1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto screen = platform::ui::UIViewController::make<NamedScreen>(c.screen);
        const Value tint = configuration->configurationValue(sns::sharing::kBarTintForViewKey, screen);
        if (c.red < 0) {
            EXPECT_TRUE(tint.isAbsent());
            continue;
        }
        auto colour = tint.as<platform::ui::UIColor>();
        // ASSERT ends this case when the tint is not a colour, before colour is dereferenced.
        ASSERT_TRUE(colour);
        EXPECT_TRUE(colour->isEqual(*platform::ui::UIColor::colorWithRed(c.red / 255, c.green / 255, c.blue / 255, 1)));
    }
    // With no screen passed there is no class to match, so the tint is absent.
    EXPECT_TRUE(configuration->configurationValue(sns::sharing::kBarTintForViewKey).isAbsent()) << "no screen given";
}

// twitterSecret gets an environment override; the other three keys use their built-in values.
// Every key must give a non-empty value, and the log may name the keys but must contain none of
// the listed strings.
TEST_F(AppShareConfiguratorTest, LookUpsLogNoValue) {
    ::setenv("TVAPP_SHARE_TWITTER_SECRET", "from-the-environment-42", 1);
    // Capture starts before the lookups, so it covers all four.
    platform::LogCapture log;
    for (const char* key : {"twitterSecret", "renrenConsumerSecret", "flickrSecretKey", "bitLyKey"})
        EXPECT_FALSE(configuration->configurationValue(key).str().empty()) << key;
    ::unsetenv("TVAPP_SHARE_TWITTER_SECRET");
    // The key name does appear in the log, which shows the lookups were logged, so the value
    // checks below can't pass just because the log is empty.
    EXPECT_TRUE(log.contains("twitterSecret"));
    for (const char* value : {"from-the-environment-42", "9e0b3f6a2c85d7e14b6a0c9f3d52e871", "4f9a2d70e6c31b58",
                              "R_8d2b6e0f4a7c19e3d5b0f8a2c6e49d17"})
        EXPECT_FALSE(log.contains(value)) << value;
}

}  // namespace
