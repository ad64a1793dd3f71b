/*
 * Exercises the queue store, a table whose rows each hold a domain, a queue name (qid), up to six
 * data columns and a status. Rows are written and read through BQueue's static calls and seen
 * through BQueueItem views. raw() reaches the same database directly, so tests can clear the
 * table, count rows and read the data column without going through BQueue. Cases cover the
 * defaults applied on insert, read order, telling an empty result from an unreadable store,
 * removing and updating selected rows, refusing names that are not the table's columns, and ids
 * that keep growing after deletes.
 */
#include "src/app/core/BQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "tests/src/app/core/StoreFixture.h"

namespace {

using app::core::BQueue;
using app::core::BQueueItem;
using app::core::Dao;
using Items = std::vector<BQueueItem>;
using platform::Value;
using Text = std::optional<std::string>;

class BQueueTest : public app::core::test::StoreFixture {
protected:
    // The `data` texts of every row, in id order.
    std::vector<std::string> allData() {
        std::vector<std::string> out;
        auto rs = raw().executeQuery("SELECT data FROM queue ORDER BY id");
        while (rs && rs->next()) out.push_back(rs->stringForColumnIndex(0).value_or("<NULL>"));
        return out;
    }
    int rowCount() { return raw().intForQuery("SELECT count(*) FROM queue"); }
};

// Lists the six data columns in column order, so one comparison checks all of them, absent ones
// included.
std::vector<Text> dataColumns(const BQueueItem& item) {
    return {item.data(), item.data2(), item.data3(), item.data4(), item.data5(), item.data6()};
}

TEST_F(BQueueTest, AddStoresDataAndUpToFiveFurtherValues) {
    // Only five further values fit, in data2..data6, so with seven, "g" and "h" are dropped. An
    // absent or null domain is stored as G. Numbers become text (42 to "42", 1.5 to "1.5"). An
    // absent value keeps its column NULL instead of shifting later values left.
    const struct {
        const char* name;
        Value domain;
        std::vector<Value> datas;
        Text storedDomain;
        std::vector<Text> columns;  // data .. data6
    } cases[] = {
        {"no further values", Value("weather"), {}, "weather", {"d", {}, {}, {}, {}, {}}},
        {"two further values", Value("weather"), {Value("a"), Value("b")}, "weather", {"d", "a", "b", {}, {}, {}}},
        {"seven further values keep five",
         Value("weather"),
         {Value("a"), Value("b"), Value("c"), Value("e"), Value("f"), Value("g"), Value("h")},
         "weather",
         {"d", "a", "b", "c", "e", "f"}},
        {"absent domain is G", Value(), {Value("a")}, "G", {"d", "a", {}, {}, {}, {}}},
        {"null domain is G", Value::null(), {}, "G", {"d", {}, {}, {}, {}, {}}},
        {"numbers as text", Value("report"), {Value(42), Value(1.5)}, "report", {"d", "42", "1.5", {}, {}, {}}},
        {"absent between values stays NULL", Value("x"), {Value(), Value("b")}, "x", {"d", {}, "b", {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table, so the single row read back is the one just added;
        // it is read by the stored domain, which is G when none was given.
        ASSERT_TRUE(raw().executeUpdate("DELETE FROM queue"));
        platform::LogCapture log;
        ASSERT_TRUE(BQueue::addDomain(c.domain, Value("q"), Value("d"), c.datas));
        // A successful add also logs state 1, which the captured log must contain.
        EXPECT_TRUE(log.contains("add queue state:1")) << log.joined();
        const auto items = BQueue::getAllItemsByDomain(Value(*c.storedDomain), Value("q"));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].domain(), c.storedDomain);
        EXPECT_EQ(items[0].qid(), "q");
        EXPECT_EQ(dataColumns(items[0]), c.columns);
        // A new row starts with status 0.
        EXPECT_EQ(items[0].status(), 0);
    }
}

TEST_F(BQueueTest, AddWithoutDataInsertsNothing) {
    // Both a missing and a null data value make each add call return false; the row count
    // afterwards proves neither call inserted a row, even when further values were given.
    for (const Value& data : {Value(), Value::null()}) {
        platform::LogCapture log;
        EXPECT_FALSE(BQueue::addDomain(Value("weather"), Value("q"), data, {Value("a")}));
        EXPECT_FALSE(BQueue::addQueue(Value("q"), data));
    }
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(BQueueTest, ReadsRowsOfADomainAndQueueInInsertionOrder) {
    // addQueue stores under domain G, so G ends up with four rows (three upload, one
    // report_favorite), while w1 sits under weather.
    ASSERT_TRUE(BQueue::addQueue(Value("upload"), Value("u1")));
    ASSERT_TRUE(BQueue::addDomain(Value("weather"), Value("user_city"), Value("w1")));
    ASSERT_TRUE(BQueue::addQueue(Value("upload"), Value("u2")));
    ASSERT_TRUE(BQueue::addQueue(Value("report_favorite"), Value("f1")));
    ASSERT_TRUE(BQueue::addQueue(Value("upload"), Value("u3")));

    auto dataOf = [](const std::vector<BQueueItem>& items) {
        std::vector<Text> out;
        for (const auto& i : items) out.push_back(i.data());
        return out;
    };
    EXPECT_EQ(dataOf(BQueue::getAllItemsByQueue(Value("upload"))), (std::vector<Text>{"u1", "u2", "u3"}));
    EXPECT_EQ(dataOf(BQueue::getAllItemsByDomain(Value("G"), Value("upload"))), (std::vector<Text>{"u1", "u2", "u3"}));
    EXPECT_EQ(BQueue::getAllItemsByDomain(Value("G"), Value()).size(), 4u) << "no queue name lists the domain";
    EXPECT_EQ(BQueue::getAllItemsByDomain(Value("G")).size(), 4u);
    EXPECT_TRUE(BQueue::getAllItemsByQueue(Value("none")).empty());

    // One row of the domain, in the database's order.
    const auto any = BQueue::getOneItemByDomain(Value("G"));
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->domain(), "G");
    // With a queue name, the single row returned is the oldest of that queue. Without one, no
    // order is promised, so only the domain is checked.
    const auto firstUpload = BQueue::getOneItemByDomain(Value("G"), Value("upload"));
    ASSERT_TRUE(firstUpload.has_value());
    EXPECT_EQ(firstUpload->data(), "u1") << "the oldest row of the queue";
    const auto favorite = BQueue::getOneItemByDomain(Value("G"), Value("report_favorite"));
    ASSERT_TRUE(favorite.has_value());
    EXPECT_EQ(favorite->data(), "f1");
    // Ids grow with insertion, and f1 was added after u1.
    EXPECT_GT(favorite->tabId(), firstUpload->tabId());
    // A queue that exists only under another domain gives nothing.
    EXPECT_FALSE(BQueue::getOneItemByDomain(Value("weather"), Value("upload")).has_value());
    EXPECT_FALSE(BQueue::getOneItemByDomain(Value("nobody")).has_value());
}

// A reader can tell no rows from a store it cannot read: a domain without rows reads as an
// empty list, a store that lost its table or whose header was zeroed under the open connection
// reads as none; the plain readers answer an empty list or nothing for both.
TEST_F(BQueueTest, ReadingTellsNoRowsFromAStoreThatCannotBeRead) {
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"the table gone", [] { ASSERT_TRUE(Dao::db()->executeUpdate("DROP TABLE queue")); }},
        {"the header zeroed",
         [] {
             // Overwriting the first 100 bytes of the database file while the connection stays
             // open makes later reads fail, rather than find no rows.
             std::fstream file(app::core::Dao::databasePath(), std::ios::binary | std::ios::in | std::ios::out);
             file.write(std::string(100, '\0').data(), 100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BQueue::addDomain(Value("report"), Value("upload"), Value("d")));
        // Before the store is spoiled, both a miss and a hit must read successfully, so a later
        // empty optional can only come from the spoiled store.
        const auto none = BQueue::readAllItemsByDomain(Value("weather"), Value());
        ASSERT_TRUE(none.has_value());
        EXPECT_TRUE(none->empty());
        EXPECT_EQ(BQueue::readAllItemsByDomain(Value("report"), Value("upload")).value_or(Items{}).size(), 1u);

        c.spoil();
        EXPECT_FALSE(BQueue::readAllItemsByDomain(Value("report"), Value("upload")).has_value());
        EXPECT_FALSE(BQueue::readAllItemsByDomain(Value("report"), Value()).has_value());
        EXPECT_TRUE(BQueue::getAllItemsByDomain(Value("report"), Value("upload")).empty());
        EXPECT_FALSE(BQueue::getOneItemByDomain(Value("report")).has_value());

        // A store of its own for the next case.
        Dao::resetForTesting();
        // Removing the file between the reset and setup makes setup build a new database, so the
        // second case does not start from the spoiled one.
        std::filesystem::remove(Dao::databasePath());
        ASSERT_TRUE(Dao::setup());
    }
}

TEST_F(BQueueTest, RemovesAndUpdatesBySelectedRows) {
    // setField and removeByField match rows in every domain, so selecting qid b changes row 3
    // under G and row 4 under weather alike. Removing an unknown id deletes nothing yet still
    // reports success.
    const struct {
        const char* name;
        std::function<bool(int idOfSecond)> change;
        std::vector<std::string> remaining;  // data of the rows left, in id order
    } cases[] = {
        {"by id", [](int id) { return BQueue::removeById(id); }, {"1", "3", "4"}},
        {"by unknown id", [](int) { return BQueue::removeById(999); }, {"1", "2", "3", "4"}},
        {"by domain", [](int) { return BQueue::removeByDomain(Value("weather")); }, {"1", "2", "3"}},
        {"by domain and queue", [](int) { return BQueue::removeByDomain(Value("G"), Value("a")); }, {"3", "4"}},
        {"by queue of G", [](int) { return BQueue::removeByQueue(Value("a")); }, {"3", "4"}},
        {"by field data", [](int) { return BQueue::removeByField("data", Value("3")); }, {"1", "2", "4"}},
        {"by field qid", [](int) { return BQueue::removeByField("qid", Value("a")); }, {"3", "4"}},
        {"by field id", [](int id) { return BQueue::removeByField("id", Value(id)); }, {"1", "3", "4"}},
        {"set field",
         [](int id) { return BQueue::setField("data", Value("two"), "id", Value(id)); },
         {"1", "two", "3", "4"}},
        {"set field by text",
         [](int) { return BQueue::setField("data", Value("changed"), "qid", Value("b")); },
         {"1", "2", "changed", "changed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(raw().executeUpdate("DELETE FROM queue"));
        ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("1")));
        ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("2")));
        ASSERT_TRUE(BQueue::addQueue(Value("b"), Value("3")));
        ASSERT_TRUE(BQueue::addDomain(Value("weather"), Value("b"), Value("4")));
        // Every case starts from the same four rows: 1 and 2 in queue a and 3 in queue b under G,
        // then 4 in queue b under weather. The id of row 2 is read back rather than assumed,
        // because ids do not restart after the DELETE.
        const int idOfSecond = BQueue::getAllItemsByQueue(Value("a")).at(1).tabId();
        EXPECT_TRUE(c.change(idOfSecond));
        EXPECT_EQ(allData(), c.remaining);
    }
}

