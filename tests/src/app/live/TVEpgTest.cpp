// The guide store and adaptor on a real SQLite file, in the Asia/Shanghai zone, against a
// loopback guide server: placeholders, bridging to stored neighbours, whole days replaced,
// failed replies keeping what was stored.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/app/core/Utils.h"
#include "src/app/live/TVEpg.h"
#include "src/app/live/TVEpgAdaptor.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONSerializing.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PinnedZone.h"
#include "tests/support/RunLoopPump.h"

namespace {

using app::live::TVEpg;
using app::live::TVEpgAdaptor;
using app::live::TVEpgAdaptorDelegate;
using platform::Value;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// 2026-12-12 00:00:00 in Asia/Shanghai.
constexpr int64_t kDay = 1797004800;
// Seconds in an hour; all guide times are epoch seconds.
constexpr int64_t kH = 3600;
// The channel that every row in these tests belongs to.
constexpr const char* kChannel = "c1";

using Span = std::pair<int64_t, int64_t>;

// Counts delegate calls. Tests wait for did to grow and compare will with did to see whether a
// begun update was answered.
class Recorder : public TVEpgAdaptorDelegate {
public:
    void epgWillUpdate(TVEpgAdaptor&) override { ++will; }
    void epgDidUpdate(TVEpgAdaptor&) override { ++did; }
    int will = 0;
    int did = 0;
};

// The day's programmes, relative to the start of the day the guide's "timestamp" ends.
const std::vector<std::pair<Span, const char*>> kSchedule = {
    {{6 * kH, 8 * kH}, "早间新闻"}, {{8 * kH, 12 * kH}, "电视剧"}, {{12 * kH + 1800, 13 * kH}, "午间新闻"},
    {{13 * kH, 16 * kH}, "电影"},   {{19 * kH, 20 * kH}, "联播"},  {{20 * kH, 22 * kH}, "综艺"},
};

// dayEnd is the last second of a day, the "t" a request carries, so dayEnd - 86399 is that day's
// midnight. The schedule is shifted onto it, leaving gaps at 00:00-06:00, 12:00-12:30, 16:00-19:00
// and 22:00-24:00.
std::string guideReply(int64_t dayEnd) {
    const int64_t dayStart = dayEnd - 86399;
    platform::ArrayRef list = platform::Array::make();
    for (const auto& [span, name] : kSchedule)
        list->add(
            Value(platform::Dictionary::of({{"name", Value(name)},
                                            {"start_time", Value(static_cast<long long>(dayStart + span.first))},
                                            {"end_time", Value(static_cast<long long>(dayStart + span.second))}})));
    // The reply holds the programme list as the first element of a "result" array.
    return common::json::serializing::JSONString(
               Value(platform::Dictionary::of({{"result", Value(platform::Array::of({Value(list)}))}})))
        .str();
}

// Pins the zone so guide days begin at that zone's midnight. The "/epg" route answers according to
// mode_, and the adaptor's template sends the channel and the day end as c and t.
class TVEpgTest : public app::core::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        zone_ = std::make_unique<tvapp::test::PinnedZone>("Asia/Shanghai", "zh_CN");
        recorder_ = std::make_shared<Recorder>();
        // In Good mode the day is read from t, so each request gets the schedule of the day it
        // names.
        server_.route("/epg", [this](const TestRequest& request) {
            switch (mode_.load()) {
                case Mode::Refuse: return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
                case Mode::Status500: return TestResponse::text("busy", 500);
                case Mode::NotJson: return TestResponse::text("<html/>", 200, "text/html");
                case Mode::NoResult: return TestResponse::text(R"({"result":{}})", 200, "application/json");
                case Mode::Good: break;
            }
            const std::string query = request.query();
            // Takes everything after "t=", so t must be the query's last parameter, as the
            // template puts it.
            const int64_t dayEnd = std::stoll(query.substr(query.find("t=") + 2));
            return TestResponse::text(guideReply(dayEnd), 200, "application/json");
        });
        adaptor_ = TVEpgAdaptor::create(recorder_, server_.url("/epg?c={channelid}&t={timestamp}"));
    }
    // Tears down in the reverse order of SetUp: the adaptor first, then the zone, then the store.
    void TearDown() override {
        adaptor_.reset();
        zone_.reset();
        StoreFixture::TearDown();
    }
    // Asks for t and waits for the reply, when one is requested.
    void ask(int64_t t) {
        // setChannelId may answer from the table without a request. A request counts as sent if
        // the server already saw it or request() is still running, and only then does ask wait for
        // the delegate.
        const int before = recorder_->did;
        const size_t requests = server_.requestCount();
        adaptor_->setChannelId(kChannel, t);
        if (server_.requestCount() == requests && !adaptor_->request()) return;
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return recorder_->did > before; }, 10)) << "no guide reply in 10 s";
    }
    // The condition is pasted into the SQL as written. Rows come back as (start, end) pairs
    // ordered by start time.
    std::vector<Span> rows(const char* where) {
        std::vector<Span> out;
        auto rs = raw().executeQuery(std::string("SELECT start_time, end_time FROM epg WHERE ") + where +
                                     " ORDER BY start_time");
        while (rs && rs->next()) out.emplace_back(rs->longLongIntForColumnIndex(0), rs->longLongIntForColumnIndex(1));
        return out;
    }
    // Walks the day through the index accessors, which skip placeholders, so a "?" would show a
    // nameless row getting through.
    std::vector<std::string> namedRowsOfDay(int64_t day) {
        std::vector<std::string> names;
        for (int i = 0; i < TVEpg::getCountByChannel(kChannel, day); ++i)
            names.push_back(TVEpg::getEpgByChannelAtIndex(kChannel, i, day)->name().value_or("?"));
        return names;
    }

    // Read by the route handler on each request; it is set between requests to choose a fault.
    enum class Mode { Good, Refuse, Status500, NotJson, NoResult };
    std::atomic<Mode> mode_{Mode::Good};
    HttpTestServer server_;
    std::unique_ptr<tvapp::test::PinnedZone> zone_;
    std::shared_ptr<Recorder> recorder_;
    std::shared_ptr<TVEpgAdaptor> adaptor_;
};

