// The content list against the fixture backend: pages into the media store, the list screen's
// rows, freshness on the virtual clock, type selections, the hot carousel and row pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/Utils.h"
#include "src/app/media/MediaApi.h"
#include "src/app/media/screens/MediaListViewController.h"
#include "src/app/media/views/HTabBarView.h"
#include "src/app/media/views/MediaHotView.h"
#include "src/app/media/views/MediaTableViewCell.h"
#include "src/app/media/views/MediaTypeView.h"
#include "src/common/ext/BTableDragView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/ThumbnailCache.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/FoundationAdditions.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::core::AppConf;
using app::core::DBCache;
using app::media::kMediaCellNib2;
using app::media::Media;
using app::media::MediaApi;
using app::media::MediaHotView;
using app::media::MediaHotViewDelegate;
using app::media::MediaList;
using app::media::MediaListViewController;
using app::media::MediaTableViewCell;
using app::media::MediaTableViewCell2;
using app::media::MediaTypeView;
using common::ext::TableView;
using namespace platform::ui;
using platform::Dictionary;
using platform::Value;
using tvapp::test::pumpPending;
using tvapp::test::pumpUntil;

// Builds a file path under the source tree's build/snapshots folder and creates that folder first,
// since create_directories does nothing when it already exists. The name is appended unchecked, so
// a name holding slashes points into a subfolder that is not created here.
std::string snapshotPath(const std::string& name) {
    const std::string dir = tvapp::test::sourceDir() + "/build/snapshots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Reads a whole file in binary mode into a string. If the file cannot be opened, the stream copies
// nothing and the result is an empty string, which will then differ from any non-empty response
// body it is compared with.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A query component as the server reads it: "%XX" decoded, "+" a blank.
std::string decodeQueryPart(const std::string& text) {
    // Walks the text one character at a time. "+" becomes a blank, and "%" followed by two
    // characters becomes the byte those two hex digits give. For example, "3%204" gives '3', then
    // "20" read as hex (a blank), then '4', so "3 4".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two hex digits; the loop's own ++i then steps past the last of them.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Query pairs of a logged request, decoded once, as a set (order does not matter).
std::set<std::string> querySet(const Value& entry) {
    // Splits the logged "query" text at each '&' and decodes the key and value of each pair
    // separately, splitting at the first '=' only. A pair without '=' is decoded whole. An empty
    // query yields an empty set, and equal pairs collapse into one.
    std::set<std::string> out;
    std::stringstream query(entry["query"].str());
    for (std::string pair; std::getline(query, pair, '&');) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) out.insert(decodeQueryPart(pair));
        else out.insert(decodeQueryPart(pair.substr(0, eq)) + "=" + decodeQueryPart(pair.substr(eq + 1)));
    }
    return out;
}

// A carousel's owner that loads its hot list as the list screens do.
class CarouselOwner : public MediaHotViewDelegate {
public:
    // Forwards to the list screen's own static carousel loader, so a carousel made by makeCarousel
    // requests and stores its hot list exactly as one inside a list screen does. The returned
    // request lets the carousel track its load.
    std::shared_ptr<common::http::HttpRequest> mediaHotViewLoadHotList(MediaHotView& view, const std::string& api,
                                                                       const std::optional<std::string>& gid) override {
        return MediaListViewController::loadCarousel(view, api, gid);
    }
};

// Each test gets its own fixture backend in backend_, whose request log and fault switch the tests
// read and set.
class MediaListTest : public app::core::test::StoreFixture {
protected:
    // A carousel on its own, owned by a list screen's stand-in.
    std::shared_ptr<MediaHotView> makeCarousel() {
        // The 290-point width is the page width: page n of the carousel sits at content offset 290
        // * n in the checks below.
        auto hot = MediaHotView::create(CGRectMake(0, 0, 290, 160));
        // Every carousel made here shares the one carouselOwner_; a test that wants the taps
        // replaces it with its own delegate.
        hot->setDelegate(carouselOwner_);
        return hot;
    }

    // The window, which roots the navigation controller that holds the screen, goes first, then
    // the screen itself. This way neither outlives the store teardown in StoreFixture.
    void TearDown() override {
        window_.reset();
        screen_.reset();
        StoreFixture::TearDown();
    }

    // The query, when given, must start with "?", as in listApi("?pics=slow"). The empty default
    // gives the plain list address, which the backend pages by its offset parameter.
    std::string listApi(const std::string& query = "") const {
        return backend_.apiBase() + "/mod/news/query.php" + query;
    }
    // The hot list shares the list's path and differs only by its hot parameter. "1" gives the
    // two-item list; "empty" gives none.
    std::string hotApi(const std::string& hot = "1") const {
        return backend_.apiBase() + "/mod/news/query.php?hot=" + hot;
    }

    // A nullopt address leaves that feature off: no hot address means no carousel, and no type
    // address means no type bar.
    std::shared_ptr<AppConf> config(const std::optional<std::string>& list, const std::optional<std::string>& hot,
                                    const std::optional<std::string>& type = std::nullopt) {
        auto conf = AppConf::create(Value(Dictionary::of({{"title", "新闻"}, {"color", "#b45a9b"}})));
        conf->setListApi(list);
        conf->setHotApi(hot);
        conf->setTypeApi(type);
        return conf;
    }

