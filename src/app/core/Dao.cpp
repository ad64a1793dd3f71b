#include "src/app/core/Dao.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SetAside.h"
#include "src/common/utils/Functions.h"

namespace app::core {

using common::sqldb::SqlDatabase;
using common::sqldb::SqlDatabaseRef;

namespace {

// Never destroyed: the connection lives for the process.
SqlDatabaseRef& daoHeldDatabase() {
    static platform::NoDestructor<SqlDatabaseRef> held;
    return *held;
}

// Main thread only, as the connection.
std::vector<Dao::PendingWritesFlush>& daoPendingWritesFlushes() {
    static platform::NoDestructor<std::vector<Dao::PendingWritesFlush>> flushes;
    return *flushes;
}

// Set once a damaged store has gone aside in this process; main thread only, as the connection.
bool& daoSetAsideADamagedStore() {
    static bool setAside = false;
    return setAside;
}

void daoRunPendingWritesFlushes(bool closing) {
    for (const Dao::PendingWritesFlush& flush : daoPendingWritesFlushes()) flush(closing);
}

// The statements of the schema resource; absent (with a log line) when there is none to run.
platform::ArrayRef daoSchemaStatements() {
    const std::optional<std::string> path = common::utils::bundleFilePath(kSchemaResourceName);
    if (!path) {
        platform::logf("errMsg:%@", platform::fmt("%@ is missing", kSchemaResourceName));
        return nullptr;
    }
    platform::ErrorRef error;
    const platform::Value root = platform::PropertyList::readFile(*path, &error);
    if (!root.isArray() || root.array()->empty()) {
        platform::logf("errMsg:%@", platform::fmt("%@ holds no statements: %@", kSchemaResourceName,
                                                  error ? error->localizedDescription() : root.description()));
        return nullptr;
    }
    return root.array();
}

// The store holds the user's key and the push token: its file is the owner's alone. A new file
// is made empty (a valid new store) with mode 0600 before SQLite opens it, and its journals take
// that mode; an existing one is narrowed by its path. No descriptor of an existing file is
// opened here: closing one would drop the locks this process's connections hold on it.
void daoMakeOwnerOnly(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const platform::UniqueFd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kDatabaseFileMode));
        return;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != kDatabaseFileMode)
        (void)::chmod(path.c_str(), kDatabaseFileMode);
}

// The file cannot be a store at all: SQLite reads it as no database or a damaged one, or a
// folder stands in its place. A busy, locked or read-only store is none of these.
bool daoIsDamaged(const SqlDatabase& database, const std::string& path) {
    if (!database.sqliteHandle()) return platform::FileUtil::isDirectory(path);
    const int rc =
        sqlite3_exec(database.sqliteHandle(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) & 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// SQLite's files beside a store, which belong to it: they go aside with it, under the same name.
constexpr std::string_view kDaoJournalSuffixes[] = {"-journal", "-wal", "-shm"};

SqlDatabaseRef daoOpen(const std::string& path) {
    daoMakeOwnerOnly(path);
    SqlDatabaseRef database = SqlDatabase::databaseWithPath(path);
    (void)database->open();  // a failed open shows through openDatabase()
    return database;
}

// A connection on the store's file; one that cannot be a store is set aside for a fresh one.
SqlDatabaseRef daoOpenStore(const std::string& path) {
    SqlDatabaseRef database = daoOpen(path);
    if (!daoIsDamaged(*database, path)) return database;
    const std::string problem = database->sqliteHandle() ? database->lastErrorMessage() : "a folder stands there";
    (void)database->close();
    // Its journals go with it, so nothing of the old store is rolled into the fresh one.
    const std::optional<std::string> aside = platform::SetAside::move(path, kCorruptSuffix, kDaoJournalSuffixes);
    if (!aside) {
        // Nothing moved: the damaged store stays in use (each statement fails) rather than a
        // fresh one starting beside its journals.
        platform::logf("errMsg:%@", platform::fmt("%@ cannot be read (%@) nor moved aside", path, problem));
        return daoOpen(path);
    }
    platform::logf("[Dao] %@ could not be read (%@): moved aside to %@, starting a fresh store", path, problem, *aside);
    daoSetAsideADamagedStore() = true;
    return daoOpen(path);
}

}  // namespace

std::string Dao::databasePath() { return common::utils::cacheFilePath(kDatabaseFileName); }

SqlDatabaseRef Dao::db() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    SqlDatabaseRef& held = daoHeldDatabase();
    if (held && held->open()) return held;
    held = daoOpenStore(databasePath());
    return held;
}

SqlDatabaseRef Dao::openDatabase() {
    SqlDatabaseRef database = db();
    if (database->sqliteHandle()) return database;
    platform::logf("errMsg:%@",
                   platform::fmt("unable to open database file %@", database->databasePath().value_or("")));
    return nullptr;
}

bool Dao::executeSql(std::string_view sql, const platform::ArrayRef& params) {
    const SqlDatabaseRef database = openDatabase();
    if (!database) return false;
    if (database->executeUpdateWithArgumentsInArray(sql, params)) return true;
    platform::logf("errMsg:%@", database->lastErrorMessage());
    return false;
}

bool Dao::setup() {
    platform::logf("dbFile:%@", databasePath());
    const platform::ArrayRef statements = daoSchemaStatements();
    if (!statements || !openDatabase()) return false;
    size_t succeeded = 0;
    for (const platform::Value& statement : statements->items()) {
        if (!statement.isString()) {
            platform::logf("errMsg:%@", platform::fmt("not a statement: %@", statement));
            continue;
        }
        if (executeSql(statement.str(), nullptr)) ++succeeded;
    }
    return succeeded == statements->count();
}

bool Dao::close(const SqlDatabaseRef&) { return true; }

void Dao::addPendingWritesFlush(PendingWritesFlush flush) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    daoPendingWritesFlushes().push_back(std::move(flush));
}

void Dao::flushPendingWrites() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    daoRunPendingWritesFlushes(false);
}

void Dao::closeDatabase() {
    daoRunPendingWritesFlushes(true);
    SqlDatabaseRef& held = daoHeldDatabase();
    if (held) (void)held->close();
    held.reset();
}

bool Dao::hasSetAsideADamagedStore() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    return daoSetAsideADamagedStore();
}

void Dao::resetForTesting() {
    closeDatabase();
    daoSetAsideADamagedStore() = false;
}

}  // namespace app::core
