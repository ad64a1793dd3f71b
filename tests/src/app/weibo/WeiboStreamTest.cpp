// The stream against the fixture backend (25 statuses over three accounts, pages of 10): the
// title menu from the friends call, filtering by a pick or an avatar tap, paging by "mid",
// failures that keep the rows, replies that come after the filter changed, and the row's
// height and source line.
#include <gtest/gtest.h>

#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/UILabel.h"
#include "src/app/weibo/WeiboCell.h"
#include "src/app/weibo/WeiboRootViewController.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/NetChecker.h"
#include "tests/src/app/weibo/WeiboScreenFixture.h"
#include "tools/fixture-backend/MicroblogFixtures.h"

namespace app::weibo::test {
namespace {

using platform::Value;
using tools::fixture::MicroblogFixtures;

// The news account's id, which is compared with menu values, uid queries and row authors.
constexpr const char* kNewsAccount = "1904178193";

class WeiboStreamTest : public WeiboScreenFixture {
protected:
    void TearDown() override {
        screen_.reset();
        WeiboScreenFixture::TearDown();
    }
    void open() {
        screen_ = WeiboRootViewController::create();
        present(screen_);
        // The menu comes from the separate friends call, so its items are awaited along with the
        // first page.
        waitFor([&] { return settled() && screen_->recordList() && screen_->topDropMenu()->items().size() > 0; },
                "the first page and the menu");
    }
    bool settled() const {
        // No request under the key also counts as settled.
        auto r = screen_->requestForKey(kWeiboFeedsRequestKey);
        return !r || r->isFinished();
    }
    void waitSettled() {
        waitFor([&] { return settled(); }, "the stream request");
        tvapp::test::pumpPending();
    }
    size_t rows() const { return screen_->recordList() ? screen_->recordList()->size() : 0; }
    // Looks up a menu entry by name and skips items that are not BDropMenuItems. A missing name
    // fails the test and returns null.
    common::ext::BDropMenuItemRef entry(const std::string& name) {
        for (const auto& e : screen_->topDropMenu()->items()) {
            auto item = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(e);
            if (item && item->name() == name) return item;
        }
        ADD_FAILURE() << "no menu entry " << name;
        return nullptr;
    }
    // Compares each row's author id as text; an empty list passes.
    bool everyRowBy(const std::string& uid) const {
        for (const auto& status : *screen_->recordList())
            if (status["user"]["id"].description() != uid) return false;
        return true;
    }

