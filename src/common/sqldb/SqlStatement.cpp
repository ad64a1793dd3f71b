#include "src/common/sqldb/SqlStatement.h"

#include <sqlite3.h>

#include "platform/foundation/Format.h"

namespace common::sqldb {

SqlStatementRef SqlStatement::create(sqlite3_stmt* statement, std::string query) {
    return SqlStatementRef(new SqlStatement(statement, std::move(query)));
}

SqlStatement::~SqlStatement() { close(); }

void SqlStatement::close() {
    if (statement_) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

void SqlStatement::reset() {
    if (statement_) sqlite3_reset(statement_);
}

std::string SqlStatement::description() const {
    return platform::fmt("%@ %d hit(s) for query %@", platform::Object::description(), useCount_, query_);
}

}  // namespace common::sqldb