    // The screen in a navigation controller in a 320 x 480 window (a 320 x 416 table).
    void show(const std::shared_ptr<AppConf>& conf) {
        // Every call builds a fresh screen and window. The previous ones are released when screen_
        // and window_ are reassigned.
        screen_ = UIViewController::make<MediaListViewController>();
        screen_->setConfig(conf);
        window_ = Automation::showRootViewController(common::ext::XUINavigationController::create(screen_));
        // The table must exist right after the window is shown, before any page has arrived.
        ASSERT_TRUE(screen_->tableView());
    }
    // Waits for the page request the screen has running, and for its blocks.
    void waitForPage() {
        // Fails at once if the screen has no page request running under kLoadMediasKey. This is
        // why callers check for the absence of a request instead when no fetch is expected.
        const auto request = screen_->requestForKey(app::media::kLoadMediasKey);
        ASSERT_TRUE(request) << "no page request";
        ASSERT_TRUE(pumpUntil([&] { return request->isFinished(); }, 10)) << "no page within 10 s";
        // The request being finished is not enough: its completion blocks are queued. This pump
        // lets them update the store and the table before the checks.
        pumpPending();
    }
    // A page through the API; what the success block got.
    MediaList loadPage(const std::string& url, int offset, const std::string& gid) {
        // got and done are captured by reference. The failure block sets only done, so a failed
        // load returns the default, empty MediaList, which the tests read as false.
        MediaList got;
        bool done = false;
        auto api = std::make_shared<MediaApi>();
        // The second argument is passed as nullptr. The gid names the store group that the page
        // replaces (offset 0) or extends.
        api->loadMediasByUrl(
            url, nullptr, offset, gid,
            [&](const MediaList& medias) {
                got = medias;
                done = true;
            },
            [&](const platform::ErrorRef&) { done = true; });
        EXPECT_TRUE(pumpUntil([&] { return done; }, 10)) << "no answer within 10 s";
        return got;
    }
    // Titles of the group in store order, with "" standing in for an item without a title, so a
    // missing title still shows up as a mismatch.
    std::vector<std::string> titles(const std::string& gid) {
        std::vector<std::string> out;
        for (const auto& m : Media::getMediaList(gid)) out.push_back(m->title().value_or(""));
        return out;
    }
    // Returns null both for a row that is off screen and for a cell that is not a
    // MediaTableViewCell, such as the load-more row.
    std::shared_ptr<MediaTableViewCell> cellAt(int row) {
        return std::dynamic_pointer_cast<MediaTableViewCell>(
            screen_->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    // Matches by substring of the path. "/mod/news/query.php" therefore counts both list pages and
    // hot-list loads, because both use that path.
    platform::ArrayRef requestsTo(const std::string& path) {
        platform::ArrayRef out = platform::Array::make();
        const platform::ArrayRef all = backend_.requests();
        for (const Value& entry : *all)
            if (entry["path"].str().find(path) != std::string::npos) out->add(entry);
        return out;
    }

    // A helper process serving the fixture API. Its request log is cleared per check with
    // clearRequests, and its fault switch takes "none", "nonjson" or "close" in these tests.
    tvapp::test::FixtureBackendProcess backend_;
    std::shared_ptr<CarouselOwner> carouselOwner_ = std::make_shared<CarouselOwner>();
    std::shared_ptr<MediaListViewController> screen_;
    std::shared_ptr<UIWindow> window_;
};

// The range is inclusive at both ends: newsTitles(15, 23) gives nine titles.
std::vector<std::string> newsTitles(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("新闻 " + std::to_string(i));
    return out;
}

// ---- pages ----

TEST_F(MediaListTest, PagesReplaceOrExtendTheGroupAndStampItsTime) {
    // The backend answers offset k with the items after k, up to "新闻 23". Offset 0 replaces the
    // group, and a higher offset appends to it. Offset 14 while 20 are held returns items 15 to
    // 23, so 15 to 20 appear twice, 29 entries in all.
    const std::string gid = "g-pages";
    struct Case {
        int offset;
        size_t items;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {0, 10, newsTitles(1, 10)},
        {10, 10, newsTitles(1, 20)},
        {14, 9,
         [] {
             auto t = newsTitles(1, 20);
             auto more = newsTitles(15, 23);
             t.insert(t.end(), more.begin(), more.end());
             return t;
         }()},
        {0, 10, newsTitles(1, 10)},
    };
    // A fixed virtual start time. Each case then advances it by 5 s, so every page must restamp
    // the group's time, not just keep the earlier one.
    platform::Clock::setVirtual(1800000000.0);
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        backend_.clearRequests();
        platform::Clock::advance(5);
        const MediaList medias = loadPage(listApi(), c.offset, gid);
        ASSERT_TRUE(medias);
        EXPECT_EQ(medias->size(), c.items);
        EXPECT_EQ(titles(gid), c.stored) << "duplicates between pages are kept";
        // The group's freshness stamp lives in DBCache under "update_" plus the gid, and equals
        // the clock at the moment the page was stored.
        EXPECT_DOUBLE_EQ(DBCache::doubleForKey("update_" + gid), platform::Clock::now()) << "stored as a double";
        const platform::ArrayRef log = requestsTo("/mod/news/query.php");
        ASSERT_EQ(log->count(), 1u);
        // The plain list address carries no query of its own, so the offset is the only pair the
        // backend sees.
        EXPECT_EQ(querySet(log->get(0)), std::set<std::string>{"offset=" + std::to_string(c.offset)});
    }
    // Puts the real clock back so that later tests run on real time.
    platform::Clock::setReal();
}

// The first page fills the group with 10 items. The stamp is then overwritten with 1234.5, a value
// no load in this test would write, so a reply that restamps the group is detected.
TEST_F(MediaListTest, RepliesWithoutAListStoreNothingAndKeepTheTime) {
    const std::string gid = "g-bad";
    ASSERT_TRUE(loadPage(listApi(), 0, gid));
    ASSERT_TRUE(DBCache::setDouble(1234.5, "update_" + gid));
    struct Case {
        const char* name;
        std::string query;
        const char* fault;
    };
    const Case cases[] = {
        {"no list", "?shape=nolist", "none"},
        {"list not an array", "?shape=notarray", "none"},
        {"not JSON", "", "nonjson"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend_.setFault(c.fault);
        bool called = false;
        // Starts as a present but empty list, so EXPECT_FALSE below proves the success block
        // overwrote it with an absent one.
        MediaList got = std::vector<app::media::MediaRef>{};
        auto api = std::make_shared<MediaApi>();
        api->loadMediasByUrl(
            listApi(c.query), nullptr, 0, gid, [&](const MediaList& m) { got = m, called = true; },
            [&](const platform::ErrorRef&) {
                ADD_FAILURE() << "failure block";
                called = true;
            });
        ASSERT_TRUE(pumpUntil([&] { return called; }, 10));
        // A reply without a usable list reaches the success block, not the failure block, and with
        // no list at all.
        EXPECT_FALSE(got) << "the success block gets none";
        EXPECT_EQ(Media::getMediaCount(gid), 10) << "the group is kept";
        EXPECT_EQ(DBCache::doubleForKey("update_" + gid), 1234.5);
    }
    // Switches the fault off so that the mixed-shape load below gets a normal reply.
    backend_.setFault("none");

    // Elements that are not objects are skipped; the rest is stored.
    const MediaList mixed = loadPage(listApi("?shape=mixed"), 0, gid);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->size(), 10u);
    EXPECT_EQ(Media::getMediaCount(gid), 10);
}

// ---- the list screen ----

TEST_F(MediaListTest, TheScreenPagesByTenWithALoadMoreRowWhileMoreMayFollow) {
    // There is no hot address, so row 0 is an item, not the carousel.
    show(config(listApi(), std::nullopt));
    waitForPage();
    const auto table = screen_->tableView();
    struct Step {
        const char* name;
        int rows;  // item rows held
        bool more;
        std::string lastTitle;
        int requestedOffset;
    };
    const Step steps[] = {
        {"first page of 10", 10, true, "新闻 10", 0},
        {"second page appends 11 to 20", 20, true, "新闻 20", 10},
        {"a page of 3 ends it", 23, false, "新闻 23", 20},
    };
    // The first step checks the page shown on opening. Each later step asks for the next page and
    // checks that its offset equals the number of rows already held.
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(s.name);
        if (i > 0) {
            backend_.clearRequests();
            screen_->loadMore();
            waitForPage();
            const platform::ArrayRef log = requestsTo("/mod/news/query.php");
            ASSERT_EQ(log->count(), 1u);
            EXPECT_EQ(querySet(log->get(0)), std::set<std::string>{"offset=" + std::to_string(s.requestedOffset)});
        }
        // offset() is the number of items held, which is also the offset the next page will ask
        // for.
        EXPECT_EQ(screen_->offset(), s.rows);
        EXPECT_EQ(screen_->hasMore(), s.more);
        // While more may follow, one extra row is kept for load-more. For example, after the first
        // page there are 10 items plus 1 row, 11 in all.
        ASSERT_EQ(table->numberOfRowsInSection(0), s.rows + (s.more ? 1 : 0));
        const auto last = NSIndexPath::indexPathForRow(table->numberOfRowsInSection(0) - 1, 0);
        // The last row's height tells the two rows apart: 48 for the load-more row, 80 for an item
        // row.
        EXPECT_EQ(table->rectForRowAtIndexPath(last).size.height, s.more ? 48 : 80);
        const auto lastItem = Media::getMediaAtIndex(s.rows - 1, *screen_->gid());
        ASSERT_TRUE(lastItem);
        EXPECT_EQ(lastItem->title(), s.lastTitle);
    }

