#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/interim/InterimCalls.h"
#include "src/app/core/interim/Microblog.h"
#include "src/app/core/interim/Sharing.h"
#include "src/app/core/interim/SharingServices.h"
#include "src/common/ext/BIndicator.h"
#include "src/sns/sharing/ShareConfiguration.h"

namespace {

using namespace app::core::interim;
using platform::ui::Automation;

// The framework's defaults with "allowAutoShare" switchable.
class AutoShareConfigurator final : public sns::sharing::DefaultShareConfigurator {
public:
    static std::shared_ptr<AutoShareConfigurator> create() {
        return std::shared_ptr<AutoShareConfigurator>(new AutoShareConfigurator);
    }
    platform::Value valueForKey(std::string_view key) const override {
        if (key == "allowAutoShare") return platform::Value(autoShare);
        return DefaultShareConfigurator::valueForKey(key);
    }
    bool autoShare = true;

private:
    AutoShareConfigurator() = default;
};

class InterimServicesTest : public testing::Test {
protected:
    void SetUp() override {
        InterimCalls::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(configurator);
        registerInterimClasses();
        window = Automation::showRootViewController(platform::ui::UIViewController::create());
        token = platform::NotificationCenter::defaultCenter().addObserver(
            kShareAuthDidFinish, nullptr, [this](const platform::Notification& n) {
                authResults.push_back(n.userInfo ? n.userInfo->get("success").boolValue() : false);
            });
    }
    void TearDown() override {
        token.remove();
        InterimCalls::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
    }
    std::shared_ptr<AutoShareConfigurator> configurator = AutoShareConfigurator::create();
    std::shared_ptr<platform::ui::UIWindow> window;
    platform::NotificationCenter::Token token;
    std::vector<bool> authResults;
};

TEST_F(InterimServicesTest, ItemsKeepTheirTypeAndImage) {
    auto url = ShareItem::URL("http://127.0.0.1/news/1", "标题");
    EXPECT_EQ(url->shareType(), ShareType::URL);
    EXPECT_EQ(url->title(), "标题");
    auto text = ShareItem::text("正文");
    EXPECT_EQ(text->shareType(), ShareType::Text);
    EXPECT_EQ(text->itemText(), "正文");
    text->setImage(platform::ui::UIImage::imageNamed("news"));
    EXPECT_TRUE(text->image());
    text->setImage(nullptr);
    EXPECT_FALSE(text->image());
}

TEST_F(InterimServicesTest, SharingPromptsUnlessAuthorised) {
    const struct {
        const char* sharer;
        bool authorised;
        bool loginSucceeds;
        bool autoShare;
        std::vector<std::string> calls;
        std::vector<bool> authResults;
        bool pending;
    } cases[] = {
        {"ShareTencentWeibo",
         false,
         false,
         true,
         {"ShareCenter.pushOnFavorites ShareTencentWeibo URL", "ShareTencentWeibo.share",
          "ShareTencentWeibo.promptAuthorization"},
         {false},
         true},
        {"ShareRenRen",
         false,
         true,
         true,
         {"ShareCenter.pushOnFavorites ShareRenRen URL", "ShareRenRen.share", "ShareRenRen.promptAuthorization"},
         {true},
         true},
        {"ShareRenRen",
         true,
         false,
         false,
         {"ShareCenter.pushOnFavorites ShareRenRen URL", "ShareRenRen.share", "ShareRenRen.show"},
         {},
         false},
        {"ShareRenRen",
         true,
         false,
         true,
         {"ShareCenter.pushOnFavorites ShareRenRen URL", "ShareRenRen.share", "ShareRenRen.tryToSend"},
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sharer) + (c.authorised ? " authorised" : " not authorised") +
                     (c.autoShare ? ", auto share" : ""));
        InterimCalls::resetForTesting();
        authResults.clear();
        configurator->autoShare = c.autoShare;
        InterimCalls::setAuthorizedForTesting(c.sharer, c.authorised);
        InterimCalls::setLoginSucceedsForTesting(c.loginSucceeds);
        auto sharer = Sharer::shareItem(c.sharer, ShareItem::URL("http://127.0.0.1/a", "a"));
        ASSERT_TRUE(sharer);
        EXPECT_EQ(sharer->className(), c.sharer);
        EXPECT_EQ(InterimCalls::calls(), c.calls);
        EXPECT_EQ(authResults, c.authResults);
        EXPECT_EQ(sharer->hasPendingShare(), c.pending);
        EXPECT_EQ(sharer->isAuthorized(), c.authorised || c.loginSucceeds);
    }
    EXPECT_FALSE(Sharer::shareItem("ShareNowhere", ShareItem::text("x")));
    EXPECT_FALSE(Sharer::shareItem("WeiboShareViewController", ShareItem::text("x"))) << "not a sharer";
}

TEST_F(InterimServicesTest, AuthorizeAnswersAndLogoutForgets) {
    auto sharer = platform::ClassRegistry::shared().createAs<Sharer>("ShareTencentWeibo");
    ASSERT_TRUE(sharer);
    EXPECT_FALSE(sharer->authorize());
    EXPECT_EQ(authResults, std::vector<bool>{false});
    InterimCalls::setLoginSucceedsForTesting(true);
    EXPECT_FALSE(sharer->authorize()) << "answers the state before the login";
    EXPECT_TRUE(sharer->authorize());
    EXPECT_EQ(authResults, (std::vector<bool>{false, true}));

    EXPECT_TRUE(ShareLogout::send("ShareTencentWeibo"));
    EXPECT_FALSE(sharer->isAuthorized());
    ASSERT_TRUE(common::ext::BIndicator::currentOverlay());
    EXPECT_FALSE(ShareLogout::send("ShareNowhere"));
}

TEST_F(InterimServicesTest, HidingDismissesWhatSharingPresentedOnce) {
    auto root = std::dynamic_pointer_cast<platform::ui::UIViewController>(window->rootViewController());
    auto form = platform::ui::UIViewController::create();
    root->presentViewController(form, false);
    ShareCenter::currentHelper()->setCurrentView(form);
    ShareCenter::hideCurrentViewControllerAnimated(false);
    EXPECT_FALSE(root->presentedViewController());
    auto other = platform::ui::UIViewController::create();
    root->presentViewController(other, false);
    ShareCenter::hideCurrentViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), other) << "a second call dismissed something else";
    EXPECT_EQ(ShareCenter::currentHelper(), ShareCenter::currentHelper());
}

}  // namespace
