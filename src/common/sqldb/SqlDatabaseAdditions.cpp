// One-value queries, schema look-ups and statement validation.
#include <sqlite3.h>

#include "platform/foundation/Utf.h"
#include "src/common/sqldb/SqlDatabase.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace common::sqldb {

using platform::Value;

// Runs the query and hands only its first row, if there is one, to `read`. On a failed query or an
// empty result `read` never runs, so each caller's starting value becomes its answer. The result
// set is closed and detached from this database before returning.
template <class Read>
void SqlDatabase::firstRow(std::string_view sql, const SqlArg* args, size_t count, Read&& read) {
    auto rs = executeQueryWithArguments(sql, args, count);
    if (!rs) return;
    if (rs->next()) read(*rs);
    rs->close();
    rs->setParentDB(nullptr);
}

std::optional<std::string> SqlDatabase::stringForQueryWithArguments(std::string_view sql, const SqlArg* args,
                                                                    size_t count) {
    std::optional<std::string> out;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.stringForColumnIndex(0); });
    return out;
}

int SqlDatabase::intForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count) {
    // A query with no row answers 0, the same as a row holding 0. For example, "select id from t
    // where name = ?" with no match gives 0.
    int out = 0;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.intForColumnIndex(0); });
    return out;
}

long SqlDatabase::longForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count) {
    long out = 0;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.longForColumnIndex(0); });
    return out;
}

bool SqlDatabase::boolForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count) {
    bool out = false;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.boolForColumnIndex(0); });
    return out;
}

double SqlDatabase::doubleForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count) {
    double out = 0.0;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.doubleForColumnIndex(0); });
    return out;
}

std::optional<std::string> SqlDatabase::dataForQueryWithArguments(std::string_view sql, const SqlArg* args,
                                                                  size_t count) {
    std::optional<std::string> out;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.dataForColumnIndex(0); });
    return out;
}

Value SqlDatabase::dateForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count) {
    Value out;
    firstRow(sql, args, count, [&](SqlResultSet& rs) { out = rs.dateForColumnIndex(0); });
    return out;
}

bool SqlDatabase::tableExists(std::string_view tableName) {
    // Both sides are lowercased, so "Users" finds a table stored as "users". Only rows of type
    // 'table' in sqlite_master count, so views, indexes and temporary tables answer NO.
    auto rs = executeQuery("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?",
                           platform::utf::toLower(tableName));
    if (!rs) return false;
    bool found = rs->next();
    rs->close();
    return found;
}

SqlResultSetRef SqlDatabase::getSchema() {
    // Lists the main and temporary schemas together, leaving out SQLite's internal objects whose
    // names start with "sqlite_".
    return executeQuery(
        "SELECT type, name, tbl_name, rootpage, sql FROM (SELECT * FROM sqlite_master UNION ALL SELECT * FROM "
        "sqlite_temp_master) WHERE type != 'meta' AND name NOT LIKE 'sqlite_%' ORDER BY tbl_name, type DESC, name");
}

SqlResultSetRef SqlDatabase::getTableSchema(std::string_view tableName) {
    // The name goes in as a quoted identifier, never as SQL.
    std::string quoted = "\"";
    // Each double quote is doubled inside the quotes, so my"t becomes "my""t" and cannot end the
    // identifier early.
    for (char c : tableName) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return executeQuery("PRAGMA table_info(" + quoted + ")");
}

bool SqlDatabase::columnExists(std::string_view tableName, std::string_view columnName) {
    std::string table = platform::utf::toLower(tableName);
    std::string column = platform::utf::toLower(columnName);
    auto rs = getTableSchema(table);
    if (!rs) return false;
    bool found = false;
    while (rs->next()) {
        auto name = rs->stringForColumn("name");
        if (name && platform::utf::toLower(*name) == column) {
            found = true;
            break;
        }
    }
    rs->close();
    return found;
}

bool SqlDatabase::validateSQL(std::string_view sql, platform::ErrorRef* error) {
    // Sets the flag directly rather than through claimUse, so validation runs even while another
    // statement holds the connection. The guard clears the flag on every return.
    inUse_ = true;
    platform::ScopeExit release([this] { inUse_ = false; });
    StatementHandle stmt;
    bool timedOut = false;
    int rc = prepare(sql, stmt, timedOut);
    if (timedOut) logBusy(__func__, __LINE__);
    // A busy give-up fails validation whatever the SQL is, and the error then carries whatever
    // code and message SQLite last reported.
    bool ok = rc == SQLITE_OK && !timedOut;
    if (!ok && error) *error = platform::Error::make(platform::kCocoaErrorDomain, lastErrorCode(), lastErrorMessage());
    return ok;
}

}  // namespace common::sqldb