    // A refresh asks for offset 0 and replaces the group.
    backend_.clearRequests();
    // A refresh asks for offset 0 and replaces the 23 held items with the first 10, so load-more
    // is back.
    screen_->update();
    waitForPage();
    EXPECT_EQ(screen_->offset(), 10);
    EXPECT_TRUE(screen_->hasMore());
    EXPECT_EQ(titles(*screen_->gid()), newsTitles(1, 10));
    EXPECT_EQ(table->pullDownView()->state(), 5) << "the refresh is closed";

    // A page of 9 ends the list: four more rows held make the next page start at 14.
    platform::ArrayRef extra = platform::Array::make();
    for (int i = 0; i < 4; ++i) extra->add(Value(Dictionary::of({{"title", "extra " + std::to_string(i)}})));
    // Adds four items straight to the store, outside any page, so the group holds 14.
    ASSERT_EQ(Media::addMedias(extra, *screen_->gid()), 4);
    // reload re-reads the group from the store: offset() becomes 14, and hasMore stays true from
    // the last full page.
    screen_->reload();
    EXPECT_EQ(screen_->offset(), 14);
    EXPECT_TRUE(screen_->hasMore());
    backend_.clearRequests();
    screen_->loadMore();
    // Offset 14 yields items 15 to 23, nine of them. 14 + 9 = 23, and a page of fewer than ten
    // ends the list, so no load-more row is left.
    waitForPage();
    EXPECT_EQ(querySet(requestsTo("/mod/news/query.php")->get(0)), std::set<std::string>{"offset=14"});
    EXPECT_EQ(screen_->offset(), 23);
    EXPECT_FALSE(screen_->hasMore());
    EXPECT_EQ(table->numberOfRowsInSection(0), 23);