TEST_F(BQueueTest, RefusesColumnNamesThatAreNotTheQueuesOwn) {
    ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("1")));
    // Each name is refused, as the log shows, whether it is used as the column to remove by, the
    // column to set, or the selector of setField. The refused names include a case difference, a
    // table-qualified or padded name, and text that would splice more SQL into the statement. The
    // surviving row and table show none of them ran.
    const char* names[] = {"nosuch",     "",     "DATA", "data=data OR 1", "1=1 OR data", "data; DROP TABLE queue; --",
                           "queue.data", " data"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        platform::LogCapture log;
        EXPECT_FALSE(BQueue::removeByField(name, Value("1")));
        EXPECT_FALSE(BQueue::setField(name, Value("x"), "data", Value("1")));
        EXPECT_FALSE(BQueue::setField("data", Value("x"), name, Value("1")));
        EXPECT_TRUE(log.contains("[BQueue] refused unknown column name")) << log.joined();
    }
    EXPECT_EQ(allData(), std::vector<std::string>{"1"});
    EXPECT_TRUE(raw().tableExists("queue"));
}

// Ids keep increasing even after the highest row is deleted, or after the table is emptied. As a
// result, an id taken from an old item never names a newer row: 4 must land above last + 1 because
// 3 already took at least last + 1.
TEST_F(BQueueTest, IdsAreNotReusedAfterADelete) {
    ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("1")));
    ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("2")));
    const int last = BQueue::getAllItemsByQueue(Value("a")).back().tabId();
    ASSERT_TRUE(BQueue::removeById(last));
    ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("3")));
    EXPECT_GT(BQueue::getAllItemsByQueue(Value("a")).back().tabId(), last);

    ASSERT_TRUE(BQueue::removeByQueue(Value("a")));
    ASSERT_TRUE(BQueue::addQueue(Value("a"), Value("4")));
    EXPECT_GT(BQueue::getAllItemsByQueue(Value("a")).back().tabId(), last + 1) << "not even once the table is empty";
}

