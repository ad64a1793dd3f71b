// The weather manager against the fixture backend (a child process on a loopback port) and a
// real SQLite store: the city list on disk and in memory, forecast replies of every shape
// checked on the stored row, the installed days and the notifications, the download cache when
// the backend refuses, and the width of the refresh queue.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIImage.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/G.h"
#include "src/app/weather/WeatherIcons.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::core::BQueue;
using app::weather::WeatherCity;
using app::weather::WeatherCityRef;
using app::weather::WeatherMgr;
using app::weather::WeatherMgrRef;
using common::http::HttpRequestRef;
using platform::Value;
using tvapp::test::FixtureBackendProcess;
using tvapp::test::pumpPending;
using tvapp::test::pumpUntil;

// The number of seconds any wait here may last before the test fails.
constexpr double kWait = 20;

// Codes the fixture backend answers in its own ways.
constexpr const char* kGoodCode = "101250101";      // six days and an index
constexpr const char* kFourDaysCode = "900000004";  // four days and an index
// A reply with no "weather" list.
constexpr const char* kNoWeatherCode = "900000005";
constexpr const char* kErrorCode = "900000006";  // {"status": 0, "msg": ...}
// A reply that is not JSON.
constexpr const char* kNonJsonCode = "900000007";
constexpr const char* kStatus500Code = "900000008";  // 500 with a JSON body holding days
// The backend refuses this request.
constexpr const char* kRefusedCode = "900000009";
constexpr const char* kNoIndexCode = "900000013";  // two days, no "index"
// These codes are answered slowly, so their requests stay queued or running long enough to be
// observed.
constexpr const char* kSlowCodes[] = {"900000010", "900000011", "900000012"};

// The forecast an earlier launch stored: one day.
constexpr const char* kPreviousReply = R"({"weather":[{"temp":"-1~1","weather":"旧"}]})";

// Records what one observed notification carried. code and days keep their defaults when userInfo
// lacks the city or the list.
struct Posted {
    std::string name;
    std::string code;  // of the "city" in userInfo
    WeatherCityRef city;
    size_t days = 0;  // size of "weathers"
};

// One backend process serves the whole suite. Each test gets a fresh store, a reset G, an empty
// download cache and observers for the three weather notifications.
class WeatherMgrTest : public app::core::test::StoreFixture {
protected:
    // The backend child process starts once for the suite and stops after its last test.
    static void SetUpTestSuite() { backend_ = std::make_unique<FixtureBackendProcess>(); }
    static void TearDownTestSuite() { backend_.reset(); }

