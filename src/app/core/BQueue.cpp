/*
 * Stores and reads queue rows over short-lived connections: each helper opens the shared database
 * from Dao, runs one statement and closes it before returning. Updates answer whether the
 * statement succeeded. Reads turn each result row into a BQueueItem. readAllItemsByDomain keeps
 * "no rows" apart from "could not read", which the get wrappers fold into an empty list. Column
 * names that must appear in the SQL text are first checked against the table's ten columns.
 */
#include "src/app/core/BQueue.h"

#include <algorithm>
#include <array>

#include "platform/foundation/Log.h"
#include "src/app/core/Dao.h"
#include "src/app/core/MainThread.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace app::core {

using common::sqldb::SqlDatabaseRef;
using common::sqldb::SqlResultSetRef;
using platform::Value;

namespace {

// The insert always binds exactly this many extra values, for data2 to data6.
constexpr size_t kQueueMaxExtraDatas = 5;

// The only names removeByField and setField will put into their SQL text.
constexpr std::array<std::string_view, 10> kQueueColumns = {"id",    "domain", "qid",   "data",  "data2",
                                                            "data3", "data4",  "data5", "data6", "status"};

// Runs one update on the shared connection; NO when the file cannot be opened.
template <class... A>
bool queueUpdate(std::string_view sql, const A&... args) {
    const SqlDatabaseRef db = Dao::openDatabase();
    if (!db) return false;
    const bool ok = db->executeUpdate(sql, args...);
    // Closed whether or not the update succeeded, so no connection outlives the call.
    Dao::close(db);
    return ok;
}

// Every row of a query as items; none when the file cannot be opened or the query fails,
// before its first row or after some.
template <class... A>
std::optional<std::vector<BQueueItem>> queueItems(std::string_view sql, const A&... args) {
    const SqlDatabaseRef db = Dao::openDatabase();
    if (!db) return std::nullopt;
    std::optional<std::vector<BQueueItem>> items;
    if (SqlResultSetRef rs = db->executeQuery(sql, args...)) {
        // The list is created before the first row, so a query that succeeds with no rows answers
        // an empty list, not none.
        items.emplace();
        while (rs->next()) items->emplace_back(*rs->resultDict());
        // The rows ran out at an error (a damaged page, a busy store), not at their end.
        if (db->hadError()) items.reset();
        rs->close();
    }
    Dao::close(db);
    return items;
}

template <class... A>
std::optional<BQueueItem> queueFirstItem(std::string_view sql, const A&... args) {
    std::optional<std::vector<BQueueItem>> items = queueItems(sql, args...);
    if (!items || items->empty()) return std::nullopt;
    // Fetches every row and keeps the first; the callers' LIMIT 0,1 keeps that to one row.
    return std::move(items->front());
}

// Only a nil domain becomes "G"; any other value is stored as given.
Value queueDomainOrDefault(const Value& domain) { return domain.isNil() ? Value(kQueueDefaultDomain) : domain; }

bool queueRefuseUnknownColumn(std::string_view name) {
    if (BQueue::isQueueColumn(name)) return false;
    platform::logf("[BQueue] refused unknown column name %@", name);
    return true;
}

}  // namespace

bool BQueue::isQueueColumn(std::string_view name) {
    return std::find(kQueueColumns.begin(), kQueueColumns.end(), name) != kQueueColumns.end();
}

bool BQueue::addDomain(const Value& domain, const Value& qid, const Value& data, const std::vector<Value>& datas) {
    TVAPP_DCHECK_MAIN_THREAD();
    if (data.isNil()) return false;
    std::array<Value, kQueueMaxExtraDatas> extras;  // absent binds NULL
    // Values beyond five are ignored. With seven, data2 to data6 take the first five. With two,
    // data4 to data6 stay NULL.
    std::copy_n(datas.begin(), std::min(datas.size(), kQueueMaxExtraDatas), extras.begin());
    const bool ok =
        queueUpdate("INSERT INTO queue (domain,qid,data,data2,data3,data4,data5,data6) VALUES (?,?,?,?,?,?,?,?)",
                    queueDomainOrDefault(domain), qid, data, extras[0], extras[1], extras[2], extras[3], extras[4]);
    // The state is logged as 1 or 0 whatever the outcome.
    platform::logf("add queue state:%d", ok ? 1 : 0);
    return ok;
}