// For each case the same text goes into data, data2 and data3, and all three accessors must agree.
// An object gives a Dictionary and an array gives an Array. Plain, truncated or empty text, NULL,
// or a missing column gives an absent value.
TEST(BQueueItemTest, ParsesJsonColumnsOnDemand) {
    const struct {
        const char* name;
        Value column;
        platform::ValueKind parsed;
    } cases[] = {
        {"object", Value(R"({"city":"北京","id":101010100})"), platform::ValueKind::Dictionary},
        {"array", Value("[1,2,3]"), platform::ValueKind::Array},
        {"not JSON", Value("Beijing"), platform::ValueKind::Absent},
        {"truncated JSON", Value(R"({"city":"Bei)"), platform::ValueKind::Absent},
        {"empty text", Value(""), platform::ValueKind::Absent},
        {"NULL", Value::null(), platform::ValueKind::Absent},
        {"missing column", Value(), platform::ValueKind::Absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = platform::Dictionary::make();
        row->set("id", Value(7));
        if (c.column.present()) {
            row->set("data", c.column);
            row->set("data2", c.column);
            row->set("data3", c.column);
        }
        // The item is built straight from a row dictionary, with no store involved.
        const BQueueItem item(*row);
        EXPECT_EQ(item.jsonData().kind(), c.parsed);
        EXPECT_EQ(item.jsonData2().kind(), c.parsed);
        EXPECT_EQ(item.jsonData3().kind(), c.parsed);
    }
    auto row = platform::Dictionary::of({{"data", Value(R"({"city":"北京"})")}});
    EXPECT_EQ(BQueueItem(*row).jsonData()["city"], Value("北京"));
}

TEST(BQueueItemTest, ReadsARowAsItStands) {
    const auto row = platform::Dictionary::of({
        {"id", Value("12")},
        {"domain", Value("weather")},
        {"qid", Value::null()},
        {"data", Value("d")},
        {"data4", Value(5)},
        {"status", Value::null()},
    });
    // The row is read with light coercion. A text id becomes the number 12, a number in data4
    // becomes "5", a NULL text column becomes nullopt, and a NULL status reads as 0.
    const BQueueItem item(*row);
    EXPECT_EQ(item.tabId(), 12);
    EXPECT_EQ(item.domain(), "weather");
    EXPECT_EQ(item.qid(), std::nullopt);
    EXPECT_EQ(item.data(), "d");
    EXPECT_EQ(item.data2(), std::nullopt);
    EXPECT_EQ(item.data4(), "5");
    EXPECT_EQ(item.status(), 0);
}

}  // namespace
