// The table side of Media: pages in, rows out, favourites and history as copies between groups.
#include <ctime>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "src/app/core/MainThread.h"
#include "src/app/media/Media.h"
#include "src/app/media/MediaFields.h"
#include "src/app/media/MediaPicturePaths.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace app::media {

using common::sqldb::SqlDatabase;
using common::sqldb::SqlDatabaseRef;
using common::sqldb::SqlResultSetRef;
using platform::Value;

namespace {

// Every column of the media table, as its CREATE statement names them.
constexpr std::string_view kMediaStoreColumns[] = {
    "id",   "gid",      "sid",   "cateid",  "catename", "author", "title", "bigpic", "pic",
    "note", "pubdate",  "intro", "content", "area",     "score",  "views", "mp4",    "m3u8",
    "url",  "metadata", "data1", "data2",   "data3",    "data4",  "data5", "data6"};

// Nineteen columns and placeholders. The arguments in mediaStoreInsertItem must follow this column
// order, and data1 to data6 are not set here, so they take the table's defaults.
constexpr const char* kMediaStoreInsert =
    "INSERT INTO media (gid, sid,cateid,catename,author,title,bigpic,pic,note,pubdate, intro, content, area, score, "
    "views, mp4,m3u8,url,metadata) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kMediaStoreClear = "DELETE FROM media WHERE gid=?";
// Leaves out content and metadata, which Media reads lazily by id; data6 is not read either.
constexpr const char* kMediaStoreListColumns =
    "SELECT id, gid,cateid,catename,author, sid,title,bigpic,pic,pubdate,note, intro, area, score, views, "
    "mp4,m3u8,url,data1,data2,data3,data4,data5 FROM media WHERE gid=?";
// Copies one row into another group. The first ? is the target gid, the second replaces data4 with
// the copy's timestamp, and the third picks the source id; the table assigns the new row's id.
constexpr const char* kMediaStoreCopy =
    "INSERT INTO media(gid, sid,cateid,catename,author,title,bigpic,pic,pubdate, note,intro, content, area, score, "
    "views, mp4,m3u8,url,metadata,data1,data2,data3,data4,data5,data6) SELECT ?, sid,cateid,catename,author,title,"
    "bigpic,pic,pubdate, note,intro, content, area, score, views, mp4,m3u8,url,metadata,data1,data2,data3,?,data5,"
    "data6 FROM media WHERE id = ?";

// The canonical name of a media column, whatever its case; none for anything else.
std::optional<std::string_view> mediaStoreColumn(std::string_view name) {
    // Lowercases ASCII letters only, then returns the canonical spelling so that it can be spliced
    // into SQL; e.g. "Title" gives "title", while "titles" gives none.
    for (std::string_view column : kMediaStoreColumns) {
        if (column.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = (name[i] >= 'A' && name[i] <= 'Z' ? name[i] - 'A' + 'a' : name[i]) == column[i];
        if (same) return column;
    }
    return std::nullopt;
}

std::optional<std::string_view> mediaStoreCheckedColumn(std::string_view name) {
    std::optional<std::string_view> column = mediaStoreColumn(name);
    if (!column) platform::logf("[Media] not a media column: %@", name);
    return column;
}

// An item's value as it binds: null for none, containers as their text form.
Value mediaStoreBindable(const Value& value) {
    // Strings and numbers bind as they are; arrays, objects and other kinds bind as their
    // description text, so only metadata is stored as JSON.
    if (value.isNil()) return {};
    if (value.isString() || value.isNumber()) return value;
    return Value(value.description());
}

bool mediaStoreInsertItem(SqlDatabase& db, const Value& item, std::string_view gid) {
    // A non-object item is logged and not inserted; the rest of the page still commits.
    if (!item.isDictionary()) {
        platform::logf("sql error:%@", platform::fmt("not an item: %@", item));
        return false;
    }
    const platform::Dictionary& d = *item.dict();
    auto v = [&d](std::string_view key) { return mediaStoreBindable(d.get(key)); };
    // Keys missing from the item go through mediaStoreBindable as nil. Metadata binds as JSON text
    // through fields::metadataText, so mediaRecordMetadata can parse it back.
    if (db.executeUpdate(kMediaStoreInsert, gid, v("sid"), v("cateid"), v("catename"), v("author"), v("title"),
                         v("bigpic"), v("pic"), v("note"), v("pubdate"), v("intro"), v("content"), v("area"),
                         v("score"), v("views"), v("mp4"), v("m3u8"), v("url"),
                         fields::metadataText(d.get("metadata"))))
        return true;
    platform::logf("sql error:%@", db.lastErrorMessage());
    return false;
}

// The step's outcome, its error logged when it failed.
bool mediaStoreLogged(SqlDatabase& db, bool ok) {
    if (!ok) platform::logf("sql error:%@", db.lastErrorMessage());
    return ok;
}

// One page in one transaction, after the group's old rows when `clearFirst`. A failed clear
// or commit rolls everything back and answers 0.
int mediaStoreInsertPage(const platform::ArrayRef& items, std::string_view gid, bool clearFirst) {
    const SqlDatabaseRef db = core::Dao::openDatabase();
    // With no database or a failed BEGIN this answers 0 and leaves the held picture paths alone.
    if (!db || !mediaStoreLogged(*db, db->beginDeferredTransaction())) return 0;
    // The picture paths held back ride along: the page pays for the file sync already.
    const bool picturePathsWritten = PendingPicturePaths::writeWithin(*db);
    // The clear runs after the paths are written in the same transaction, so a rollback undoes
    // both; committed() is not reached, so the paths stay held.
    if (clearFirst && !db->executeUpdate(kMediaStoreClear, gid)) {
        platform::logf("sql error:%@", db->lastErrorMessage());
        (void)mediaStoreLogged(*db, db->rollback());
        return 0;
    }
    // Only successful INSERTs are counted, and failed items do not stop the page; e.g. 10 items
    // with one non-object give 9.
    int inserted = 0;
    if (items)
        for (const Value& item : *items)
            if (mediaStoreInsertItem(*db, item, gid)) ++inserted;
    // A failed commit is followed by a rollback and answers 0, even though rows had been inserted.
    if (!mediaStoreLogged(*db, db->commit())) {
        (void)mediaStoreLogged(*db, db->rollback());
        return 0;
    }
    // Held paths are cleared only after a successful commit, and only when every one of them went
    // in; otherwise they wait for the next flush.
    if (picturePathsWritten) PendingPicturePaths::committed();
    return inserted;
}

}  // namespace

bool Media::isColumn(std::string_view name) { return mediaStoreColumn(name).has_value(); }

std::string Media::currentTimestamp() {
    TVAPP_DCHECK_MAIN_THREAD();
    // The cast drops fractional seconds and gmtime_r gives UTC; e.g. 0.9 seconds past 1970 gives
    // "1970-01-01 00:00:00".
    const auto seconds = static_cast<std::time_t>(platform::Clock::now());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    // The 19-character stamp fits the 32-byte buffer; strftime's length keeps the terminator out
    // of the string.
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, length);
}

