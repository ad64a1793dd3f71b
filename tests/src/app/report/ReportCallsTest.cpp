// The report list, category and view-counter calls against the fixture backend over loopback.
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "src/app/core/BUser.h"
#include "src/app/report/ReportApi.h"
#include "src/app/report/ReportRecord.h"
#include "tests/src/app/report/ReportFixture.h"

namespace app::report::test {
namespace {

using platform::Value;

// What one call ended with.
struct Outcome {
    // finished is set by whichever block runs, success or failure, so wait() stops on either path;
    // failed is set by the failure block alone.
    bool finished = false;
    bool failed = false;
    // Stays unset when the success block hands over no list, as the "empty object" reply does, so
    // an absent list is told apart from an empty one.
    std::optional<std::vector<ReportRecordRef>> records;
    std::optional<std::vector<ReportCategory>> categories;
};

class ReportCallsTest : public ReportFixture {
protected:
    // Logs in a user whose ukey text RepliesOfEveryShape later checks never reaches the log.
    void SetUp() override {
        ReportFixture::SetUp();
        auto user = core::BUser::create();
        user->uid = "5";
        user->username = "viewer";
        user->ukey = platform::Secret("calls-ukey-secret");
        ASSERT_TRUE(core::BUser::login(user));
    }

    ReportCalls::RecordsBlock recordsInto(Outcome& o) {
        // The block captures the Outcome by reference, so the Outcome must live until wait() has
        // returned.
        return [&o](const auto& records) {
            o.records = records;
            o.finished = true;
        };
    }
    ReportCalls::CategoriesBlock categoriesInto(Outcome& o) {
        return [&o](const auto& items) {
            o.categories = items;
            o.finished = true;
        };
    }
    ReportCalls::Failure failureInto(Outcome& o) {
        // The error itself is ignored; the failure path only sets the two flags.
        return [&o](const platform::ErrorRef&) { o.failed = o.finished = true; };
    }
    void wait(Outcome& o) {
        // An ASSERT inside a helper leaves only wait() itself, so after a timeout the test body
        // goes on and its later checks report too.
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return o.finished; }, 15)) << "no callback";
    }

    std::string lastQuery() {
        // The backend records requests in arrival order, so the last entry is this test's newest
        // call; an empty log gives an empty string and the comparison fails instead of indexing
        // past the end.
        const platform::ArrayRef log = backend().requests();
        return log->empty() ? std::string() : log->get(log->count() - 1)["query"].str();
    }
};

TEST_F(ReportCallsTest, ListSendsLocOnlyForARealPosition) {
    struct Case {
        double lat, lng;
        std::string query;
    };
    // Only the second case carries loc: a latitude of 91 is dropped, and so is any pair with a
    // zero. The coordinates are written with six decimals, and the comma is encoded as %2C.
    const Case cases[] = {
        {0, 0, "mod=report&offset=0&type=0"},
        {39.9, 116.4, "mod=report&loc=39.900000%2C116.400000&offset=0&type=0"},
        {91, 10, "mod=report&offset=0&type=0"},
        // One coordinate zero is no position: both must be non-zero.
        {39.9, 0, "mod=report&offset=0&type=0"},
        {0, 116.4, "mod=report&offset=0&type=0"},
    };
    for (const auto& c : cases) {
        Outcome o;
        ReportCalls::loadRecordByCoord(c.lat, c.lng, 0, 0, recordsInto(o), failureInto(o));
        wait(o);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(lastQuery(), c.query) << c.lat << "," << c.lng;
        const platform::ArrayRef log = backend().requests();
        // The base address set by pointAt() plus /mod/ugc is where every list call lands.
        EXPECT_EQ(log->get(log->count() - 1)["path"].str(), "/tarn/api2/mod/ugc");
    }
}

TEST_F(ReportCallsTest, PagesOfTenThenNineBecomeRecords) {
    Outcome first, second;
    ReportCalls::loadRecordByCoord(0, 0, 0, 0, recordsInto(first), failureInto(first));
    wait(first);
    ASSERT_TRUE(first.records);
    ASSERT_EQ(first.records->size(), 10u);
    EXPECT_EQ((*first.records)[1]->sid, "501");  // a numeric "id"
    EXPECT_FALSE((*first.records)[1]->addr);     // null reads as absent
    EXPECT_EQ((*first.records)[0]->sid, "500");
    // The fourth argument becomes offset=10, giving the second page. The fixture has 19 records,
    // so this page holds the last 9 even though loc is now sent.
    ReportCalls::loadRecordByCoord(39.9, 116.4, 0, 10, recordsInto(second), failureInto(second));
    wait(second);
    ASSERT_TRUE(second.records);
    EXPECT_EQ(second.records->size(), 9u);
    EXPECT_NE(lastQuery().find("offset=10"), std::string::npos);
}