    void SetUp() override {
        StoreFixture::SetUp();
        app::core::G::resetForTesting();
        // The API base is read from user defaults, so each test points it back at the shared
        // backend after any test that aimed it elsewhere.
        useBackend(backend().origin());
        backend().setFault("none");
        // A slow reply to a request an earlier test cancelled would count beside this test's own.
        ASSERT_TRUE(pumpUntil([] { return backend().requestsInFlight() == 0; }, kWait)) << "the backend still answers";
        backend().clearRequests();
        // Both storage policies are emptied, so no reply cached by an earlier test can be served
        // again.
        common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(0);
        common::http::HttpDownloadCache::sharedCache()->clearCachedResponsesForStoragePolicy(1);
        // Each observer records into posted, and its token is kept in tokens_.
        for (const char* name : {"weather_forcast", "weather_city_Add", "weather_city_remove"})
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const platform::Notification& n) { record(n); }));
    }
    void TearDown() override {
        // Observers are dropped first, then the manager is stopped and G reset, and only then does
        // the store fixture close its store.
        tokens_.clear();
        WeatherMgr::stopRunInBackground();
        app::core::G::resetForTesting();
        StoreFixture::TearDown();
    }

    static FixtureBackendProcess& backend() { return *backend_; }
    static void useBackend(const std::string& origin) {
        // The manager builds its addresses under origin + "/tarn/api2". The tests compare against
        // backend().apiBase().
        platform::UserDefaults::standardUserDefaults()->setObject(app::core::kApiBaseURLKey, origin + "/tarn/api2");
    }

    // Builds a city that is not stored. Only addCity puts it into the store.
    static WeatherCityRef city(const char* code, const char* name = "城", const char* en = "City") {
        auto c = WeatherCity::create();
        c->code = code;
        c->name = name;
        c->en = en;
        return c;
    }
    // A city row as an earlier launch left it.
    static void storeCity(const char* code, Value data3 = Value()) {
        const std::string json = std::string(R"({"code":")") + code + R"(","name":"城","en":"City"})";
        ASSERT_TRUE(BQueue::addDomain(Value("weather"), Value("user_city"), Value(code), {Value(json), data3}));
    }

    int rowCount(const std::string& code) {
        // Counts the user-city rows of one code, so a duplicate shows as 2.
        return raw().intForQuery("SELECT count(*) FROM queue WHERE domain='weather' AND qid='user_city' AND data=?",
                                 code);
    }
    std::optional<std::string> data3(const std::string& code) {
        // Gives data3 of the first such row by id, or nullopt when there is no row or the column
        // is NULL.
        return raw().stringForQuery(
            "SELECT data3 FROM queue WHERE domain='weather' AND qid='user_city' AND data=? ORDER BY id", code);
    }

    // Runs the request to its end and delivers what it posted to the main thread.
    static void finish(const HttpRequestRef& request) {
        ASSERT_TRUE(request);
        request->startAsynchronous();
        // Waits up to kWait seconds for the request to finish. pumpPending then runs queued
        // main-thread work, such as the notification posts.
        ASSERT_TRUE(pumpUntil([&] { return request->isFinished(); }, kWait)) << "the forecast request did not end";
        pumpPending();
    }
    static void waitFor(const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(pumpUntil(done, kWait)) << "timed out waiting for " << what;
    }
    // Counts posts of one name among everything recorded since posted was last cleared.
    size_t postsNamed(const std::string& name) const {
        return static_cast<size_t>(
            std::count_if(posted.begin(), posted.end(), [&](const Posted& p) { return p.name == name; }));
    }

    std::vector<Posted> posted;

private:
    void record(const platform::Notification& n) {
        Posted p;
        p.name = n.name;
        if (n.userInfo) {
            // The city is the very object from userInfo. Tests later compare it by pointer with
            // the manager's own.
            p.city = std::dynamic_pointer_cast<WeatherCity>(n.userInfo->get("city").object());
            if (p.city) p.code = p.city->code.value_or("");
            // days counts the "weathers" array in userInfo, which can differ from the city's own
            // list (see the removed-city test).
            if (auto days = n.userInfo->get("weathers").array()) p.days = days->count();
        }
        posted.push_back(p);
    }

    // Declared inline static so the suite hooks can use it without an out-of-class definition.
    static inline std::unique_ptr<FixtureBackendProcess> backend_;
    std::vector<platform::NotificationCenter::Token> tokens_;
};

TEST_F(WeatherMgrTest, RegistryHoldsOneManagerUntilStopped) {
    // defaultMgr creates the manager on its first call and registers it in G under "WeatherMgr".
    // Later calls return the same manager.
    const WeatherMgrRef first = WeatherMgr::defaultMgr();
    EXPECT_EQ(WeatherMgr::defaultMgr(), first);
    EXPECT_EQ(app::core::G::valueForKey("WeatherMgr").object(), first);
    // Stopping removes the registration, and running again registers a new manager.
    WeatherMgr::stopRunInBackground();
    EXPECT_TRUE(app::core::G::valueForKey("WeatherMgr").isAbsent());
    WeatherMgr::runInBackground();
    EXPECT_NE(WeatherMgr::defaultMgr(), first);
}

