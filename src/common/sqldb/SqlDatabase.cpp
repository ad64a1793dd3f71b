/*
 * Wraps one SQLite connection. Every public operation first claims the connection through
 * claimUse(), a reentrancy flag, and releases it on each return path. Queries and updates go
 * through prepareAndBind(), which reuses a cached statement or prepares a fresh one under the busy
 * retry rule, then binds SqlArg values, and caches fresh statements when caching is on. A query
 * hands its statement to a result set that the database tracks; an update steps once and resets.
 * close() closes cached statements and open result sets before closing the connection, retrying
 * while SQLite reports busy.
 */
#include "src/common/sqldb/SqlDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/Log.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace common::sqldb {

using platform::Value;

// ---------------------------------------------------------------------------------------------
// Busy rule: busy (5) or locked (6) sleeps 20 microseconds and tries again, up to a limit.

namespace {
std::function<void(int)>& busyObserver() {
    // Empty by default, so noteBusy then does nothing.
    static std::function<void(int)> observer;
    return observer;
}
}  // namespace

void SqlDatabase::setBusyResultObserverForTesting(std::function<void(int code)> observer) {
    busyObserver() = std::move(observer);
}

namespace busyrule {

void noteBusy(int code) {
    // Reports each busy or locked result met while stepping, preparing or closing.
    if (auto& o = busyObserver()) o(code);
}

// The counter is compared before it is incremented: with a limit N the (N+2)-th consecutive
// busy result gives up.
bool giveUp(int& retries, int limit) {
    // Example with limit 2: retries 0, 1 and 2 pass, and the fourth busy result, at 3, gives up.
    if (retries++ > limit) return true;
    ::usleep(20);
    return false;
}

int step(sqlite3_stmt* statement, int limit, const char* resetTag, bool& timedOut) {
    timedOut = false;
    int retries = 0;
    while (true) {
        // Any code other than busy or locked, errors included, goes straight back to the caller.
        int rc = sqlite3_step(statement);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return rc;
        noteBusy(rc);
        if (rc == SQLITE_LOCKED) {
            // A locked statement is reset before the next try. That reset is expected to answer
            // locked as well, so any other answer is logged.
            int r = sqlite3_reset(statement);
            if (r != SQLITE_LOCKED) platform::logf("Unexpected result from sqlite3_reset (%d) %@", r, resetTag);
        }
        if (giveUp(retries, limit)) {
            timedOut = true;
            // The last busy or locked code comes back with timedOut set.
            return rc;
        }
    }
}

}  // namespace busyrule

// ---------------------------------------------------------------------------------------------

