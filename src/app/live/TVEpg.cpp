/*
 * Implements TVEpg's row conversions and its table queries on the connection Dao::openDatabase
 * gives. Reads go through epgFirstRow, which runs one parameterised query, turns the first row
 * into a TVEpg with epgFromRow and closes the result set. Writes go through epgInsert, either
 * alone or, in addEpgs, inside one deferred transaction. Times are bound as long long so that
 * 64-bit values reach SQL unchanged. The two day queries share one filter and one order, so
 * indexes 0 to count minus 1 line up with the count.
 */
#include "src/app/live/TVEpg.h"

#include "platform/foundation/Log.h"
#include "src/app/core/Dao.h"
#include "src/app/core/MainThread.h"
#include "src/app/core/ReplyFields.h"
#include "src/app/core/Utils.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace app::live {

using common::sqldb::SqlDatabaseRef;
using common::sqldb::SqlResultSetRef;
using platform::Value;

namespace {

constexpr const char* kEpgInsert = "INSERT INTO epg ( channel_id,name,start_time,end_time) VALUES (?,?,?,?)";

// Anything but a number or a string reads as 0, including a missing key, so such a row is still
// inserted with a zero time rather than refused.
int64_t epgTime(const Value& v) { return v.isNumber() || v.isString() ? v.longLongValue() : 0; }

TVEpgRef epgFromRow(common::sqldb::SqlResultSet& rs) {
    auto epg = std::make_shared<TVEpg>();
    epg->setChannelId(rs.stringForColumn("channel_id"));
    // The name is read only when the column is not NULL, so a stored placeholder comes back with
    // no name and isPlaceholder holds; an empty text stays a name.
    if (!rs.columnIsNull("name")) epg->setName(rs.stringForColumn("name"));
    epg->setStartTime(rs.longLongIntForColumn("start_time"));
    epg->setEndTime(rs.longLongIntForColumn("end_time"));
    return epg;
}

// The first row of a query, or none.
template <class... A>
TVEpgRef epgFirstRow(std::string_view sql, const A&... args) {
    const SqlDatabaseRef db = core::Dao::openDatabase();
    if (!db) return nullptr;
    SqlResultSetRef rs = db->executeQuery(sql, args...);
    if (!rs) return nullptr;
    TVEpgRef row = rs->next() ? epgFromRow(*rs) : nullptr;
    // The result set is closed before returning, whether or not a row came, so no statement stays
    // open on the shared connection.
    rs->close();
    return row;
}

// Binds absent values as NULL.
Value epgBindable(const Value& v) { return v.isNil() ? Value() : v; }

bool epgInsert(common::sqldb::SqlDatabase& db, const Value& row) {
    // A non-dictionary is refused before the database is touched, and addEpgs counts it as a
    // failed insert.
    if (!row.isDictionary()) return false;
    const bool ok = db.executeUpdate(kEpgInsert, epgBindable(row["channel_id"]), epgBindable(row["name"]),
                                     Value(static_cast<long long>(epgTime(row["start_time"]))),
                                     Value(static_cast<long long>(epgTime(row["end_time"]))));
    // Logs 1 or 0 for every insert attempted.
    platform::logf("sta:%d", ok ? 1 : 0);
    return ok;
}

}  // namespace

TVEpgRef TVEpg::initWithDictionary(const Value& dict) {
    if (!dict.isDictionary()) return nullptr;
    auto epg = std::make_shared<TVEpg>();
    epg->channelId_ = core::replyText(dict["channel_id"]);
    epg->name_ = core::replyText(dict["name"]);
    epg->startTime_ = epgTime(dict["start_time"]);
    epg->endTime_ = epgTime(dict["end_time"]);
    return epg;
}

platform::DictRef TVEpg::dict() const {
    platform::DictRef d = platform::Dictionary::make();
    if (channelId_) d->set("channel_id", Value(*channelId_));
    if (name_) d->set("name", Value(*name_));
    // Both times are always written, even when 0; only the id and the name can be missing from the
    // result.
    d->set("start_time", Value(static_cast<long long>(startTime_)));
    d->set("end_time", Value(static_cast<long long>(endTime_)));
    return d;
}

