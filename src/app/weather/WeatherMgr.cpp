/*
 * Keeps the user's weather cities and their forecasts. Creation reads every stored queue row back
 * into a city with its last saved days; addCity stores a row and requests a forecast, and
 * removeCity deletes the rows and the list entry. A reply that passes its checks is saved to
 * data3, parsed into days and posted; all three notifications carry the manager as sender and the
 * city under "city".
 */
#include "src/app/weather/WeatherMgr.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIImage.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/Dao.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/G.h"
#include "src/app/core/MainThread.h"
#include "src/app/core/Utils.h"
#include "src/app/weather/BQueueWeather.h"
#include "src/app/weather/WeatherIcons.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONSerializing.h"

namespace app::weather {

// The tokens come back in forecast, add, remove order; the observers listen to any sender.
std::vector<platform::NotificationCenter::Token> observeWeatherChanges(
    platform::NotificationCenter::Callback forecast, platform::NotificationCenter::Callback cityAdded,
    platform::NotificationCenter::Callback cityRemoved) {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::NotificationCenter::Token> tokens;
    tokens.push_back(center.addObserver(kWeatherForecastNotification, nullptr, std::move(forecast)));
    tokens.push_back(center.addObserver(kWeatherCityAddNotification, nullptr, std::move(cityAdded)));
    tokens.push_back(center.addObserver(kWeatherCityRemoveNotification, nullptr, std::move(cityRemoved)));
    return tokens;
}

using common::http::HttpRequestRef;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kWeatherMgrCodeParameter = "code";

enum WeatherMgrErrorCode : long { kWeatherMgrCityWithoutCode = 1, kWeatherMgrStoreUnavailable = 2 };

Value weatherMgrDays(const std::vector<WeatherRef>& days) {
    platform::ArrayRef list = platform::Array::make();
    for (const WeatherRef& day : days) list->add(Value(day));
    return Value(list);
}

Value weatherMgrText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// The cause of the insert that just failed: the shared connection still holds its error.
platform::ErrorRef weatherMgrStoreFailure() {
    // Opened again so that the error read is the one the failed insert left on the shared
    // connection; a file that cannot be opened gives code 2 instead.
    const common::sqldb::SqlDatabaseRef db = app::core::Dao::openDatabase();
    if (!db) {
        return platform::Error::make(kWeatherMgrErrorDomain, kWeatherMgrStoreUnavailable, "the store cannot be opened");
    }
    return platform::Error::make(common::sqldb::kSqlDatabaseErrorDomain, db->lastErrorCode(), db->lastErrorMessage());
}

// Stores the city's row; null when it went in, else why not.
platform::ErrorRef weatherMgrInsertCity(const WeatherCity& city) {
    if (!city.code) {
        return platform::Error::make(kWeatherMgrErrorDomain, kWeatherMgrCityWithoutCode, "the city has no code");
    }
    const Value json = common::json::serializing::JSONString(Value(city.dict()));
    if (app::core::BQueue::addDomain(Value(kWeatherQueueDomain), Value(kWeatherQueueName), Value(*city.code), {json}))
        return nullptr;
    return weatherMgrStoreFailure();
}

// Why a finished request's reply may not replace the stored forecast; empty when it may.
std::string weatherMgrRefusal(const app::core::BackendReply& answer) {
    // Checks run status, then top-level object, then the "weather" array; the first that fails is
    // the logged reason.
    if (!answer.isHttpSuccess()) return platform::fmt("HTTP status %d", answer.status());
    const Value& reply = answer.json();
    if (!reply.isDictionary()) return "not a JSON object";
    if (!reply["weather"].isArray()) return "no \"weather\" list";
    return {};
}

}  // namespace

// ---- registry ----

WeatherMgrRef WeatherMgr::shared() {
    TVAPP_DCHECK_MAIN_THREAD();
    // The first call creates the manager under its registry key, which also loads the stored
    // cities.
    return app::core::G::singleton<WeatherMgr>(app::core::kGWeatherMgrKey, [] { return create(); });
}

WeatherMgrRef WeatherMgr::defaultMgr() { return shared(); }

void WeatherMgr::runInBackground() { (void)shared(); }

void WeatherMgr::stopRunInBackground() { (void)app::core::G::remove(app::core::kGWeatherMgrKey); }

// ---- life cycle ----

WeatherMgrRef WeatherMgr::create() {
    WeatherMgrRef mgr = std::make_shared<WeatherMgr>();
    mgr->loadStoredCities();
    return mgr;
}

WeatherMgr::WeatherMgr() : queue_(platform::OperationQueue::create()) {
    // Caps how many requests from updateAllWeather run at once.
    queue_->setMaxConcurrentOperationCount(kWeatherQueueWidth);
    queue_->setName("WeatherMgr");
}

// Cancels only queued work; requests started by updateCityWeather are not on this queue.
WeatherMgr::~WeatherMgr() { queue_->cancelAllOperations(); }

void WeatherMgr::loadStoredCities() {
    const auto rows = app::core::BQueue::getAllItemsByDomain(Value(kWeatherQueueDomain), Value(kWeatherQueueName));
    for (const app::core::BQueueItem& row : rows) {
        WeatherCityRef city = WeatherCity::initWithDictionary(row.jsonData2());
        // A row with no saved reply, or one without a "weather" list, gives a city with no days.
        city->weathers = createWeatherWithDictionary(row.jsonData3());
        platform::logf("city.weathers:%@", weatherMgrDays(city->weathers));
        userCities_.push_back(std::move(city));
    }
}

