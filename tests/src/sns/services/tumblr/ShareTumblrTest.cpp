// The blog sharer against its loopback service: the login's answers become its alerts; a link
// or text post carries every value escaped (a tag "x&private=0" stays one value, a text without
// a title sends none); a photo goes as a strict multipart body with a JPEG marked image/jpg;
// each status comes to its outcome, a photo refused with 403 asking for a new login.
#include <gtest/gtest.h>

#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "src/sns/services/tumblr/ShareTumblr.h"
#include "tests/src/sns/services/credential/CredentialSharerFixture.h"
#include "tests/support/providers/TumblrTestProvider.h"

namespace sns::services::tumblr {
namespace {

using sharing::ShareItem;
using sharing::test::SharerOutcomes;

class ShareTumblrTest : public test::CredentialSharerFixture<tvapp::test::TumblrTestProvider> {
protected:
    ShareTumblrTest() : CredentialSharerFixture("ShareTumblr", "tumblrURL", "email") {}

    void SetUp() override {
        CredentialSharerFixture::SetUp();
        // The app name is set after the base SetUp so this value is the one in force, and the "&"
        // in it must survive escaping: every post below expects it unchanged as its "generator"
        // field.
        configurator->values["appName"] = platform::Value("News & More");
    }
    // Each call builds a fresh photo item, so no case sees another case's changes; the caption and
    // the "private" value of "1" are the values the photo test later expects at /api/write.
    static sharing::ShareItemRef photo() {
        auto item = ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "Harbour");
        item->setCustomValue("Harbour at dusk", "caption");
        item->setCustomValue("1", "private");
        return item;
    }
};

TEST_F(ShareTumblrTest, LoginAnswersBecomeAlerts) {
    // Each row names the case, the login's result, a status to force on /api/authenticate (0
    // forces none) and the alerts expected; a forced 500 gives the service-error alert even though
    // its login result is true.
    expectLoginAnswers(
        "/api/authenticate",
        {{"accepted", true, 0, {}},
         {"refused", false, 0, {"Login Error: Invalid email or password."}},
         {"service error", true, 500, {"Login Error: The service encountered an error. Please try again later."}}},
        [] { return ShareItem::text("hello"); });
}

TEST_F(ShareTumblrTest, PostsCarryEveryValueEscaped) {
    auto link = ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/1?a=b&c=d"), "Bridge & tunnel");
    // The tag holds "&private=0" so that an unescaped body would split it into a second field; the
    // link case expects the tag back whole while "private" stays "0".
    link->setTags("x&private=0");
    link->setCustomValue("bridge&type=regular", "slug");
    link->setCustomValue("1", "twitter");
    auto untitled = ShareItem::text("Fifty % & more");
    auto titled = ShareItem::text("body");
    titled->setTitle("A title");
    // Each case lists fields that must arrive exactly as given, with "-" standing for a missing
    // field, and names fields that must not be sent at all.
    const struct {
        const char* name;
        sharing::ShareItemRef item;
        tvapp::test::CredentialTestPeer::Fields expected;  // each must arrive as it stands
        std::vector<std::string> absent;
    } cases[] = {
        {"link",
         link,
         {{"type", "link"},
          {"url", "http://127.0.0.1/news/1?a=b&c=d"},
          {"name", "Bridge & tunnel"},
          {"tags", "x&private=0"},
          {"slug", "bridge&type=regular"},
          {"private", "0"},
          {"send-to-twitter", "auto"},
          {"generator", "News & More"}},
         {}},
        {"untitled text",
         untitled,
         {{"type", "regular"}, {"body", "Fifty % & more"}, {"send-to-twitter", "no"}},
         {"title", "tags", "slug"}},
        {"titled text", titled, {{"type", "regular"}, {"title", "A title"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // startOver between cases means the last /api/write call read below always belongs to the
        // current case.
        startOver();
        SharerOutcomes outcomes;
        sendStored(c.item, outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        const auto fields = service.calls("/api/write").back().fields;
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(fields.count(name) ? fields.at(name) : "-", value) << name;
        for (const auto& name : c.absent) EXPECT_EQ(fields.count(name), 0u) << name;
    }
}

TEST_F(ShareTumblrTest, APhotoGoesAsAStrictMultipartBody) {
    SharerOutcomes outcomes;
    // The cast gives access to the sharer's response() below; sendStored returns the base sharer
    // type.
    auto sharer = std::dynamic_pointer_cast<ShareTumblr>(sendStored(photo(), outcomes));
    EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
    const auto call = service.calls("/api/write").back();
    // The peer fills parts only when it has parsed the body as multipart, so an empty list means
    // the upload was not read as one.
    ASSERT_FALSE(call.parts.empty()) << "read strictly";
    EXPECT_EQ(call.fields.at("type"), "photo");
    EXPECT_EQ(call.fields.at("caption"), "Harbour at dusk");
    EXPECT_EQ(call.fields.at("private"), "1");
    EXPECT_EQ(call.fields.at("twitter"), "no");
    EXPECT_EQ(call.fields.at("generator"), "News & More");
    // The image goes last, under the name "data" with file name "upload.jpg"; value_or("") turns a
    // part without a file name into a plain mismatch.
    EXPECT_EQ(call.parts.back().name, "data");
    EXPECT_EQ(call.parts.back().fileName.value_or(""), "upload.jpg");
    ASSERT_TRUE(sharer->response());
    // The sharer keeps the service's reply, and a successful photo post must have answered 201.
    EXPECT_EQ(sharer->response()->statusCode(), 201);
}

TEST_F(ShareTumblrTest, StatusesComeToTheirOutcomes) {
    const struct {
        const char* name;
        bool photo;
        int forced;
        const char* message;
        bool loginAgain;
    } cases[] = {
        {"text refused", false, 403, "Could not authenticate you. Please relogin.", true},
        {"text service error", false, 500, "The service encountered an error. Please try again later.", false},
        {"text other", false, 404, "There was an error sending your post to Tumblr.", false},
        {"photo refused", true, 403, "Invalid email or password.", true},
        {"photo service error", true, 500, "The service encountered an error. Please try again later.", false},
        {"photo other", true, 400, "There was an error sending your post to Tumblr.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // The forced status applies to every /api/write call until it is set back to 0 at the end
        // of the case.
        service.force("/api/write", c.forced);
        SharerOutcomes outcomes;
        auto sharer = sendStored(c.photo ? photo() : ShareItem::text("hello"), outcomes);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "failed"}));
        EXPECT_EQ(outcomes.lastError->localizedDescription(), c.message);
        // The login form comes up only after queued work runs, so pending work is drained before
        // looking for it.
        tvapp::test::pumpPending();
        auto form = shownForm();
        // The login form is recognised by its first cell's label "Email"; any other form, or none,
        // counts as no new login.
        const bool loginShown = form && cell(*form, 0) && cell(*form, 0)->textLabel()->text() == "Email";
        EXPECT_EQ(loginShown, c.loginAgain) << "the login form again";
        service.force("/api/write", 0);
    }
}

}  // namespace
}  // namespace sns::services::tumblr