    // Item rows use the two cell layouts, reused by their identifiers.
    auto first = cellAt(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "MediaTableViewCell2");
    EXPECT_EQ(first->titleLabel()->text(), "新闻 1");
    EXPECT_EQ(first->introLabel()->text(), "第 1 条新闻的摘要, 写给列表的第二行。");
    auto third = cellAt(2);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->reuseIdentifier(), "MediaTableViewCell") << "an item without a picture";
    EXPECT_FALSE(std::dynamic_pointer_cast<MediaTableViewCell2>(third));
}

TEST_F(MediaListTest, AGroupWithinTheHourShowsFromTheTableAndAStaleOneIsFetchedAgain) {
    // The group must be stamped at a known virtual time, so each case's age is measured from
    // 1800000000.
    tvapp::test::VirtualClock clock(1800000000.0);
    const std::string list = listApi();
    // The same gid the screen derives from its list address, the md5 of the normalised URL, so the
    // preloaded page is the group the screen will read.
    const std::string gid = common::utils::md5(app::core::Utils::url(list, nullptr));
    ASSERT_TRUE(loadPage(list, 0, gid));

    struct Case {
        const char* name;
        double age;
        bool fetches;
    };
    const Case cases[] = {{"3599 s old", 3599, false}, {"3601 s old", 3601, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3599 s is just inside the hour and 3601 s just past it. The stale case refetches and
        // restamps the group at 1800000000 + 3601.
        platform::Clock::setVirtual(1800000000.0 + c.age);
        backend_.clearRequests();
        // A new screen for each case, because freshness is judged when the screen opens.
        show(config(list, std::nullopt));
        if (c.fetches) {
            // While a stale group is refetched, the table shows no rows at all, even though the
            // old items are still stored.
            EXPECT_EQ(screen_->offset(), 0) << "no item rows while the stale group is fetched";
            EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 0);
            waitForPage();
        } else {
            EXPECT_FALSE(screen_->requestForKey(app::media::kLoadMediasKey));
        }
        EXPECT_EQ(requestsTo("/mod/news/query.php")->count(), c.fetches ? 1u : 0u);
        EXPECT_EQ(screen_->offset(), 10);
        EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 11) << "10 rows and the load-more row";
        ASSERT_TRUE(cellAt(0));
        EXPECT_EQ(cellAt(0)->titleLabel()->text(), "新闻 1");
    }

    // A refused refetch shows the stored rows again, with the message.
    platform::Clock::setVirtual(1800000000.0 + 2 * 3601);
    // With the backend refusing connections, the refetch fails. The stored ten rows come back
    // without a load-more row, and the message box shows.
    backend_.setFault("close");
    platform::LogCapture logs;
    show(config(list, std::nullopt));
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 0);
    waitForPage();
    EXPECT_EQ(screen_->offset(), 10);
    EXPECT_FALSE(screen_->hasMore()) << "no load-more row after a failure";
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 10);
    EXPECT_NE(Automation::dumpScreen().find("Network connection failed!"), std::string::npos);
    EXPECT_TRUE(logs.contains("request error:"));
    // A failed page leaves the stamp written by the last good page untouched.
    EXPECT_EQ(DBCache::doubleForKey("update_" + gid), 1800000000.0 + 3601) << "the time of the last good page stays";
}

TEST_F(MediaListTest, ATypeSelectionRewritesTheAddressesOnceEscapedAndNeverSendsTheName) {
    show(config(listApi(), std::nullopt));
    waitForPage();
    const std::string list = backend_.apiBase() + "/mod/news/list.php?c=1";
    const std::string hot = backend_.apiBase() + "/mod/news/hot.php";
    // The bar only serves as the sender of the selection; the option dictionary carries
    // everything.
    auto bar = MediaTypeView::create(CGRectMake(0, 0, 320, 32));
    backend_.clearRequests();
    // "hot" and "list" are addresses. "cid" is a parameter to add, and "name" is a label that must
    // never reach the backend.
    screen_->mediaTypeViewDidSelected(*bar,
                                      Dictionary::of({{"name", "x"}, {"hot", hot}, {"list", list}, {"cid", "3 4"}}));
    // The page request starts inside the selection call itself, before any pumping.
    ASSERT_TRUE(screen_->requestForKey(app::media::kLoadMediasKey)) << "a new address has no rows yet";
    waitForPage();
    ASSERT_TRUE(pumpUntil([&] { return screen_->hotView() && screen_->hotView()->pageCount() == 2; }, 10));

    // The list address already has a query, so the parameter joins with "&". Its value is escaped
    // once, the blank becoming %20.
    EXPECT_EQ(screen_->config()->listApi(), list + "&cid=3%204");
    ASSERT_TRUE(screen_->requestURL());
    // After the first page the request address carries the next page's offset, 10. It shows %20
    // and not a doubly escaped form.
    EXPECT_EQ(screen_->requestURL()->absoluteString(), list + "&cid=3%204&offset=10") << "escaped once";
    EXPECT_EQ(screen_->config()->hotApi(), hot);
    const platform::ArrayRef lists = requestsTo("/mod/news/list.php");
    ASSERT_EQ(lists->count(), 1u);
    // The backend decodes the query once, so the escaped "3%204" arrives as "3 4", next to the
    // list address's own c=1 and offset 0.
    EXPECT_EQ(querySet(lists->get(0)), (std::set<std::string>{"c=1", "cid=3 4", "offset=0"}));
    EXPECT_EQ(requestsTo("/mod/news/hot.php")->count(), 1u);
    const platform::ArrayRef all = backend_.requests();
    for (const Value& entry : *all)
        EXPECT_EQ(entry["query"].str().find("name"), std::string::npos) << entry["query"].str();
    EXPECT_EQ(screen_->offset(), 10);
    // With a hot address, row 0 is the carousel, then 10 items, then load-more, 12 in all.
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 12) << "carousel, 10 rows, load more";

    // The last http-valued key wins, in the option's key order; no "hot" drops the carousel.
    backend_.clearRequests();
    // Both "list" and "more" hold http addresses. "more" comes later in the option, so it becomes
    // the list address. It has no query, so cateid joins with "?".
    screen_->mediaTypeViewDidSelected(
        *bar, Dictionary::of({{"list", list}, {"more", backend_.apiBase() + "/mod/news/query.php"}, {"cateid", "2"}}));
    waitForPage();
    EXPECT_EQ(screen_->config()->listApi(), backend_.apiBase() + "/mod/news/query.php?cateid=2");
    EXPECT_FALSE(screen_->config()->hotApi());
    EXPECT_FALSE(screen_->hasHotMedia());
    // The earlier list address is no longer asked for once "more" has taken its place.
    EXPECT_EQ(requestsTo("/mod/news/list.php")->count(), 0u);
}

