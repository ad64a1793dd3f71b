// The NetEase microblog sharer against a loopback service that verifies every signature, links
// shortened by the fixture backend's short-URL route (in-process): the status a link makes
// (online, with the route failing, offline), a picture or a text posting its own words even
// when it carries a link, the picture upload followed by the status with the picture's
// address, a refused upload, and the follow that sends the configured id and leaves the post's
// outcome alone when refused. No log line holds a token or a secret.
#include "src/sns/services/netease/ShareNetEaseWeibo.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/UIImage.h"
#include "platform/ui/UITextView.h"
#include "tests/src/sns/services/MicroblogSharerFixture.h"
#include "tests/support/providers/MicroblogTestProvider.h"

namespace sns::services::netease {
namespace {

using platform::Value;
using sharing::ShareItem;
using tvapp::test::MicroblogTestProvider;

// The configured user id; the follow test expects exactly this value as the "id" field sent to
// /friendships/create.json.
constexpr const char* kNetEaseAccount = "163-8812";

class ShareNetEaseWeiboTest : public services::test::MicroblogSharerFixture {
protected:
    ShareNetEaseWeiboTest() : MicroblogSharerFixture("ShareNetEaseWeibo") {}

    void SetUp() override {
        MicroblogSharerFixture::SetUp();
        // Points the "netEaseWeibo" keys at the loopback service with its own consumer pair and
        // account, and turns UseXAuth on with 1.
        setKeys("netEaseWeibo", {{"ApiURL", Value(service.baseUrl())},
                                 {"ConsumerKey", Value(service.options().consumerKey)},
                                 {"ConsumerSecret", Value(service.options().consumerSecret)},
                                 {"UserID", Value(kNetEaseAccount)},
                                 {"UseXAuth", Value(1)}});
        // Link items are shortened through the fixture backend's short-URL route; the argument is
        // passed on as it stands.
        shortenThroughBackend("5803917264");
        // Hands the fixture the service's canaries; they live as long as service.
        canaries = &service.legs().canaries();
    }
    // Stored logins use a token the service itself issued, so its signature checks accept the
    // signed calls.
    std::pair<std::string, std::string> issueAccessToken() override { return service.issueAccessToken(); }

    // Copies the service's call log and drops the first `before` entries. min() clamps, so a
    // `before` beyond the log's size gives an empty list rather than an out-of-range erase; with 5
    // calls and before 3, the last 2 remain.
    std::vector<MicroblogTestProvider::Call> callsSince(size_t before) const {
        auto calls = service.calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(std::min(before, calls.size())));
        return calls;
    }