// Names in schedule order, the order in which a fully stored day should list them.
std::vector<std::string> scheduleNames() {
    std::vector<std::string> names;
    for (const auto& entry : kSchedule) names.push_back(entry.second);
    return names;
}

// splitFrom cuts [start, end) at every full hour into nameless pieces: 10:30 to 12:15 gives
// 10:30-11:00, 11:00-12:00 and 12:00-12:15. A range inside one hour gives one piece, and an empty
// or reversed range gives none.
TEST_F(TVEpgTest, PlaceholdersEndOnFullHours) {
    struct Case {
        Span range;
        std::vector<Span> pieces;
    };
    const Case cases[] = {
        {{kDay + 10 * kH + 1800, kDay + 12 * kH + 900},
         {{kDay + 10 * kH + 1800, kDay + 11 * kH},
          {kDay + 11 * kH, kDay + 12 * kH},
          {kDay + 12 * kH, kDay + 12 * kH + 900}}},
        {{kDay + 11 * kH, kDay + 13 * kH}, {{kDay + 11 * kH, kDay + 12 * kH}, {kDay + 12 * kH, kDay + 13 * kH}}},
        {{kDay + 3 * kH, kDay + 6 * kH},
         {{kDay + 3 * kH, kDay + 4 * kH}, {kDay + 4 * kH, kDay + 5 * kH}, {kDay + 5 * kH, kDay + 6 * kH}}},
        {{kDay + 10 * kH + 60, kDay + 10 * kH + 120}, {{kDay + 10 * kH + 60, kDay + 10 * kH + 120}}},
        {{kDay + 12 * kH, kDay + 12 * kH}, {}},
        {{kDay + 13 * kH, kDay + 12 * kH}, {}},
    };
    for (const Case& c : cases) {
        // Traces the start as seconds into the day.
        SCOPED_TRACE(c.range.first - kDay);
        std::vector<Span> got;
        const platform::ArrayRef pieces = adaptor_->splitFrom(c.range.first, c.range.second);
        for (const Value& piece : *pieces) {
            EXPECT_TRUE(piece["name"].isNull());
            got.emplace_back(piece["start_time"].longLongValue(), piece["end_time"].longLongValue());
        }
        EXPECT_EQ(got, c.pieces);
    }
}