    std::shared_ptr<WeiboRootViewController> screen_;
};

TEST_F(WeiboStreamTest, FriendsFillTheMenuAndAllSendsNoUid) {
    open();
    const auto& items = screen_->topDropMenu()->items();
    // Five items: All, a separator, then the three fixture accounts.
    ASSERT_EQ(items.size(), 5u);
    auto all = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(items[0]);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->name(), "All");
    // All carries no value, so its requests send no uid.
    EXPECT_FALSE(all->value());
    EXPECT_EQ(screen_->topDropMenu()->filterItem(), all);
    // A separator is a null entry in the item list.
    EXPECT_FALSE(items[1]) << "a separator";
    auto news = std::dynamic_pointer_cast<common::ext::BDropMenuItem>(items[2]);
    EXPECT_EQ(news->name(), "本台新闻");
    EXPECT_EQ(news->value(), kNewsAccount);
    EXPECT_EQ(rows(), 10u);
    // Exactly one feeds request so far, and its query is empty.
    EXPECT_EQ(mirrorQueries("feeds.php"), std::vector<std::string>{""});
}

TEST_F(WeiboStreamTest, APickOrAnAvatarTapReloadsForThatAccount) {
    open();
    // A pick clears the list at once, before any reply, which is why the next check can read it
    // straight away.
    screen_->dropMenuDidSelectItem(*screen_->topDropMenu(), entry("本台综艺"));
    EXPECT_EQ(rows(), 0u) << "a selection empties the list first";
    waitSettled();
    EXPECT_EQ(screen_->title(), "本台综艺");
    EXPECT_TRUE(everyRowBy("2803301701"));

    // The avatar of the first row of "All" narrows to its author.
    screen_->dropMenuDidSelectItem(*screen_->topDropMenu(), entry("All"));
    waitSettled();
    const Value first = screen_->recordList()->front();
    // The tap narrows to the author's account, and requests only when that author has a menu
    // entry.
    screen_->AvatarViewSelected(first);
    waitSettled();
    EXPECT_TRUE(everyRowBy(first["user"]["id"].description()));
    // Four fetches in order: the first page, the pick, the return to All and the avatar's account.
    EXPECT_EQ(mirrorQueries("feeds.php"),
              (std::vector<std::string>{"", "uid=2803301701", "", "uid=" + first["user"]["id"].description()}));

    // An author with no menu entry changes nothing.
    screen_->AvatarViewSelected(
        Value(platform::Dictionary::of({{"user", Value(platform::Dictionary::of({{"id", 42}}))}})));
    // Still four: id 42 matches no menu entry, so no request is sent.
    EXPECT_EQ(mirrorQueries("feeds.php").size(), 4u);
}

TEST_F(WeiboStreamTest, PageTwoAppendsByTheLastMidAndLoadMoreWithoutAListLoadsPageOne) {
    open();
    // Paging is keyed on the last row's mid, read as a string.
    const std::string lastMid = screen_->recordList()->back()["mid"].str();
    screen_->loadMore();
    waitSettled();
    // The ten old rows plus ten from the next page.
    EXPECT_EQ(rows(), 20u);
    EXPECT_EQ(mirrorQueries("feeds.php").back(), "maxmid=" + lastMid);
    // Row 10 is the first of the second page. Ids step by 1000003, so its mid is the newest id
    // minus 10030030.
    EXPECT_EQ((*screen_->recordList())[10]["mid"].str(),
              std::to_string(MicroblogFixtures::kNewestStatusId - 10 * 1000003ULL))
        << "the page older than the last row, ids exact";

    // The pick empties the list, so the loadMore that follows has no last mid and asks for the
    // first page with the account's uid.
    screen_->dropMenuDidSelectItem(*screen_->topDropMenu(), entry("本台新闻"));
    screen_->loadMore();  // the list is gone: the first page, which replaces it
    waitSettled();
    EXPECT_EQ(mirrorQueries("feeds.php").back(), std::string("uid=") + kNewsAccount);
    EXPECT_TRUE(everyRowBy(kNewsAccount));
}

TEST_F(WeiboStreamTest, AFailedPageKeepsTheRows) {
    open();
    // Each fault fails one refresh. The fault is reset before the checks so that later requests in
    // the loop succeed.
    for (const char* fault : {"500", "nonjson", "close"}) {
        SCOPED_TRACE(fault);
        backend().setFault(fault);
        // startUpdate starts a refresh through the table view, the same path the stream uses for a
        // pull.
        screen_->tableView()->startUpdate();
        waitSettled();
        backend().setFault("none");
        EXPECT_EQ(rows(), 10u);
        // The failure notice shows while the ten rows stay.
        EXPECT_TRUE(shows("Network connection failed!")) << platform::ui::Automation::dumpScreen();
    }
    // A JSON reply without "statuses" is a failed page too: the rows stay (kept on purpose;
    // see docs/ARCHITECTURE.md).
    plan("/tarn/api2/mod/sns/feeds.php", R"({"error":"busy"})");
    // The planned reply answers only this refresh.
    screen_->tableView()->startUpdate();
    waitSettled();
    EXPECT_EQ(rows(), 10u);
}

// Without a network the stored statuses show, and the screen says why they do not refresh,
// over the stream (which came into the window after the screen spoke).
TEST_F(WeiboStreamTest, WithoutANetworkTheStoredRowsShowUnderTheOfflineNotice) {
    open();
    EXPECT_FALSE(shows("There is no available network connection!")) << "online, no notice";
    // The first screen is released and dismissed so the second one is built while offline.
    screen_.reset();
    root_->dismissViewControllerAnimated(false);
    tvapp::test::pumpPending();

    // Clears the scripted source on every exit from the test, including an early return from a
    // failed ASSERT.
    struct BackOnline {
        ~BackOnline() { platform::reachability::ReachabilitySource::setCurrent(nullptr); }
    } backOnline;
    auto offline = platform::reachability::ScriptedReachabilitySource::create();
    platform::reachability::ReachabilitySource::setCurrent(offline);
    // Confirms the scripted source took effect before the screen is built.
    ASSERT_FALSE(common::utils::NetChecker::isAvailable());
    // With connections closed, the feeds request fails, so any rows that appear can only come from
    // the store.
    backend().setFault("close");
    screen_ = WeiboRootViewController::create();
    present(screen_);
    EXPECT_TRUE(shows("There is no available network connection!")) << platform::ui::Automation::dumpScreen();
    // The notice overlay must be the window's frontmost subview, above the presented stream.
    EXPECT_EQ(window_->subviews().back(), common::ext::BIndicator::currentOverlay()) << "the notice is in front";
    waitSettled();
    // The ten rows came from the store, which the first open's page filled.
    EXPECT_EQ(rows(), 10u) << "the stored rows show";
    // Reset by hand, because the guard above restores only reachability.
    backend().setFault("none");
}

TEST_F(WeiboStreamTest, AReplyThatComesAfterTheFilterChangedIsDropped) {
    open();
    // A slow refresh for "All" on its way, then the person picks one account.
    backend().setFault("slow", 400);
    screen_->tableView()->startUpdate();
    // Held so its end can be awaited after the pick replaces it under the key.
    const auto stale = screen_->requestForKey(kWeiboFeedsRequestKey);
    ASSERT_TRUE(stale);
    // Cleared so the account's request is answered at normal speed.
    backend().setFault("none");
    screen_->dropMenuDidSelectItem(*screen_->topDropMenu(), entry("本台天气"));
    waitSettled();
    // Rows are awaited too, because the pick empties the list and settled() also holds while no
    // request is under the key.
    waitFor([&] { return rows() > 0; }, "the account's page");
    // Whatever became of the slow refresh has come and gone before the rows are read.
    waitFor([&] { return stale->isFinished(); }, "the slow refresh's end");
    tvapp::test::pumpPending();
    // Had the late reply for All been applied, rows by other authors would be in the list.
    EXPECT_TRUE(everyRowBy("1642591402"));
}

TEST_F(WeiboStreamTest, RowHeightsFollowTheTextAndWhatComesWithIt) {
    // A forwarded status without a picture, with its author named, for the forward cases.
    const Value forwardedPlain(
        platform::Dictionary::of({{"text", "乙"}, {"user", Value(platform::Dictionary::of({{"screen_name", "甲"}}))}}));
    const Value forwardedPicture(
        platform::Dictionary::of({{"text", "乙"},
                                  {"thumbnail_pic", "http://127.0.0.1/t.png"},
                                  {"user", Value(platform::Dictionary::of({{"screen_name", "甲"}}))}}));
    // Each height is the text's lines at 22 each, plus a fixed part: 79 alone, 164 with a picture,
    // 90 with a forward line of 22, and 165 when the forward has a picture. For example, 15
    // ideographs exceed the 14 that fit on a line, giving 44 + 79.
    const struct {
        const char* name;
        Value status;
        double height;
    } cases[] = {
        // One line of 18-point text is 22 high; 14 ideographs fill the 255 points of a line.
        {"plain", Value(platform::Dictionary::of({{"text", "一二三"}})), 22 + 79},
        {"two lines", Value(platform::Dictionary::of({{"text", "一二三四五六七八九十一二三四五"}})), 44 + 79},
        {"trailing newlines measured as received", Value(platform::Dictionary::of({{"text", "一二三\n\n"}})), 66 + 79},
        {"picture", Value(platform::Dictionary::of({{"text", "一"}, {"thumbnail_pic", "http://127.0.0.1/t.png"}})),
         22 + 164},
        {"forward", Value(platform::Dictionary::of({{"text", "一"}, {"retweeted_status", forwardedPlain}})),
         22 + 22 + 90},
        {"forward with picture",
         Value(platform::Dictionary::of({{"text", "一"}, {"retweeted_status", forwardedPicture}})), 22 + 22 + 165},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality on doubles holds because every height here is a whole number.
        EXPECT_EQ(WeiboCell::heightForStatus(c.status), c.height);
        // The laid-out row fits in that height.
        auto cell = WeiboCell::create(platform::ui::UITableViewCellStyleDefault, "cell", c.status);
        cell->showcelldetailWithDictionary(c.status);
        // The source line's top must sit at least 16 above the row's bottom.
        EXPECT_LE(cell->sourcelable->frame().origin.y + 16, c.height);
    }
}

TEST_F(WeiboStreamTest, TheSourceLineShowsTheAnchorText) {
    const struct {
        const char* source;
        const char* shown;
    } cases[] = {
        {"<a href=\"http://weibo.com/\" rel=\"nofollow\">新浪微博</a>", "来自:新浪微博"},
        {"<a href='http://weibo.com/'>iPhone客户端</a>", "来自:iPhone客户端"},
        {"新浪微博", "来自:"},
        {"ab", "来自:"},
        {"<a>ab", "来自:"},
        {"<a>abc", "来自:"},
        {"", "来自:"},
    };
    // Only a complete anchor's inner text follows the prefix. Plain text, short or unclosed
    // anchors and empty input give the bare prefix.
    for (const auto& c : cases) EXPECT_EQ(weiboSourceLine(Value(c.source)), c.shown) << c.source;
    // A null value gives the bare prefix too.
    EXPECT_EQ(weiboSourceLine(Value()), "来自:");
}

TEST_F(WeiboStreamTest, PicturesComeOnlyFromWebAddresses) {
    const Value status(platform::Dictionary::of(
        {{"text", "一"},
         {"thumbnail_pic", "/etc/passwd"},
         {"user", Value(platform::Dictionary::of({{"profile_image_url", "file:///etc/hosts"}}))}}));
    auto cell = WeiboCell::create(platform::ui::UITableViewCellStyleDefault, "cell", status);
    cell->showcelldetailWithDictionary(status);
    ASSERT_TRUE(cell->thumbnail_pic);
    // A thumbnail view is created, but a local path gives it no small picture.
    EXPECT_FALSE(cell->thumbnail_pic->smallPic());
    // A file URL yields no address, while an HTTPS one is kept exactly as given, including the
    // upper-case scheme.
    EXPECT_FALSE(weiboPictureAddress(Value("file:///etc/hosts")));
    EXPECT_EQ(weiboPictureAddress(Value("HTTPS://127.0.0.1/a.png")), "HTTPS://127.0.0.1/a.png");
}

}  // namespace
}  // namespace app::weibo::test
