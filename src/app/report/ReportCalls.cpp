#include <cmath>

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/Utils.h"
#include "src/app/report/ReportRecord.h"
#include "src/common/http/HttpRequest.h"

namespace app::report {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;

namespace {

constexpr const char* kCategoryPath = "/mod/ugc/category.php?mod=report";
constexpr const char* kListPath = "/mod/ugc/?mod=report";
constexpr const char* kStatisPath = "/mod/ugc/statis.php";

bool isValidReportCoordinate(double lat, double lng) {
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
}

// The reply's JSON when it is 2xx and JSON; else the error for the failure block.
Value reportCheckedJson(const HttpRequest& request, platform::ErrorRef& error) {
    const int status = request.responseStatusCode();
    Value json = core::AsyncLoader::jsonFromResponse(request);
    if (status < 200 || status >= 300)
        error = platform::Error::make(kReportErrorDomain, status, platform::fmt("HTTP status %d", status));
    else if (json.isAbsent())
        error = platform::Error::make(kReportErrorDomain, status, "The reply is not JSON");
    return error ? Value() : json;
}

}  // namespace

HttpRequestRef ReportCalls::getJson(const std::string& url, std::function<void(const Value&)> finish,
                                    Failure failure) {
    HttpRequestRef request = HttpRequest::requestWithURL(platform::net::Url::parse(url));
    std::weak_ptr<HttpRequest> weak = request;
    request->setCompletionBlock([weak, finish, failure] {
        auto r = weak.lock();
        if (!r) return;
        platform::ErrorRef error;
        Value json = reportCheckedJson(*r, error);
        if (error) {
            platform::logf("[Report] bad reply from %@: %@", r->url() ? r->url()->absoluteString() : std::string(),
                           error->localizedDescription());
            if (failure) failure(error);
        } else if (finish) {
            finish(json);
        }
    });
    request->setFailedBlock([weak, failure] {
        auto r = weak.lock();
        if (r && failure) failure(r->error());
    });
    request->startAsynchronous();
    return request;
}

std::optional<std::vector<ReportCategory>> ReportCalls::categoriesFrom(const Value& reply) {
    if (!reply.isDictionary() || !reply["list"].isArray()) return std::nullopt;
    std::vector<ReportCategory> items;
    const platform::ArrayRef list = reply["list"].array();
    for (const Value& item : *list) {
        if (!item.isDictionary()) continue;
        items.push_back({item["name"].isString() ? item["name"].str() : std::string(),
                         item["value"].isNil() ? std::string() : item["value"].description(), item.dict()});
    }
    return items;
}

std::optional<std::vector<ReportRecordRef>> ReportCalls::recordsFrom(const Value& reply) {
    if (!reply.isDictionary() || !reply["list"].isArray()) return std::nullopt;
    std::vector<ReportRecordRef> records;
    const platform::ArrayRef list = reply["list"].array();
    for (const Value& item : *list)
        if (item.isDictionary()) records.push_back(ReportRecord::initWithDictionary(item));
    return records;
}

DictRef ReportCalls::listParameters(double lat, double lng, int type, int offset) {
    DictRef params = Dictionary::make();
    if (lat != 0 && lng != 0 && isValidReportCoordinate(lat, lng)) params->set("loc", platform::fmt("%f,%f", lat, lng));
    params->set("offset", offset);
    params->set("type", type);
    return params;
}

HttpRequestRef ReportCalls::loadTypes(CategoriesBlock success, Failure failure) {
    return getJson(
        core::ApiBaseURL() + kCategoryPath,
        [success](const Value& json) {
            if (success) success(categoriesFrom(json));
        },
        std::move(failure));
}

HttpRequestRef ReportCalls::loadRecordByCoord(double lat, double lng, int type, int offset, RecordsBlock success,
                                              Failure failure) {
    const std::string url = core::Utils::url(core::ApiBaseURL() + kListPath, listParameters(lat, lng, type, offset));
    return getJson(
        url,
        [success](const Value& json) {
            if (success) success(recordsFrom(json));
        },
        std::move(failure));
}

HttpRequestRef ReportCalls::viewRecord(const std::string& sid, const std::optional<std::string>& action,
                                       std::function<void()> success, Failure failure) {
    const std::string url = core::Utils::url(core::ApiBaseURL() + kStatisPath,
                                             Dictionary::of({{"id", sid}, {"action", action.value_or("")}}));
    platform::logf("[Report] statis %@:%@", sid, url);
    HttpRequestRef request = HttpRequest::requestWithURL(platform::net::Url::parse(url));
    std::weak_ptr<HttpRequest> weak = request;
    request->setCompletionBlock([success] {
        if (success) success();
    });
    request->setFailedBlock([weak, failure] {
        auto r = weak.lock();
        if (r && failure) failure(r->error());
    });
    request->startAsynchronous();
    return request;
}

}  // namespace app::report