// ---- the city list ----

bool WeatherMgr::addCity(const WeatherCityRef& city) {
    TVAPP_DCHECK_MAIN_THREAD();
    // Cleared first so that a null or duplicate refusal leaves no stale error; only a failed store
    // sets it.
    lastAddCityError_ = nullptr;
    if (!city) return false;
    // A held code is refused before the store is touched; a city without a code never matches here
    // and fails the insert instead.
    for (const WeatherCityRef& held : userCities_)
        if (held->sameCode(*city)) return false;
    lastAddCityError_ = weatherMgrInsertCity(*city);
    if (lastAddCityError_) {
        platform::logf("addCity %@ failed: %@", weatherMgrText(city->code), lastAddCityError_->localizedDescription());
        return false;
    }
    // Listed only once its row exists, so the list and the store agree; then it is fetched and
    // announced.
    userCities_.push_back(city);
    updateCityWeather(city);
    post(kWeatherCityAddNotification, Dictionary::of({{"city", Value(city)}}));
    return true;
}

void WeatherMgr::removeCity(const WeatherCityRef& city) {
    TVAPP_DCHECK_MAIN_THREAD();
    if (!city) return;
    (void)BQueueWeather::removeCityWithCode(city->code);  // logs its outcome
    for (auto it = userCities_.begin(); it != userCities_.end(); ++it) {
        if (!(*it)->sameCode(*city)) continue;
        // The loop returns right after erase; only the first held match goes, and nothing is
        // posted when there is none.
        userCities_.erase(it);
        post(kWeatherCityRemoveNotification, Dictionary::of({{"city", Value(city)}}));
        return;
    }
}

// ---- forecasts ----

void WeatherMgr::updateCityWeather(const WeatherCityRef& city) {
    // Started at once, outside the queue, so it is neither capped by the queue's width nor
    // cancelled with it.
    if (HttpRequestRef request = createRequestWithCity(city)) request->startAsynchronous();
}

void WeatherMgr::updateAllWeather() {
    for (const WeatherCityRef& city : userCities_)
        if (HttpRequestRef request = createRequestWithCity(city)) queue_->addOperation(request);
}

HttpRequestRef WeatherMgr::createRequestWithCity(const WeatherCityRef& city) {
    if (!city) return nullptr;
    const platform::DictRef params = Dictionary::of({{kWeatherMgrCodeParameter, weatherMgrText(city->code)}});
    app::core::BackendCall call =
        app::core::BackendCall::get(app::core::Utils::url(app::core::endpoints::weather(), params));
    call.cache = app::core::CacheUse::FallBack;
    // Held weakly so that a late reply neither keeps the manager alive nor runs after it is gone;
    // the city is held strongly.
    std::weak_ptr<WeatherMgr> weakSelf = selfAs<WeatherMgr>();
    return app::core::AsyncLoader::prepare(call, [weakSelf, city](const app::core::BackendReply& reply) {
        // A failed load with nothing cached keeps the stored forecast: nothing to do.
        if (reply.failed()) return;
        if (const WeatherMgrRef self = weakSelf.lock()) self->installReply(reply, city);
    });
}

void WeatherMgr::installReply(const app::core::BackendReply& reply, const WeatherCityRef& city) {
    // A refused reply is only logged; neither the row nor the city's days change.
    if (const std::string refusal = weatherMgrRefusal(reply); !refusal.empty()) {
        platform::logf("weather reply for %@ ignored: %@", weatherMgrText(city->code), refusal);
        return;
    }
    (void)BQueueWeather::updateWeather(*reply.body(), city->code);  // logs its outcome
    didUpdateWeather(createWeatherWithDictionary(reply.json()), city);
}

std::vector<WeatherRef> WeatherMgr::createWeatherWithDictionary(const Value& reply) {
    std::vector<WeatherRef> days;
    const Value list = reply["weather"];
    if (!list.isArray()) return days;
    // Non-dictionary entries still become empty days, keeping positions aligned with the reply's
    // list.
    for (const Value& entry : *list.array()) days.push_back(Weather::initWithDictionary(entry));
    // Only the first day carries the indices; an empty list drops them.
    if (!days.empty()) days.front()->index = WeatherIndex::initWithDictionary(reply["index"]);
    return days;
}

void WeatherMgr::didUpdateWeather(const std::vector<WeatherRef>& days, const WeatherCityRef& city) {
    if (!city) return;
    for (const WeatherCityRef& held : userCities_) {
        // The days go on the city passed in only when a held city shares its code; the
        // notification is posted either way.
        if (!held->sameCode(*city)) continue;
        city->weathers = days;
        break;
    }
    platform::logf("postNotificationName:%@", weatherMgrText(city->name));
    post(kWeatherForecastNotification, Dictionary::of({{"city", Value(city)}, {"weathers", weatherMgrDays(days)}}));
}

void WeatherMgr::post(std::string_view name, const platform::DictRef& userInfo) {
    // The manager must already be owned by a shared pointer, as create ensures, for
    // shared_from_this to work.
    platform::NotificationCenter::defaultCenter().post(name, shared_from_this(), userInfo);
}

// ---- icons ----

platform::ui::UIImageRef WeatherMgr::imageForKey(const std::optional<std::string>& key) {
    if (!key) return nullptr;
    platform::logf("imageForKey:%@", *key);
    const std::optional<std::string> icon = WeatherIcons::iconNameForKey(*key);
    return icon ? platform::ui::UIImage::imageNamed(*icon) : nullptr;
}

}  // namespace app::weather
