/*
 * Wraps one prepared SQLite statement as a row cursor. next() steps it through busyrule::step with
 * the parent database's retry limit, and each column reader checks validIndex before calling a
 * sqlite3_column_* function on the current row. Name lookups go through columnNameToIndexMap_,
 * which is built from lower-cased column names on first use and also feeds resultDict. close() is
 * the shared teardown, reached at the end of the rows, on a step error or timeout, and from the
 * destructor. After it, the statement is gone, so the index readers and resultDict answer zero,
 * null or absent.
 */
#include "src/common/sqldb/SqlResultSet.h"

#include <sqlite3.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "src/common/sqldb/SqlDatabase.h"

namespace common::sqldb {

using platform::Value;

namespace {

// Column names are nearly always ASCII; only the rest goes through the full case mapping.
std::string lowerName(std::string_view name) {
    // Any byte of 0x80 or above sends the whole name through the Unicode mapping; otherwise only A
    // to Z are shifted, so "UserID" becomes "userid".
    for (unsigned char c : name)
        if (c >= 0x80) return platform::utf::toLower(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// The constructor is private, so result sets are only made here and always live behind a shared
// pointer.
SqlResultSetRef SqlResultSet::resultSetWithStatement(SqlStatementRef statement, SqlDatabase* parent) {
    return SqlResultSetRef(new SqlResultSet(std::move(statement), parent));
}

SqlResultSet::SqlResultSet(SqlStatementRef statement, SqlDatabase* parent)
    : parentDB_(parent), statement_(std::move(statement)) {
    // The count is read from the prepared statement before any step and may be revised at the
    // first row; with no statement it stays 0.
    if (statement_ && statement_->statement()) columnCount_ = sqlite3_column_count(statement_->statement());
}

SqlResultSet::~SqlResultSet() { close(); }

void SqlResultSet::close() {
    // The statement is reset and marked not in use before this set drops its reference, so the
    // cache can hand it out again.
    if (statement_) {
        statement_->reset();
        statement_->setInUse(false);
        statement_.reset();
    }
    if (parentDB_) {
        SqlDatabase* parent = parentDB_;
        // The parent pointer is cleared before the callback, so a second close (for example the
        // destructor after next() already closed) never notifies the parent twice.
        parentDB_ = nullptr;
        parent->resultSetDidClose(this);
    }
}

bool SqlResultSet::next() {
    sqlite3_stmt* st = statement_ ? statement_->statement() : nullptr;
    sqlite3* db = parentDB_ ? parentDB_->sqliteHandle() : nullptr;
    int rc;
    // With no statement, the step is treated as SQLITE_MISUSE: it is logged and the set closes
    // like any other error.
    if (!st) {
        rc = SQLITE_MISUSE;
    } else {
        bool timedOut = false;
        // A detached set still retries, using the default limit.
        int limit = parentDB_ ? parentDB_->effectiveRetryLimit() : kDefaultBusyRetryLimit;
        rc = busyrule::step(st, limit, "rs", timedOut);
        // A timeout looks the same to the caller as running out of rows: false, with the set
        // closed.
        if (timedOut) {
            platform::logf("%s:%d Database busy (%@)", std::string(__func__), __LINE__,
                           parentDB_ && parentDB_->databasePath() ? Value(*parentDB_->databasePath()) : Value());
            platform::log("Database busy");
            close();
            return false;
        }
    }
    if (rc == SQLITE_ROW) {
        // A schema change re-prepares the statement on its first step; its columns may differ.
        if (!stepped_) {
            columnCount_ = sqlite3_column_count(st);
            stepped_ = true;
        }
        return true;
    }
    // Closing at the end releases the statement back to the cache as soon as the rows run out.
    if (rc == SQLITE_DONE) {
        close();
        return false;
    }
    // The connection's message is used when known; otherwise it falls back to the generic text for
    // the code.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE)
        platform::logf("Error calling sqlite3_step (%d: %s) rs", rc, message);
    else platform::logf("Unknown error calling sqlite3_step (%d: %s) rs", rc, message);
    close();
    return false;
}

bool SqlResultSet::hasAnotherRow() const {
    // This reads the connection's latest result code, not this statement's, so another call on the
    // same connection in between changes the answer; it is false once closed.
    return parentDB_ && sqlite3_errcode(parentDB_->sqliteHandle()) == SQLITE_ROW;
}

int SqlResultSet::columnCount() const { return statement_ && statement_->statement() ? columnCount_ : 0; }

void SqlResultSet::setupColumnNames() {
    // The map is built once; an empty column name maps under the empty key.
    if (columnNamesSetup_) return;
    int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(statement_->statement(), i);
        // A later column of the same lower-cased name wins.
        columnNameToIndexMap_[lowerName(name ? name : "")] = i;
    }
    columnNamesSetup_ = true;
}

const std::unordered_map<std::string, int>& SqlResultSet::columnNameToIndexMap() {
    setupColumnNames();
    return columnNameToIndexMap_;
}

int SqlResultSet::columnIndexForName(std::string_view name) {
    setupColumnNames();
    // Both sides are lower-cased, so "UserId" finds a column named "USERID". The -1 returned on a
    // miss fails validIndex, so every ForColumn reader then yields its default.
    std::string lower = lowerName(name);
    auto it = columnNameToIndexMap_.find(lower);
    if (it != columnNameToIndexMap_.end()) return it->second;
    platform::logf("Warning: I could not find the column named '%@'.", lower);
    return -1;
}

std::string SqlResultSet::columnNameForIndex(int index) const {
    if (!validIndex(index)) return std::string();
    const char* name = sqlite3_column_name(statement_->statement(), index);
    return name ? name : "";
}

bool SqlResultSet::validIndex(int index) const {
    return index >= 0 && index < columnCount_ && statement_ && statement_->statement();
}

int SqlResultSet::intForColumnIndex(int index) const {
    return validIndex(index) ? sqlite3_column_int(statement_->statement(), index) : 0;
}

long SqlResultSet::longForColumnIndex(int index) const {
    // The int64 value is narrowed to long.
    return validIndex(index) ? static_cast<long>(sqlite3_column_int64(statement_->statement(), index)) : 0;
}

long long SqlResultSet::longLongIntForColumnIndex(int index) const {
    return validIndex(index) ? sqlite3_column_int64(statement_->statement(), index) : 0;
}

double SqlResultSet::doubleForColumnIndex(int index) const {
    return validIndex(index) ? sqlite3_column_double(statement_->statement(), index) : 0.0;
}

bool SqlResultSet::boolForColumnIndex(int index) const { return intForColumnIndex(index) != 0; }

bool SqlResultSet::columnIndexIsNull(int index) const {
    // An invalid index counts as NULL, which makes the date and data readers answer absent for it.
    return !validIndex(index) || sqlite3_column_type(statement_->statement(), index) == SQLITE_NULL;
}

std::optional<std::string> SqlResultSet::stringForColumnIndex(int index) const {
    if (!validIndex(index)) return std::nullopt;
    sqlite3_stmt* st = statement_->statement();
    // SQLite gives no text for NULL, so no separate type test is needed.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
    if (!text) return std::nullopt;
    // The length comes from sqlite3_column_bytes, taken after the text conversion, so embedded
    // zero bytes are kept.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, index)));
}

const char* SqlResultSet::UTF8StringForColumnIndex(int index) const {
    if (!validIndex(index)) return nullptr;
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_->statement(), index));
}

Value SqlResultSet::dateForColumnIndex(int index) const {
    // A non-NULL column is read as a double and passed to Value::date unchanged.
    if (columnIndexIsNull(index)) return Value();
    return Value::date(doubleForColumnIndex(index));
}

std::optional<std::string> SqlResultSet::dataForColumnIndex(int index) const {
    auto view = dataNoCopyForColumnIndex(index);
    if (!view) return std::nullopt;
    return std::string(*view);
}

std::optional<std::string_view> SqlResultSet::dataNoCopyForColumnIndex(int index) const {
    if (columnIndexIsNull(index)) return std::nullopt;
    sqlite3_stmt* st = statement_->statement();
    const void* bytes = sqlite3_column_blob(st, index);
    int n = sqlite3_column_bytes(st, index);
    // A zero-length blob answers an empty view rather than nothing, so empty data stays distinct
    // from NULL.
    if (!bytes || n <= 0) return std::string_view();
    return std::string_view(static_cast<const char*>(bytes), static_cast<size_t>(n));
}

Value SqlResultSet::objectForColumnIndex(int index) const {
    if (!validIndex(index)) return Value::null();
    sqlite3_stmt* st = statement_->statement();
    switch (sqlite3_column_type(st, index)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(st, index)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(st, index));
        case SQLITE_BLOB: {
            auto data = dataForColumnIndex(index);
            return data ? Value::data(std::move(*data)) : Value::null();
        }
        // This branch covers text and NULL; NULL yields no text and so becomes the null value.
        default: {
            auto text = stringForColumnIndex(index);
            return text ? Value(std::move(*text)) : Value::null();
        }
    }
}