TEST_F(MediaListTest, TheTableSitsBelowTheTypeBarsFinalHeight) {
    // The type address makes the screen put a type bar at the top and fetch its rows.
    show(config(listApi(), std::nullopt, backend_.apiBase() + "/mod/news/category.php?type"));
    auto bar = std::dynamic_pointer_cast<MediaTypeView>(screen_->topTabbar());
    ASSERT_TRUE(bar);
    // The bar's rows arrive from their own request. The table may only be laid out against the
    // bar's final height after that.
    ASSERT_TRUE(pumpUntil([&] { return !bar->rows().empty(); }, 10)) << "no type rows within 10 s";
    waitForPage();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 32));
    // The table starts where the bar ends, at y = 32, and its 416-point height shrinks by the same
    // 32 points.
    EXPECT_EQ(screen_->tableView()->frame(), CGRectMake(0, 32, 320, 416 - 32)) << "no gap, no overlap";
    // Selecting the first type on load rewrites the list address with that type's parameter.
    EXPECT_EQ(screen_->config()->listApi(), listApi("?cateid=1")) << "the initial selection";
}

// ---- the carousel ----

TEST_F(MediaListTest, TheCarouselWrapsAroundOnTheClockAndStopsWithTheView) {
    // Virtual time, so the page changes are driven by clock.advance rather than by waiting.
    tvapp::test::VirtualClock clock;
    auto hot = makeCarousel();
    hot->setApi(hotApi());
    // Two hot items give two real pages. The scroll view holds four: a copy of the last item
    // before them and a copy of the first after them.
    ASSERT_TRUE(pumpUntil([&] { return hot->pageCount() == 2; }, 10)) << "no carousel within 10 s";
    std::vector<int> tags;
    for (const auto& page : hot->imgViews()) tags.push_back(page->tag());
    // The page tags give the item index per page: the copy of item 1, item 0, item 1, the copy of
    // item 0.
    EXPECT_EQ(tags, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(hot->curPageNo(), 1) << "opens on the first item";
    // Page 1 is the real first item at 1 * 290 points. The label counts real items only.
    EXPECT_EQ(hot->scrollView()->contentOffset().x, 290);
    EXPECT_EQ(hot->pageLabel()->text(), "1/2");
    EXPECT_EQ(hot->descLabel()->text(), "头条 1");
    ASSERT_TRUE(hot->timer() && hot->timer()->isValid());

    struct Tick {
        int page;
        const char* label;
    };
    // Each 6 s advance moves one page. The third tick starts on the copy at page 3 and ends on
    // page 2, as if the copy had been the real first page.
    const Tick ticks[] = {{2, "2/2"}, {3, "1/2"}, {2, "2/2"}};
    for (const Tick& t : ticks) {
        clock.advance(6.0);
        pumpPending();
        EXPECT_EQ(hot->curPageNo(), t.page);
        EXPECT_EQ(hot->scrollView()->contentOffset().x, 290.0 * t.page);
        EXPECT_EQ(hot->pageLabel()->text(), t.label);
    }
    // From the copy of the first item the jump to the real one is immediate.
    hot->scrollView()->setContentOffset(CGPointMake(290 * 3, 0));
    hot->updateScrollOffset();
    EXPECT_EQ(hot->curPageNo(), 1);
    EXPECT_EQ(hot->scrollView()->contentOffset().x, 290);
    hot->scrollView()->setContentOffset(CGPointMake(0, 0));
    hot->updateScrollOffset();
    EXPECT_EQ(hot->curPageNo(), 2);

    // The same address again loads nothing; the view going stops the timer.
    const auto request = hot->request();
    backend_.clearRequests();
    hot->setApi(hotApi());
    EXPECT_EQ(hot->request(), request);
    EXPECT_EQ(requestsTo("/mod/news/query.php")->count(), 0u);
    // The timer is kept through its own reference. Releasing the test's pointer to the carousel,
    // its only holder here, must then invalidate it.
    const platform::TimerRef timer = hot->timer();
    hot.reset();
    EXPECT_FALSE(timer->isValid());
}

TEST_F(MediaListTest, AnEmptyHotListBuildsNoPagesAndNoTimer) {
    auto hot = makeCarousel();
    // "empty" makes the backend answer with an empty hot list.
    hot->setApi(hotApi("empty"));
    const auto request = hot->request();
    ASSERT_TRUE(request);
    ASSERT_TRUE(pumpUntil([&] { return request->isFinished(); }, 10));
    pumpPending();
    EXPECT_EQ(hot->pageCount(), 0);
    EXPECT_TRUE(hot->imgViews().empty());
    // No pages means no image views in the scroll view and no timer to move between them.
    EXPECT_TRUE(hot->scrollView()->subviews().empty());
    EXPECT_FALSE(hot->timer());

    // Not an http address: nothing at all.
    auto none = makeCarousel();
    // An address that does not start with http is refused whole: no request starts and api() stays
    // empty.
    none->setApi(std::string("ftp://example/hot"));
    EXPECT_FALSE(none->request());
    EXPECT_FALSE(none->api());
}

TEST_F(MediaListTest, ScrollingTheCarouselRowAwayAndBackAsksNothing) {
    show(config(listApi(), hotApi()));
    waitForPage();
    ASSERT_TRUE(pumpUntil([&] { return screen_->hotView() && screen_->hotView()->pageCount() == 2; }, 10));
    // Weak pointers, so that the test holds neither the table nor the carousel. That is what lets
    // hot.expired() become true once the screen is released.
    std::weak_ptr<TableView> table = screen_->tableView();
    std::weak_ptr<MediaHotView> hot = screen_->hotView();
    const auto row0 = NSIndexPath::indexPathForRow(0, 0);
    // Row 0 is the carousel, 160 points high like its frame, and the screen refuses to select it.
    EXPECT_FALSE(screen_->willSelectRowAtIndexPath(*table.lock(), row0)) << "not selectable";
    EXPECT_EQ(table.lock()->rectForRowAtIndexPath(row0).size.height, 160);
    const auto request = hot.lock()->request();
    backend_.clearRequests();

    // At 400 points down, row 0 is out of the table. Its cell is gone and the carousel's timer is
    // dropped.
    table.lock()->setContentOffset(CGPointMake(0, 400));
    EXPECT_FALSE(table.lock()->cellForRowAtIndexPath(row0));
    EXPECT_FALSE(hot.lock()->timer()) << "stopped while out of the window";
    table.lock()->setContentOffset(CGPointMake(0, 0));
    pumpPending();
    // Back on screen, the row shows the same carousel object. It still has its earlier request and
    // is not loaded again.
    EXPECT_EQ(screen_->hotView(), hot.lock());
    EXPECT_EQ(hot.lock()->request(), request);
    EXPECT_EQ(requestsTo("/mod/news/query.php")->count(), 0u);
    const platform::TimerRef timer = hot.lock()->timer();
    ASSERT_TRUE(timer && timer->isValid()) << "running again on screen";

    // A tap on the page shown goes to the screen.
    {
        platform::LogCapture logs;
        // Image view 1 is the real first page, the one shown at rest.
        ASSERT_TRUE(Automation::tapView(hot.lock()->imgViews()[1]));
        EXPECT_TRUE(logs.contains("mediaHotView didSelectedItem"));
    }

    // A pull-down refresh reloads the carousel too.
    screen_->update();
    EXPECT_NE(hot.lock()->request(), request);
    waitForPage();
    ASSERT_TRUE(pumpUntil([&] { return hot.lock()->request()->isFinished(); }, 10));
    pumpPending();
    EXPECT_EQ(requestsTo("/mod/news/query.php")->count(), 2u) << "the list and the carousel";
    const platform::TimerRef timer2 = hot.lock()->timer();
    ASSERT_TRUE(timer2 && timer2->isValid());
    // Setting the carousel up again makes a new timer and invalidates the one before.
    EXPECT_FALSE(timer->isValid()) << "a new setup replaces the timer";

    // After the screen is gone the timer fires no more.
    window_.reset();
    screen_.reset();
    pumpPending();
    EXPECT_TRUE(hot.expired());
    EXPECT_FALSE(timer2->isValid());
}

// A failed hot list still shows what the group holds: a new carousel on the address, with the
// backend gone, builds its pages from the stored items.
TEST_F(MediaListTest, AFailedHotListStillShowsTheStoredItems) {
    // The first, successful load stores the two hot items. Only that stored group lets the second
    // carousel show anything.
    auto first = makeCarousel();
    first->setApi(hotApi());
    ASSERT_TRUE(pumpUntil([&] { return first->pageCount() == 2; }, 10)) << "no carousel within 10 s";
    first.reset();
    backend_.setFault("close");
    platform::LogCapture log;
    auto again = makeCarousel();
    again->setApi(hotApi());
    // The failure is seen through the logged error, not through the request, which the test never
    // reads here.
    ASSERT_TRUE(pumpUntil([&] { return log.contains("request error:"); }, 10)) << "the load did not fail";
    pumpPending();
    EXPECT_EQ(again->pageCount(), 2);
    EXPECT_EQ(again->descLabel()->text(), "头条 1");
    // The fault is switched off again so that the backend answers normally in teardown.
    backend_.setFault("none");
}

// Records the items the carousel hands over.
class HotTaps : public CarouselOwner {
public:
    void mediaHotViewDidSelectedItem(MediaHotView&, const app::media::MediaRef& item) override {
        titles.push_back(item ? item->title().value_or("") : "<none>");
    }
    // Titles in tap order.
    std::vector<std::string> titles;
};

TEST_F(MediaListTest, ATapOnACarouselPageDeliversThatPagesItem) {
    // The carousel is put into a shown window before it is tapped.
    auto holder = UIViewController::create();
    window_ = Automation::showRootViewController(holder);
    auto hot = makeCarousel();
    holder->view()->addSubview(hot);
    auto taps = std::make_shared<HotTaps>();
    // Replaces the shared carouselOwner_ set by makeCarousel. HotTaps derives from CarouselOwner,
    // so loading still goes through the list screen's loader.
    hot->setDelegate(taps);
    hot->setApi(hotApi());
    ASSERT_TRUE(pumpUntil([&] { return hot->pageCount() == 2; }, 10)) << "no carousel within 10 s";
    // Page 2 first, then page 1, so a delivery that ignored the current page would give the wrong
    // order. Page p holds item p, counting items from 1.
    for (int page : {2, 1}) {
        hot->scrollView()->setContentOffset(CGPointMake(290.0 * page, 0));
        hot->updateScrollOffset();
        ASSERT_EQ(hot->curPageNo(), page);
        ASSERT_TRUE(Automation::tapView(hot->imgViews()[page])) << page;
    }
    EXPECT_EQ(taps->titles, (std::vector<std::string>{"头条 2", "头条 1"}));
}

// ---- row pictures ----

TEST_F(MediaListTest, ARowPictureLandsInItsOwnItemOnly) {
    // "?pics=slow" makes the backend answer picture requests slowly, so scrolling happens while
    // they are still loading.
    show(config(listApi("?pics=slow"), std::nullopt));
    waitForPage();
    const std::string gid = *screen_->gid();
    const auto table = screen_->tableView();
    // Rows 0 and 1 asked for pictures; scroll them away, so their cells show other items.
    table->setContentOffset(CGPointMake(0, 80 * 6));
    ASSERT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    // A table without a queue has nothing loading, which counts as done as well.
    ASSERT_TRUE(pumpUntil([&] { return !table->queue() || table->queue()->operationCount() == 0; }, 15))
        << "pictures still loading after 15 s";
    pumpPending();

    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const auto item = Media::getMediaAtIndex(row, gid);
        ASSERT_TRUE(item);
        const auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        // A row keeps a picture file only if its cell is on screen and its item names a picture.
        const bool visibleWithPicture = cell && item->pic();
        if (!visibleWithPicture) {
            EXPECT_FALSE(item->data5()) << "nothing for an item not on screen or without a picture";
            continue;
        }
        ASSERT_TRUE(item->data5()) << "a visible row keeps its picture";
        // The kept file is this item's own picture.
        auto own = common::http::HttpRequest::requestWithURL(platform::net::Url::parse(*item->pic()));
        // Fetches the item's own picture straight from the backend, so the kept file can be
        // checked byte for byte against it.
        own->startSynchronous();
        EXPECT_EQ(fileBytes(*item->data5()), own->responseData().value_or("")) << *item->pic();
    }
    // Shown again, a row reads its kept file.
    platform::LogCapture logs;
    // Scrolling up and back brings rows 6 and on back on screen, where they read their kept files,
    // as the log shows.
    table->setContentOffset(CGPointMake(0, 0));
    table->setContentOffset(CGPointMake(0, 80 * 6));
    EXPECT_TRUE(logs.contains("read Media.cachePic"));
}

