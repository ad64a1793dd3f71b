// The screens behind a stream row against the fixture backend: the status detail (loaded again
// on each appearance, a forward without its author, a failure that keeps the content), its
// comments (pages of 10 with the load-more row, the empty list's message) and the author's
// profile.
#include <gtest/gtest.h>

#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/weibo/NoteCell.h"
#include "src/app/weibo/WeiboCommentViewController.h"
#include "src/app/weibo/WeiboTextViewController.h"
#include "src/app/weibo/WeiboUserHeaderView.h"
#include "src/app/weibo/WeiboUserInfoViewController.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/app/weibo/WeiboScreenFixture.h"
#include "tools/fixture-backend/MicroblogFixtures.h"

namespace app::weibo::test {
namespace {

using platform::Value;
using tools::fixture::MicroblogFixtures;

// The fixture's status at that index (newest first): 0 has a picture, 5 forwards one with a
// picture, 10 one without.
Value statusRow(int index) {
    // Fixture ids step down by 1000003 per index from the newest, so index 5 names kNewestStatusId
    // - 5000015. The row carries only the id, and the screen fetches the rest.
    return Value(platform::Dictionary::of({{"id", Value(MicroblogFixtures::kNewestStatusId - 1000003ULL * index)}}));
}

// The texts of the labels in a view, in order.
std::vector<std::string> labelTexts(const platform::ui::UIView& view) {
    std::vector<std::string> texts;
    // Only direct subviews are scanned, in subview order, so labels nested inside other views are
    // not collected.
    for (const auto& subview : view.subviews())
        if (auto label = std::dynamic_pointer_cast<platform::ui::UILabel>(subview)) texts.push_back(label->text());
    return texts;
}

// Returns the first direct button whose normal-state title starts with the comment prefix, or an
// empty string when there is none. The reload test compares these titles before and after.
std::string commentButtonTitle(const platform::ui::UIScrollView& column) {
    for (const auto& subview : column.subviews())
        if (auto button = std::dynamic_pointer_cast<platform::ui::UIButton>(subview)) {
            const auto title = button->titleForState(platform::ui::UIControlStateNormal).value_or("");
            // rfind from position 0 can only match at the start, so this is a prefix test.
            if (title.rfind("评论:", 0) == 0) return title;
        }
    return {};
}

class WeiboDetailTest : public WeiboScreenFixture {
protected:
    // The screen is released before the base tear-down dismisses the presentation and drops the
    // navigation controller.
    void TearDown() override {
        detail_.reset();
        WeiboScreenFixture::TearDown();
    }
    void open(int index) {
        detail_ = WeiboTextViewController::create(statusRow(index));
        present(detail_);
        waitLoaded();
    }
    // Waits until the status request has finished and the loaded status holds a text. The request
    // alone is not enough, because the row passed in carries only an id.
    void waitLoaded() {
        waitFor(
            [&] {
                // The request may not exist yet right after presenting, hence the null check.
                auto r = detail_->requestForKey(kWeiboStatusRequestKey);
                return r && r->isFinished() && detail_->status().dict()->has("text");
            },
            "the status");
        // Pending main-loop work runs so the views show the loaded status before the test reads
        // them.
        tvapp::test::pumpPending();
    }
    std::shared_ptr<WeiboTextViewController> detail_;
};

TEST_F(WeiboDetailTest, TheStatusIsLoadedAgainOnEachAppearance) {
    open(0);
    // Read before leaving; the test expects the fetch made on reappearing to give a different
    // title.
    const std::string first = commentButtonTitle(*detail_->scrollView());
    EXPECT_EQ(detail_->header()->nameLabel()->text(), "本台新闻");
    // To the comments and back: the counts read again.
    detail_->comment();
    tvapp::test::pumpPending();
    // Popping the comments makes the detail appear again, which starts the new status request that
    // waitLoaded waits for.
    navigation_->popViewControllerAnimated(false);
    tvapp::test::pumpPending();
    waitLoaded();
    const std::string second = commentButtonTitle(*detail_->scrollView());
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
    // At least two, because the first open and the reappearance each fetch; extra fetches do not
    // fail the check.
    EXPECT_GE(requestsTo("/tarn/api2/mod/sns/status.php").size(), 2u);
}

TEST_F(WeiboDetailTest, AForwardShowsItsTextWithoutItsAuthor) {
    // Index 5 forwards a status with a picture and index 10 one without, so both forward layouts
    // are checked.
    for (int index : {5, 10}) {
        SCOPED_TRACE(index);
        open(index);
        const Value forwarded = detail_->status()["retweeted_status"];
        ASSERT_TRUE(forwarded.isDictionary());
        const auto texts = labelTexts(*detail_->scrollView());
        EXPECT_NE(std::find(texts.begin(), texts.end(), forwarded["text"].str()), texts.end());
        for (const auto& text : texts)
            EXPECT_EQ(text.find(forwarded["user"]["screen_name"].str() + ": "), std::string::npos);
        // Dismissed before the next index, so the next open presents on a bare root.
        root_->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
}

TEST_F(WeiboDetailTest, AFailedLoadKeepsTheContent) {
    open(0);
    const auto before = labelTexts(*detail_->scrollView());
    // Each fault in turn must fail the reload, and the labels must stay as they were.
    for (const char* fault : {"500", "close"}) {
        backend().setFault(fault);
        detail_->loadContent();
        // The request exists here because open has already loaded once.
        waitFor([&] { return detail_->requestForKey(kWeiboStatusRequestKey)->isFinished(); }, "the load");
        tvapp::test::pumpPending();
        EXPECT_EQ(labelTexts(*detail_->scrollView()), before) << fault;
    }
}

TEST_F(WeiboDetailTest, TheHeaderOpensTheAuthorsProfile) {
    open(0);
    // The header is driven as a control: a touch-up sends its actions, which push the profile onto
    // the navigation stack.
    detail_->header()->sendActionsForControlEvents(platform::ui::UIControlEventTouchUpInside);
    tvapp::test::pumpPending();
    auto profile = std::dynamic_pointer_cast<WeiboUserInfoViewController>(navigation_->topViewController());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->userInfo()["screen_name"].str(), "本台新闻");
}

class WeiboCommentsTest : public WeiboScreenFixture {
protected:
    void TearDown() override {
        screen_.reset();
        WeiboScreenFixture::TearDown();
    }
    void open() {
        screen_ = WeiboCommentViewController::create(statusRow(0));
        present(screen_);
        waitSettled();
    }
    void waitSettled() {
        waitFor(
            [&] {
                // Unlike the detail, only the request's end is awaited, because an empty reply is
                // also a settled state.
                auto r = screen_->requestForKey(kWeiboCommentsRequestKey);
                return r && r->isFinished();
            },
            "the comments");
        tvapp::test::pumpPending();
    }
    // No list yet counts as zero rows.
    size_t rows() const { return screen_->comments() ? screen_->comments()->size() : 0; }
    // The table has one more row than there are comments exactly when the load-more row is shown.
    bool hasMoreRow() const { return screen_->numOfRows() == static_cast<int>(rows()) + 1; }
    std::shared_ptr<WeiboCommentViewController> screen_;
};

TEST_F(WeiboCommentsTest, APageOfTenOffersMoreAndNineDoNot) {
    open();
    // A full first page of ten offers more.
    EXPECT_EQ(rows(), 10u);
    EXPECT_TRUE(hasMoreRow());
    // description() renders the id as text for the expected maxcid query.
    const std::string lastId = screen_->comments()->back()["id"].description();
    screen_->loadMore();
    waitSettled();
    // The second page adds nine, and a page shorter than ten drops the load-more row.
    EXPECT_EQ(rows(), 19u);
    EXPECT_FALSE(hasMoreRow());
    // The query keeps the status's mid and adds the last shown comment's id as maxcid.
    EXPECT_EQ(requestsTo("/tarn/api2/mod/sns/comments.php").back()["query"].str(),
              "mid=3456789012345678901&maxcid=" + lastId);
}

TEST_F(WeiboCommentsTest, AnEmptyNextPageRemovesTheLoadMoreRow) {
    open();
    // The planned reply answers the next request to that path, which here is the page after the
    // first.
    plan("/tarn/api2/mod/sns/comments.php", R"({"comments":[]})");
    screen_->loadMore();
    waitSettled();
    // The first ten stay; only the extra row goes.
    EXPECT_EQ(rows(), 10u);
    EXPECT_FALSE(hasMoreRow());
}

TEST_F(WeiboCommentsTest, AnEmptyFirstReplySaysThereIsNoRecord) {
    // Planned before open, so the very first comments request gets the empty list.
    plan("/tarn/api2/mod/sns/comments.php", R"({"comments":[]})");
    open();
    EXPECT_EQ(rows(), 0u);
    // The screen dump is printed on failure to show what was displayed instead.
    EXPECT_TRUE(shows("There is no record yet...")) << platform::ui::Automation::dumpScreen();
}

TEST(WeiboUserInfoTest, RowsShowTheRecordsFacts) {
    // followers_count is a plain int and friends_count an unsigned 64-bit value, so both number
    // kinds are checked to show as decimals.
    const Value user(platform::Dictionary::of({{"location", "浙江 杭州"},
                                               {"description", "本台新闻中心官方微博"},
                                               {"followers_count", 35000},
                                               {"friends_count", Value(120ULL)}}));
    // An empty reason shows as empty text in row 0, while the full record, which lacks the key,
    // shows a fixed text. This record's missing friends_count leaves row 4 empty.
    const Value unverified(platform::Dictionary::of({{"verified_reason", ""}}));
    const struct {
        const Value* user;
        int row;
        const char* caption;
        const char* shown;
    } cases[] = {
        {&user, 0, "新浪认证", "暂无认证"}, {&unverified, 0, "新浪认证", ""},
        {&user, 1, "所在地", "浙江 杭州"},  {&user, 2, "自我介绍", "本台新闻中心官方微博"},
        {&user, 3, "粉丝", "35000"},        {&user, 4, "关注", "120"},
        {&unverified, 4, "关注", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // rowContent maps a record and a row index to a caption and a value. The value goes
        // through a NoteCell to check what it displays.
        auto [caption, value] = WeiboUserInfoViewController::rowContent(*c.user, c.row);
        EXPECT_EQ(caption, c.caption);
        auto cell = NoteCell::create("NoteCell");
        cell->setDescription(value);
        EXPECT_EQ(cell->descriptionText(), c.shown);
    }
}

}  // namespace
}  // namespace app::weibo::test