int bindObject(const Value& obj, int index, sqlite3_stmt* st) {
    // Maps a Value to SQLite's storage classes; kinds with no direct mapping fall through to their
    // description as text.
    switch (obj.kind()) {
        case platform::ValueKind::Absent:
        case platform::ValueKind::Null: return sqlite3_bind_null(st, index);
        case platform::ValueKind::Data: {
            const std::string& b = obj.bytes();
            // SQLITE_TRANSIENT makes SQLite copy the bytes before it returns, so the Value need
            // not outlive the bind.
            return sqlite3_bind_blob64(st, index, b.data(), b.size(), SQLITE_TRANSIENT);
        }
        // Dates bind as the real number that dateValue() gives.
        case platform::ValueKind::Date: return sqlite3_bind_double(st, index, obj.dateValue());
        case platform::ValueKind::Number:
            switch (obj.numberKind()) {
                // Example: a true boolean binds as the integer 1.
                case platform::NumberKind::Bool: return sqlite3_bind_int(st, index, obj.longLongValue() != 0 ? 1 : 0);
                case platform::NumberKind::Int:
                case platform::NumberKind::LongLong: return sqlite3_bind_int64(st, index, obj.longLongValue());
                case platform::NumberKind::Float:
                    return sqlite3_bind_double(st, index, static_cast<double>(obj.floatValue()));
                case platform::NumberKind::Double: return sqlite3_bind_double(st, index, obj.doubleValue());
                default: break;  // unsigned kinds bind as their text
            }
            break;
        case platform::ValueKind::String: {
            // Explicit length (embedded NUL survives) and a copy SQLite owns.
            const std::string& s = obj.str();
            return sqlite3_bind_text64(st, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default: break;
    }
    // Reached by unsigned numbers and by every other kind, such as arrays. The text is a
    // temporary, which the transient copy allows.
    std::string text = obj.description();
    return sqlite3_bind_text64(st, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bindArgument(const SqlArg& a, int index, sqlite3_stmt* st) {
    // Plain kinds bind straight from the argument, and the Value kinds go through bindObject, so
    // both bind alike.
    switch (a.kind()) {
        case SqlArg::Kind::Null: return sqlite3_bind_null(st, index);
        case SqlArg::Kind::Integer: return sqlite3_bind_int64(st, index, a.integer());
        case SqlArg::Kind::Real: return sqlite3_bind_double(st, index, a.real());
        case SqlArg::Kind::Text:
            // SQLite copies the text, so the viewed characters need only live until this call
            // returns.
            return sqlite3_bind_text64(st, index, a.text().data(), a.text().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        default: return bindObject(a.value(), index, st);
    }
}

// Mirrors bindArgument's choices, so trace lines show what was bound.
Value SqlArg::toValue() const {
    switch (kind_) {
        case Kind::Null: return Value();
        case Kind::Integer: return Value(static_cast<long long>(i_));
        case Kind::Real: return Value(d_);
        case Kind::Text: return Value(text_);
        default: return value();
    }
}

// ---------------------------------------------------------------------------------------------

SqlDatabaseRef SqlDatabase::databaseWithPath(std::optional<std::string> path) {
    // A missing path opens an in-memory database; nothing is opened until open().
    return SqlDatabaseRef(new SqlDatabase(std::move(path)));
}

SqlDatabase::~SqlDatabase() {
    // Still busy afterwards: the handle lets SQLite close it once its last statement is gone.
    static_cast<void>(close());
}

std::string SqlDatabase::sqliteLibVersion() { return sqlite3_libversion(); }

bool SqlDatabase::open() {
    // Already open: nothing happens, and the flags of the first open still hold.
    if (db_) return true;
    return openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool SqlDatabase::openWithFlags(int flags) {
    // An open connection is closed first; if it stays busy, the new open is not tried.
    if (db_ && !close()) return false;
    const char* path = databasePath_ ? databasePath_->c_str() : ":memory:";
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path, &raw, flags, nullptr);
    // SQLite hands back a connection object even when the open fails; the handle closes it.
    ConnectionHandle connection(raw);
    if (rc != SQLITE_OK) {
        // db_ is not assigned, and the failed connection closes as `connection` leaves scope.
        platform::logf("error opening!: %d", rc);
        return false;
    }
    db_ = std::move(connection);
    return true;
}

bool SqlDatabase::close() {
    // Statements and result sets go first, even when no connection is open, so that none still
    // holds the connection when it closes.
    clearCachedStatements();
    closeOpenResultSets();
    if (!db_) return true;
    int retries = 0;
    const int limit = effectiveRetryLimit();
    while (true) {
        int rc = tryClose(db_);
        // Busy results follow the same retry rule and limit as stepping.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            busyrule::noteBusy(rc);
            if (busyrule::giveUp(retries, limit)) {
                platform::logf("%s:%d", std::string(__func__), __LINE__);
                platform::log("Database busy, unable to close");
                return false;
            }
            continue;
        }
        // Other failures are logged but still answer true.
        if (rc != SQLITE_OK) platform::logf("error closing!: %d", rc);
        return true;
    }
}

bool SqlDatabase::goodConnection() {
    if (!db_) return false;
    // A query on the schema table proves the connection answers; any failure means the connection
    // is not good.
    auto rs = executeQuery("select name from sqlite_master where type='table'");
    if (!rs) return false;
    rs->close();
    return true;
}

std::string SqlDatabase::lastErrorMessage() const { return sqlite3_errmsg(db_.get()); }
int SqlDatabase::lastErrorCode() const { return sqlite3_errcode(db_.get()); }
bool SqlDatabase::hadError() const {
    int code = lastErrorCode();
    // SQLite's error codes lie between OK (0) and ROW (100); ROW and DONE count as success.
    return code > SQLITE_OK && code < SQLITE_ROW;
}

void SqlDatabase::complainInUse() { platform::logf("The SqlDatabase %@ is currently in use.", description()); }

void SqlDatabase::logBusy(const char* operation, int line) {
    platform::logf("%s:%d Database busy (%@)", std::string(operation), line,
                   databasePath_ ? Value(*databasePath_) : Value());
    platform::log("Database busy");
}

int SqlDatabase::effectiveRetryLimit() const noexcept {
    // A zero or negative timeout falls back to the default limit. The value counts retries, not
    // time.
    return busyRetryTimeout_ > 0 ? busyRetryTimeout_ : kDefaultBusyRetryLimit;
}

bool SqlDatabase::claimUse() {
    // A second operation while one is running is refused and logged, not waited for.
    if (inUse_) {
        complainInUse();
        return false;
    }
    inUse_ = true;
    return true;
}

int64_t SqlDatabase::lastInsertRowId() {
    // A refused call answers 0, which is also the answer when no row was inserted.
    if (!claimUse()) return 0;
    // Released on every return path, exceptions included.
    platform::ScopeExit release([this] { inUse_ = false; });
    return sqlite3_last_insert_rowid(db_.get());
}

int SqlDatabase::changes() {
    if (!claimUse()) return 0;
    platform::ScopeExit release([this] { inUse_ = false; });
    return sqlite3_changes(db_.get());
}

int SqlDatabase::prepare(std::string_view sql, StatementHandle& statement, bool& timedOut) {
    timedOut = false;
    int retries = 0;
    const int limit = effectiveRetryLimit();
    while (true) {
        sqlite3_stmt* raw = nullptr;
        // The explicit byte length lets sql be a view without a terminating NUL.
        int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        // Whatever code comes back, statement owns what SQLite produced, which may be null.
        statement.reset(raw);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) return rc;
        // A busy attempt's statement is dropped before the next try.
        statement.reset();
        busyrule::noteBusy(rc);
        if (busyrule::giveUp(retries, limit)) {
            timedOut = true;
            return rc;
        }
    }
}

SqlStatementRef SqlDatabase::takeCachedStatement(std::string_view sql) {
    // With caching off, every call prepares anew.
    if (!shouldCacheStatements_) return nullptr;
    SqlStatementRef st;
    // A statement run again and again (a loop of inserts) skips the hash look-up.
    if (lastCached_ && lastCached_->query() == sql) {
        // lastCached_ is a raw pointer. The map still holds a reference, so shared_from_this
        // yields a live owner.
        st = std::static_pointer_cast<SqlStatement>(lastCached_->shared_from_this());
    } else {
        auto it = cachedStatements_.find(sql);
        if (it == cachedStatements_.end()) return nullptr;
        st = it->second;
        lastCached_ = st.get();
    }
    // A statement held by an open result set is not shared. The caller prepares a fresh one, which
    // then takes this query's cache slot.
    if (!st->statement() || st->inUse()) return nullptr;
    // A statement that was stepped and not reset is reset before it is bound again.
    if (sqlite3_stmt_busy(st->statement())) st->reset();
    return st;
}

SqlStatementRef SqlDatabase::cachedStatementForQuery(std::string_view query) const {
    auto it = cachedStatements_.find(query);
    return it == cachedStatements_.end() ? nullptr : it->second;
}

void SqlDatabase::setCachedStatement(const SqlStatementRef& statement, std::string_view query) {
    statement->setQuery(std::string(query));
    // The assignment may release the statement that lastCached_ points to, so the shortcut is
    // dropped first.
    lastCached_ = nullptr;
    cachedStatements_[std::string(query)] = statement;
}

void SqlDatabase::setShouldCacheStatements(bool v) {
    shouldCacheStatements_ = v;
    if (!v) {
        // Turning caching off drops the map; statements held elsewhere live on through their
        // references.
        lastCached_ = nullptr;
        cachedStatements_.clear();
    }
}

void SqlDatabase::clearCachedStatements() {
    lastCached_ = nullptr;
    for (auto& [sql, st] : cachedStatements_) st->close();
    cachedStatements_.clear();
}

void SqlDatabase::closeOpenResultSets() {
    // Walks a copy, so the set may change while each result set closes; the link to this database
    // is cut first.
    auto copy = openResultSets_;
    for (SqlResultSet* rs : copy) {
        rs->setParentDB(nullptr);
        rs->close();
    }
    openResultSets_.clear();
}

void SqlDatabase::resultSetDidClose(SqlResultSet* resultSet) { openResultSets_.erase(resultSet); }

std::vector<SqlArg> SqlDatabase::argumentsOf(const platform::ArrayRef& array) const {
    std::vector<SqlArg> out;
    if (!array) return out;
    out.reserve(array->count());
    // Each argument refers to its array item, so the array must outlive the statement call; the
    // caller's reference keeps it alive.
    for (const Value& v : array->items()) out.emplace_back(v);
    return out;
}

SqlResultSetRef SqlDatabase::executeQueryWithArgumentsInArray(std::string_view sql,
                                                              const platform::ArrayRef& arguments) {
    auto args = argumentsOf(arguments);
    return executeQueryWithArguments(sql, args.data(), args.size());
}

bool SqlDatabase::executeUpdateWithArgumentsInArray(std::string_view sql, const platform::ArrayRef& arguments) {
    auto args = argumentsOf(arguments);
    return executeUpdateWithArguments(sql, nullptr, args.data(), args.size());
}

SqlStatementRef SqlDatabase::prepareAndBind(const char* caller, std::string_view sql, const SqlArg* args, size_t count,
                                            platform::ErrorRef* error) {
    TVAPP_DCHECK(inUse_);  // claimed by the caller
    auto fail = [&](int code, std::string message) -> SqlStatementRef {
        if (error) *error = platform::Error::make(kSqlDatabaseErrorDomain, code, std::move(message));
        return nullptr;
    };
    SqlStatementRef st = takeCachedStatement(sql);
    const bool fresh = !st;
    if (fresh) {
        StatementHandle stmt;
        bool timedOut = false;
        int rc = prepare(sql, stmt, timedOut);
        if (timedOut) {
            logBusy(caller, __LINE__);
            // A prepare that stayed busy reports the busy code with SQLite's message.
            return fail(rc, lastErrorMessage());
        }
        if (rc != SQLITE_OK) {
            if (logsErrors_) {
                platform::logf("DB Error: %d \"%@\"", lastErrorCode(), lastErrorMessage());
                platform::logf("DB Query: %@", sql);
            }
            return fail(rc, lastErrorMessage());
        }
        st = SqlStatement::create(std::move(stmt), std::string(sql));
    }

    // More arguments than placeholders are allowed, and the extras are ignored; fewer is an error.
    // Example: 1 argument for 2 placeholders fails with SQLITE_RANGE and "1 arguments for 2
    // placeholders".
    const int placeholders = sqlite3_bind_parameter_count(st->statement());
    if (static_cast<size_t>(placeholders) > count) {
        std::string message = platform::fmt("%d arguments for %d placeholders", static_cast<int>(count), placeholders);
        platform::logf("DB Error: %@", message);
        platform::logf("DB Query: %@", sql);
        return fail(SQLITE_RANGE, std::move(message));
    }
    // SQLite numbers parameters from 1.
    for (int i = 0; i < placeholders; ++i) {
        if (traceExecution_) platform::logf("obj: %@", args[i].toValue());
        int rc = bindArgument(args[i], i + 1, st->statement());
        if (rc != SQLITE_OK) {
            // A value SQLite refuses (too big, for one) leaves the statement unrun.
            platform::logf("DB Error: %d \"%@\"", rc, lastErrorMessage());
            platform::logf("DB Query: %@", sql);
            return fail(rc, lastErrorMessage());
        }
    }
    // Only a statement that bound fully is cached; a failed fresh one is finalized when st goes.
    if (fresh && shouldCacheStatements_) setCachedStatement(st, sql);
    return st;
}

SqlResultSetRef SqlDatabase::executeQueryWithArguments(std::string_view sql, const SqlArg* args, size_t count) {
    if (!claimUse()) return nullptr;
    platform::ScopeExit release([this] { inUse_ = false; });
    if (traceExecution_) platform::logf("%@ executeQuery: %@", description(), sql);

    // No error object is asked for, so a null result is the only sign of failure.
    SqlStatementRef st = prepareAndBind(__func__, sql, args, count, nullptr);
    if (!st) return nullptr;
    // Marked in use, so takeCachedStatement will not hand it to another caller while the result
    // set reads from it.
    st->setInUse(true);
    SqlResultSetRef rs = SqlResultSet::resultSetWithStatement(st, this);
    rs->setQuery(std::string(sql));
    // Registered so that close() can close the result set; resultSetDidClose removes it again.
    openResultSets_.insert(rs.get());
    st->setUseCount(st->useCount() + 1);
    return rs;
}

bool SqlDatabase::executeUpdateWithArguments(std::string_view sql, platform::ErrorRef* error, const SqlArg* args,
                                             size_t count) {
    auto fail = [&](int code, std::string message) {
        if (error) *error = platform::Error::make(kSqlDatabaseErrorDomain, code, std::move(message));
        return false;
    };
    if (!claimUse()) return false;
    platform::ScopeExit release([this] { inUse_ = false; });
    if (traceExecution_) platform::logf("%@ executeUpdate: %@", description(), sql);

    // Not cached, the statement is finalized when `st` goes at the end of this call.
    SqlStatementRef st = prepareAndBind(__func__, sql, args, count, error);
    if (!st) return false;

    bool timedOut = false;
    // Steps once; rows from an update are not read.
    int rc = busyrule::step(st->statement(), effectiveRetryLimit(), "eu", timedOut);
    if (timedOut) logBusy(__func__, __LINE__);
    // The use count is kept only when caching is on.
    if (shouldCacheStatements_) st->setUseCount(st->useCount() + 1);
    // The reset answers the step's error, as finalizing would.
    int closeRc = sqlite3_reset(st->statement());

    if (timedOut) {
        // The statement never ran (a locked step was reset, so the reset would say OK).
        return fail(rc, sqlite3_errstr(rc));
    }
    if (rc == SQLITE_ROW) {
        // An update that yields rows is the caller's mistake; report it rather than run on.
        return fail(SQLITE_ROW, sqlite3_errstr(SQLITE_ROW));
    }
    // A step error shows up in the reset's answer, reported with SQLite's message.
    if (closeRc != SQLITE_OK) return fail(closeRc, lastErrorMessage());
    return true;
}

// Turns a printf-style format into SQL with ? placeholders and collects one Value for each
// conversion. Example: "a = %@ and b = %lld" with {x, 5} gives "a = ? and b = ?" and the arguments
// [x, 5].
std::string SqlDatabase::sqlFromFormat(std::string_view format, const Value* args, size_t count,
                                       std::vector<Value>& arguments) {
    std::string sql;
    sql.reserve(format.size());
    size_t next = 0;
    // Arguments are taken in order; any left over are ignored.
    auto take = [&]() -> const Value* { return next < count ? &args[next++] : nullptr; };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A sign at the very end selects nothing: it stays, so SQLite refuses the text as
        // written instead of running a shorter statement.
        if (c != '%' || i + 1 >= format.size()) {
            sql += c;
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        auto starts = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
        // The longest conversion that fits, and what it makes of its argument.
        enum Kind { Object, Char, Str, Int, UInt, Short, UShort, LongLong, ULongLong, Double, Float, None } kind = None;
        struct Sized {
            std::string_view text;
            Kind kind;
        };
        // Longer prefixes come first, so "lld" wins over "ld".
        static constexpr Sized kSized[] = {{"lld", LongLong}, {"llu", ULongLong}, {"ld", LongLong}, {"lu", ULongLong},
                                           {"qi", LongLong},  {"qu", ULongLong},  {"hi", Short},    {"hu", UShort}};
        size_t len = 1;
        for (const Sized& sized : kSized) {
            if (!starts(sized.text)) continue;
            kind = sized.kind;
            len = sized.text.size();
            break;
        }
        if (kind == None) {
            // Example: "%%" matches nothing here, so the step below writes a single percent sign,
            // and "%x" leaves "x".
            switch (rest[0]) {
                case '@': kind = Object; break;
                case 'c': kind = Char; break;
                case 's': kind = Str; break;
                case 'd':
                case 'i':
                case 'D': kind = Int; break;
                case 'u':
                case 'U': kind = UInt; break;
                case 'f': kind = Double; break;
                case 'g': kind = Float; break;
                default: break;
            }
        }
        const Value* arg = kind == None ? nullptr : take();
        if (!arg) {
            // Not a conversion (or no argument left): the letter stays, the percent sign goes.
            sql += rest[0];
            ++i;
            continue;
        }
        switch (kind) {
            case Object: arguments.push_back(*arg); break;
            case Char: arguments.emplace_back(std::string(1, static_cast<char>(arg->intValue()))); break;
            // Text and absent values pass through unchanged; any other value binds as its
            // description.
            case Str: arguments.push_back(arg->isString() || arg->isAbsent() ? *arg : Value(arg->description())); break;
            case Int: arguments.emplace_back(arg->intValue()); break;
            case UInt:
                // Truncated to 32 bits first, so -1 becomes 4294967295.
                arguments.emplace_back(static_cast<unsigned long long>(static_cast<unsigned>(arg->longLongValue())));
                break;
            // Short and unsigned kinds bind as their text.
            case Short: arguments.emplace_back(std::to_string(static_cast<short>(arg->intValue()))); break;
            case UShort: arguments.emplace_back(std::to_string(static_cast<unsigned short>(arg->intValue()))); break;
            case LongLong: arguments.emplace_back(arg->longLongValue()); break;
            case ULongLong: arguments.emplace_back(arg->unsignedLongLongValue()); break;
            case Double: arguments.emplace_back(arg->doubleValue()); break;
            // %g narrows to float, and %f keeps the double.
            case Float: arguments.emplace_back(static_cast<float>(arg->doubleValue())); break;
            case None: break;
        }
        sql += '?';
        // Moves onto the last conversion letter; the loop's increment then passes it.
        i += len;
    }
    return sql;
}

SqlResultSetRef SqlDatabase::executeQueryWithFormat(std::string_view format, std::initializer_list<Value> args) {
    std::vector<Value> arguments;
    std::string sql = sqlFromFormat(format, args.begin(), args.size(), arguments);
    // Each SqlArg refers to an element of `arguments`, which stays alive until the call returns.
    std::vector<SqlArg> bound(arguments.begin(), arguments.end());
    return executeQueryWithArguments(sql, bound.data(), bound.size());
}

bool SqlDatabase::executeUpdateWithFormat(std::string_view format, std::initializer_list<Value> args) {
    std::vector<Value> arguments;
    std::string sql = sqlFromFormat(format, args.begin(), args.size(), arguments);
    std::vector<SqlArg> bound(arguments.begin(), arguments.end());
    return executeUpdateWithArguments(sql, nullptr, bound.data(), bound.size());
}

bool SqlDatabase::beginTransaction() {
    // The transaction flag changes only when the statement succeeds.
    bool ok = executeUpdate("BEGIN EXCLUSIVE TRANSACTION;");
    if (ok) inTransaction_ = true;
    return ok;
}

bool SqlDatabase::beginDeferredTransaction() {
    bool ok = executeUpdate("BEGIN DEFERRED TRANSACTION;");
    if (ok) inTransaction_ = true;
    return ok;
}

bool SqlDatabase::commit() {
    bool ok = executeUpdate("COMMIT TRANSACTION;");
    if (ok) inTransaction_ = false;
    return ok;
}

bool SqlDatabase::rollback() {
    bool ok = executeUpdate("ROLLBACK TRANSACTION;");
    if (ok) inTransaction_ = false;
    return ok;
}

// Both answer false whatever the key.
bool SqlDatabase::setKey(std::string_view) { return false; }
bool SqlDatabase::rekey(std::string_view) { return false; }

}  // namespace common::sqldb
