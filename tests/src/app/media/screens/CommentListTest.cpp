// Comments against the fixture backend: the record and its wire format, pages of 10 with a
// load-more row, empty, unreadable and failed pages, a posted comment reloading the list, the
// rows' heights and dates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Locale.h"
#include "platform/ui/NSIndexPath.h"
#include "src/app/media/Comment.h"
#include "src/app/media/screens/CommentListViewController.h"
#include "src/app/media/views/CommentTableViewCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUILabel.h"
#include "tests/src/app/media/screens/DetailScreenFixture.h"

namespace {

using app::media::Comment;
using app::media::CommentListViewController;
using app::media::CommentTableViewCell;
using app::media::test::FixedRecord;
using namespace platform::ui;
using platform::Dictionary;
using platform::Value;

// 2013-05-01 04:30:00 UTC.
constexpr double kFirstCommentDate = 1367382600;

// ---- the record ----

TEST(CommentRecordTest, FieldsComeFromTheWireWithNullAsNone) {
    // The pubdate's +0800 offset is applied, so 12:30 local becomes 04:30 UTC, the seconds held in
    // the constant above.
    const Comment full(Value(
        Dictionary::of({{"username", "网友1"}, {"content", "好节目"}, {"pubdate", "2013-05-01 12:30:00 +0800"}})));
    EXPECT_EQ(full.username, "网友1");
    EXPECT_EQ(full.content, "好节目");
    EXPECT_EQ(full.pubdate, kFirstCommentDate);

    // Null values give empty fields, and a date with no time or offset does not match the wire
    // format, so pubdate is empty.
    const Comment nulls(
        Value(Dictionary::of({{"username", Value::null()}, {"content", Value::null()}, {"pubdate", "2013-05-01"}})));
    EXPECT_FALSE(nulls.username);
    EXPECT_FALSE(nulls.content);
    EXPECT_FALSE(nulls.pubdate) << "a date not in the wire format";
    // A value that is not an object gives a comment with no content.
    EXPECT_FALSE(Comment(Value("not an object")).content);
}

TEST(CommentRecordTest, WireDatesReadTheSameWhateverTheDeviceCalendar) {
    // Each locale brings its own calendar and the zone is pinned elsewhere, yet the fixed wire
    // format must parse to the same seconds.
    for (const char* locale : {"zh_CN", "en_US", "th_TH", "ar_SA", "ja_JP@calendar=japanese"}) {
        SCOPED_TRACE(locale);
        platform::ScopedLocale pinned(locale, "America/New_York");
        EXPECT_EQ(Comment::parseWireDate("2013-05-01 12:30:00 +0800"), kFirstCommentDate);
    }
}

TEST(CommentRecordTest, APageNeedsAListArray) {
    // A count of -1 means pageFromReply returned no page.
    const struct {
        const char* name;
        Value reply;
        int count;  // -1: no page
    } cases[] = {
        {"two comments",
         Value(Dictionary::of(
             {{"list", Value(platform::Array::of({Value(Dictionary::make()), Value(Dictionary::make())}))}})),
         2},
        {"empty list", Value(Dictionary::of({{"list", Value(platform::Array::make())}})), 0},
        {"no list", Value(Dictionary::of({{"msg", "x"}})), -1},
        {"list not an array", Value(Dictionary::of({{"list", Value(Dictionary::make())}})), -1},
        {"not JSON", Value(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = Comment::pageFromReply(c.reply);
        EXPECT_EQ(page ? static_cast<int>(page->size()) : -1, c.count);
    }
}

// ---- the list screen ----

class CommentListTest : public app::media::test::DetailScreenFixture {
protected:
    // Presents a list for a fixed record and mod and returns only after its first page has been
    // handled.
    std::shared_ptr<CommentListViewController> openList(const std::string& sid, const std::string& mod = "news") {
        auto list = CommentListViewController::create();
        list->setRecord(std::make_shared<FixedRecord>(sid));
        list->setMod(mod);
        present(list);
        waitForPage(list);
        return list;
    }
    void waitForPage(const std::shared_ptr<CommentListViewController>& list) {
        // The page request is found by key and must exist before it can be waited on.
        auto request = list->requestForKey(app::media::kLoadCommentKey);
        ASSERT_TRUE(request) << "no page request";
        waitFor([&] { return request->isFinished(); }, "the page");
        tvapp::test::pumpPending();
    }
    // Section 0 holds the comments plus the load-more row when there is one.
    static int rows(const std::shared_ptr<CommentListViewController>& list) {
        return list->tableView()->numberOfRowsInSection(0);
    }
    // The "offset" of each page request, in order.
    static std::vector<std::string> pageOffsets() {
        // Only GET requests are page loads, since posting a comment uses the same path.
        std::vector<std::string> out;
        for (const Value& entry : requestsTo("/mod/comment")) {
            if (entry["method"].str() != "GET") continue;
            for (const auto& [name, value] : decodedQuery(entry["query"].str()))
                if (name == "offset") out.push_back(value);
        }
        return out;
    }
};

TEST_F(CommentListTest, FullPagesBringALoadMoreRowUntilAShortOne) {
    auto list = openList("c1");
    EXPECT_EQ(list->title(), "Comments");
    EXPECT_EQ(list->list().size(), 10u);
    EXPECT_EQ(rows(list), 11) << "10 comments and the load-more row";
    EXPECT_TRUE(list->tableView()->hasMore());

    // Load-more asks for the next page with an offset equal to the number of comments already
    // held.
    list->tableView()->startLoadMore();
    waitForPage(list);
    EXPECT_EQ(list->list().size(), 20u);
    EXPECT_EQ(rows(list), 21);

    list->tableView()->startLoadMore();
    waitForPage(list);
    EXPECT_EQ(list->list().size(), 29u);
    // A page of 9, fewer than 10, ends the list, so 29 comments give 29 rows with no load-more
    // row.
    EXPECT_EQ(rows(list), 29) << "a page of 9: no more";
    EXPECT_EQ(list->list().front()->content, "对 c1 的第 1 条评论。");
    EXPECT_EQ(list->list().back()->content, "对 c1 的第 29 条评论。");
    EXPECT_EQ(pageOffsets(), (std::vector<std::string>{"0", "10", "20"}));

    const auto first = requestsTo("/mod/comment").front();
    // The page path has no trailing slash, and the query's order is offset, mod, sid.
    EXPECT_EQ(first["path"].str(), "/tarn/api2/mod/comment");
    EXPECT_EQ(decodedQuery(first["query"].str()),
              (std::vector<std::pair<std::string, std::string>>{{"offset", "0"}, {"mod", "news"}, {"sid", "c1"}}));
}

TEST_F(CommentListTest, QueryValuesAreEscapedOnce) {
    // Reserved characters in sid and mod must come back from one decode exactly as given; a second
    // escape would leave percent codes behind.
    auto list = openList("甲&乙 %41+", "mod=x");
    const auto sent = requestsTo("/mod/comment");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(decodedQuery(sent[0]["query"].str()), (std::vector<std::pair<std::string, std::string>>{
                                                        {"offset", "0"}, {"mod", "mod=x"}, {"sid", "甲&乙 %41+"}}));
}

TEST_F(CommentListTest, AShortFirstPageHasNoLoadMoreRow) {
    // The fixture gives this record a single page of 9 comments.
    auto list = openList("short");
    EXPECT_EQ(list->list().size(), 9u);
    EXPECT_EQ(rows(list), 9);
    EXPECT_FALSE(list->tableView()->hasMore());
}

TEST_F(CommentListTest, AnEmptyFirstPageSaysSo) {
    // An empty first page shows the message, adds no rows and leaves the table scrolled to the
    // top.
    auto list = openList("empty");
    EXPECT_EQ(boxText(list->indicatorView()), "There is no record yet...");
    EXPECT_EQ(rows(list), 0);
    EXPECT_EQ(list->tableView()->contentOffset().y, 0);
}

TEST_F(CommentListTest, AnUnreadableOrFailedRefreshKeepsTheComments) {
    // Each case first loads c1's page of 10, then refreshes to an unreadable page or through a
    // closed connection.
    struct Case {
        const char* name;
        const char* sid;
        const char* fault;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "broken", "none", "There is no record yet..."},
        {"connection closed", "c1", "close", "Network connection failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = openList("c1");
        ASSERT_EQ(list->list().size(), 10u);
        list->setRecord(std::make_shared<FixedRecord>(c.sid));
        backend().setFault(c.fault);
        list->reload();
        waitForPage(list);
        EXPECT_EQ(boxText(list->indicatorView()), c.message);
        // The earlier 10 comments stay, but the load-more row goes: 10 rows rather than 11.
        EXPECT_EQ(list->list().size(), 10u);
        EXPECT_EQ(rows(list), 10) << "no load-more row until the next refresh";
        backend().setFault("none");
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(CommentListTest, APostedCommentReloadsFromTheFirstPage) {
    // Two pages are loaded before posting so the reset to a single page of 10 shows.
    auto list = openList("p1");
    list->tableView()->startLoadMore();
    waitForPage(list);
    ASSERT_EQ(list->list().size(), 20u);
    // Clearing here makes the offsets below count only requests made after the post.
    backend().clearRequests();

    list->addComment(nullptr);
    ASSERT_TRUE(Automation::typeText(list->textView()->internalTextView(), "新评论"));
    ASSERT_TRUE(Automation::tapView(list->commentSendButton()));
    auto post = list->requestForKey(app::media::kSendCommentKey);
    ASSERT_TRUE(post);
    waitFor([&] { return post->isFinished(); }, "the post");
    tvapp::test::pumpPending();
    // Once the post has finished the list asks for a page again, which is awaited before checking.
    waitForPage(list);
    EXPECT_EQ(pageOffsets(), std::vector<std::string>{"0"});
    ASSERT_EQ(list->list().size(), 10u) << "the list starts again";
    EXPECT_EQ(list->list().front()->content, "新评论");
}

TEST_F(CommentListTest, RowsShowTheCommentAndCannotBeSelected) {
    // Locale and zone are pinned so the date label's text is the same on any machine.
    platform::ScopedLocale pinned("zh_CN", "Asia/Shanghai");
    auto list = openList("c1");
    auto cell = std::dynamic_pointer_cast<CommentTableViewCell>(
        list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), "网友1");
    EXPECT_EQ(cell->dateLabel()->text(), "2013-05-01 12:30");
    EXPECT_EQ(cell->contentLabel()->text(), "对 c1 的第 1 条评论。");
    EXPECT_EQ(cell->contentLabel()->verticalAlignment(), 0) << "top-aligned";
    // The cell's height comes from heightForComment for the comment it shows.
    EXPECT_EQ(cell->frame().size.height, list->heightForComment(*list->list().front()));

    // After 10 comments, row 10 is the load-more row, with its own reuse identifier and a height
    // of 32.
    auto more = list->cellForRowAtIndexPath(*list->tableView(), NSIndexPath::indexPathForRow(10, 0));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->reuseIdentifier(), "MoreTableViewCell");
    EXPECT_EQ(list->heightForRowAtIndexPath(*list->tableView(), NSIndexPath::indexPathForRow(10, 0)), 32);

    (void)Automation::tapRow(list->tableView(), 1);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST_F(CommentListTest, ARowIsFortyTwoPlusItsTextInTheCellsFont) {
    auto list = openList("short");
    // Empty content and content that was never set both give the base height of 42.
    Comment empty;
    empty.content = "";
    EXPECT_EQ(list->heightForComment(empty), 42);
    Comment none;
    EXPECT_EQ(list->heightForComment(none), 42);
    Comment one;
    one.content = "一";
    const CGFloat oneLine = list->heightForComment(one);
    // One character fills one line, adding exactly one line height of the cell's font.
    EXPECT_EQ(oneLine, 42 + CommentTableViewCell::contentFont()->lineHeight());
    Comment longer;
    longer.content = std::string(180, 'x');  // far wider than one line
    EXPECT_GT(list->heightForComment(longer), oneLine);
}

}  // namespace