int TVEpg::addEpgs(const platform::ArrayRef& rows) {
    TVAPP_DCHECK_MAIN_THREAD();
    if (!rows || rows->empty()) return 0;
    const SqlDatabaseRef db = core::Dao::openDatabase();
    // When the store cannot be opened or the transaction cannot begin, nothing is inserted and the
    // answer is 0.
    if (!db || !db->beginDeferredTransaction()) return 0;
    int inserted = 0;
    // A failed insert does not end the transaction; the remaining rows are still tried, and the
    // ones that succeeded commit together.
    for (const Value& row : *rows)
        if (epgInsert(*db, row)) ++inserted;
    // A failed commit answers 0 even if every insert reported success, because the rollback undoes
    // them all.
    if (!db->commit()) {
        platform::logf("sql error:%@", db->lastErrorMessage());
        (void)db->rollback();
        return 0;
    }
    return inserted;
}

bool TVEpg::addEpg(const platform::DictRef& row) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = core::Dao::openDatabase();
    // This single insert runs outside any transaction; it answers false when there is no database
    // or no row.
    return db && row && epgInsert(*db, Value(row));
}

bool TVEpg::clear(std::string_view channelId, int64_t from, int64_t to) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = core::Dao::openDatabase();
    // Only start_time is tested, so a row that began before `from` and runs on into the range is
    // kept.
    return db && db->executeUpdate("DELETE FROM epg WHERE channel_id=? AND start_time>=? AND start_time<?", channelId,
                                   static_cast<long long>(from), static_cast<long long>(to));
}

bool TVEpg::clearByChannel(std::string_view channelId) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = core::Dao::openDatabase();
    return db && db->executeUpdate("DELETE FROM epg WHERE channel_id=?", channelId);
}

TVEpgRef TVEpg::getEpgByChannel(std::string_view channelId, int64_t t) {
    TVAPP_DCHECK_MAIN_THREAD();
    // The time is bound twice, once for each placeholder. (name IS NULL) is 0 for a named row, so
    // take a 10:00–11:00 placeholder and a 10:00–10:30 programme: a query at 10:15 answers the
    // programme. Among overlapping rows, the earliest start wins.
    const auto at = static_cast<long long>(t);
    return epgFirstRow(
        "SELECT * FROM epg WHERE channel_id=? AND start_time<=? AND ?<end_time "
        "ORDER BY start_time ASC, (name IS NULL) ASC LIMIT 0,1",
        channelId, at, at);
}

TVEpgRef TVEpg::getNextEpg(std::string_view channelId, int64_t t) {
    TVAPP_DCHECK_MAIN_THREAD();
    // The test is strict, so a row starting exactly at t is not the next one. getPreEpg likewise
    // skips a row starting at t.
    return epgFirstRow("SELECT * FROM epg WHERE channel_id=? AND start_time>? ORDER BY start_time ASC LIMIT 0,1",
                       channelId, static_cast<long long>(t));
}

TVEpgRef TVEpg::getPreEpg(std::string_view channelId, int64_t t) {
    TVAPP_DCHECK_MAIN_THREAD();
    return epgFirstRow("SELECT * FROM epg WHERE channel_id=? AND start_time<? ORDER BY start_time DESC LIMIT 0,1",
                       channelId, static_cast<long long>(t));
}

int TVEpg::getCountByChannel(std::string_view channelId, int64_t t) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = core::Dao::openDatabase();
    if (!db) return 0;
    const auto from = static_cast<long long>(core::Utils::getStartTimestampOfDay(t));
    // Adding 1 makes the day's end an exclusive bound, so a row starting on that last value is
    // counted. getEpgByChannelAtIndex builds the same bounds.
    const auto to = static_cast<long long>(core::Utils::getEndTimestampOfDay(t)) + 1;
    return db->intForQuery(
        "SELECT count(*) FROM epg WHERE channel_id=? AND start_time>=? AND start_time<? AND name not null", channelId,
        from, to);
}

TVEpgRef TVEpg::getEpgByChannelAtIndex(std::string_view channelId, int index, int64_t t) {
    TVAPP_DCHECK_MAIN_THREAD();
    const auto from = static_cast<long long>(core::Utils::getStartTimestampOfDay(t));
    const auto to = static_cast<long long>(core::Utils::getEndTimestampOfDay(t)) + 1;
    // The index is the offset in LIMIT ?,1 over the count's filter and order, so index 0 is the
    // day's earliest named row and an index at or past the count gives none.
    return epgFirstRow(
        "SELECT * FROM epg WHERE channel_id=? AND start_time>=? AND start_time<? AND name not null "
        "ORDER BY start_time ASC LIMIT ?,1",
        channelId, from, to, index);
}

}  // namespace app::live
