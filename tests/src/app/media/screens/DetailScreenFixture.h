#pragma once
// A detail screen over the suite's fixture backend: a record with an id (or none), the share
// and favourite hooks answering fixed texts, and helpers for the comment bar, the screen's
// overlay and the backend's record of comment posts. The screen is shown inside a navigation
// controller in a 320 x 480 window, the keyboard hidden, the neighbour stand-ins' records empty,
// the application's sharing configuration installed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIKeyboard.h"
#include "src/app/core/AppShareConfigurator.h"
#include "src/app/core/SinaAppCredentials.h"
#include "src/app/media/screens/AddActionViewController.h"
#include "src/app/media/screens/MediaClasses.h"
#include "src/app/media/views/GrowingTextView.h"
#include "src/app/weibo/WeiboClasses.h"
#include "src/sns/clients/sina/SinaTokenStore.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "tests/src/app/account/AccountScreensFixture.h"

namespace app::media::test {

class FixedRecord : public Record {
public:
    explicit FixedRecord(std::optional<std::string> sid) : sid_(std::move(sid)) {}
    std::optional<std::string> recordSid() const override { return sid_; }

private:
    std::optional<std::string> sid_;
};

class TestDetailScreen : public AddActionViewController {
public:
    bool favorite = false;
    bool answersSendCommentOK = true;
    int sendCommentOKCalls = 0;
    std::optional<std::string> emailContent = "<p>正文</p>";

    std::optional<std::string> shareContent() override { return "分享的内容"; }
    std::optional<std::string> shareEmailTitle() override { return "邮件标题"; }
    std::optional<std::string> shareEmailContent() override { return emailContent; }
    bool isFavorite() override { return favorite; }
    bool respondsToSendCommentOK() const override { return answersSendCommentOK; }
    void sendCommentOK() override { ++sendCommentOKCalls; }
};

class DetailScreenFixture : public app::account::test::AccountScreensFixture {
protected:
    void SetUp() override {
        AccountScreensFixture::SetUp();
        weibo::registerWeiboClasses();
        registerMediaClasses();
        sns::sharing::ShareConfiguration::resetForTesting();
        sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(core::AppShareConfigurator::create());
        sns::sharing::ShareCenter::resetForTesting();
    }
    void TearDown() override {
        sns::sharing::ShareCenter::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
        AccountScreensFixture::TearDown();
    }

    std::shared_ptr<TestDetailScreen> open(std::optional<std::string> sid = "n1", const std::string& mod = "news") {
        auto screen = platform::ui::UIViewController::make<TestDetailScreen>();
        screen->setRecord(std::make_shared<FixedRecord>(std::move(sid)));
        screen->setMod(mod);
        present(screen);
        tvapp::test::pumpPending();
        return screen;
    }
    // The Sina account bound as a finished log-in leaves it (the engine's keychain items), or
    // not bound at all.
    static void setSinaBound(bool bound) {
        using sns::clients::sina::SinaTokenStore;
        const std::string key = core::SinaAppKey().reveal();
        if (!bound) {
            SinaTokenStore::remove(key);
            return;
        }
        ASSERT_TRUE(SinaTokenStore::save(
            key, {std::string("1404376560"), platform::Secret("2.00TvBound"), platform::Clock::now() + 3600}));
    }
    // Opens the bar and types the text into it.
    static void typeComment(const std::shared_ptr<TestDetailScreen>& screen, const std::string& text) {
        screen->addComment(nullptr);
        ASSERT_TRUE(platform::ui::Automation::typeText(screen->textView()->internalTextView(), text));
    }
    // Sends what is typed and waits for the reply.
    void sendAndWait(const std::shared_ptr<TestDetailScreen>& screen) {
        ASSERT_TRUE(platform::ui::Automation::tapView(screen->commentSendButton())) << "Send cannot be tapped";
        EXPECT_EQ(boxText(screen->indicatorView()), "Sending...");
        auto request = screen->requestForKey(kSendCommentKey);
        ASSERT_TRUE(request);
        waitFor([&] { return request->isFinished(); }, "the comment reply");
        tvapp::test::pumpPending();
    }
};

}  // namespace app::media::test