// A stored row that ends at most 75599 s before the day's start, or starts at most 10800 s after
// its end, is joined to the day by placeholders. One second further leaves the gap open.
TEST_F(TVEpgTest, GapsToStoredNeighboursAreClosedOnlyWhenNear) {
    struct Case {
        const char* what;
        Span neighbour;
        bool joined;
    };
    // The day under test, from midnight to the next midnight.
    const int64_t start = kDay, end = kDay + 86400;
    const Case cases[] = {
        {"ends 75599 s before", {start - 75599 - kH, start - 75599}, true},
        {"ends 75600 s before", {start - 75600 - kH, start - 75600}, false},
        {"starts 10800 s after", {end + 10800, end + 10800 + kH}, true},
        {"starts 10801 s after", {end + 10801, end + 10801 + kH}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TVEpg::clearByChannel(kChannel));
        ASSERT_TRUE(
            TVEpg::addEpg(platform::Dictionary::of({{"channel_id", Value(kChannel)},
                                                    {"name", Value("邻")},
                                                    {"start_time", Value(static_cast<long long>(c.neighbour.first))},
                                                    {"end_time", Value(static_cast<long long>(c.neighbour.second))}})));
        // Made without a delegate or guide template, so parseEpg can be called directly with no
        // request in flight.
        std::shared_ptr<TVEpgAdaptor> filler = TVEpgAdaptor::create(nullptr, std::nullopt);
        filler->setChannelId(kChannel, kDay + 12 * kH);  // not an http address: requests nothing
        EXPECT_FALSE(filler->request());
        // Even an empty programme list fills the day. The numbers in the queries below are kDay
        // and kDay + 86400.
        filler->parseEpg(platform::Array::make(), start, end);
        const auto day = rows("name IS NULL AND start_time>=1797004800 AND start_time<1797091200");
        EXPECT_EQ(day.size(), 24u) << "an empty reply fills the day hour by hour";
        // The neighbour lies before the day when it ends by the day's start.
        const bool before = c.neighbour.second <= start;
        const auto bridge =
            before ? rows("name IS NULL AND start_time<1797004800") : rows("name IS NULL AND start_time>=1797091200");
        EXPECT_EQ(!bridge.empty(), c.joined);
        if (c.joined) {
            // A bridge runs from the neighbour's end to midnight, or from the day's end to the
            // neighbour's start, leaving no hole at either side.
            EXPECT_EQ(bridge.front().first, before ? c.neighbour.second : end);
            EXPECT_EQ(bridge.back().second, before ? start : c.neighbour.first);
        }
    }
}