TEST_F(WeatherMgrTest, RequestAddressEscapesTheCodeOnceAndUsesTheCache) {
    const WeatherMgrRef mgr = WeatherMgr::create();
    const HttpRequestRef request = mgr->createRequestWithCity(city("10 1&x/中"));
    ASSERT_TRUE(request);
    ASSERT_TRUE(request->url());
    // The space, '&', '/' and the UTF-8 bytes of "中" are each percent-escaped once, so "10 1&x/中"
    // becomes 10%201%26x%2F%E4%B8%AD and no '%' is escaped a second time.
    EXPECT_EQ(request->url()->absoluteString(), backend().apiBase() + "/mod/weather?code=10%201%26x%2F%E4%B8%AD");
    EXPECT_EQ(request->requestMethod(), "GET");
    EXPECT_EQ(request->cachePolicy(), 64);
    // Storage policy 1 is one of the two that SetUp clears. The reply is kept in the shared
    // download cache, which the refused-after-good test relies on.
    EXPECT_EQ(request->cacheStoragePolicy(), 1);
    EXPECT_EQ(request->downloadCache(), common::http::HttpDownloadCache::sharedCache());
    EXPECT_FALSE(request->isExecuting() || request->isFinished());  // not started
    // A null city gives no request.
    EXPECT_EQ(mgr->createRequestWithCity(nullptr), nullptr);
}

TEST_F(WeatherMgrTest, FixtureBackendAnswersTheForecastPathWithAndWithoutSlash) {
    // The backend answers with and without a slash before the query, and each reply holds six days
    // and an index.
    for (const std::string path : {"/mod/weather?code=", "/mod/weather/?code="}) {
        HttpRequestRef r = common::http::HttpRequest::requestWithURL(
            platform::net::Url::parse(backend().apiBase() + path + kGoodCode));
        r->startSynchronous();
        ASSERT_FALSE(r->error()) << path;
        const Value reply = common::json::deserializing::objectFromJSONData(r->responseData().value_or(""));
        EXPECT_EQ(reply["weather"].array() ? reply["weather"].array()->count() : 0u, 6u) << path;
        EXPECT_TRUE(reply["index"].isDictionary()) << path;
    }
}

TEST_F(WeatherMgrTest, OfflineStartGivesStoredCitiesWithTheirDays) {
    storeCity(kGoodCode, Value(R"({"weather":[{"temp":"1~2"},{"temp":"3~4"}]})"));
    storeCity(kFourDaysCode, Value(kPreviousReply));
    // closedPort is a loopback port with nothing listening, so every request is refused.
    useBackend("http://127.0.0.1:" + std::to_string(tvapp::test::HttpTestServer::closedPort()));

    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    // The cities come from the stored rows alone: two cities, with two days and one day.
    ASSERT_EQ(mgr->userCities().size(), 2u);
    EXPECT_EQ(mgr->userCities()[0]->code, kGoodCode);
    EXPECT_EQ(mgr->userCities()[0]->weathers.size(), 2u);
    EXPECT_EQ(mgr->userCities()[1]->weathers.size(), 1u);

    // Refreshing while the backend refuses changes nothing: no cached copy, no post.
    mgr->updateAllWeather();
    // An empty manager queue means all the refused requests have ended.
    waitFor([&] { return mgr->queue()->operationCount() == 0; }, "the refused requests to end");
    pumpPending();
    EXPECT_EQ(mgr->userCities()[0]->weathers.size(), 2u);
    EXPECT_EQ(mgr->userCities()[1]->weathers.size(), 1u);
    // The stored reply is untouched and nothing is posted, since SetUp emptied the download cache.
    EXPECT_EQ(data3(kFourDaysCode), kPreviousReply);
    EXPECT_TRUE(posted.empty());
}