platform::DictRef SqlResultSet::resultDict() {
    // sqlite3_data_count is 0 when there is no current row, before the first step or after the
    // end.
    if (!statement_ || sqlite3_data_count(statement_->statement()) < 1) {
        platform::log("Warning: There seem to be no columns in this set.");
        return nullptr;
    }
    setupColumnNames();
    auto dict = platform::Dictionary::make(true);
    // Keys in column order; where two names collapse to one, the later column's value.
    int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const char* raw = sqlite3_column_name(statement_->statement(), i);
        std::string key = lowerName(raw ? raw : "");
        // The first occurrence fixes the key's place, and the value comes from the map's index,
        // which is the last such column. For columns "id" and "ID", the key "id" holds column 1's
        // value.
        if (dict->has(key)) continue;
        dict->set(key, objectForColumnIndex(columnNameToIndexMap_[key]));
    }
    dict->setImmutable();
    return dict;
}

void SqlResultSet::kvcMagic(platform::Dictionary& object) const {
    int n = columnCount();
    for (int i = 0; i < n; ++i) {
        // NULL columns are skipped. Keys are the raw, not lower-cased, names, and every value is
        // stored as text, numbers included.
        const char* text = UTF8StringForColumnIndex(i);
        if (!text) continue;
        sqlite3_stmt* st = statement_->statement();
        object.set(sqlite3_column_name(st, i),
                   Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, i)))));
    }
}

}  // namespace common::sqldb
