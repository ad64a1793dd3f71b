#pragma once
// A thin object layer over one SQLite connection: open a file (or a private in-memory
// database when the path is absent), run statements with "?" placeholders bound from Values,
// step through result sets, report SQLite's errors.
//
// Not thread-safe: a connection and its result sets belong to one thread at a time. The inUse
// flag only turns away a statement that starts while another is between its start and return.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "src/common/sqldb/SqlArg.h"
#include "src/common/sqldb/SqlStatement.h"
#include "src/common/sqldb/SqliteHandle.h"

namespace common::sqldb {

class SqlDatabase;
class SqlResultSet;
using SqlDatabaseRef = std::shared_ptr<SqlDatabase>;
using SqlResultSetRef = std::shared_ptr<SqlResultSet>;

// Domain of the errors the update core hands out; the description is SQLite's message.
inline constexpr const char* kSqlDatabaseErrorDomain = "SqlDatabaseErrorDomain";
// Busy and locked retries when no limit is set: about a second of 20-microsecond sleeps (as
// the kernel rounds them), so that a lock that is never released, or one held by this very
// connection, ends in an error rather than a hang.
inline constexpr int kDefaultBusyRetryLimit = 10000;

class SqlDatabase : public platform::Object {
public:
    // A new, unopened database; an absent path means a private in-memory database.
    static SqlDatabaseRef databaseWithPath(std::optional<std::string> path);
    ~SqlDatabase() override;
    std::string className() const override { return "SqlDatabase"; }

    // YES at once when already open; else opens with the default flags. A failed open logs
    // "error opening!: %d", closes what SQLite handed back and answers NO.
    // (open() carries no [[nodiscard]] only because the benchmarks call it bare.)
    bool open();
    [[nodiscard]] bool openWithFlags(int flags);
    // Closes cached statements and open result sets, then the connection. NO only when the
    // connection stayed busy.
    [[nodiscard]] bool close();
    [[nodiscard]] bool goodConnection();
    sqlite3* sqliteHandle() const noexcept { return db_.get(); }
    const std::optional<std::string>& databasePath() const noexcept { return databasePath_; }
    static std::string sqliteLibVersion();

    std::string lastErrorMessage() const;
    int lastErrorCode() const;
    bool hadError() const;
    int64_t lastInsertRowId();
    int changes();

    // Queries: nothing (null) on failure. Arguments bind to the placeholders in order; fewer
    // arguments than placeholders is an error.
    template <class... A>
    SqlResultSetRef executeQuery(std::string_view sql, const A&... args) {
        const SqlArg values[] = {SqlArg(args)..., SqlArg()};
        return executeQueryWithArguments(sql, values, sizeof...(A));
    }
    SqlResultSetRef executeQueryWithArgumentsInArray(std::string_view sql, const platform::ArrayRef& arguments);
    SqlResultSetRef executeQueryWithArguments(std::string_view sql, const SqlArg* arguments, size_t count);

    // Updates: YES when the statement ran to completion.
    template <class... A>
    bool executeUpdate(std::string_view sql, const A&... args) {
        const SqlArg values[] = {SqlArg(args)..., SqlArg()};
        return executeUpdateWithArguments(sql, nullptr, values, sizeof...(A));
    }
    [[nodiscard]] bool executeUpdateWithArgumentsInArray(std::string_view sql, const platform::ArrayRef& arguments);
    // The update core with an error out-parameter.
    template <class... A>
    [[nodiscard]] bool update(std::string_view sql, platform::ErrorRef* error, const A&... args) {
        const SqlArg values[] = {SqlArg(args)..., SqlArg()};
        return executeUpdateWithArguments(sql, error, values, sizeof...(A));
    }
    // A value SQLite will not bind (longer than its length limit, for one) fails the update
    // with SQLite's code and message, as any other error of the statement does.
    [[nodiscard]] bool executeUpdateWithArguments(std::string_view sql, platform::ErrorRef* error,
                                                  const SqlArg* arguments, size_t count);

    // The format's conversions (%@ %c %s %d %i %D %u %U %hi %hu %qi %qu %ld %lu %lld %llu %f %g)
    // become placeholders and take the arguments in order.
    SqlResultSetRef executeQueryWithFormat(std::string_view format, std::initializer_list<platform::Value> args);
    [[nodiscard]] bool executeUpdateWithFormat(std::string_view format, std::initializer_list<platform::Value> args);
    // The SQL and argument list a format gives (exposed for tests of the scanner).
    static std::string sqlFromFormat(std::string_view format, const platform::Value* args, size_t count,
                                     std::vector<platform::Value>& arguments);

    // (executeUpdate, beginTransaction and commit carry no [[nodiscard]] only because the
    // benchmarks call them bare.)
    bool beginTransaction();
    [[nodiscard]] bool beginDeferredTransaction();
    bool commit();
    [[nodiscard]] bool rollback();

    // The connection has no encryption: always NO.
    [[nodiscard]] bool setKey(std::string_view key);
    [[nodiscard]] bool rekey(std::string_view key);

    void clearCachedStatements();
    void closeOpenResultSets();
    void resultSetDidClose(SqlResultSet* resultSet);
    SqlStatementRef cachedStatementForQuery(std::string_view query) const;
    void setCachedStatement(const SqlStatementRef& statement, std::string_view query);