TEST_F(MediaListTest, ARefusedPictureLeavesTheThumbnail) {
    // "?pics=refuse" makes the backend turn picture requests away.
    show(config(listApi("?pics=refuse"), std::nullopt));
    waitForPage();
    const auto table = screen_->tableView();
    ASSERT_TRUE(pumpUntil([&] { return !table->queue() || table->queue()->operationCount() == 0; }, 15));
    pumpPending();
    auto cell = std::dynamic_pointer_cast<MediaTableViewCell2>(cellAt(0));
    ASSERT_TRUE(cell);
    // A refused picture leaves the placeholder and stores no file for the item.
    EXPECT_EQ(cell->imgView()->image(), UIImage::imageNamed("thumbnail.png"));
    EXPECT_FALSE(Media::getMediaAtIndex(0, *screen_->gid())->data5());

    // The cell shows only pictures of at least 5 x 5 points.
    cell->setImg(UIImage::imageWithContentsOfFile(tvapp::test::sourceDir() + "/resources/arrow_left.png"));
    EXPECT_NE(cell->imgView()->image(), UIImage::imageNamed("thumbnail.png"));
    // A null picture puts the placeholder back.
    cell->setImg(nullptr);
    EXPECT_EQ(cell->imgView()->image(), UIImage::imageNamed("thumbnail.png"));
    // Makes a blank image of exactly the given size through a graphics context.
    auto picture = [](double width, double height) {
        UIGraphicsBeginImageContext({width, height});
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image;
    };
    const struct {
        double width, height;
        bool shown;
    } sizes[] = {{4, 4, false}, {4, 5, false}, {5, 4, false}, {5, 5, true}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto image = picture(c.width, c.height);
        cell->setImg(image);
        EXPECT_EQ(cell->imgView()->image(), c.shown ? image : UIImage::imageNamed("thumbnail.png"));
    }
}

