#pragma once
// Dao: the application's one SQLite connection ("db.sqlite" in the caches folder), the
// statement runner, and the schema set-up from the bundle resource "sql.plist" (an array of
// repeatable statements). Every store of the application (queue, key/value cache, media, guide)
// reaches the file through it.
//
// A file that cannot be opened never looks open: openDatabase() answers null with a logged
// error, so every store operation answers NO or nothing, and the next call tries again (a
// folder fixed in between is picked up).
//
// A file that cannot be a store (SQLite reads it as no database, or as damaged, or a folder
// stands in its place) is moved aside to "db.sqlite.corrupt", with its journals, when the
// connection is made, and a fresh store takes its place; that is logged once. An earlier copy
// there is replaced; when something else holds one of those names (a folder, a link), it stays
// as it is and the store goes to the first free "db.sqlite.corrupt.N" (platform::SetAside). A
// busy, locked or read-only store is left as it is. The file is the owner's alone (0600).
//
// Main thread only: the connection is not shared across threads and there is no lock.
#include <functional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "src/common/sqldb/SqlDatabase.h"

namespace app::core {

inline constexpr std::string_view kDatabaseFileName = "db.sqlite";
inline constexpr std::string_view kSchemaResourceName = "sql.plist";
// Added to the name of a store file that could not be read, when it is moved aside.
inline constexpr const char* kCorruptSuffix = ".corrupt";
inline constexpr unsigned kDatabaseFileMode = 0600;

class Dao {
public:
    // The path of "db.sqlite" in the caches folder, as common::utils::cacheFilePath answers it
    // (the one caches-file rule every module shares).
    static std::string databasePath();

    // The held connection after sending it open(); when there is none yet, or it cannot be
    // opened, a new one on databasePath() is made, opened and answered whatever open() said.
    static common::sqldb::SqlDatabaseRef db();
    // db() when it is open; null otherwise, logging "errMsg:%@" with the path.
    static common::sqldb::SqlDatabaseRef openDatabase();

    // Runs one update with "?" arguments bound from `params` (null for none); on failure logs
    // "errMsg:%@" with SQLite's message.
    [[nodiscard]] static bool executeSql(std::string_view sql, const platform::ArrayRef& params);

    // Logs "dbFile:%@", then runs every statement of "sql.plist" in order, all of them even
    // after a failure. YES only when each one succeeded; NO when the resource is missing, not
    // an array, empty, or the file cannot be opened.
    [[nodiscard]] static bool setup();

    // Stores call this after their statements. The connection stays open for the process, so
    // it does nothing and answers YES.
    static bool close(const common::sqldb::SqlDatabaseRef& database);

    // Writes a store holds back to keep them off the frames (the rows' picture paths): the
    // store adds its flush once; flushPendingWrites() runs every one (the application going to
    // the background, or quitting), and closeDatabase() does before the connection goes, with
    // `closing` set: what still cannot be written then is logged as lost.
    using PendingWritesFlush = std::function<void(bool closing)>;
    static void addPendingWritesFlush(PendingWritesFlush flush);
    static void flushPendingWrites();

    // The application is quitting: writes what stores hold back, then closes and drops the held
    // connection (a later db() would open the file again).
    static void closeDatabase();

    // Whether a damaged store was moved aside for a fresh one since the process started: what
    // the old store named, the fresh one no longer does, yet it may still be wanted.
    static bool hasSetAsideADamagedStore();

    // Closes and drops the held connection, so that the next db() opens the file at the current
    // caches folder, as at a new launch (no store set aside yet).
    static void resetForTesting();
};

}  // namespace app::core