    // The inUse flag or an open transaction.
    bool inUse() const noexcept { return inUse_ || inTransaction_; }
    void setInUse(bool inUse) noexcept { inUse_ = inUse; }
    bool logsErrors() const noexcept { return logsErrors_; }
    void setLogsErrors(bool v) noexcept { logsErrors_ = v; }
    bool crashOnErrors() const noexcept { return crashOnErrors_; }
    void setCrashOnErrors(bool v) noexcept { crashOnErrors_ = v; }
    bool inTransaction() const noexcept { return inTransaction_; }
    void setInTransaction(bool v) noexcept { inTransaction_ = v; }
    bool traceExecution() const noexcept { return traceExecution_; }
    void setTraceExecution(bool v) noexcept { traceExecution_ = v; }
    bool checkedOut() const noexcept { return checkedOut_; }
    void setCheckedOut(bool v) noexcept { checkedOut_ = v; }
    // Busy or locked retries before giving up; 0 means kDefaultBusyRetryLimit.
    int busyRetryTimeout() const noexcept { return busyRetryTimeout_; }
    void setBusyRetryTimeout(int v) noexcept { busyRetryTimeout_ = v; }
    bool shouldCacheStatements() const noexcept { return shouldCacheStatements_; }
    void setShouldCacheStatements(bool v);

    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using StatementCache = std::unordered_map<std::string, SqlStatementRef, TransparentHash, std::equal_to<>>;
    const StatementCache& cachedStatements() const noexcept { return cachedStatements_; }
    const std::unordered_set<SqlResultSet*>& openResultSets() const noexcept { return openResultSets_; }

    // Additions: one value from the first row of a query; with no row (or a failed query) the
    // empty answer.
    template <class... A>
    std::optional<std::string> stringForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return stringForQueryWithArguments(sql, v, sizeof...(A));
    }
    template <class... A>
    int intForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return intForQueryWithArguments(sql, v, sizeof...(A));
    }
    template <class... A>
    long longForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return longForQueryWithArguments(sql, v, sizeof...(A));
    }
    template <class... A>
    bool boolForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return boolForQueryWithArguments(sql, v, sizeof...(A));
    }
    template <class... A>
    double doubleForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return doubleForQueryWithArguments(sql, v, sizeof...(A));
    }
    template <class... A>
    std::optional<std::string> dataForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return dataForQueryWithArguments(sql, v, sizeof...(A));
    }
    // Absent, or a date value.
    template <class... A>
    platform::Value dateForQuery(std::string_view sql, const A&... args) {
        const SqlArg v[] = {SqlArg(args)..., SqlArg()};
        return dateForQueryWithArguments(sql, v, sizeof...(A));
    }
    std::optional<std::string> stringForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);
    int intForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);
    long longForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);
    bool boolForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);
    double doubleForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);
    std::optional<std::string> dataForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);
    platform::Value dateForQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count);

    // Case-insensitive table look-up.
    bool tableExists(std::string_view tableName);
    SqlResultSetRef getSchema();
    // "PRAGMA table_info(...)" with the name quoted as an identifier.
    SqlResultSetRef getTableSchema(std::string_view tableName);
    bool columnExists(std::string_view tableName, std::string_view columnName);
    // Prepares without running; on failure an error of the general domain with SQLite's code
    // and message.
    [[nodiscard]] bool validateSQL(std::string_view sql, platform::ErrorRef* error);

    // Test seam: called with every busy or locked result before the retry decision.
    static void setBusyResultObserverForTesting(std::function<void(int code)> observer);

private:
    friend class SqlResultSet;
    explicit SqlDatabase(std::optional<std::string> path) : databasePath_(std::move(path)) {}

    // Sets the inUse flag, or logs the complaint and answers NO when it is already set. The
    // caller clears it with a scope guard, so every return path does.
    [[nodiscard]] bool claimUse();
    void complainInUse();
    void logBusy(const char* operation, int line);
    int effectiveRetryLimit() const noexcept;
    // Prepares under the busy rule; `timedOut` tells a busy give-up. `statement` holds the
    // prepared statement on SQLITE_OK, else nothing.
    int prepare(std::string_view sql, StatementHandle& statement, bool& timedOut);
    // A cached statement no open result set is stepping, reset; or null.
    SqlStatementRef takeCachedStatement(std::string_view sql);
    // A cached statement or a freshly prepared one (cached when caching is on), with the
    // arguments bound; on failure logs, fills `error` when given and answers null.
    SqlStatementRef prepareAndBind(const char* caller, std::string_view sql, const SqlArg* args, size_t count,
                                   platform::ErrorRef* error);
    std::vector<SqlArg> argumentsOf(const platform::ArrayRef& array) const;
    template <class Read>
    void firstRow(std::string_view sql, const SqlArg* args, size_t count, Read&& read);

    ConnectionHandle db_;
    std::optional<std::string> databasePath_;
    bool logsErrors_ = false;
    bool crashOnErrors_ = false;
    bool checkedOut_ = false;
    bool inUse_ = false;
    bool inTransaction_ = false;
    bool traceExecution_ = false;
    int busyRetryTimeout_ = 0;
    bool shouldCacheStatements_ = false;
    StatementCache cachedStatements_;
    SqlStatement* lastCached_ = nullptr;  // the statement cached last looked up, for repeats
    std::unordered_set<SqlResultSet*> openResultSets_;
};

// Binds one argument to a placeholder (numbered from 1) by the Value's kind; answers SQLite's
// result code.
[[nodiscard]] int bindObject(const platform::Value& object, int index, sqlite3_stmt* statement);
[[nodiscard]] int bindArgument(const SqlArg& argument, int index, sqlite3_stmt* statement);

// Runs a step under the busy rule (exposed for the result set).
namespace busyrule {
int step(struct sqlite3_stmt* statement, int limit, const char* resetTag, bool& timedOut);
void noteBusy(int code);
bool giveUp(int& retries, int limit);
}  // namespace busyrule

}  // namespace common::sqldb
