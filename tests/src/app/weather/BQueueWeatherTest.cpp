// The weather rows of the persistent queue on a real SQLite file: the reply update and the city
// removal touch only the rows of their code, and stored rows come back as cities with their days.
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/G.h"
#include "src/app/weather/BQueueWeather.h"
#include "src/app/weather/WeatherMgr.h"
#include "tests/src/app/core/StoreFixture.h"

namespace {

using app::core::BQueue;
using app::weather::BQueueWeather;
using app::weather::WeatherMgr;
using platform::Value;

// Rows go straight into the queue table through BQueue, and rows() reads the table back with raw
// SQL, so every check sees exactly what the statements left.
class BQueueWeatherTest : public app::core::test::StoreFixture {
protected:
    void TearDown() override {
        // Clears G before the store fixture's own teardown runs.
        app::core::G::resetForTesting();
        StoreFixture::TearDown();
    }

    // data2 and data3 default to an absent Value, which the table holds as NULL and rows() shows
    // as "-". A failed ASSERT here only leaves this helper.
    static void addRow(const char* domain, const char* qid, const char* code, Value data2 = Value(),
                       Value data3 = Value()) {
        ASSERT_TRUE(BQueue::addDomain(Value(domain), Value(qid), Value(code), {data2, data3}));
    }
    // "domain/qid/data=data3" of every row, in id order; NULL shows as "-".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        // Selects only the columns the weather statements match on or write: domain, qid, data
        // (the city code) and data3 (the reply).
        auto rs = raw().executeQuery("SELECT domain, qid, data, data3 FROM queue ORDER BY id");
        while (rs && rs->next())
            out.push_back(rs->stringForColumn("domain").value_or("-") + "/" + rs->stringForColumn("qid").value_or("-") +
                          "/" + rs->stringForColumn("data").value_or("-") + "=" +
                          rs->stringForColumn("data3").value_or("-"));
        return out;
    }
};

TEST_F(BQueueWeatherTest, UpdateTouchesOnlyTheCityRowsOfItsCode) {
    addRow("weather", "user_city", "A");
    addRow("weather", "user_city", "B");
    addRow("weather", "other", "A");
    addRow("news", "user_city", "A");
    // Rows 1 and 5 match on domain, qid and code, so both get the reply. Rows 2 to 4 each differ
    // in code, qid or domain and stay NULL.
    addRow("weather", "user_city", "A");  // a duplicate gets the reply too
    platform::LogCapture log;
    EXPECT_TRUE(BQueueWeather::updateWeather(R"({"weather":[]})", std::string("A")));
    // The update logs its state, which is 1 on success.
    EXPECT_TRUE(log.contains("add queue state:1"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"weather/user_city/A={\"weather\":[]}", "weather/user_city/B=-",
                                                "weather/other/A=-", "news/user_city/A=-",
                                                "weather/user_city/A={\"weather\":[]}"}));
    // No row of that code, or no code at all: the statement runs and changes nothing.
    EXPECT_TRUE(BQueueWeather::updateWeather("x", std::string("C")));
    // A missing code still runs the statement, answers true and matches no row.
    EXPECT_TRUE(BQueueWeather::updateWeather("x", std::nullopt));
    EXPECT_EQ(rows()[1], "weather/user_city/B=-");
}

TEST_F(BQueueWeatherTest, RemovalDeletesEveryRowOfTheCodeAndNothingElse) {
    addRow("weather", "user_city", "A");
    addRow("weather", "user_city", "B");
    addRow("weather", "user_city", "A");
    addRow("weather", "other", "A");
    addRow("G", "user_city", "A");
    platform::LogCapture log;
    // Rows 1 and 3 match and are deleted. The "other" qid and the "G" domain keep their "A" rows.
    EXPECT_TRUE(BQueueWeather::removeCityWithCode(std::string("A")));
    EXPECT_TRUE(log.contains("remove queue state:1"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"weather/user_city/B=-", "weather/other/A=-", "G/user_city/A=-"}));
    // Deleting zero rows still answers true.
    EXPECT_TRUE(BQueueWeather::removeCityWithCode(std::string("A")));  // nothing left to delete
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(BQueueWeatherTest, StatementsAnswerNoWhenTheStatementFails) {
    // Without the table, both statements fail, answer false and log state 0.
    ASSERT_TRUE(raw().executeUpdate("DROP TABLE queue"));
    platform::LogCapture log;
    EXPECT_FALSE(BQueueWeather::updateWeather("x", std::string("A")));
    EXPECT_FALSE(BQueueWeather::removeCityWithCode(std::string("A")));
    EXPECT_TRUE(log.contains("add queue state:0"));
    EXPECT_TRUE(log.contains("remove queue state:0"));
}

TEST_F(BQueueWeatherTest, StoredRowsGiveCitiesInOrderWithTheirLastDays) {
    // There are three user_city rows and one row of another qid. The first user_city row has two
    // days and an index, the second has no reply, and the third has a reply that is not JSON.
    addRow("weather", "user_city", "101250101", Value(R"({"code":"101250101","name":"长沙","en":"Changsha"})"),
           Value(R"({"weather":[{"temp":"1~2"},{"temp":"3~4"}],"index":{"index":"冷"}})"));
    addRow("weather", "user_city", "101010100", Value(R"({"code":"101010100","name":"北京","en":"Beijing"})"));
    addRow("weather", "user_city", "101280101", Value(R"({"code":"101280101","name":"广州","en":"Guangzhou"})"),
           Value("<html>not json</html>"));
    addRow("weather", "other", "101020100", Value(R"({"code":"101020100","name":"上海","en":"Shanghai"})"));
    const auto mgr = WeatherMgr::create();
    const auto& cities = mgr->userCities();
    // The "other" row is left out, and the cities keep the order of their rows.
    ASSERT_EQ(cities.size(), 3u);
    EXPECT_EQ(cities[0]->name, "长沙");
    ASSERT_EQ(cities[0]->weathers.size(), 2u);
    EXPECT_EQ(cities[0]->weathers[1]->temp, "3~4");
    // The reply's "index" is attached to the first day.
    EXPECT_EQ(cities[0]->weathers[0]->index->index, "冷");
    EXPECT_EQ(cities[1]->code, "101010100");
    EXPECT_TRUE(cities[1]->weathers.empty());  // NULL data3: a city without days
    EXPECT_TRUE(cities[2]->weathers.empty());  // stored text that is not JSON
    // The manager's refresh queue runs two requests at a time.
    EXPECT_EQ(mgr->queue()->maxConcurrentOperationCount(), 2);
}

}  // namespace