int Media::addMedias(const platform::ArrayRef& items, std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    // A null or empty page does nothing here, while replaceMedias with the same input still clears
    // the group.
    if (!items || items->empty()) return 0;
    return mediaStoreInsertPage(items, gid, false);
}

int Media::replaceMedias(const platform::ArrayRef& items, std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    return mediaStoreInsertPage(items, gid, true);
}

bool Media::clear(std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    (void)PendingPicturePaths::flush();
    const SqlDatabaseRef db = openDatabase();
    return db && db->executeUpdate(kMediaStoreClear, gid);
}

bool Media::removeMediaByGid(std::string_view gid) { return clear(gid); }

bool Media::removeMedia(int mediaId) {
    TVAPP_DCHECK_MAIN_THREAD();
    (void)PendingPicturePaths::flush();
    const SqlDatabaseRef db = openDatabase();
    return db && db->executeUpdate("DELETE FROM media WHERE id=?", mediaId);
}

bool Media::removeMediaByGid(std::string_view gid, std::string_view sid) {
    TVAPP_DCHECK_MAIN_THREAD();
    (void)PendingPicturePaths::flush();
    const SqlDatabaseRef db = openDatabase();
    return db && db->executeUpdate("DELETE FROM media WHERE gid=? AND sid=?", gid, sid);
}

MediaRef Media::getMediaAtIndex(int index, std::string_view gid) { return getMediaAtIndex(index, gid, "id", true); }

MediaRef Media::getMediaAtIndex(int index, std::string_view gid, std::string_view orderBy, bool asc) {
    TVAPP_DCHECK_MAIN_THREAD();
    const std::optional<std::string_view> column = mediaStoreCheckedColumn(orderBy);
    // An unknown ordering column or a negative index answers null before the store is opened.
    if (!column || index < 0) return nullptr;
    const SqlDatabaseRef db = openDatabase();
    if (!db) return nullptr;
    const char* direction = asc ? "ASC" : "DESC";
    // Whole-second stamps tie; the row id keeps such rows in a stable order.
    std::string order = platform::fmt("%@ %@", *column, direction);
    // e.g. orderBy "data4" with asc false gives "data4 DESC, id DESC"; ordering by id needs no
    // second key.
    if (*column != "id") order += platform::fmt(", id %@", direction);
    const SqlResultSetRef rows =
        db->executeQuery(platform::fmt("%@ ORDER BY %@ LIMIT ?,1", kMediaStoreListColumns, order), gid, index);
    if (!rows || !rows->next()) return nullptr;
    return fromRow(*rows);
}

