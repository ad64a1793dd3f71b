#include "src/app/weather/WeatherMgr.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIImage.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/Dao.h"
#include "src/app/core/G.h"
#include "src/app/core/Utils.h"
#include "src/app/weather/BQueueWeather.h"
#include "src/app/weather/WeatherIcons.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace app::weather {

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

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kWeatherMgrPathFormat = "%@/mod/weather/";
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
    const common::sqldb::SqlDatabaseRef db = app::core::Dao::openDatabase();
    if (!db) {
        return platform::Error::make(kWeatherMgrErrorDomain, kWeatherMgrStoreUnavailable,
                                     "the store cannot be opened");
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
std::string weatherMgrRefusal(const HttpRequest& request, const Value& reply) {
    const int status = request.responseStatusCode();
    if (status < 200 || status > 299) return platform::fmt("HTTP status %d", status);
    if (!reply.isDictionary()) return "not a JSON object";
    if (!reply["weather"].isArray()) return "no \"weather\" list";
    return {};
}

}  // namespace

// ---- registry ----

WeatherMgrRef WeatherMgr::defaultMgr() {
    if (WeatherMgrRef held = app::core::G::valueForKey(app::core::kGWeatherMgrKey).as<WeatherMgr>()) return held;
    WeatherMgrRef mgr = create();
    app::core::G::setValue(Value(mgr), app::core::kGWeatherMgrKey);
    return mgr;
}

void WeatherMgr::runInBackground() { (void)defaultMgr(); }

void WeatherMgr::stopRunInBackground() { (void)app::core::G::remove(app::core::kGWeatherMgrKey); }

// ---- life cycle ----

WeatherMgrRef WeatherMgr::create() {
    WeatherMgrRef mgr = std::make_shared<WeatherMgr>();
    mgr->loadStoredCities();
    return mgr;
}

WeatherMgr::WeatherMgr() : queue_(platform::OperationQueue::create()) {
    queue_->setMaxConcurrentOperationCount(kWeatherQueueWidth);
    queue_->setName("WeatherMgr");
}

WeatherMgr::~WeatherMgr() { queue_->cancelAllOperations(); }

void WeatherMgr::loadStoredCities() {
    const auto rows = app::core::BQueue::getAllItemsByDomain(Value(kWeatherQueueDomain), Value(kWeatherQueueName));
    for (const app::core::BQueueItem& row : rows) {
        WeatherCityRef city = WeatherCity::initWithDictionary(row.jsonData2());
        city->weathers = createWeatherWithDictionary(row.jsonData3());
        platform::logf("city.weathers:%@", weatherMgrDays(city->weathers));
        userCities_.push_back(std::move(city));
    }
}

// ---- the city list ----

bool WeatherMgr::addCity(const WeatherCityRef& city) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    lastAddCityError_ = nullptr;
    if (!city) return false;
    for (const WeatherCityRef& held : userCities_)
        if (held->sameCode(*city)) return false;
    lastAddCityError_ = weatherMgrInsertCity(*city);
    if (lastAddCityError_) {
        platform::logf("addCity %@ failed: %@", weatherMgrText(city->code), lastAddCityError_->localizedDescription());
        return false;
    }
    userCities_.push_back(city);
    updateCityWeather(city);
    post(kWeatherCityAddNotification, Dictionary::of({{"city", Value(city)}}));
    return true;
}

void WeatherMgr::removeCity(const WeatherCityRef& city) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    if (!city) return;
    (void)BQueueWeather::removeCityWithCode(city->code);  // logs its outcome
    for (auto it = userCities_.begin(); it != userCities_.end(); ++it) {
        if (!(*it)->sameCode(*city)) continue;
        userCities_.erase(it);
        post(kWeatherCityRemoveNotification, Dictionary::of({{"city", Value(city)}}));
        return;
    }
}

// ---- forecasts ----

void WeatherMgr::updateCityWeather(const WeatherCityRef& city) {
    if (HttpRequestRef request = createRequestWithCity(city)) request->startAsynchronous();
}

void WeatherMgr::updateAllWeather() {
    for (const WeatherCityRef& city : userCities_)
        if (HttpRequestRef request = createRequestWithCity(city)) queue_->addOperation(request);
}

HttpRequestRef WeatherMgr::createRequestWithCity(const WeatherCityRef& city) {
    if (!city) return nullptr;
    const platform::DictRef params = Dictionary::of({{kWeatherMgrCodeParameter, weatherMgrText(city->code)}});
    const std::string address =
        app::core::Utils::url(platform::fmt(kWeatherMgrPathFormat, app::core::ApiBaseURL()), params);
    HttpRequestRef request = HttpRequest::requestWithURL(platform::net::Url::parse(address));
    request->setDownloadCache(common::http::HttpDownloadCache::sharedCache());
    request->setCachePolicy(common::http::FallBackToCacheOnFailureCachePolicy);
    request->setCacheStoragePolicy(common::http::PermanentCacheStoragePolicy);
    std::weak_ptr<HttpRequest> weakRequest = request;
    std::weak_ptr<WeatherMgr> weakSelf = selfAs<WeatherMgr>();
    request->setCompletionBlock([weakRequest, weakSelf, city] {
        const HttpRequestRef finished = weakRequest.lock();
        const WeatherMgrRef self = weakSelf.lock();
        if (finished && self) self->installReply(*finished, city);
    });
    // A failed load with nothing cached keeps the stored forecast: nothing to do.
    return request;
}

void WeatherMgr::installReply(HttpRequest& request, const WeatherCityRef& city) {
    const std::optional<std::string> body = request.responseData();
    const Value reply = body ? common::json::deserializing::objectFromJSONData(*body) : Value();
    if (const std::string refusal = weatherMgrRefusal(request, reply); !refusal.empty()) {
        platform::logf("weather reply for %@ ignored: %@", weatherMgrText(city->code), refusal);
        return;
    }
    (void)BQueueWeather::updateWeather(*body, city->code);  // logs its outcome
    didUpdateWeather(createWeatherWithDictionary(reply), city);
}

std::vector<WeatherRef> WeatherMgr::createWeatherWithDictionary(const Value& reply) {
    std::vector<WeatherRef> days;
    const Value list = reply["weather"];
    if (!list.isArray()) return days;
    for (const Value& entry : *list.array()) days.push_back(Weather::initWithDictionary(entry));
    if (!days.empty()) days.front()->index = WeatherIndex::initWithDictionary(reply["index"]);
    return days;
}

void WeatherMgr::didUpdateWeather(std::vector<WeatherRef> days, const WeatherCityRef& city) {
    if (!city) return;
    for (const WeatherCityRef& held : userCities_) {
        if (!held->sameCode(*city)) continue;
        city->weathers = days;
        break;
    }
    platform::logf("postNotificationName:%@", weatherMgrText(city->name));
    post(kWeatherForecastNotification, Dictionary::of({{"city", Value(city)}, {"weathers", weatherMgrDays(days)}}));
}

void WeatherMgr::post(std::string_view name, platform::DictRef userInfo) {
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