bool BQueue::addDomain(const Value& domain, const Value& qid, const Value& data) {
    TVAPP_DCHECK_MAIN_THREAD();
    return addDomain(domain, qid, data, {});
}

bool BQueue::addQueue(const Value& qid, const Value& data) { return addDomain(Value(kQueueDefaultDomain), qid, data); }

std::optional<BQueueItem> BQueue::getOneItemByDomain(const Value& domain) {
    TVAPP_DCHECK_MAIN_THREAD();
    return queueFirstItem("SELECT * FROM queue WHERE domain=? LIMIT 0,1", domain);
}

std::optional<BQueueItem> BQueue::getOneItemByDomain(const Value& domain, const Value& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    return queueFirstItem("SELECT * FROM queue WHERE domain=? AND qid=? LIMIT 0,1", domain, qid);
}

std::vector<BQueueItem> BQueue::getAllItemsByDomain(const Value& domain, const Value& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    // An unreadable store and an empty queue both come back as an empty list here.
    return readAllItemsByDomain(domain, qid).value_or(std::vector<BQueueItem>{});
}

std::vector<BQueueItem> BQueue::getAllItemsByDomain(const Value& domain) {
    TVAPP_DCHECK_MAIN_THREAD();
    return readAllItemsByDomain(domain, Value()).value_or(std::vector<BQueueItem>{});
}

std::optional<std::vector<BQueueItem>> BQueue::readAllItemsByDomain(const Value& domain, const Value& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    // The whole-domain listing has no ORDER BY, unlike the per-queue one, so its order is the
    // database's.
    if (qid.isNil()) return queueItems("SELECT * FROM queue WHERE domain=?", domain);
    return queueItems("SELECT * FROM queue WHERE domain=? AND qid=? ORDER BY id ASC", domain, qid);
}

std::vector<BQueueItem> BQueue::getAllItemsByQueue(const Value& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    return getAllItemsByDomain(Value(kQueueDefaultDomain), qid);
}

bool BQueue::removeById(int tabId) { return queueUpdate("DELETE FROM queue WHERE id=?", tabId); }

bool BQueue::removeByDomain(const Value& domain) { return queueUpdate("DELETE FROM queue WHERE domain=?", domain); }

bool BQueue::removeByDomain(const Value& domain, const Value& qid) {
    TVAPP_DCHECK_MAIN_THREAD();
    return queueUpdate("DELETE FROM queue WHERE domain=? AND qid=?", domain, qid);
}

bool BQueue::removeByQueue(const Value& qid) { return removeByDomain(Value(kQueueDefaultDomain), qid); }

bool BQueue::removeByField(std::string_view field, const Value& value) {
    TVAPP_DCHECK_MAIN_THREAD();
    if (queueRefuseUnknownColumn(field)) return false;
    // A column name cannot be bound as a parameter, so it is formatted into the statement; the
    // check above limits it to a real column.
    return queueUpdate(platform::fmt("DELETE FROM queue WHERE %@=?", field), value);
}

bool BQueue::setField(std::string_view field, const Value& value, std::string_view keyField, const Value& keyValue) {
    // Both names are checked before any SQL is built; the first unknown one is logged and the call
    // answers NO.
    if (queueRefuseUnknownColumn(field) || queueRefuseUnknownColumn(keyField)) return false;
    return queueUpdate(platform::fmt("UPDATE queue set %@=? WHERE %@=? ", field, keyField), value, keyValue);
}

}  // namespace app::core