TEST_F(WeatherMgrTest, AddAndRemoveKeepDiskListAndPostsInStep) {
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    const WeatherCityRef added = city(kGoodCode, "长沙", "Changsha");

    // New: YES, a row, a request, "weather_city_Add" (and then its forecast).
    ASSERT_TRUE(mgr->addCity(added));
    EXPECT_EQ(rowCount(kGoodCode), 1);
    ASSERT_EQ(mgr->userCities().size(), 1u);
    EXPECT_EQ(mgr->userCities()[0], added);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted[0].name, "weather_city_Add");
    EXPECT_EQ(posted[0].city, added);
    waitFor([&] { return postsNamed("weather_forcast") == 1; }, "the added city's forecast");
    EXPECT_EQ(added->weathers.size(), 6u);
    // Exactly one request went out, carrying the code in its query.
    ASSERT_EQ(backend().requests()->count(), 1u);
    EXPECT_EQ(backend().requests()->get(0)["query"].str(), std::string("code=") + kGoodCode);
    // data2 holds the city's code, name and English name as JSON.
    const Value stored = common::json::deserializing::objectFromJSONString(
        raw().stringForQuery("SELECT data2 FROM queue WHERE data=?", kGoodCode).value_or(""));
    EXPECT_EQ(stored, Value(platform::Dictionary::of({{"code", kGoodCode}, {"name", "长沙"}, {"en", "Changsha"}})));

    struct Step {
        const char* what;
        bool add;  // else remove
        WeatherCityRef city;
        bool answer;  // addCity's answer
        int rows;     // rows of kGoodCode afterwards
        size_t cities;
        const char* post;  // posted by the step, or ""
    };
    // A duplicate add answers false with no error, leaves one row and sends no request. Removing
    // an unknown code changes nothing and posts nothing. Removing the stored code deletes the row
    // and the listed city, and weather_city_remove carries the given object. Removing it again
    // posts nothing.
    const std::vector<Step> steps = {
        {"duplicate", true, city(kGoodCode, "另一个"), false, 1, 1, ""},
        {"unknown removal", false, city("999999999"), false, 1, 1, ""},
        {"removal", false, city(kGoodCode), false, 0, 0, "weather_city_remove"},
        {"second removal", false, city(kGoodCode), false, 0, 0, ""},
    };
    for (const Step& step : steps) {
        posted.clear();
        platform::LogCapture log;
        if (step.add) {
            EXPECT_EQ(mgr->addCity(step.city), step.answer) << step.what;
            EXPECT_EQ(mgr->lastAddCityError(), nullptr) << step.what;  // "already added" is no failure
        } else {
            mgr->removeCity(step.city);
            // Every removal logs "remove queue state:1", even one that matches no row.
            EXPECT_TRUE(log.contains("remove queue state:1")) << step.what;  // the statement always runs
        }
        EXPECT_EQ(rowCount(kGoodCode), step.rows) << step.what;
        EXPECT_EQ(mgr->userCities().size(), step.cities) << step.what;
        if (*step.post) {
            ASSERT_EQ(posted.size(), 1u) << step.what;
            EXPECT_EQ(posted[0].name, step.post) << step.what;
            EXPECT_EQ(posted[0].city, step.city) << step.what;  // the city given, not the list's
        } else {
            EXPECT_TRUE(posted.empty()) << step.what;
        }
    }
    EXPECT_EQ(backend().requests()->count(), 1u);  // the duplicate asked for nothing
}

TEST_F(WeatherMgrTest, InsertFailingInsideTheStoreChangesNothingAndKeepsTheCause) {
    // The trigger aborts every insert into queue for the weather domain with a message, so the
    // failure comes from inside SQLite.
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER refuse_weather BEFORE INSERT ON queue WHEN NEW.domain='weather' "
                            "BEGIN SELECT RAISE(ABORT, 'city refused by test'); END"));
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    EXPECT_FALSE(mgr->addCity(city(kGoodCode)));
    ASSERT_TRUE(mgr->lastAddCityError());
    // The stored error keeps the trigger's message.
    EXPECT_NE(mgr->lastAddCityError()->localizedDescription().find("city refused by test"), std::string::npos)
        << mgr->lastAddCityError()->localizedDescription();
    EXPECT_TRUE(mgr->userCities().empty());
    EXPECT_TRUE(posted.empty());
    pumpPending();
    // Nothing was requested for the refused city.
    EXPECT_EQ(backend().requests()->count(), 0u);

    // A city without a code cannot be stored either.
    EXPECT_FALSE(mgr->addCity(WeatherCity::create()));
    EXPECT_TRUE(mgr->lastAddCityError());

    // A new launch finds nothing.
    WeatherMgr::stopRunInBackground();
    app::core::G::resetForTesting();
    app::core::Dao::resetForTesting();
    EXPECT_TRUE(WeatherMgr::defaultMgr()->userCities().empty());
    EXPECT_EQ(rowCount(kGoodCode), 0);

    // Once the store takes it, the cause is gone.
    ASSERT_TRUE(raw().executeUpdate("DROP TRIGGER refuse_weather"));
    // With the trigger gone, addCity succeeds, the error reads null again and the forecast
    // arrives.
    EXPECT_TRUE(WeatherMgr::defaultMgr()->addCity(city(kGoodCode)));
    EXPECT_EQ(WeatherMgr::defaultMgr()->lastAddCityError(), nullptr);
    waitFor([&] { return postsNamed("weather_forcast") == 1; }, "the forecast of the city added at last");
}

