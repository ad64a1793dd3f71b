#include "src/app/core/Dao.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "src/common/utils/Functions.h"

namespace app::core {

using common::sqldb::SqlDatabase;
using common::sqldb::SqlDatabaseRef;

namespace {

// Never destroyed: the connection lives for the process.
SqlDatabaseRef& daoHeldDatabase() {
    static auto* held = new SqlDatabaseRef;
    return *held;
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

}  // namespace

std::string Dao::databasePath() { return common::utils::cacheFilePath(kDatabaseFileName); }

SqlDatabaseRef Dao::db() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    SqlDatabaseRef& held = daoHeldDatabase();
    if (held && held->open()) return held;
    held = SqlDatabase::databaseWithPath(databasePath());
    (void)held->open();  // a failed open shows through openDatabase()
    return held;
}

SqlDatabaseRef Dao::openDatabase() {
    SqlDatabaseRef database = db();
    if (database->sqliteHandle()) return database;
    platform::logf("errMsg:%@", platform::fmt("unable to open database file %@", database->databasePath().value_or("")));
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

void Dao::closeDatabase() {
    SqlDatabaseRef& held = daoHeldDatabase();
    if (held) (void)held->close();
    held.reset();
}

void Dao::resetForTesting() { closeDatabase(); }

}  // namespace app::core
