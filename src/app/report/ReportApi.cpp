/*
 * Holds the report service addresses as plain strings, fills them with the backend defaults and
 * lets a dictionary override them. Both requests go through ReportCalls, so replies are checked
 * and parsed the same way as the static calls. The image and video block addresses share one
 * default, as do add and query.
 */
#include "src/app/report/ReportApi.h"

#include "src/app/core/Endpoints.h"
#include "src/app/core/Utils.h"
#include "src/common/http/HttpRequest.h"

namespace app::report {

using platform::Value;

ReportApiRef ReportApi::create() {
    auto api = std::make_shared<ReportApi>();
    api->imageUploadBlock = core::endpoints::reportBlock();
    api->videoUploadBlock = core::endpoints::reportBlock();
    api->add = core::endpoints::reportRecords();
    api->query = core::endpoints::reportRecords();
    api->category = core::endpoints::reportCategories();
    return api;
}

ReportApiRef ReportApi::initWithDictionary(const Value& dict) {
    auto api = create();
    // Each key is paired with a member pointer so that one loop covers all five fields.
    const std::pair<const char*, std::string ReportApi::*> keys[] = {{"imageUploadBlock", &ReportApi::imageUploadBlock},
                                                                     {"videoUploadBlock", &ReportApi::videoUploadBlock},
                                                                     {"addRecord", &ReportApi::add},
                                                                     {"query", &ReportApi::query},
                                                                     {"category", &ReportApi::category}};
    for (const auto& [key, field] : keys)
        if (dict[key].isString()) (*api).*field = dict[key].str();
    return api;
}

std::shared_ptr<common::http::HttpRequest> ReportApi::loadTypes(ReportCalls::CategoriesBlock block) const {
    // Both ends hold the block: the copy is made before the move.
    std::function<void(const Value&)> deliver = [block](const Value& json) {
        // A reply that is not a dictionary with a list reaches the block as nullopt, the same
        // value a failed request gives, so the caller cannot tell the two apart.
        if (block) block(ReportCalls::categoriesFrom(json));
    };
    return ReportCalls::getJson(category, std::move(deliver), [block = std::move(block)](const platform::ErrorRef&) {
        if (block) block(std::nullopt);
    });
}

std::shared_ptr<common::http::HttpRequest> ReportApi::loadRecordByCoord(double lat, double lng, int type, int offset,
                                                                        ReportCalls::RecordsBlock success,
                                                                        ReportCalls::Failure failure) const {
    // The location, offset and type parameters are added by core::Utils::url to the configured
    // query address, not to the default one.
    return ReportCalls::getJson(
        core::Utils::url(query, ReportCalls::listParameters(lat, lng, type, offset)),
        [success = std::move(success)](const Value& json) {
            if (success) success(ReportCalls::recordsFrom(json));
        },
        std::move(failure));
}

}  // namespace app::report