TEST_F(WeatherMgrTest, StoreThatCannotBeOpenedRefusesTheCity) {
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    // A file where the caches folder must be: no database file can be opened there. (A folder
    // in the file's place would be moved aside for a fresh store.)
    app::core::Dao::resetForTesting();
    // The caches folder is the database path up to its last '/'.
    const std::string caches = app::core::Dao::databasePath().substr(0, app::core::Dao::databasePath().rfind('/'));
    // The folder is moved aside and a file is written under its name, so the database cannot be
    // opened. The refusal's error is in the manager's own error domain.
    ASSERT_EQ(::rename(caches.c_str(), (caches + ".kept").c_str()), 0);
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(caches, "not a folder"));
    EXPECT_FALSE(mgr->addCity(city(kGoodCode)));
    ASSERT_TRUE(mgr->lastAddCityError());
    EXPECT_EQ(mgr->lastAddCityError()->domain(), app::weather::kWeatherMgrErrorDomain);
    EXPECT_TRUE(mgr->userCities().empty());
    EXPECT_TRUE(posted.empty());
    // The file is removed, the folder is put back and Dao is reset, so later tests open the real
    // store.
    ASSERT_EQ(std::remove(caches.c_str()), 0);
    ASSERT_EQ(::rename((caches + ".kept").c_str(), caches.c_str()), 0);
    app::core::Dao::resetForTesting();
}

// Describes one forecast reply shape and what it must leave behind.
struct ReplyCase {
    const char* what;
    const char* code;
    bool installed;   // stored in data3, set on the city and announced
    size_t days;      // shown afterwards
    const char* why;  // logged when the reply is ignored
};

TEST_F(WeatherMgrTest, OnlyGoodRepliesReplaceTheStoredForecast) {
    // Six, four and two days are installed. The error object, the 500 reply, the reply without
    // "weather" and the non-JSON reply are logged as ignored. The refused request logs nothing.
    // Every ignored case keeps its single old day.
    const std::vector<ReplyCase> cases = {
        {"good", kGoodCode, true, 6, ""},
        {"four days", kFourDaysCode, true, 4, ""},
        {"no index", kNoIndexCode, true, 2, ""},
        {"error object", kErrorCode, false, 1, "no \"weather\" list"},
        {"500 with JSON", kStatus500Code, false, 1, "HTTP status 500"},
        {"no weather", kNoWeatherCode, false, 1, "no \"weather\" list"},
        {"not JSON", kNonJsonCode, false, 1, "not a JSON object"},
        {"refused, nothing cached", kRefusedCode, false, 1, ""},  // the request failed: nothing to say
    };
    // Each code is first stored with the one-day previous reply. Rows go in in case order, and the
    // manager lists cities in row order, which the index loop relies on.
    for (const ReplyCase& c : cases) storeCity(c.code, Value(kPreviousReply));
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    ASSERT_EQ(mgr->userCities().size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        const ReplyCase& c = cases[i];
        const WeatherCityRef listed = mgr->userCities()[i];
        ASSERT_EQ(listed->code, c.code);
        posted.clear();
        platform::LogCapture log;
        HttpRequestRef request = mgr->createRequestWithCity(listed);
        finish(request);
        EXPECT_EQ(listed->weathers.size(), c.days) << c.what;
        if (*c.why) {
            const std::string line = std::string("weather reply for ") + c.code + " ignored: " + c.why;
            EXPECT_TRUE(log.contains(line)) << log.joined();
        } else {
            EXPECT_FALSE(log.contains("ignored")) << c.what;
        }
        if (c.installed) {
            // data3 receives the response bytes unchanged.
            EXPECT_EQ(data3(c.code), request->responseData()) << c.what;  // the raw reply, as received
            ASSERT_EQ(posted.size(), 1u) << c.what;
            EXPECT_EQ(posted[0].name, "weather_forcast") << c.what;
            EXPECT_EQ(posted[0].city, listed) << c.what;
            EXPECT_EQ(posted[0].days, c.days) << c.what;
        } else {
            EXPECT_EQ(data3(c.code), kPreviousReply) << c.what;
            EXPECT_EQ(listed->weathers[0]->weather, "旧") << c.what;
            EXPECT_TRUE(posted.empty()) << c.what;
        }
    }
    // What was stored is what the next launch shows.
    WeatherMgr::stopRunInBackground();
    // Stopping and asking again builds a new manager from the stored rows, so each case shows only
    // what it stored.
    const WeatherMgrRef next = WeatherMgr::defaultMgr();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(next->userCities()[i]->weathers.size(), cases[i].days) << cases[i].what;
    ASSERT_GE(next->userCities()[2]->weathers.size(), 1u);
    // Case 2 had no "index", yet its first day still has an index object, with nothing in it.
    ASSERT_TRUE(next->userCities()[2]->weathers[0]->index);  // no "index": an index with nothing in it
    EXPECT_EQ(next->userCities()[2]->weathers[0]->index->index, std::nullopt);
}