// At 14:00 the programme on air is the 13:00-16:00 one, and the first ask requests t as the day's
// last second. Asking for yesterday's 14:00 requests that day and moves the current programme to
// yesterday's 13:00 start. Asking for today again is answered from the table, so neither the
// request count nor the delegate counts rise.
TEST_F(TVEpgTest, SwitchingDaysReplacesEachDayExactlyWithoutDuplicates) {
    const int64_t today = kDay + 14 * kH, yesterday = today - 86400;
    ask(today);
    EXPECT_EQ(server_.requestCount(), 1u);
    EXPECT_EQ(server_.requests()[0].query(), "c=c1&t=" + std::to_string(kDay + 86399)) << "the end of the asked day";
    ASSERT_TRUE(adaptor_->curEpg());
    EXPECT_EQ(adaptor_->curEpg()->name(), "电影");
    ask(yesterday);
    EXPECT_EQ(server_.requestCount(), 2u);
    EXPECT_EQ(adaptor_->curEpg()->startTime(), yesterday - kH) << "the current programme follows the day";
    ask(today);
    EXPECT_EQ(server_.requestCount(), 2u) << "a named row on air is answered from the table";
    EXPECT_EQ(adaptor_->curEpg()->name(), "电影");

    EXPECT_EQ(namedRowsOfDay(today), scheduleNames());
    EXPECT_EQ(namedRowsOfDay(yesterday), scheduleNames());
    EXPECT_EQ(raw().intForQuery("SELECT count(*) FROM epg"),
              raw().intForQuery("SELECT count(DISTINCT start_time) FROM epg"))
        << "no two rows start together";
    const auto placeholders = rows("name IS NULL AND start_time>=1797004800 AND start_time<1797091200");
    EXPECT_EQ(placeholders.front(), Span(kDay, kDay + kH));
    EXPECT_EQ(placeholders.back(), Span(kDay + 23 * kH, kDay + 86400)) << "the day is filled to its end";
    // Today's placeholders are six for 00:00-06:00, one for 12:00-12:30, three for 16:00-19:00 and
    // two for 22:00-24:00, twelve in all.
    EXPECT_EQ(placeholders.size(), 6u + 1 + 3 + 2);
    EXPECT_EQ(recorder_->will, 2);
    EXPECT_EQ(recorder_->did, 2);

    ask(today + 6 * kH);  // 20:00 to 21:00... a named row
    EXPECT_EQ(server_.requestCount(), 2u);
    ask(today + 3 * kH + 600);  // 17:10, a placeholder: asked again, and the day replaced again
    EXPECT_EQ(server_.requestCount(), 3u);
    // The replaced day keeps one row per programme, with no copies left from the first fetch.
    EXPECT_EQ(namedRowsOfDay(today), scheduleNames());
    EXPECT_EQ(raw().intForQuery("SELECT count(*) FROM epg"),
              raw().intForQuery("SELECT count(DISTINCT start_time) FROM epg"));
}

// Each fault is tried in turn against a stored day. The table must stay as it was, row for row;
// the delegate must still hear did; and no request may be left running.
TEST_F(TVEpgTest, AFailedReplyKeepsTheStoredGuideAndStillTellsTheDelegate) {
    const int64_t t = kDay + 14 * kH;
    ask(t);
    const auto stored = rows("1");
    ASSERT_FALSE(stored.empty());
    for (Mode mode : {Mode::Refuse, Mode::Status500, Mode::NotJson, Mode::NoResult}) {
        SCOPED_TRACE(static_cast<int>(mode));
        mode_ = mode;
        const int before = recorder_->did;
        adaptor_->loadEpg(t, true);
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return recorder_->did > before; }, 10)) << "no update in 10 s";
        // rows("1") selects every row, so any insert or delete made by a failed reply would show
        // here.
        EXPECT_EQ(rows("1"), stored);
        EXPECT_FALSE(adaptor_->request());
    }
}

// The second setChannelId replaces the first request: will is counted twice but did only once, and
// only the second day is stored.
TEST_F(TVEpgTest, AReplacedRequestReachesNothing) {
    adaptor_->setChannelId(kChannel, kDay + 14 * kH - 86400);
    adaptor_->setChannelId(kChannel, kDay + 14 * kH);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return recorder_->did > 0; }, 10));
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return server_.requestCount() >= 1; }, 10));
    // A condition that is never true turns pumpUntil into a plain 0.3 s wait, giving a late answer
    // to the replaced request time to show in did or in the table.
    tvapp::test::pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder_->did, 1);
    EXPECT_EQ(recorder_->will, 2);
    EXPECT_EQ(namedRowsOfDay(kDay).size(), kSchedule.size());
    EXPECT_EQ(TVEpg::getCountByChannel(kChannel, kDay - 86400), 0) << "the replaced day stored nothing";
}