// A kept picture file is decoded and scaled off the main thread: the row shows "thumbnail.png"
// until it comes, and a row reused for another item, or shown another picture meanwhile, never
// shows it. The second ask of a file answers at once, scaled for the row.
TEST_F(MediaListTest, ARowPictureFileComesToTheRowOnlyWhileItStillWantsIt) {
    const std::string folder = tvapp::test::makeTempDir("row-pictures");
    // Writes a 320 x 200 PNG filled with one colour and returns its path. The fill colour is how
    // shown() later tells the files apart.
    const auto writePicture = [&](const std::string& name, const UIColorRef& colour) {
        UIGraphicsBeginImageContext(CGSizeMake(320, 200));
        UIGraphicsGetCurrentContext()->setFillColorWithColor(colour);
        UIGraphicsGetCurrentContext()->fillRect(CGRectMake(0, 0, 320, 200));
        const UIImageRef image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        EXPECT_TRUE(platform::FileUtil::writeFileAtomically(folder + "/" + name, UIImagePNGRepresentation(image)));
        return folder + "/" + name;
    };
    const std::string other = writePicture("other.png", UIColor::blueColor());
    // "thumbnail" means the placeholder object itself. Otherwise the pixel at (10, 10) is red for
    // the asked file and anything else for the other file.
    const auto shown = [](const MediaTableViewCell2& cell) -> std::string {
        const UIImageRef& image = cell.imgView()->image();
        if (image == UIImage::imageNamed("thumbnail.png")) return "thumbnail";
        return image->CGImage()->pixelAt(10, 10) == RGBA8{255, 0, 0, 255} ? "asked" : "other";
    };
    const struct {
        const char* what;
        std::function<void(MediaTableViewCell2&)> meanwhile;
        const char* shownAfter;
    } cases[] = {
        {"still wanted", [](MediaTableViewCell2&) {}, "asked"},
        {"reused for an item whose picture is downloading",
         [](MediaTableViewCell2& cell) {
             cell.prepareForReuse();
             // Reuse plus a null picture is how a row is set up for an item whose picture is still
             // downloading.
             cell.setImg(nullptr);
         },
         "thumbnail"},
        {"shown another file", [&](MediaTableViewCell2& cell) { cell.setImgFile(other); }, "other"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own, so that none is kept from the case before.
        const std::string file = writePicture("asked-" + std::to_string(++n) + ".png", UIColor::redColor());
        // Loading from the second nib gives the picture layout. The cast fails, and the ASSERT
        // stops the case, if it does not.
        auto cell = std::dynamic_pointer_cast<MediaTableViewCell2>(MediaTableViewCell::loadFromNib(kMediaCellNib2));
        ASSERT_TRUE(cell);
        cell->setImgFile(file);
        EXPECT_EQ(shown(*cell), "thumbnail");
        // The file is decoded in the background, so right after the call the row still shows the
        // placeholder and reports that it is loading.
        ASSERT_TRUE(cell->isImgFileLoading());
        c.meanwhile(*cell);
        // Waits until the shared thumbnail cache has no file loading, that is, until the asked
        // file has been decoded.
        ASSERT_TRUE(pumpUntil([] { return common::ext::ThumbnailCache::shared()->loading().empty(); }, 10));
        pumpPending();
        EXPECT_EQ(shown(*cell), c.shownAfter);
        EXPECT_FALSE(cell->isImgFileLoading());
        // The second ask of the same file is answered from the cache at once, with no loading
        // step, whatever the case did meanwhile.
        cell->setImgFile(file);
        EXPECT_FALSE(cell->isImgFileLoading());
        EXPECT_EQ(shown(*cell), "asked");
        // The 320-point-wide source comes back 192 pixels wide, scaled for the row.
        EXPECT_EQ(cell->imgView()->image()->CGImage()->width(), 192) << "scaled for the row";
    }
}

// ---- pictures for a person ----

TEST_F(MediaListTest, SnapshotsOfTheListScreen) {
    // List, hot and type addresses together, so the first picture holds the type bar, the carousel
    // and the rows.
    show(config(listApi(), hotApi(), backend_.apiBase() + "/mod/news/category.php?type"));
    auto bar = std::dynamic_pointer_cast<MediaTypeView>(screen_->topTabbar());
    ASSERT_TRUE(bar);
    ASSERT_TRUE(pumpUntil([&] { return !bar->rows().empty(); }, 10));
    // The "推荐" tab carries the hot address.
    bar->rows()[0]->btns()[0]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    waitForPage();
    // The picture is taken only once the carousel has two pages, its first real page has an image,
    // and the table's picture queue exists and is empty.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto hot = screen_->hotView();
            return hot && hot->pageCount() == 2 && hot->imgViews()[1]->image() && screen_->tableView()->queue() &&
                   screen_->tableView()->queue()->operationCount() == 0;
        },
        15));
    pumpPending();
    EXPECT_TRUE(Automation::snapshotScreen(snapshotPath("media-list-carousel-types.png")));

    const auto table = screen_->tableView();
    // Scrolling to the last row brings the load-more row into the picture.
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(table->numberOfRowsInSection(0) - 1, 0),
                                  UITableViewScrollPositionBottom, false);
    EXPECT_TRUE(Automation::snapshotScreen(snapshotPath("media-list-load-more.png")));

    backend_.setFault("close");
    // A new screen on an address whose list is empty, with the backend refusing connections, so
    // the empty table and the refusal message are shown together.
    show(config(listApi("?empty"), std::nullopt));
    waitForPage();
    EXPECT_EQ(screen_->tableView()->numberOfRowsInSection(0), 0);
    // The headless UI shows a fade's end at once; the picture shows the box before its fade.
    const auto box = screen_->indicatorView();
    ASSERT_TRUE(box) << "no message";
    // Full opacity and the identity transform put the message box back as it looks before its
    // fade.
    box->setAlpha(1);
    box->setTransform(CGAffineTransformIdentity);
    EXPECT_TRUE(Automation::snapshotScreen(snapshotPath("media-list-empty-refused.png")));
}

}  // namespace