TEST_F(WeatherMgrTest, RefusedAfterAGoodLoadInstallsTheCachedReply) {
    FixtureBackendProcess own;  // stopped halfway through
    // The test uses a backend process of its own, so stopping it leaves the shared one running.
    useBackend(own.origin());
    storeCity(kGoodCode);
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    const WeatherCityRef listed = mgr->userCities().at(0);

    // The first load succeeds, installs six days and leaves the reply in the download cache.
    finish(mgr->createRequestWithCity(listed));
    ASSERT_EQ(postsNamed("weather_forcast"), 1u);
    const std::optional<std::string> good = data3(kGoodCode);
    ASSERT_TRUE(good);

    // Forget it on disk and on screen, then load again with the backend gone.
    ASSERT_TRUE(raw().executeUpdate("UPDATE queue SET data3=NULL"));
    listed->weathers.clear();
    own.stop();
    const HttpRequestRef again = mgr->createRequestWithCity(listed);
    finish(again);
    // With its backend stopped, the request is answered from the download cache. The cached reply
    // is installed as a fresh one would be: a second forecast post, six days and the same data3.
    EXPECT_TRUE(again->didUseCachedResponse());
    EXPECT_EQ(postsNamed("weather_forcast"), 2u);
    EXPECT_EQ(listed->weathers.size(), 6u);
    EXPECT_EQ(data3(kGoodCode), good);
}

TEST_F(WeatherMgrTest, ReplyForARemovedCityIsAnnouncedWithoutDays) {
    storeCity(kGoodCode);
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    const WeatherCityRef listed = mgr->userCities().at(0);
    // The request is made before the city is removed, so its reply arrives for a city that is no
    // longer listed.
    const HttpRequestRef request = mgr->createRequestWithCity(listed);
    mgr->removeCity(listed);
    posted.clear();
    platform::LogCapture log;
    finish(request);
    // The data3 update runs, logs success and matches no row.
    EXPECT_TRUE(log.contains("add queue state:1"));  // the update ran and matched no row
    EXPECT_EQ(rowCount(kGoodCode), 0);
    // The removed city gets no days, but the post still carries the reply's six.
    EXPECT_TRUE(listed->weathers.empty());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "weather_forcast");
    EXPECT_EQ(posted[0].days, 6u);
}

TEST_F(WeatherMgrTest, AnAddedCitysRequestGoesOnTheSharedQueueNotTheManagers) {
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    // addCity starts the forecast on HttpRequest's shared queue, while the manager's own queue
    // stays empty.
    ASSERT_TRUE(mgr->addCity(city(kSlowCodes[0])));  // answered slowly: still queued below
    EXPECT_EQ(mgr->queue()->operationCount(), 0u);
    const std::vector<platform::OperationRef> shared = common::http::HttpRequest::sharedQueue().operations();
    // The request is found by looking for the slow code in the address of a queued request.
    EXPECT_TRUE(std::any_of(shared.begin(), shared.end(), [](const platform::OperationRef& op) {
        auto request = std::dynamic_pointer_cast<common::http::HttpRequest>(op);
        return request && request->url() && request->url()->absoluteString().find(kSlowCodes[0]) != std::string::npos;
    }));
    waitFor([&] { return postsNamed("weather_forcast") == 1; }, "the added city's forecast");
}

