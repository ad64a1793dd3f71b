/*
 * Reads and writes the report rows of the queue table through BQueue and direct SQL on a Dao
 * handle, on the main thread. Reads turn each row into a ReportRecord and set isUploaded from the
 * qid asked for. The upload engine's writes match id, domain "report" and qid "upload" together,
 * and updateOneRow counts success only when exactly one row changed, so a row deleted or completed
 * meanwhile makes them answer false. Each method opens its own handle and closes it before
 * returning.
 */
#include "src/app/report/ReportQueue.h"

#include "platform/foundation/Log.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/Dao.h"
#include "src/app/core/MainThread.h"
#include "src/common/json/JSONSerializing.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace app::report {

using platform::Value;

namespace {

// Stores the full dictionary with the poster's ukey revealed, since dict() passes revealSecrets
// true.
std::string recordJson(const ReportRecord& record) {
    return common::json::serializing::JSONString(Value(record.dict())).str();
}

// Runs one update and answers whether it changed exactly one row.
template <class... A>
bool updateOneRow(std::string_view sql, const A&... args) {
    auto db = core::Dao::openDatabase();
    // A database that cannot be opened answers false, the same as no row changed.
    if (!db) return false;
    // changes() is read only after a successful update and before close; 0 rows means the row no
    // longer waits.
    const bool ok = db->executeUpdate(sql, args...) && db->changes() == 1;
    core::Dao::close(db);
    return ok;
}

}  // namespace

std::vector<ReportRecordRef> ReportQueue::getReportRecordsByDomain(const std::string& domain,
                                                                   const std::optional<std::string>& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    // An unreadable store reads as an empty list here; callers that must tell the two apart use
    // readReportRecordsByDomain.
    return readReportRecordsByDomain(domain, qid).value_or(std::vector<ReportRecordRef>{});
}

std::optional<std::vector<ReportRecordRef>> ReportQueue::readReportRecordsByDomain(
    const std::string& domain, const std::optional<std::string>& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    // An absent qid is passed as an empty Value, which reads the whole domain.
    const auto items = core::BQueue::readAllItemsByDomain(domain, qid ? Value(*qid) : Value());
    if (!items) return std::nullopt;
    std::vector<ReportRecordRef> records;
    // Only a qid of exactly "upload" marks records not uploaded; reading the whole "report" domain
    // with no qid marks even waiting rows as uploaded.
    const bool uploaded = !(qid && *qid == kReportQueueUpload);
    for (const auto& item : *items) {
        auto record = ReportRecord::initWithQueueItem(item);
        record->isUploaded = uploaded;
        records.push_back(record);
    }
    return records;
}

std::vector<ReportRecordRef> ReportQueue::getReportRecordsByQueue(const std::string& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    return getReportRecordsByDomain(kReportDomain, qid);
}

std::vector<ReportRecordRef> ReportQueue::getReportFavorites() {
    TVAPP_DCHECK_MAIN_THREAD();
    return getReportRecordsByDomain(kReportFavoriteDomain, std::nullopt);
}

ReportRecordRef ReportQueue::getFavoriteBySid(const std::string& sid) {
    TVAPP_DCHECK_MAIN_THREAD();
    // Favourites use the sid as their qid, so the lookup is by sid within the favourite domain.
    auto item = core::BQueue::getOneItemByDomain(kReportFavoriteDomain, sid);
    if (!item) return nullptr;
    auto record = ReportRecord::initWithQueueItem(*item);
    record->isUploaded = true;
    return record;
}

bool ReportQueue::addFavoriteRecord(const ReportRecord& record) {
    TVAPP_DCHECK_MAIN_THREAD();
    // Without a sid there is no key for the favourite row, so nothing is stored.
    if (!record.sid) return false;
    return core::BQueue::addDomain(kReportFavoriteDomain, *record.sid, recordJson(record));
}

bool ReportQueue::addUploadRecord(ReportRecord& record) {
    TVAPP_DCHECK_MAIN_THREAD();
    auto db = core::Dao::openDatabase();
    if (!db) return false;
    // A direct insert on this handle so lastInsertRowId can be read back from the same connection.
    const bool ok = db->executeUpdate("INSERT INTO queue (domain,qid,data) VALUES (?,?,?)", kReportDomain,
                                      kReportQueueUpload, recordJson(record));
    // tabId changes only on success, taking the row id narrowed to int.
    if (ok) record.tabId = static_cast<int>(db->lastInsertRowId());
    core::Dao::close(db);
    return ok;
}

bool ReportQueue::isWaiting(int tabId) {
    TVAPP_DCHECK_MAIN_THREAD();
    auto db = core::Dao::openDatabase();
    if (!db) return false;
    bool found = false;
    // Matching qid too means a row with this id that was already completed counts as not waiting.
    if (auto rs = db->executeQuery("SELECT id FROM queue WHERE id=? AND domain=? AND qid=?", tabId, kReportDomain,
                                   kReportQueueUpload)) {
        // One row is enough; an unopenable database or a failed query answers false.
        found = rs->next();
        rs->close();
    }
    core::Dao::close(db);
    return found;
}

bool ReportQueue::updateWaitingData(const ReportRecord& record) {
    TVAPP_DCHECK_MAIN_THREAD();
    return updateOneRow("UPDATE queue SET data=? WHERE id=? AND domain=? AND qid=?", recordJson(record), record.tabId,
                        kReportDomain, kReportQueueUpload);
}

bool ReportQueue::completeRecord(const ReportRecord& record) {
    TVAPP_DCHECK_MAIN_THREAD();
    // Changing qid and data in one statement means a completed row never keeps its waiting data,
    // and a second completion matches no row and answers false.
    return updateOneRow("UPDATE queue SET qid=?, data=? WHERE id=? AND domain=? AND qid=?", kReportQueueComplete,
                        recordJson(record), record.tabId, kReportDomain, kReportQueueUpload);
}

}  // namespace app::report
