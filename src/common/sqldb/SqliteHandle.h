#pragma once
// Owning handles for SQLite's connection and statement objects.
//
// A statement handle finalizes on release. A connection handle closes with sqlite3_close_v2,
// which lets SQLite finish the close once the last statement is gone; tryClose() is the
// orderly close, which leaves the connection held when SQLite answers busy.
#include <sqlite3.h>

#include "platform/foundation/Handle.h"

namespace common::sqldb {

using StatementHandle = platform::UniqueHandle<sqlite3_stmt, sqlite3_finalize>;
using ConnectionHandle = platform::UniqueHandle<sqlite3, sqlite3_close_v2>;

// Closes the connection now. On SQLITE_OK (or any answer but busy and locked: the connection
// is gone then too) the handle is empty afterwards; on busy or locked it still holds it.
[[nodiscard]] inline int tryClose(ConnectionHandle& connection) {
    int rc = sqlite3_close(connection.get());
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) static_cast<void>(connection.release());
    return rc;
}

}  // namespace common::sqldb
