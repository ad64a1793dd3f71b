#pragma once
// ReportQueue: the report rows of the persistent queue (table `queue`): reports waiting for
// upload (domain "report", qid "upload"), reports the backend accepted (qid "complete") and
// favourites (domain "report_favorite", qid = the report's sid). Synchronous, main thread.
//
// The writes the upload engine makes are checked: each touches only a row that still waits
// ("report"/"upload" with that id), so a row deleted or completed meanwhile is never revived.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "src/app/report/ReportRecord.h"

namespace app::report {

inline constexpr const char* kReportDomain = "report";
inline constexpr const char* kReportFavoriteDomain = "report_favorite";
inline constexpr const char* kReportQueueUpload = "upload";
inline constexpr const char* kReportQueueComplete = "complete";

class ReportQueue {
public:
    // Rows of the domain and qid (absent qid: the whole domain) by id ascending, as records;
    // isUploaded is NO for qid "upload", YES otherwise.
    static std::vector<ReportRecordRef> getReportRecordsByDomain(const std::string& domain,
                                                                 const std::optional<std::string>& qid);
    // As getReportRecordsByDomain, but none when the store cannot be read.
    static std::optional<std::vector<ReportRecordRef>> readReportRecordsByDomain(const std::string& domain,
                                                                                 const std::optional<std::string>& qid);
    static std::vector<ReportRecordRef> getReportRecordsByQueue(const std::string& qid);
    static std::vector<ReportRecordRef> getReportFavorites();
    static ReportRecordRef getFavoriteBySid(const std::string& sid);
    [[nodiscard]] static bool addFavoriteRecord(const ReportRecord& record);

    // Stores a composed report as a waiting row; its tabId is set to the new row id. NO when
    // nothing was stored.
    [[nodiscard]] static bool addUploadRecord(ReportRecord& record);

    // Whether row `tabId` still waits for upload.
    static bool isWaiting(int tabId);
    // Rewrites the data of a row that still waits; NO when no such row was changed.
    [[nodiscard]] static bool updateWaitingData(const ReportRecord& record);
    // One UPDATE of qid ("complete") and data, only on the row that still waits; NO when no
    // row was changed.
    [[nodiscard]] static bool completeRecord(const ReportRecord& record);
};

}  // namespace app::report