TEST_F(WeatherMgrTest, UpdateAllFetchesEveryCityTwoAtATime) {
    // Three slow codes, so requests would overlap beyond two if the queue allowed it.
    for (const char* code : kSlowCodes) storeCity(code);
    const WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    EXPECT_EQ(mgr->queue()->maxConcurrentOperationCount(), 2);
    mgr->updateAllWeather();
    waitFor([&] { return postsNamed("weather_forcast") == 3; }, "three forecasts");
    EXPECT_EQ(backend().requests()->count(), 3u);
    // The backend saw at most two requests at once, the width of the manager's queue.
    EXPECT_LE(backend().maxRequestsInFlight(), 2);
    for (const WeatherCityRef& c : mgr->userCities()) EXPECT_EQ(c->weathers.size(), 6u) << *c->code;

    // Every call fetches every city again.
    mgr->updateAllWeather();
    waitFor([&] { return postsNamed("weather_forcast") == 6; }, "three more forecasts");
    EXPECT_EQ(backend().requests()->count(), 6u);
    EXPECT_LE(backend().maxRequestsInFlight(), 2);
}

TEST_F(WeatherMgrTest, DroppedManagerCancelsItsRequests) {
    for (const char* code : kSlowCodes) storeCity(code);
    WeatherMgrRef mgr = WeatherMgr::defaultMgr();
    mgr->updateAllWeather();
    const std::vector<platform::OperationRef> requests = mgr->queue()->operations();
    // All three requests sit on the manager's queue before the manager is dropped.
    ASSERT_EQ(requests.size(), 3u);
    mgr.reset();
    WeatherMgr::stopRunInBackground();  // the registry held the last reference
    // Cancelling reaches each request on the network thread, where the running ones end.
    auto settled = [&] {
        // A request counts as settled once it is cancelled and no longer executing.
        return std::all_of(requests.begin(), requests.end(),
                           [](auto& r) { return r->isCancelled() && !r->isExecuting(); });
    };
    waitFor(settled, "the dropped manager's requests to be cancelled");
    pumpPending();
    EXPECT_TRUE(posted.empty());
    // There is no post and no stored reply: the cancelled requests install nothing.
    for (const char* code : kSlowCodes) EXPECT_EQ(data3(code), std::nullopt) << code;
}

TEST_F(WeatherMgrTest, IconsComeFromTheBundleTable) {
    // Resets the icon table, so it is read again from the bundle.
    app::weather::WeatherIcons::resetForTesting();
    platform::LogCapture log;
    const auto sunny = WeatherMgr::imageForKey(std::string("0"));
    ASSERT_TRUE(sunny);
    // Key "0" gives a 48-wide image and logs the lookup.
    EXPECT_EQ(sunny->size().width, 48);
    EXPECT_TRUE(log.contains("imageForKey:0"));
    EXPECT_EQ(WeatherMgr::imageForKey(std::string("no-such-key")), nullptr);
    // An unknown key and a missing key both give null.
    EXPECT_EQ(WeatherMgr::imageForKey(std::nullopt), nullptr);

    // Without a table every key is unknown.
    const std::string previous = platform::Bundle::resourcesDirectory();
    // An empty temporary folder as the resources directory leaves no icon table.
    platform::Bundle::setResourcesDirectory(tvapp::test::makeTempDir("weather-no-icons"));
    app::weather::WeatherIcons::resetForTesting();
    EXPECT_EQ(WeatherMgr::imageForKey(std::string("0")), nullptr);
    platform::Bundle::setResourcesDirectory(previous);
    // The real directory is put back and the table reset, so later tests read the real table.
    app::weather::WeatherIcons::resetForTesting();
}

}  // namespace
