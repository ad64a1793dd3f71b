#pragma once
// ReportApi: the report list and category calls with addresses that a dictionary can replace
// ("imageUploadBlock", "videoUploadBlock", "addRecord", "query", "category"). No screen uses
// it yet (it stays, as the report module defines it); the upload engine keeps its own fixed paths, so the block and
// record addresses are held for configuration only. Replies are read as ReportCalls reads them.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "src/app/report/ReportRecord.h"

namespace app::report {

class ReportApi;
using ReportApiRef = std::shared_ptr<ReportApi>;

class ReportApi final : public platform::Object {
public:
    // The default addresses on ApiBaseURL.
    static ReportApiRef create();
    // The defaults, each replaced by the dictionary's text under its key when present.
    static ReportApiRef initWithDictionary(const platform::Value& dict);

    // GET of `category`; the block gets the items, or nothing on any failure.
    std::shared_ptr<common::http::HttpRequest> loadTypes(ReportCalls::CategoriesBlock block) const;
    // As ReportCalls::loadRecordByCoord, on `query`.
    std::shared_ptr<common::http::HttpRequest> loadRecordByCoord(double lat, double lng, int type, int offset,
                                                                 ReportCalls::RecordsBlock success,
                                                                 ReportCalls::Failure failure) const;

    std::string imageUploadBlock, videoUploadBlock, add, query, category;

    std::string className() const override { return "ReportApi"; }
};

}  // namespace app::report
