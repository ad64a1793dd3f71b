// The sharing configuration: installed once (a second install raises and keeps the first), a
// look-up before it raises, keys answered from the configurator's table with the framework's
// defaults, unknown keys and the default bar tint absent, and the log naming keys only.
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIViewController.h"

namespace {

using platform::Value;
using namespace sns::sharing;

// Answers one key of its own and leaves the rest to the defaults.
class OneKeyConfigurator final : public DefaultShareConfigurator {
public:
    // The constructor is private, so the instance is built with new inside the class and handed to
    // a shared_ptr; std::make_shared could not reach that constructor.
    static std::shared_ptr<OneKeyConfigurator> create() {
        return std::shared_ptr<OneKeyConfigurator>(new OneKeyConfigurator);
    }
    // Answers diigoKey itself and returns a null Value for formFontColor, which the key table
    // below expects to come back from configurationValue equal to an empty Value, like an unknown
    // key; every other key falls through to the defaults.
    Value valueForKey(std::string_view key) const override {
        if (key == "diigoKey") return Value("diigo-secret-123");
        if (key == "formFontColor") return Value::null();
        return DefaultShareConfigurator::valueForKey(key);
    }

private:
    OneKeyConfigurator() = default;
};

class ShareConfigurationTest : public testing::Test {
protected:
    // The configuration is process-wide, so it is reset before each test; otherwise an instance
    // left by an earlier test would stop the first look-up from raising.
    void SetUp() override { ShareConfiguration::resetForTesting(); }
    // Reset again afterwards so no installed configurator reaches tests in other suites.
    void TearDown() override { ShareConfiguration::resetForTesting(); }
};

// Fails if the call returns normally; a platform::Exception must be named IllegalStateException
// and its reason must contain reasonPart, with the full reason printed on mismatch.
void expectIllegalState(const std::function<void()>& call, const std::string& reasonPart) {
    try {
        call();
        ADD_FAILURE() << "nothing was thrown";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), "IllegalStateException");
        EXPECT_NE(e.reason().find(reasonPart), std::string::npos) << e.reason();
    }
}

TEST_F(ShareConfigurationTest, IsInstalledOnceAndNeededFirst) {
    // With nothing installed, the look-up raises, and its reason names AppShareConfigurator.
    expectIllegalState([] { (void)ShareConfiguration::sharedInstance(); }, "AppShareConfigurator");
    auto first = OneKeyConfigurator::create();
    auto installed = ShareConfiguration::sharedInstanceWithConfigurator(first);
    EXPECT_EQ(ShareConfiguration::sharedInstance(), installed);
    // A second install with a different configurator raises; the next line checks that the first
    // configurator stays installed.
    expectIllegalState(
        [] { (void)ShareConfiguration::sharedInstanceWithConfigurator(DefaultShareConfigurator::create()); },
        "ShareConfiguration has already been configured with a delegate.");
    EXPECT_EQ(ShareConfiguration::sharedInstance()->configurator(), first);
    EXPECT_EQ(ShareConfiguration::sharedInstance()->configurationValue("diigoKey").str(), "diigo-secret-123");
}

TEST_F(ShareConfigurationTest, KeysAnswerTheirDefaultsAndUnknownOnesNothing) {
    auto configuration = ShareConfiguration::sharedInstanceWithConfigurator(OneKeyConfigurator::create());
    // Each key paired with the value the installed configurator yields; an empty Value means the
    // look-up gives nothing.
    const struct {
        const char* key;
        Value value;
    } cases[] = {
        {"maxFavCount", Value(3)},
        {"allowOffline", Value(true)},
        {"allowAutoShare", Value(true)},
        {"autoOrderFavoriteSharers", Value(true)},
        {"usePlaceholders", Value(false)},
        {"readabilityUseXAuth", Value(1)},
        {"appName", Value("My App Name")},
        {"netEaseWeiboCallbackUrl", Value("null")},
        {"netEaseaWeiboScreenname", Value("")},
        {"foursquareV2RedirectURI", Value("")},
        {"sharersPlistName", Value("Sharers.plist")},
        {"favsPrefixKey", Value("SHARE_FAVS_")},
        {"authPrefix", Value("SHARE_AUTH_")},
        {"modalPresentationStyle", Value("UIModalPresentationFormSheet")},
        {"facebookListOfPermissions", Value(platform::Array::of({Value("publish_stream"), Value("offline_access")}))},
        {"defaultFavoriteFileSharers", Value(platform::Array::of({Value("ShareMail"), Value("ShareEvernote")}))},
        {"netEaseWeiboScreenname", Value()},
        {"noSuchKey", Value()},
        {"formFontColor", Value()},
    };
    for (const auto& c : cases) {
        // Names the failing key in any message from this iteration.
        SCOPED_TRACE(c.key);
        const Value found = configuration->configurationValue(c.key);
        EXPECT_EQ(found, c.value);
        // For numeric expectations the number kind is compared as well, so maxFavCount must come
        // back with the same kind as Value(3), not merely an equal number.
        if (c.value.isNumber()) {
            EXPECT_EQ(found.numberKind(), c.value.numberKind());
        }
    }
    // The bar tint look-up takes the screen as a second argument and, by default, gives an absent
    // value.
    const auto screen = platform::ui::UIViewController::create();
    EXPECT_TRUE(configuration->configurationValue(kBarTintForViewKey, screen).isAbsent());
}

TEST_F(ShareConfigurationTest, TheLogNamesKeysNeverValues) {
    auto configuration = ShareConfiguration::sharedInstanceWithConfigurator(OneKeyConfigurator::create());
    // The capture records only log lines written after it is created, so the install above
    // contributes none.
    platform::LogCapture log;
    (void)configuration->configurationValue("diigoKey");
    (void)configuration->configurationValue("noSuchKey");
    // Each look-up writes two lines, one before and one after, and both name only the key, whether
    // or not a value was found.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[ShareConfiguration] Looking for a configuration value for diigoKey.",
                               "[ShareConfiguration] Found configuration value for diigoKey.",
                               "[ShareConfiguration] Looking for a configuration value for noSuchKey.",
                               "[ShareConfiguration] Didn't find a configuration value for noSuchKey.",
                           }));
    // The value found for diigoKey never reaches the log.
    EXPECT_FALSE(log.contains("diigo-secret-123"));
}

}  // namespace
