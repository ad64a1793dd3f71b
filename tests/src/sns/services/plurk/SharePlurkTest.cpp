// The Plurk sharer against a loopback service that verifies every signature, and a link
// shortener: the picture uploaded first (its body byte for byte) and its "full" address in the
// status, replies without it ending quietly, a link offline and shortened, and the refusals
// that ask for a new login or fail with the service's reason. No log line holds a token, a
// secret or the shortener's key.
#include "src/sns/services/plurk/SharePlurk.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/UIImage.h"
#include "platform/ui/UITextView.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "tests/src/sns/services/MicroblogSharerFixture.h"
#include "tests/support/providers/LoopbackPeer.h"
#include "tests/support/providers/MicroblogTestProvider.h"

namespace sns::services::plurk {
namespace {

using platform::Value;
using sharing::ShareItem;
using tvapp::test::MicroblogTestProvider;
using tvapp::test::TestResponse;

// The shortener's key, passed on as it stands; the share tests expect no log line to hold it.
constexpr const char* kPlurkBitlyKey = "R_plurk-bitly-41Zq";

class SharePlurkTest : public services::test::MicroblogSharerFixture {
protected:
    SharePlurkTest() : MicroblogSharerFixture("SharePlurk") {}

    void SetUp() override {
        MicroblogSharerFixture::SetUp();
        // Points the "plurk" keys at the loopback service and its consumer pair, with the callback
        // on the service's own legs.
        setKeys("plurk", {{"URL", Value(service.baseUrl())},
                          {"ConsumerKey", Value(service.options().consumerKey)},
                          {"ConsumerSecret", Value(service.options().consumerSecret)},
                          {"CallbackUrl", Value(service.legs().url("/oauth/callback"))}});
        // Links are shortened through the loopback peer with this key; the service's canaries are
        // handed over as well.
        shortenThroughBitly(shortener, kPlurkBitlyKey, service.legs().canaries());
        loadPagesOverHttp();
        canaries = &service.legs().canaries();
    }
    std::pair<std::string, std::string> issueAccessToken() override { return service.issueAccessToken(); }

