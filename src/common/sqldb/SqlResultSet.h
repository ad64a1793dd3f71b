#pragma once
// The rows of one query: step with next(), read columns by index or by (case-insensitive)
// name, or take the whole row as a dictionary keyed by lower-cased column names.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/foundation/Value.h"
#include "src/common/sqldb/SqlStatement.h"

namespace common::sqldb {

class SqlDatabase;
class SqlResultSet;
using SqlResultSetRef = std::shared_ptr<SqlResultSet>;

class SqlResultSet : public platform::Object {
public:
    // Owns the statement; the database is not owned (it forgets its result sets on close).
    static SqlResultSetRef resultSetWithStatement(SqlStatementRef statement, SqlDatabase* parent);
    ~SqlResultSet() override;
    std::string className() const override { return "SqlResultSet"; }

    // Steps to the next row: YES on a row; at the end or on an error the set closes and NO.
    bool next();
    bool hasAnotherRow() const;
    // Resets and releases the statement, tells the parent and forgets it.
    void close();

    int columnCount() const;
    // -1 (with a logged warning) when no column has that name.
    int columnIndexForName(std::string_view name);
    std::string columnNameForIndex(int index) const;

    int intForColumnIndex(int index) const;
    long longForColumnIndex(int index) const;
    long long longLongIntForColumnIndex(int index) const;
    double doubleForColumnIndex(int index) const;
    bool boolForColumnIndex(int index) const;
    // Nothing for NULL or a negative index.
    std::optional<std::string> stringForColumnIndex(int index) const;
    // The statement's own text (valid until the next step or close), or null.
    const char* UTF8StringForColumnIndex(int index) const;
    // Absent for NULL or a negative index; else a date value.
    platform::Value dateForColumnIndex(int index) const;
    std::optional<std::string> dataForColumnIndex(int index) const;
    // The statement's own bytes, valid until the next step or close.
    std::optional<std::string_view> dataNoCopyForColumnIndex(int index) const;
    bool columnIndexIsNull(int index) const;
    // By the column's type: integer, double, data or string; the null value for NULL.
    platform::Value objectForColumnIndex(int index) const;

    int intForColumn(std::string_view name) { return intForColumnIndex(columnIndexForName(name)); }
    long longForColumn(std::string_view name) { return longForColumnIndex(columnIndexForName(name)); }
    long long longLongIntForColumn(std::string_view name) {
        return longLongIntForColumnIndex(columnIndexForName(name));
    }
    bool boolForColumn(std::string_view name) { return boolForColumnIndex(columnIndexForName(name)); }
    double doubleForColumn(std::string_view name) { return doubleForColumnIndex(columnIndexForName(name)); }
    std::optional<std::string> stringForColumn(std::string_view name) {
        return stringForColumnIndex(columnIndexForName(name));
    }
    platform::Value dateForColumn(std::string_view name) { return dateForColumnIndex(columnIndexForName(name)); }
    std::optional<std::string> dataForColumn(std::string_view name) {
        return dataForColumnIndex(columnIndexForName(name));
    }
    std::optional<std::string_view> dataNoCopyForColumn(std::string_view name) {
        return dataNoCopyForColumnIndex(columnIndexForName(name));
    }
    bool columnIsNull(std::string_view name) { return columnIndexIsNull(columnIndexForName(name)); }
    const char* UTF8StringForColumnName(std::string_view name) {
        return UTF8StringForColumnIndex(columnIndexForName(name));
    }
    platform::Value objectForColumnName(std::string_view name) {
        return objectForColumnIndex(columnIndexForName(name));
    }

    // The current row as an immutable dictionary keyed by lower-cased column names; null
    // (with a logged warning) when there is no current row.
    platform::DictRef resultDict();
    // Sets every column whose text is not NULL into the dictionary, under the column's own name.
    void kvcMagic(platform::Dictionary& object) const;

    void setParentDB(SqlDatabase* parent) noexcept { parentDB_ = parent; }
    const std::string& query() const noexcept { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    const SqlStatementRef& statement() const noexcept { return statement_; }
    void setStatement(SqlStatementRef statement) { statement_ = std::move(statement); }
    const std::unordered_map<std::string, int>& columnNameToIndexMap();

private:
    SqlResultSet(SqlStatementRef statement, SqlDatabase* parent);
    void setupColumnNames();
    bool validIndex(int index) const;

    SqlDatabase* parentDB_;
    SqlStatementRef statement_;
    std::string query_;
    std::unordered_map<std::string, int> columnNameToIndexMap_;
    bool columnNamesSetup_ = false;
    int columnCount_ = 0;  // fixed once stepped
    bool stepped_ = false;
};

}  // namespace common::sqldb
