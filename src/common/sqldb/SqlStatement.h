#pragma once
// One prepared statement, shared by the connection's statement cache and the result set that
// steps it. Releasing the last owner finalizes it.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "src/common/sqldb/SqliteHandle.h"

namespace common::sqldb {

class SqlStatement;
using SqlStatementRef = std::shared_ptr<SqlStatement>;

class SqlStatement : public platform::Object {
public:
    static SqlStatementRef create(StatementHandle statement, std::string query);

    // Finalizes the prepared statement and clears it; nothing when already clear.
    void close();
    // Resets it for another run.
    void reset();

    sqlite3_stmt* statement() const noexcept { return statement_.get(); }
    const std::string& query() const noexcept { return query_; }
    void setQuery(std::string query) { query_ = std::move(query); }
    int useCount() const noexcept { return useCount_; }
    void setUseCount(int count) noexcept { useCount_ = count; }
    // Set while an open result set steps it, so the cache does not hand it out twice.
    bool inUse() const noexcept { return inUse_; }
    void setInUse(bool inUse) noexcept { inUse_ = inUse; }

    std::string className() const override { return "SqlStatement"; }
    // "<SqlStatement: 0x...> N hit(s) for query SQL"
    std::string description() const override;

private:
    SqlStatement(StatementHandle statement, std::string query)
        : statement_(std::move(statement)), query_(std::move(query)) {}
    StatementHandle statement_;
    std::string query_;
    int useCount_ = 0;
    bool inUse_ = false;
};

}  // namespace common::sqldb