// A placeholder and a named row share 01:00-02:00. The on-air lookup picks the named row, the
// day's count sees only that row, and at 02:00, its end, nothing is on air.
TEST_F(TVEpgTest, TheOnAirLookUpPrefersANamedRowAndDayListsSkipPlaceholders) {
    for (const Value& row :
         {Value(TVEpgAdaptor::createEpgWithStime(kChannel, kDay + kH, kDay + 2 * kH)),
          Value(platform::Dictionary::of({{"channel_id", Value(kChannel)},
                                          {"name", Value("夜间")},
                                          {"start_time", Value(static_cast<long long>(kDay + kH))},
                                          {"end_time", Value(static_cast<long long>(kDay + 2 * kH))}}))})
        ASSERT_TRUE(TVEpg::addEpg(row.dict()));
    auto onAir = TVEpg::getEpgByChannel(kChannel, kDay + kH + 5);
    ASSERT_TRUE(onAir);
    EXPECT_EQ(onAir->name(), "夜间");
    EXPECT_EQ(TVEpg::getCountByChannel(kChannel, kDay + 20 * kH), 1);
    EXPECT_FALSE(TVEpg::getEpgByChannel(kChannel, kDay + 2 * kH)) << "the end is not on air";
}

// ---- the day's replies and the steps around the current programme ----

class TVEpgStepTest : public TVEpgTest {
protected:
    // Inserts a named row straight into the table, with no request.
    static void store(const char* name, int64_t start, int64_t end) {
        ASSERT_TRUE(TVEpg::addEpg(platform::Dictionary::of({{"channel_id", Value(kChannel)},
                                                            {"name", Value(name)},
                                                            {"start_time", Value(static_cast<long long>(start))},
                                                            {"end_time", Value(static_cast<long long>(end))}})));
    }
    // Makes the named row on air at t current, without a request.
    void current(int64_t t) {
        // The row on air must already be stored, so setChannelId must answer from the table; a
        // running request here would mean the lookup missed it.
        adaptor_->setChannelId(kChannel, t);
        ASSERT_TRUE(adaptor_->curEpg());
        ASSERT_FALSE(adaptor_->request());
    }
    // Tells an absent row apart from a nameless placeholder in expectations.
    static std::string nameOf(const app::live::TVEpgRef& row) {
        return row ? row->name().value_or("<placeholder>") : "<none>";
    }
    // Gives an empty span when there is no row, which the step cases use as their expected answer
    // when a step requests instead.
    static Span spanOf(const app::live::TVEpgRef& row) { return row ? Span(row->startTime(), row->endTime()) : Span(); }
    // The guide day a running request asks for ("t", the end of that day), or 0 without one.
    int64_t requestedDayEnd() {
        if (!adaptor_->request()) return 0;
        const auto url = adaptor_->request()->url();
        const std::string query = url ? url->query().value_or("") : std::string();
        return std::stoll(query.substr(query.find("t=") + 2));
    }
    // Builds a reply list with absolute times, for parseEpg called directly.
    static platform::ArrayRef programmes(const std::vector<std::pair<Span, const char*>>& list) {
        platform::ArrayRef out = platform::Array::make();
        for (const auto& [span, name] : list)
            out->add(Value(platform::Dictionary::of({{"name", Value(name)},
                                                     {"start_time", Value(static_cast<long long>(span.first))},
                                                     {"end_time", Value(static_cast<long long>(span.second))}})));
        return out;
    }
};

// getPrevious and getNext only look, while previous, next and getEpgByStartTime move the current
// programme. Every row is stored, so no step requests. The lookup at 06:00:05 lands in the
// 06:00-08:00 row.
TEST_F(TVEpgStepTest, StepsGoToTheProgrammeJustBeforeOrAfter) {
    store("早", kDay + 6 * kH, kDay + 8 * kH);
    store("晨", kDay + 8 * kH, kDay + 9 * kH);
    store("前", kDay + 9 * kH, kDay + 10 * kH);
    store("当前", kDay + 10 * kH, kDay + 11 * kH);
    store("后", kDay + 11 * kH, kDay + 12 * kH);
    current(kDay + 10 * kH + 60);
    EXPECT_EQ(nameOf(adaptor_->getPrevious()), "前") << "the nearest of the earlier ones";
    EXPECT_EQ(nameOf(adaptor_->getNext()), "后");
    EXPECT_EQ(nameOf(adaptor_->curEpg()), "当前") << "looking moves nothing";
    EXPECT_EQ(nameOf(adaptor_->previous()), "前");
    EXPECT_EQ(nameOf(adaptor_->previous()), "晨");
    EXPECT_EQ(nameOf(adaptor_->curEpg()), "晨");
    EXPECT_EQ(nameOf(adaptor_->next()), "前");
    EXPECT_EQ(nameOf(adaptor_->next()), "当前");
    EXPECT_EQ(nameOf(adaptor_->getEpgByStartTime(kDay + 6 * kH + 5)), "早");
    EXPECT_EQ(nameOf(adaptor_->curEpg()), "早");
    EXPECT_FALSE(adaptor_->request());
}