std::vector<MediaRef> Media::getMediaList(std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    std::vector<MediaRef> out;
    const SqlDatabaseRef db = openDatabase();
    if (!db) return out;
    // Rows come in ascending id order, and fromRow gives each one any held picture path.
    const SqlResultSetRef rows = db->executeQuery(platform::fmt("%@ ORDER BY id ASC", kMediaStoreListColumns), gid);
    while (rows && rows->next()) out.push_back(fromRow(*rows));
    return out;
}

int Media::getMediaCount(std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = openDatabase();
    // A store that cannot be opened counts as 0 rows.
    return db ? db->intForQuery("SELECT count(*) FROM media WHERE gid=?", gid) : 0;
}

Text Media::getFieldValue(std::string_view column, int mediaId) {
    TVAPP_DCHECK_MAIN_THREAD();
    const std::optional<std::string_view> checked = mediaStoreCheckedColumn(column);
    // A held path is answered before the table, which may not have it yet; an unknown column
    // leaves checked empty and skips this branch.
    if (checked == "data5")
        if (std::optional<std::string> held = PendingPicturePaths::find(mediaId)) return held;
    // An unknown column stops here, before any query runs.
    const SqlDatabaseRef db = checked ? openDatabase() : nullptr;
    if (!db) return std::nullopt;
    return db->stringForQuery(platform::fmt("SELECT %@ FROM media WHERE id=?  LIMIT 0,1", *checked), mediaId);
}

bool Media::setMediaField(std::string_view column, const Value& value, int mediaId) {
    TVAPP_DCHECK_MAIN_THREAD();
    const std::optional<std::string_view> checked = mediaStoreCheckedColumn(column);
    if (checked) (void)PendingPicturePaths::flush();  // a held path never lands over this write
    const SqlDatabaseRef db = checked ? openDatabase() : nullptr;
    if (!db) return false;
    // Only the canonical column name is spliced into the SQL; the value and the id are bound.
    return db->executeUpdate(platform::fmt("UPDATE media SET %@ = ? WHERE id=?", *checked), value, mediaId);
}

void Media::recordPicturePath(int mediaId, const std::string& path) { PendingPicturePaths::record(mediaId, path); }

bool Media::flushPicturePaths() { return PendingPicturePaths::flush(); }

MediaRef Media::getMedia(int mediaId) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = openDatabase();
    if (!db) return nullptr;
    // Only id, sid, data1, data3 and data4 are read; of the missing fields, only content, url and
    // metadata load lazily later.
    const SqlResultSetRef rows = db->executeQuery("SELECT id,sid,data1,data3,data4 from media where id=?", mediaId);
    if (!rows || !rows->next()) return nullptr;
    return fromRow(*rows);
}

MediaRef Media::getMediaBySid(std::string_view sid, std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    const SqlDatabaseRef db = openDatabase();
    if (!db) return nullptr;
    const SqlResultSetRef rows =
        db->executeQuery("SELECT id,sid,data1,data3,data4 from media where gid=? AND sid=?", gid, sid);
    if (!rows || !rows->next()) return nullptr;
    return fromRow(*rows);
}

MediaRef Media::copyMedia(int mediaId, std::string_view gid) {
    TVAPP_DCHECK_MAIN_THREAD();
    (void)PendingPicturePaths::flush();
    const SqlDatabaseRef db = openDatabase();
    if (!db) return nullptr;
    // Success is a row written by this statement: the last insert id may be an older row's.
    if (!db->executeUpdate(kMediaStoreCopy, gid, currentTimestamp(), mediaId) || db->changes() != 1) return nullptr;
    // The new row is read back with getMedia's short column set.
    return getMedia(static_cast<int>(db->lastInsertRowId()));
}

// Each call adds a new row to kFavoriteGroup, even for an item that was already copied there.
MediaRef Media::copyMedia(int mediaId) { return copyMedia(mediaId, kFavoriteGroup); }

// History entries are copies in kVideoHistoryGroup and, like favourites, are not checked for
// duplicates here.
MediaRef Media::addHistoryVideo(int mediaId) { return copyMedia(mediaId, kVideoHistoryGroup); }

MediaRef Media::getHistoryVideoBySid(std::string_view sid) { return getMediaBySid(sid, kVideoHistoryGroup); }

bool Media::setHistoryVideoPlayedTime(float seconds, int videoIndex, int mediaId) {
    TVAPP_DCHECK_MAIN_THREAD();
    (void)PendingPicturePaths::flush();
    const SqlDatabaseRef db = openDatabase();
    // videoIndex goes to data1, the played seconds to data3 and the current time to data4; the gid
    // condition leaves rows outside the history group unchanged.
    return db && db->executeUpdate("UPDATE media SET data1=?,data3=?,data4=? WHERE gid=? AND id=?", videoIndex, seconds,
                                   currentTimestamp(), kVideoHistoryGroup, mediaId);
}

}  // namespace app::media