TEST_F(ReportCallsTest, RepliesOfEveryShape) {
    struct Case {
        const char* name;
        std::string plan;  // fault for the next list and category request
        bool failed;
        bool hasList;
        size_t count;
    };
    // A non-JSON body or a 500 reaches the failure block. A parsed reply succeeds, but it yields a
    // list only when "list" is an array.
    const Case cases[] = {
        {"not JSON", "fault=reply&body=%3Chtml%3Eoops%3C/html%3E", true, false, 0},
        {"500", "fault=500", true, false, 0},
        {"empty object", "fault=reply&body=%7B%7D", false, false, 0},
        {"empty list", "fault=reply&body=%7B%22list%22:[]%7D", false, true, 0},
        {"list not an array", "fault=reply&body=%7B%22list%22:3%7D", false, false, 0},
    };
    platform::LogCapture log;
    for (const auto& c : cases) {
        // The plan is cleared before each case, so nth=1 targets this case's own next list and
        // category request.
        backend().control("/_fixture/report/clearplan");
        plan("route=list&nth=1&" + c.plan);
        plan("route=category&nth=1&" + c.plan);
        Outcome list, types;
        ReportCalls::loadRecordByCoord(0, 0, 1, 0, recordsInto(list), failureInto(list));
        // Both calls are issued before either wait, so they are in flight together; each Outcome
        // is then waited on separately.
        ReportCalls::loadTypes(categoriesInto(types), failureInto(types));
        wait(list);
        wait(types);
        EXPECT_EQ(list.failed, c.failed) << c.name;
        EXPECT_EQ(types.failed, c.failed) << c.name;
        EXPECT_EQ(list.records.has_value(), c.hasList) << c.name;
        EXPECT_EQ(types.categories.has_value(), c.hasList) << c.name;
        if (list.records) {
            EXPECT_EQ(list.records->size(), c.count) << c.name;
        }
    }
    // The capture spans every case, failing replies included, and the ukey set in SetUp must
    // appear in none of it.
    EXPECT_FALSE(log.contains("calls-ukey-secret"));
}

TEST_F(ReportCallsTest, CategoriesBecomeMenuItemsInReplyOrder) {
    Outcome o;
    ReportCalls::loadTypes(categoriesInto(o), failureInto(o));
    wait(o);
    ASSERT_TRUE(o.categories);
    ASSERT_EQ(o.categories->size(), 3u);
    // Entries keep the reply's order. value is held as text, while dict keeps the entry as it
    // came, where the third entry's value reads as the integer 3.
    EXPECT_EQ((*o.categories)[0].name, "交通");
    EXPECT_EQ((*o.categories)[0].value, "1");
    EXPECT_EQ((*o.categories)[2].dict->get("value").intValue(), 3);
}

TEST_F(ReportCallsTest, ViewCounterSendsIdAndActionAndLogsTheAddress) {
    platform::LogCapture log;
    bool done = false;
    // The id "A&B" goes out encoded as A%26B, while the log line shows it unencoded.
    ReportCalls::viewRecord(
        "A&B", std::string("view"), [&] { done = true; }, nullptr);
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return done; }, 15));
    EXPECT_EQ(lastQuery(), "id=A%26B&action=view");
    EXPECT_TRUE(log.contains("[Report] statis A&B:"));
    bool failed = false;
    // A second backend started with --refuse, plus pointAt(), makes the next call fail; the next
    // test's SetUp points back at the suite backend.
    tvapp::test::FixtureBackendProcess refusing({"--refuse"});
    pointAt(refusing.origin());
    ReportCalls::viewRecord("1", std::nullopt, nullptr, [&](const platform::ErrorRef& e) { failed = e != nullptr; });
    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return failed; }, 15));
}

TEST_F(ReportCallsTest, ApiTakesItsAddressesFromADictionary) {
    auto api = ReportApi::initWithDictionary(Value(platform::Dictionary::of(
        {{"category", backend().apiBase() + "/mod/ugc/category.php?mod=report&x=1"}, {"addRecord", "http://h/add"}})));
    EXPECT_EQ(api->add, "http://h/add");
    EXPECT_EQ(api->query, backend().apiBase() + "/mod/ugc/?mod=report");
    Outcome o;
    api->loadTypes(categoriesInto(o));
    wait(o);
    ASSERT_TRUE(o.categories);
    // The category address's own parameters are sent exactly as given.
    EXPECT_EQ(lastQuery(), "mod=report&x=1");
    // Any failure reaches the one block with nothing.
    plan("route=category&nth=2&fault=500");
    Outcome failed;
    api->loadTypes(categoriesInto(failed));
    wait(failed);
    EXPECT_FALSE(failed.categories);
}

}  // namespace
}  // namespace app::report::test