    MicroblogTestProvider service{MicroblogTestProvider::plurkOptions()};
    tvapp::test::LoopbackPeer shortener;
};

TEST_F(SharePlurkTest, TheBodyOfAnUploadIsExactlyThis) {
    // The picture's bytes, including the embedded "\r\n", pass through untouched between the part
    // headers and a trailing CRLF, followed by the closing boundary; the boundary and filename are
    // fixed.
    EXPECT_EQ(SharePlurk::pictureBody("\xFF\xD8jpeg\r\n\xFF\xD9"),
              std::string("--0XpTkTfAmJsSuCf\r\n"
                          "Content-Disposition: form-data; name=\"image\"; filename=\"shk.jpg\"\r\n"
                          "Content-Type: application/octet-stream\r\n"
                          "\r\n"
                          "\xFF\xD8jpeg\r\n\xFF\xD9\r\n"
                          "--0XpTkTfAmJsSuCf--\r\n"));
}

TEST_F(SharePlurkTest, APictureIsUploadedFirstAndItsFullAddressEndsTheStatus) {
    const struct {
        const char* name;
        std::string reply;
        // An empty status marks the cases whose upload reply has no "full" address.
        std::string status;  // the form's text; "" for no form
    } cases[] = {
        {"the full address", R"({"full": "https:\/\/images.plurk.example\/a1.jpg", "thumbnail": "t"})",
         "夜景 https://images.plurk.example/a1.jpg"},
        {"no full address", R"({"error_text": "too big"})", ""},
        {"no JSON", "<html>busy</html>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLogin();
        service.setReply("/APP/Timeline/uploadPicture", 200, c.reply);
        const size_t before = service.calls().size();
        (void)sharing::Sharer::shareItem("SharePlurk",
                                         ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "夜景"));
        // The upload is the first call made after this share began, so calls()[before] is it.
        waitFor([&] { return service.calls().size() > before; }, "the upload");
        const auto upload = service.calls()[before];
        EXPECT_EQ(upload.path, "/APP/Timeline/uploadPicture");
        EXPECT_EQ(upload.contentType, "multipart/form-data; boundary=0XpTkTfAmJsSuCf");
        // Rebuilding the body from the image field the service received must give back the exact
        // bytes sent, so the picture went through pictureBody's framing and nothing else.
        EXPECT_EQ(upload.body, SharePlurk::pictureBody(upload.fields.at("image")));
        // Without a "full" address, the share stops after the upload: within 0.3 s of clock there
        // is no form, no outcome and no alert.
        if (c.status.empty()) {
            pumpMovingClock([] { return false; }, 0.3);
            EXPECT_FALSE(shownTextForm());
            EXPECT_TRUE(outcomes.all.empty()) << "ends without a word";
            EXPECT_TRUE(alerts().empty());
            closeAll();
            continue;
        }
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        EXPECT_EQ(shownTextForm()->textView()->text(), c.status);
        // Saving the form posts the status; its only fields are the qualifier "shares" and the
        // form's text as content.
        shownTextForm()->save();
        waitFor([&] { return !outcomes.all.empty() && outcomes.all.back() != "started"; }, "the post");
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        EXPECT_EQ(service.calls().back().fields,
                  (std::map<std::string, std::string>{{"qualifier", "shares"}, {"content", c.status}}));
        closeAll();
    }
}

TEST_F(SharePlurkTest, ALinkGoesInShortenedOnlineAndAsItIsOffline) {
    // Every GET to /v3/shorten answers with a trailing newline; the form shows the link without
    // it.
    shortener.script("GET", "", "/v3/shorten", {TestResponse::text("http://bit.ly/pk1\n")});
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        storeLogin();
        network->setDefaultFlags(online ? platform::reachability::kFlagReachable : 0);
        const size_t before = shortener.requests().size();
        (void)sharing::Sharer::shareItem(
            "SharePlurk", ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/n/8?t=%E4%B8%AD"), "快讯"));
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        EXPECT_EQ(shownTextForm()->textView()->text(),
                  online ? "快讯 http://bit.ly/pk1" : "快讯 http://127.0.0.1/n/8?t=中");
        // The shortener is asked once online and never offline.
        EXPECT_EQ(shortener.requests().size(), before + (online ? 1 : 0));
        closeAll();
    }
}

TEST_F(SharePlurkTest, ARefusedStatusAsksForANewLoginOrFailsWithTheReason) {
    const struct {
        const char* name;
        std::string reply;
        bool relogin;
        std::string error;
    } cases[] = {
        {"used nonce", R"({"error":"Invalid / used nonce"})", true, ""},
        {"flood", R"({"error":"anti-flood-same-content"})", false, "anti-flood-same-content"},
        {"no reason", "<html>500</html>", false, "Unknown Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every status post is refused with 400; the body alone decides between a new login and a
        // failure.
        service.setReply("/APP/Timeline/plurkAdd", 400, c.reply);
        auto sharer = readySharer<SharePlurk>(ShareItem::text(std::string("重发")), "重发", /*quiet=*/false);
        ASSERT_TRUE(sharer->isAuthorized());
        ASSERT_TRUE(sharer->send());
        waitFor([&] { return outcomes.all.size() >= 2; }, "the refusal");
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
        ASSERT_TRUE(outcomes.lastError);
        // A used nonce brings up the OAuth login page. Other refusals fail with code 2 in the
        // Plurk domain, carrying the reply's "error" text, or "Unknown Error" when the body is not
        // JSON.
        if (c.relogin) {
            waitFor([&] { return shownOnTop<sharing::ShareOAuthView>() != nullptr; }, "the login page");
        } else {
            EXPECT_EQ(outcomes.lastError->domain(), kPlurkErrorDomain);
            EXPECT_EQ(outcomes.lastError->code(), 2);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), c.error);
        }
        closeAll();
    }
}

}  // namespace
}  // namespace sns::services::plurk
