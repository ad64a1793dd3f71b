/*
 * Wraps the report backend's GET calls. getJson starts each request through AsyncLoader and sorts
 * the reply into a transport failure, a JSON refusal or parsed JSON, and each outcome reaches at
 * most one callback. The parsers turn the reply's "list" array into categories or records and
 * return nullopt when the reply has no such list, so a bad shape differs from an empty one.
 * listParameters builds the record-list query and adds a location only for a usable coordinate.
 * viewRecord sends a statistics hit and reports success or the transport failure without reading
 * the body.
 */
#include <cmath>

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/Endpoints.h"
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

bool isValidReportCoordinate(double lat, double lng) {
    // Rejects NaN and infinities as well as anything outside the latitude and longitude ranges.
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
}

}  // namespace

HttpRequestRef ReportCalls::getJson(const std::string& url, std::function<void(const Value&)> finish, Failure failure) {
    return core::AsyncLoader::start(
        core::BackendCall::get(url),
        [finish = std::move(finish), failure = std::move(failure)](const core::BackendReply& reply) {
            if (reply.failed()) {
                // Transport errors are passed to failure unchanged.
                if (failure) failure(reply.failure());
            } else if (platform::ErrorRef error = reply.jsonRefusal(kReportErrorDomain)) {
                // A body refused as JSON under the report domain is logged with the request's
                // address, then handed to failure like a transport error.
                const HttpRequest& r = reply.request();
                platform::logf("[Report] bad reply from %@: %@", r.url() ? r.url()->absoluteString() : std::string(),
                               error->localizedDescription());
                if (failure) failure(error);
            } else if (finish) {
                finish(reply.json());
            }
        });
}

std::optional<std::vector<ReportCategory>> ReportCalls::categoriesFrom(const Value& reply) {
    // A non-dictionary reply, or a missing or non-array list, gives nullopt; an empty list gives
    // an empty vector.
    if (!reply.isDictionary() || !reply["list"].isArray()) return std::nullopt;
    std::vector<ReportCategory> items;
    const platform::ArrayRef list = reply["list"].array();
    for (const Value& item : *list) {
        // Entries that are not dictionaries are dropped. A missing name becomes empty text, and
        // value is kept as its description text whatever its type, or as empty text when nil.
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
        if (ReportRecordRef record = ReportRecord::from(item)) records.push_back(std::move(record));
    return records;
}

DictRef ReportCalls::listParameters(double lat, double lng, int type, int offset) {
    DictRef params = Dictionary::make();
    // A 0 on either axis counts as no location, so points on the equator or the prime meridian are
    // sent without loc; a valid pair goes out as the two numbers formatted with %f and joined by a
    // comma.
    if (lat != 0 && lng != 0 && isValidReportCoordinate(lat, lng)) params->set("loc", platform::fmt("%f,%f", lat, lng));
    params->set("offset", offset);
    params->set("type", type);
    return params;
}

HttpRequestRef ReportCalls::loadTypes(CategoriesBlock success, Failure failure) {
    return getJson(
        core::endpoints::reportCategories(),
        [success = std::move(success)](const Value& json) {
            if (success) success(categoriesFrom(json));
        },
        std::move(failure));
}

HttpRequestRef ReportCalls::loadRecordByCoord(double lat, double lng, int type, int offset, RecordsBlock success,
                                              Failure failure) {
    const std::string url = core::Utils::url(core::endpoints::reportRecords(), listParameters(lat, lng, type, offset));
    return getJson(
        url,
        [success = std::move(success)](const Value& json) {
            if (success) success(recordsFrom(json));
        },
        std::move(failure));
}

HttpRequestRef ReportCalls::viewRecord(const std::string& sid, const std::optional<std::string>& action,
                                       std::function<void()> success, Failure failure) {
    // A missing action is sent as empty text rather than left out.
    const std::string url = core::Utils::url(core::endpoints::reportStatis(),
                                             Dictionary::of({{"id", sid}, {"action", action.value_or("")}}));
    platform::logf("[Report] statis %@:%@", sid, url);
    return core::AsyncLoader::start(
        core::BackendCall::get(url),
        [success = std::move(success), failure = std::move(failure)](const core::BackendReply& reply) {
            // Only the transport outcome counts here; the body is neither checked nor parsed.
            if (!reply.failed()) {
                if (success) success();
            } else if (failure) {
                failure(reply.failure());
            }
        });
}

}  // namespace app::report