// A step towards a neighbour at most 10800 s away fills the gap with hourly placeholders and
// returns the first one. Beyond that, or with no neighbour, the step returns nothing and requests
// the day on that side: kDay + 2 * 86400 - 1 ends the next day, and kDay - 1 ends the previous
// one. Backwards the limit is also 10800 s, unlike the 75599 s bridging a reply gets.
TEST_F(TVEpgStepTest, AStepFillsANearGapAndRequestsTheDayBeyondAFarOne) {
    // The current programme is 10:00-11:00; a neighbour lies `gap` seconds beyond it.
    struct Case {
        const char* what;
        bool forward;
        std::optional<int64_t> gap;  // none: no neighbour at all
        Span answer;                 // the placeholder answered; empty when the step requests
        int64_t requestedDayEnd;     // the guide day asked for, 0 for none
    };
    const int64_t curStart = kDay + 10 * kH, curEnd = kDay + 11 * kH;
    const Case cases[] = {
        {"next over 10800 s", true, 10800, {curEnd, curEnd + kH}, 0},
        {"next over 10801 s", true, 10801, {}, kDay + 2 * 86400 - 1},
        {"previous over 10800 s", false, 10800, {curStart - kH, curStart}, 0},
        {"previous over 10801 s", false, 10801, {}, kDay - 1},
        {"previous over 75599 s", false, 75599, {}, kDay - 1},
        {"no previous", false, std::nullopt, {}, kDay - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh adaptor and a cleared table for each case, so nothing from the last case is
        // current or stored.
        adaptor_ = TVEpgAdaptor::create(recorder_, server_.url("/epg?c={channelid}&t={timestamp}"));
        ASSERT_TRUE(TVEpg::clearByChannel(kChannel));
        store("当前", curStart, curEnd);
        if (c.gap && c.forward) store("邻", curEnd + *c.gap, curEnd + *c.gap + kH);
        if (c.gap && !c.forward) store("邻", curStart - *c.gap - kH, curStart - *c.gap);
        current(curStart);
        const app::live::TVEpgRef answer = c.forward ? adaptor_->next() : adaptor_->previous();
        EXPECT_EQ(spanOf(answer), c.answer);
        if (answer) {
            EXPECT_TRUE(answer->isPlaceholder());
            EXPECT_EQ(spanOf(adaptor_->curEpg()), c.answer);
            const auto gapRows = c.forward
                                     ? rows(("start_time>=" + std::to_string(curEnd) + " AND name IS NULL").c_str())
                                     : rows(("start_time<" + std::to_string(curStart) + " AND name IS NULL").c_str());
            // A 10800 s gap is three hours, so three placeholders.
            EXPECT_EQ(gapRows.size(), 3u) << "the gap filled hour by hour";
        } else {
            EXPECT_EQ(nameOf(adaptor_->curEpg()), "当前") << "a step that finds nothing keeps the current one";
            EXPECT_EQ(raw().intForQuery("SELECT count(*) FROM epg WHERE name IS NULL"), 0);
        }
        EXPECT_EQ(requestedDayEnd(), c.requestedDayEnd);
        // Waits out a running request so its reply lands before the next case clears the table.
        if (adaptor_->request()) {
            const int before = recorder_->did;
            ASSERT_TRUE(tvapp::test::pumpUntil([&] { return recorder_->did > before; }, 10));
        }
    }
}

// The one-hour gap before the current programme is filled with one placeholder. The 10801 s gap
// after it is left open and the next day is requested, while the current programme stays.
TEST_F(TVEpgStepTest, LoadMoreFillsANearGapBeforeAndRequestsBeyondAFarOneAfter) {
    store("前", kDay + 8 * kH, kDay + 9 * kH);
    store("当前", kDay + 10 * kH, kDay + 11 * kH);
    store("后", kDay + 11 * kH + 10801, kDay + 11 * kH + 10801 + kH);
    current(kDay + 10 * kH);
    adaptor_->loadMore();
    EXPECT_EQ(rows("name IS NULL"), (std::vector<Span>{{kDay + 9 * kH, kDay + 10 * kH}}));
    EXPECT_EQ(requestedDayEnd(), kDay + 2 * 86400 - 1);
    EXPECT_EQ(nameOf(adaptor_->curEpg()), "当前");
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return recorder_->did > 0; }, 10));
}