    // Built from the NetEase options before SetUp runs, since SetUp reads its URL and keys.
    MicroblogTestProvider service{MicroblogTestProvider::netEaseOptions()};
};

TEST_F(ShareNetEaseWeiboTest, ALinkMakesTheStatusWithAColonAndAFailedShorteningAlerts) {
    // Shortened: title, colon, short link. A failing route keeps the colon and the percent-encoded
    // link and raises the alert. Offline never shortens: there is no colon, the link is shown with
    // "%E4%B8%AD" as "中", and there is no alert.
    const struct {
        const char* name;
        bool offline;
        bool routeFails;
        std::string prefix;  // the status starts so
        bool alert;
    } cases[] = {
        {"shortened", false, false, "新闻: http://t.cn/", false},
        {"the short-URL route fails", false, true, "新闻: http://127.0.0.1/news/3?a=%E4%B8%AD", true},
        {"offline", true, false, "新闻 http://127.0.0.1/news/3?a=中", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case stores a login so the share goes straight to the text form.
        storeLogin();
        network->setDefaultFlags(c.offline ? 0 : platform::reachability::kFlagReachable);
        // Makes the backend's short-URL route answer 500 for this case only; clearPlans at the end
        // lets later cases shorten again.
        if (c.routeFails) plan("/sina/short_url/shorten.json", {{"status", "500"}});
        (void)sharing::Sharer::shareItem(
            "ShareNetEaseWeibo",
            ShareItem::URL(platform::net::Url::parse("http://127.0.0.1/news/3?a=%E4%B8%AD"), "新闻"));
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        const std::string text = shownTextForm()->textView()->text();
        // rfind from position 0 returning 0 means the text starts with the prefix. The short
        // link's tail varies, so only the start is checked.
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        EXPECT_EQ(alerts(), c.alert ? std::vector<std::string>{"Shorten URL Error: We could not shorten the URL."}
                                    : std::vector<std::string>{});
        closeAll();
        clearPlans();
    }
}

TEST_F(ShareNetEaseWeiboTest, OnlyALinkItemIsShortenedAPictureOrATextKeepsItsOwnWords) {
    const std::string link = "http://127.0.0.1/news/4";
    const struct {
        const char* name;
        sharing::ShareItemRef item;  // each carries the link
        std::string prefix;          // the status starts so
        bool shortened;
    } cases[] = {
        {"a link", ShareItem::URL(platform::net::Url::parse(link), "夜景"), "夜景: http://t.cn/", true},
        {"a picture", ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "江景"), "江景", false},
        {"a text", ShareItem::text(std::string("今晚有雨")), "今晚有雨", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every item gets the same link, so only the item's kind decides whether shortening
        // happens.
        c.item->setURL(platform::net::Url::parse(link));
        storeLogin();
        // Counts the occurrences of "/short_url/" in the backend's request log JSON. The
        // difference around one share is the number of shortenings it caused.
        const auto shorteningsSoFar = [] {
            const std::string log = backend_->requestLogJson();
            size_t count = 0;
            for (size_t at = log.find("/short_url/"); at != std::string::npos; at = log.find("/short_url/", at + 1))
                ++count;
            return count;
        };
        const size_t before = shorteningsSoFar();
        (void)sharing::Sharer::shareItem("ShareNetEaseWeibo", c.item);
        waitFor([&] { return shownTextForm() != nullptr; }, "the form");
        const std::string text = shownTextForm()->textView()->text();
        // Picture and text items must show exactly their own words with no link appended. A link
        // item is checked only by its start.
        if (c.shortened) EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        else EXPECT_EQ(text, c.prefix);
        EXPECT_EQ(shorteningsSoFar() - before, c.shortened ? 1u : 0u);
        // A non-link item is left with its link unchanged, so nothing was shortened in place
        // either.
        if (!c.shortened) EXPECT_EQ(c.item->url()->absoluteString(), link) << "the item keeps its link";
        closeAll();
    }
}

TEST_F(ShareNetEaseWeiboTest, APictureIsUploadedThenPostedWithItsAddress) {
    const struct {
        const char* name;
        int status;
        std::string reply;
        std::vector<std::string> paths;
        std::vector<std::string> outcome;
        std::string lastStatus;
    } cases[] = {
        {"the picture's address",
         200,
         R"({"upload_image_url":"http://img.163.example/p/1.jpg"})",
         {"/statuses/upload.json", "/statuses/update.json"},
         {"started", "finished", "finished"},
         "江景 http://img.163.example/p/1.jpg"},
        {"no address", 200, R"({"id":1})", {"/statuses/upload.json"}, {"started", "finished"}, ""},
        {"refused", 500, R"({"error":"busy"})", {"/statuses/upload.json"}, {"started", "failed"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the upload reply for this case. A 200 reply without "upload_image_url" ends after
        // the upload, with no status post.
        service.setReply("/statuses/upload.json", c.status, c.reply);
        const size_t before = service.calls().size();
        auto sharer = readySharer<ShareNetEaseWeibo>(
            ShareItem::image(platform::ui::UIImage::imageNamed("news.png"), "江景"), "江景");
        ASSERT_TRUE(sharer->send());
        // Waits for as many outcomes as the case expects. The 0.2 s pump that follows, whose
        // predicate never holds, gives any extra outcome or call time to appear.
        waitFor([&] { return outcomes.all.size() >= c.outcome.size(); }, "the outcome");
        pumpMovingClock([] { return false; }, 0.2);  // nothing more follows
        EXPECT_EQ(outcomes.all, c.outcome);
        const auto calls = callsSince(before);
        std::vector<std::string> paths;
        paths.reserve(calls.size());
        for (const auto& call : calls) paths.push_back(call.path);
        // Asserting the paths first means calls[0] exists on the next line.
        ASSERT_EQ(paths, c.paths);
        EXPECT_EQ(calls[0].partNames, std::vector<std::string>{"pic"}) << "the upload carries no status";
        // The final status is the caption, a space, then the address the upload reply named.
        if (!c.lastStatus.empty()) EXPECT_EQ(calls.back().fields.at("status"), c.lastStatus);
        // Only the refused upload (500) reports an error, and it carries the sharer's own text
        // rather than the reply's "busy".
        if (c.status >= 400) {
            ASSERT_TRUE(outcomes.lastError);
            EXPECT_EQ(outcomes.lastError->localizedDescription(), "There was a problem saving to NetEase Weibo.");
        }
        // Cleared so the next case counts its outcomes from zero.
        outcomes.all.clear();
    }
}

TEST_F(ShareNetEaseWeiboTest, TheFollowSendsTheIdAndARefusalLeavesThePostFinished) {
    // The follow's reply carries an error body both times. With 200 or 403 alike, the post's
    // outcomes must stay "started", "finished".
    for (const int followStatus : {200, 403}) {
        SCOPED_TRACE(followStatus);
        service.setReply("/friendships/create.json", followStatus, R"({"error":"no such user"})");
        const size_t before = service.calls().size();
        auto sharer = readySharer<ShareNetEaseWeibo>(ShareItem::text(std::string("关注")), "关注");
        sharer->item()->setCustomValue(std::string("1"), "followMe");
        ASSERT_TRUE(sharer->send());
        waitFor(
            [&] {
                // Waits for both calls and for a final outcome other than "started", so neither
                // request's result is still pending.
                return service.calls().size() >= before + 2 && !outcomes.all.empty() &&
                       outcomes.all.back() != "started";
            },
            "the follow and the post");
        pumpMovingClock([] { return false; }, 0.2);
        EXPECT_EQ(outcomes.all, (std::vector<std::string>{"started", "finished"}));
        // The follow and the post go out together; either may arrive first.
        std::map<std::string, std::map<std::string, std::string>> sent;
        // Keyed by path, so arrival order does not matter; a path sent twice would overwrite and
        // show up as a field mismatch.
        for (const auto& call : callsSince(before)) sent[call.path] = call.fields;
        EXPECT_EQ(sent, (std::map<std::string, std::map<std::string, std::string>>{
                            {"/friendships/create.json", {{"id", kNetEaseAccount}}},
                            {"/statuses/update.json", {{"status", "关注"}}}}));
        outcomes.all.clear();
    }
}

}  // namespace
}  // namespace sns::services::netease
