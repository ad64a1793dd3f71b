/*
 * Holds one prepared statement handle with its SQL text, a use counter and an in-use flag; close()
 * finalizes early, and reset() rewinds for reuse.
 */
#include "src/common/sqldb/SqlStatement.h"

#include <sqlite3.h>

#include "platform/foundation/Format.h"

namespace common::sqldb {

SqlStatementRef SqlStatement::create(StatementHandle statement, std::string query) {
    return SqlStatementRef(new SqlStatement(std::move(statement), std::move(query)));
}

// After this, statement() returns null, which result sets treat as having no statement.
void SqlStatement::close() { statement_.reset(); }

void SqlStatement::reset() {
    if (statement_) sqlite3_reset(statement_.get());
}

std::string SqlStatement::description() const {
    return platform::fmt("%@ %d hit(s) for query %@", platform::Object::description(), useCount_, query_);
}

}  // namespace common::sqldb