TEST_F(TVEpgStepTest, ATimeWithoutARowRequestsItsDayAndKeepsTheCurrentProgramme) {
    store("当前", kDay + 10 * kH, kDay + 11 * kH);
    current(kDay + 10 * kH);
    // 05:00 of the next day has no row, so nothing is returned, that day is requested and the
    // current programme stays.
    EXPECT_FALSE(adaptor_->getEpgByStartTime(kDay + 86400 + 5 * kH));
    EXPECT_EQ(requestedDayEnd(), kDay + 2 * 86400 - 1);
    EXPECT_EQ(nameOf(adaptor_->curEpg()), "当前");
    // Waits for the request so its reply is handled before teardown.
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return recorder_->did > 0; }, 10));
}

// parseEpg keeps only programmes starting within [start, end): the one begun before midnight and
// the one starting at end are dropped. No placeholder begins before 00:30, where the first kept
// programme starts. The overlapping 08:00-10:00 and 09:00-11:00 programmes leave no gap between
// them.
TEST_F(TVEpgStepTest, AReplyKeepsOnlyTheProgrammesStartingInItsDay) {
    std::shared_ptr<TVEpgAdaptor> filler = TVEpgAdaptor::create(nullptr, std::nullopt);
    filler->setChannelId(kChannel, kDay + 12 * kH);  // not an http address: requests nothing
    const int64_t start = kDay, end = kDay + 86400;
    filler->parseEpg(programmes({{{kDay - 1800, kDay + 1800}, "跨夜"},
                                 {{kDay + 1800, kDay + 3600}, "零点半"},
                                 {{kDay + 8 * kH, kDay + 10 * kH}, "甲"},
                                 {{kDay + 9 * kH, kDay + 11 * kH}, "乙"},
                                 {{kDay + 86400, kDay + 86400 + kH}, "明天"}}),
                     start, end);
    EXPECT_EQ(namedRowsOfDay(kDay), (std::vector<std::string>{"零点半", "甲", "乙"}));
    EXPECT_EQ(TVEpg::getCountByChannel(kChannel, kDay + 86400), 0) << "the next day's programme is not kept";
    EXPECT_TRUE(rows("start_time<1797004800").empty()) << "one begun before midnight is not kept";
    EXPECT_TRUE(rows(("name IS NULL AND start_time<" + std::to_string(kDay + 1800)).c_str()).empty())
        << "it still covers the start of the day";
    EXPECT_TRUE(rows(("name IS NULL AND start_time>=" + std::to_string(kDay + 8 * kH) + " AND start_time<" +
                      std::to_string(kDay + 11 * kH))
                         .c_str())
                    .empty())
        << "overlapping programmes leave no placeholder between them";

    // The start is inclusive: a programme starting exactly at midnight is kept.
    ASSERT_TRUE(TVEpg::clearByChannel(kChannel));
    filler->parseEpg(programmes({{{kDay, kDay + kH}, "零点"}}), start, end);
    EXPECT_EQ(namedRowsOfDay(kDay), std::vector<std::string>{"零点"}) << "one starting at 00:00:00 is kept";
}

}  // namespace
