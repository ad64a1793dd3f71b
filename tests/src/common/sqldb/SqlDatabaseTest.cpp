/*
 * Runs SqlDatabase and its result sets against a real SQLite file and checks argument binding by
 * value kind, error reporting, busy and locked retries, transactions, one-value queries, schema
 * look-ups, format-to-placeholder conversion, the in-use guard and the statement cache. Each test
 * gets a fresh, already open connection from the fixture in its own temporary directory. The
 * busy-result observer is static and set through the class, so TearDown clears it after every
 * test. Several tests hold a platform::LogCapture while failing calls run, then check the logged
 * text.
 */
#include "src/common/sqldb/SqlDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "src/common/sqldb/SqlResultSet.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::sqldb::SqlDatabase;
using common::sqldb::SqlDatabaseRef;
using platform::Value;

class SqlDatabaseTest : public ::testing::Test {
protected:
    // A new temporary directory per test keeps each test's database file apart; the ASSERT stops
    // the test at once if the connection cannot open.
    void SetUp() override {
        dir = tvapp::test::makeTempDir("sqldb");
        db = SqlDatabase::databaseWithPath(dir + "/db.sqlite");
        ASSERT_TRUE(db->open());
    }
    // Observers installed by tests capture the test's locals by reference, so leaving one
    // installed would let a later test call into a dead stack frame.
    void TearDown() override { SqlDatabase::setBusyResultObserverForTesting(nullptr); }

    std::string dir;
    SqlDatabaseRef db;
};

// One row of the binding table: the key it is stored under, the value to bind, and what SQLite
// should report back for it.
struct BindCase {
    const char* name;
    Value value;
    const char* type;  // typeof() of the stored value
    std::string text;  // CAST(v AS TEXT), or hex(v) for blobs
};

TEST_F(SqlDatabaseTest, BindsEachKindOfArgumentByItsKind) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an exact read-back shows long
    // long binds as an integer and is never routed through a double. The largest unsigned 64-bit
    // value is beyond SQLite's signed integer range and comes back as text. The NUL case shows the
    // string's length is bound, not its C-string length.
    const BindCase cases[] = {
        {"bool yes", Value(true), "integer", "1"},
        {"bool no", Value(false), "integer", "0"},
        {"int", Value(-42), "integer", "-42"},
        {"long long", Value(9007199254740993LL), "integer", "9007199254740993"},
        {"unsigned binds as text", Value(18446744073709551615ULL), "text", "18446744073709551615"},
        {"float", Value(1.5f), "real", "1.5"},
        {"double", Value(0.25), "real", "0.25"},
        {"date as seconds", Value::date(1700000000.5), "real", "1700000000.5"},
        {"data", Value::data(std::string("\x00\x01\xff", 3)), "blob", "0001FF"},
        {"null", Value::null(), "null", ""},
        {"absent", Value(), "null", ""},
        {"text", Value("\xe4\xb8\xad\xe6\x96\x87"), "text", "\xe4\xb8\xad\xe6\x96\x87"},
        {"text with NUL", Value(std::string("a\0b", 3)), "text", std::string("a\0b", 3)},
    };
    // Column v has no declared type, so it has no affinity and typeof(v) reports exactly what was
    // bound.
    ASSERT_TRUE(db->executeUpdate("create table t (k text, v)"));
    for (const auto& c : cases) ASSERT_TRUE(db->executeUpdate("insert into t (k, v) values (?, ?)", c.name, c.value));
    for (const auto& c : cases) {
        // Blobs go through hex() so their bytes can be compared as text with the expected
        // "0001FF".
        auto rs = db->executeQuery(
            "select typeof(v), case when typeof(v) = 'blob' then hex(v) else v end from t "
            "where k = ?",
            c.name);
        ASSERT_TRUE(rs && rs->next()) << c.name;
        EXPECT_EQ(rs->stringForColumnIndex(0), c.type) << c.name;
        // A NULL column reads as nullopt, as checked further down, so it is compared as the empty
        // text.
        EXPECT_EQ(rs->stringForColumnIndex(1).value_or(""), c.text) << c.name;
        // Each key was inserted once, so exactly one row matches.
        EXPECT_FALSE(rs->next());
    }
    // Read back through the object accessor: kinds follow the stored type.
    auto rs = db->executeQuery("select v from t where k = ?", "data");
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->objectForColumnIndex(0), Value::data(std::string("\x00\x01\xff", 3)));
    rs = db->executeQuery("select v from t where k = ?", "date as seconds");
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->dateForColumnIndex(0), Value::date(1700000000.5));
    // The stored date is a plain real, so the generic accessor hands back a Double kind; only
    // dateForColumnIndex turns it into a date.
    EXPECT_EQ(rs->objectForColumnIndex(0).numberKind(), platform::NumberKind::Double);
    rs = db->executeQuery("select v from t where k = ?", "null");
    ASSERT_TRUE(rs->next());
    EXPECT_TRUE(rs->objectForColumnIndex(0).isNull());
    EXPECT_EQ(rs->stringForColumnIndex(0), std::nullopt);
    EXPECT_EQ(rs->dataForColumnIndex(0), std::nullopt);
    // A NULL column gives an absent date, not a date at zero seconds.
    EXPECT_TRUE(rs->dateForColumnIndex(0).isAbsent());
}

TEST_F(SqlDatabaseTest, ConstraintViolationAnswersNoWithSqlitesMessage) {
    ASSERT_TRUE(db->executeUpdate("create table u (id integer primary key, name text unique not null)"));
    ASSERT_TRUE(db->executeUpdate("insert into u (name) values (?)", "a"));
    // The first row of an integer primary key table gets row id 1.
    EXPECT_EQ(db->lastInsertRowId(), 1);
    // A second "a" breaks the unique constraint; the call answers false and keeps SQLite's error
    // state.
    EXPECT_FALSE(db->executeUpdate("insert into u (name) values (?)", "a"));
    EXPECT_EQ(db->lastErrorMessage(), "UNIQUE constraint failed: u.name");
    EXPECT_EQ(db->lastErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(db->hadError());

    platform::ErrorRef error;
    // update() reports through the ErrorRef out-parameter; binding null breaks the NOT NULL
    // constraint, and the description is SQLite's own message.
    EXPECT_FALSE(db->update("insert into u (name) values (?)", &error, Value::null()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), common::sqldb::kSqlDatabaseErrorDomain);
    EXPECT_EQ(error->code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(error->localizedDescription(), "NOT NULL constraint failed: u.name");

    // A statement that does not prepare: NO, the error carries SQLite's text.
    error.reset();
    // A prepare failure fills the error too, before any step runs.
    EXPECT_FALSE(db->update("insert into nowhere values (1)", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "no such table: nowhere");
    // Only the first insert of "a" stored a row; none of the failing statements added one.
    EXPECT_EQ(db->intForQuery("select count(*) from u"), 1);
}

TEST_F(SqlDatabaseTest, TooFewArgumentsAndUpdatesThatYieldRowsAreErrors) {
    ASSERT_TRUE(db->executeUpdate("create table t (a, b)"));
    platform::LogCapture log;
    platform::ErrorRef error;
    // One argument for two placeholders is refused before running, with the counts in the message.
    EXPECT_FALSE(db->update("insert into t values (?, ?)", &error, 1));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "1 arguments for 2 placeholders");
    EXPECT_FALSE(db->executeUpdateWithArgumentsInArray("insert into t values (?, ?)", platform::Array::of({1})));
    // The query path refuses too short an argument list as well, answering with no result set.
    EXPECT_EQ(db->executeQuery("select * from t where a = ? and b = ?", 1), nullptr);
    // No short-bound statement ran, so the table is still empty.
    EXPECT_EQ(db->intForQuery("select count(*) from t"), 0);
    // Surplus arguments are ignored.
    EXPECT_TRUE(db->executeUpdateWithArgumentsInArray("insert into t values (?, ?)", platform::Array::of({1, 2, 3})));

    error.reset();
    // An update that steps to a row gets SQLITE_ROW as its error code, since an update is expected
    // to finish without rows.
    EXPECT_FALSE(db->update("select * from t", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_ROW);
    // The connection is still usable afterwards.
    EXPECT_TRUE(db->executeUpdate("insert into t values (3, 4)"));
    // Two rows: the (1, 2) from the surplus-argument insert and (3, 4).
    EXPECT_EQ(db->intForQuery("select count(*) from t"), 2);
}

TEST_F(SqlDatabaseTest, AValueSqliteRefusesToBindFailsTheStatementWithSqlitesError) {
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    // Values longer than the connection's length limit do not bind.
    sqlite3_limit(db->sqliteHandle(), SQLITE_LIMIT_LENGTH, 64);
    const std::string big(100, 'x');
    struct Case {
        const char* name;
        bool cache;
        Value value;
    };
    const Case cases[] = {
        {"text, fresh statement", false, Value(big)},
        {"data, fresh statement", false, Value::data(big)},
        {"text, cached statement", true, Value(big)},
        {"data, cached statement", true, Value::data(big)},
    };
    platform::LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each value is tried both with a fresh statement and with a statement taken from the
        // cache.
        db->setShouldCacheStatements(c.cache);
        // Run once with a small value so that a cached statement is reused for the big one.
        ASSERT_TRUE(db->executeUpdate("insert into t values (?)", "small"));

        platform::ErrorRef error;
        // The bind failure surfaces as an update error in the connection's own error domain.
        EXPECT_FALSE(db->update("insert into t values (?)", &error, c.value));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), common::sqldb::kSqlDatabaseErrorDomain);
        EXPECT_EQ(error->code(), SQLITE_TOOBIG);
        EXPECT_EQ(db->lastErrorCode(), SQLITE_TOOBIG);
        EXPECT_TRUE(db->hadError());
        // The same refused value passed to a query yields no result set.
        EXPECT_EQ(db->executeQuery("select * from t where a = ?", c.value), nullptr);
        // The failed bind must release the connection, or every later call would be turned away as
        // in use.
        EXPECT_FALSE(db->inUse());
    }
    // 18 is SQLite's numeric value for SQLITE_TOOBIG.
    EXPECT_TRUE(log.contains("DB Error: 18"));
    // Nothing half-bound was run, and the connection goes on working.
    EXPECT_EQ(db->intForQuery("select count(*) from t"), 4);
    // "small" has five characters, so any longer value would mean a big one was stored.
    EXPECT_EQ(db->intForQuery("select count(*) from t where length(a) > 5"), 0);
}

TEST_F(SqlDatabaseTest, EveryFailedStatementLeavesTheConnectionFree) {
    ASSERT_TRUE(db->executeUpdate("create table t (a unique)"));
    ASSERT_TRUE(db->executeUpdate("insert into t values (1)"));
    platform::LogCapture log;
    // One statement for each way a statement can fail: prepare, argument count, unexpected row and
    // constraint.
    const char* failing[] = {
        "insert into nowhere values (1)",  // does not prepare
        "insert into t values (?, ?)",     // too few arguments
        "select * from t",                 // an update that yields rows
        "insert into t values (1)",        // constraint
    };
    // The failures are run with caching off and on, since a cached statement follows a different
    // path on release.
    for (bool cache : {false, true}) {
        db->setShouldCacheStatements(cache);
        for (const char* sql : failing) {
            EXPECT_FALSE(db->executeUpdate(sql)) << sql;
            EXPECT_FALSE(db->inUse()) << sql;
        }
        EXPECT_EQ(db->executeQuery("select * from nowhere"), nullptr);
        EXPECT_FALSE(db->inUse());
        platform::ErrorRef error;
        // "select from" does not prepare, so validateSQL answers false; it must not leave the
        // connection in use either.
        EXPECT_FALSE(db->validateSQL("select from", &error));
        EXPECT_FALSE(db->inUse());
    }
    // 2 is a new value for the unique column, so this insert succeeds only if the connection is
    // free.
    EXPECT_TRUE(db->executeUpdate("insert into t values (2)"));
}

TEST_F(SqlDatabaseTest, ColumnNamesCollapseToLowerCase) {
    // ID and id both lower-case to "id", so the dictionary holds four keys, and the later column,
    // with value 2, wins.
    auto rs = db->executeQuery("select 1 as ID, 2 as id, 'x' as Name, 2.5 as \"Score\", NULL as Gone");
    ASSERT_TRUE(rs);
    {
        platform::LogCapture log;
        // Before next() no row is current, so no dictionary is built and a warning is logged.
        EXPECT_EQ(rs->resultDict(), nullptr);
        EXPECT_TRUE(log.contains("Warning: There seem to be no columns in this set."));
    }
    ASSERT_TRUE(rs->next());
    auto dict = rs->resultDict();
    ASSERT_TRUE(dict);
    EXPECT_FALSE(dict->isMutable());
    // Keys keep column order and are lower-cased; the duplicate id appears only once.
    EXPECT_EQ(dict->keys(), (std::vector<std::string>{"id", "name", "score", "gone"}));
    EXPECT_EQ(dict->get("id"), Value(2));
    // Integer columns come back as LongLong, whatever the size of the value.
    EXPECT_EQ(dict->get("id").numberKind(), platform::NumberKind::LongLong);
    EXPECT_EQ(dict->get("name"), Value("x"));
    EXPECT_EQ(dict->get("score"), Value(2.5));
    EXPECT_TRUE(dict->get("gone").isNull());
    // Name look-up ignores case: "NAME" finds the column declared as Name.
    EXPECT_EQ(rs->stringForColumn("NAME"), "x");
    // Index look-up keeps the name as declared.
    EXPECT_EQ(rs->columnNameForIndex(2), "Name");

    platform::LogCapture log;
    EXPECT_EQ(rs->stringForColumn("nope"), std::nullopt);
    // A missing column gives 0 from the int accessor and nullopt from the string accessor, plus a
    // warning.
    EXPECT_EQ(rs->intForColumn("Nope"), 0);
    EXPECT_TRUE(log.contains("Warning: I could not find the column named 'nope'."));

    auto target = platform::Dictionary::make();
    // kvcMagic writes keys under the declared names, not the lower-cased ones, and skips NULL
    // columns, so Gone does not appear.
    rs->kvcMagic(*target);
    EXPECT_EQ(target->get("Name"), Value("x"));
    EXPECT_FALSE(target->has("Gone"));
    // Stepping past the only row ends the result set, and it leaves the database's open result
    // sets.
    EXPECT_FALSE(rs->next());
    EXPECT_TRUE(db->openResultSets().empty());
}

TEST_F(SqlDatabaseTest, BusyRetriesGiveUpAtTheLimitWhileAnotherConnectionHoldsTheLock) {
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    // A second connection to the same file is what holds the lock here.
    auto other = SqlDatabase::databaseWithPath(dir + "/db.sqlite");
    ASSERT_TRUE(other->open());
    // The test relies on this transaction blocking both writes and reads from db.
    ASSERT_TRUE(other->beginTransaction());
    EXPECT_TRUE(other->inTransaction());
    EXPECT_TRUE(other->inUse());

    int busy = 0;
    // Counts every busy result db sees; any other code fails the test.
    SqlDatabase::setBusyResultObserverForTesting([&](int code) {
        EXPECT_EQ(code, SQLITE_BUSY);
        ++busy;
    });
    db->setBusyRetryTimeout(2);
    platform::LogCapture log;
    // The insert gives up and logs "Database busy" instead of waiting for the other connection.
    EXPECT_FALSE(db->executeUpdate("insert into t values (1)"));
    EXPECT_EQ(busy, 4);  // the (limit + 2)-th busy result gives up
    EXPECT_TRUE(log.contains("Database busy"));

    busy = 0;
    // The query still prepares and returns a result set; the busy results come when it steps, and
    // next() then answers false after the same four.
    auto rs = db->executeQuery("select * from t");
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->next());
    EXPECT_EQ(busy, 4);

    ASSERT_TRUE(other->commit());
    EXPECT_FALSE(other->inTransaction());
    busy = 0;
    EXPECT_TRUE(db->executeUpdate("insert into t values (1)"));
    // Once the lock is released nothing is busy, so no retry happens.
    EXPECT_EQ(busy, 0);
    EXPECT_TRUE(other->close());
}

TEST_F(SqlDatabaseTest, ALockHeldByThisConnectionEndsInAnError) {
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db->executeUpdate("insert into t values (1), (2)"));
    // A pending read on t keeps a statement active on this same connection.
    auto reading = db->executeQuery("select a from t");
    ASSERT_TRUE(reading && reading->next());
    int locked = 0;
    SqlDatabase::setBusyResultObserverForTesting([&](int code) {
        // Only SQLITE_LOCKED results are counted here.
        if (code == SQLITE_LOCKED) ++locked;
    });
    db->setBusyRetryTimeout(3);
    // Dropping a table with an active reader is locked by the connection itself; with a limit of 3
    // the retries end after five locked results, the same limit + 2 count as for busy.
    EXPECT_FALSE(db->executeUpdate("drop table t"));
    EXPECT_EQ(locked, 5);
    // Closing the reader releases the table, and the drop then goes through.
    reading->close();
    EXPECT_TRUE(db->executeUpdate("drop table t"));
}

TEST_F(SqlDatabaseTest, AbsentPathOpensAPrivateInMemoryDatabase) {
    // An absent path gives an in-memory database, not a file.
    auto mem = SqlDatabase::databaseWithPath(std::nullopt);
    EXPECT_FALSE(mem->goodConnection());
    ASSERT_TRUE(mem->open());
    EXPECT_FALSE(mem->databasePath().has_value());
    auto* handle = mem->sqliteHandle();
    // Opening again reuses the connection already open: the handle is unchanged.
    EXPECT_TRUE(mem->open());
    EXPECT_EQ(mem->sqliteHandle(), handle);
    EXPECT_TRUE(mem->goodConnection());
    ASSERT_TRUE(mem->executeUpdate("create table m (a)"));
    auto second = SqlDatabase::databaseWithPath(std::nullopt);
    ASSERT_TRUE(second->open());
    // Two in-memory databases are separate: m, made in mem, does not exist in second.
    EXPECT_FALSE(second->tableExists("m"));
    EXPECT_TRUE(mem->tableExists("M"));
    EXPECT_TRUE(mem->close());
    // close() drops the handle.
    EXPECT_EQ(mem->sqliteHandle(), nullptr);
}

// SQLite's own count of the memory it holds: a connection left behind by a failed open keeps
// its allocations, so the count does not come back to where it was.
long long sqliteMemoryInUse() {
    // The reset flag is 0, so the high-water mark is left alone; only the current figure is used.
    sqlite3_int64 current = 0, highest = 0;
    EXPECT_EQ(sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highest, 0), SQLITE_OK);
    return current;
}

TEST_F(SqlDatabaseTest, AFailedOpenLeavesNoHandle) {
    // The folder does not exist, so SQLite cannot create the file and open fails with code 14.
    auto bad = SqlDatabase::databaseWithPath(dir + "/missing/folder/db.sqlite");
    platform::LogCapture log;
    EXPECT_FALSE(bad->open());
    EXPECT_TRUE(log.contains("error opening!: 14"));
    EXPECT_EQ(bad->sqliteHandle(), nullptr);
    // A failed open must not leave state that a later open takes for success.
    EXPECT_FALSE(bad->open());  // not reported as open later
    EXPECT_FALSE(bad->goodConnection());

    // What SQLite handed back on the failure is closed: nothing of it stays allocated.
    const long long before = sqliteMemoryInUse();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(bad->open());
    EXPECT_EQ(sqliteMemoryInUse(), before) << "a failed open left SQLite's connection allocated";
}

// hadError() tells whether the last call ended in an error: a row waiting to be read, the end
// of the rows and a finished update are not errors.
TEST_F(SqlDatabaseTest, HadErrorOnlyAfterAFailure) {
    ASSERT_TRUE(db->executeUpdate("create table t (a unique)"));
    ASSERT_TRUE(db->executeUpdate("insert into t values (1), (2)"));
    EXPECT_FALSE(db->hadError()) << "after an update";

    auto rs = db->executeQuery("select a from t order by a");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    // A pending row leaves SQLITE_ROW as the last code, yet that is not an error.
    EXPECT_EQ(db->lastErrorCode(), SQLITE_ROW);
    EXPECT_FALSE(db->hadError()) << "with a row pending";
    ASSERT_TRUE(rs->next());
    EXPECT_FALSE(rs->next());
    EXPECT_FALSE(db->hadError()) << "at the end of the rows";

    EXPECT_FALSE(db->executeUpdate("insert into t values (1)"));
    EXPECT_EQ(db->lastErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(db->hadError()) << "after a constraint violation";
    // A column that does not exist fails at prepare, which does count as an error.
    EXPECT_EQ(db->executeQuery("select nope from t"), nullptr);
    EXPECT_TRUE(db->hadError()) << "after a query that does not prepare";
}

TEST_F(SqlDatabaseTest, TransactionsCommitAndRollBack) {
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db->beginTransaction());
    ASSERT_TRUE(db->executeUpdate("insert into t values (?)", 1));
    // The rollback drops the insert made inside the transaction.
    ASSERT_TRUE(db->rollback());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->intForQuery("select count(*) from t"), 0);

    ASSERT_TRUE(db->beginDeferredTransaction());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(db->executeUpdate("insert into t values (?)", i));
    // changes() counts only the last statement's rows, 1, not the ten inserted in the transaction.
    EXPECT_EQ(db->changes(), 1);
    ASSERT_TRUE(db->commit());
    // After the commit no transaction is open, so a second commit fails.
    EXPECT_FALSE(db->commit());  // nothing open any more
    EXPECT_FALSE(db->inTransaction());

    // Committed rows are in the file: a fresh connection sees them.
    ASSERT_TRUE(db->close());
    auto again = SqlDatabase::databaseWithPath(dir + "/db.sqlite");
    ASSERT_TRUE(again->open());
    EXPECT_EQ(again->intForQuery("select count(*) from t"), 10);
    // Ten values 0 to 9 sum to 45.
    EXPECT_EQ(again->intForQuery("select sum(a) from t"), 45);
}

TEST_F(SqlDatabaseTest, OneValueQueriesAndSchemaLookUps) {
    // The table is made as Media and queried as media; SQL identifiers ignore case.
    ASSERT_TRUE(db->executeUpdate("create table Media (id integer, Title text, body blob, at real)"));
    ASSERT_TRUE(db->executeUpdate("insert into media values (?, ?, ?, ?)", 7, "seven", Value::data("\x01\x02"),
                                  Value::date(86400)));
    EXPECT_EQ(db->intForQuery("select id from media where title = ?", "seven"), 7);
    // No matching row gives 0.
    EXPECT_EQ(db->intForQuery("select id from media where title = ?", "none"), 0);
    // 7 * 1000000 = 7000000.
    EXPECT_EQ(db->longForQuery("select id * 1000000 from media"), 7000000L);
    EXPECT_TRUE(db->boolForQuery("select id from media"));
    EXPECT_EQ(db->doubleForQuery("select at from media"), 86400.0);
    EXPECT_EQ(db->stringForQuery("select title from media"), "seven");
    // No row gives nullopt rather than an empty string.
    EXPECT_EQ(db->stringForQuery("select title from media where id = 0"), std::nullopt);
    EXPECT_EQ(db->dataForQuery("select body from media"), "\x01\x02");
    EXPECT_EQ(db->dateForQuery("select at from media"), Value::date(86400));
    // The one-value helpers close their result sets, so none stay open.
    EXPECT_TRUE(db->openResultSets().empty());

    EXPECT_TRUE(db->tableExists("media"));
    EXPECT_TRUE(db->tableExists("MEDIA"));
    EXPECT_FALSE(db->tableExists("epg"));
    EXPECT_TRUE(db->columnExists("MEDIA", "title"));
    EXPECT_FALSE(db->columnExists("media", "nope"));
    auto schema = db->getSchema();
    // Media is the only table so far, so it is the first row of the schema.
    ASSERT_TRUE(schema && schema->next());
    EXPECT_EQ(schema->stringForColumn("name"), "Media");

    // A table name is an identifier, never SQL.
    ASSERT_TRUE(db->executeUpdate("create table \"odd\"\"name)\" (x)"));
    EXPECT_TRUE(db->columnExists("odd\"name)", "x"));
    // The string is looked up as a table name; no table has that name, and the drop never runs.
    auto injected = db->getTableSchema("media); drop table media; --");
    EXPECT_TRUE(!injected || !injected->next());
    EXPECT_TRUE(db->tableExists("media"));

    platform::ErrorRef error;
    EXPECT_TRUE(db->validateSQL("select * from media", &error));
    EXPECT_FALSE(db->validateSQL("select * from nowhere", &error));
    ASSERT_TRUE(error);
    // validateSQL reports in the Cocoa error domain, not in the domain update() uses.
    EXPECT_EQ(error->domain(), platform::kCocoaErrorDomain);
    EXPECT_EQ(error->code(), SQLITE_ERROR);
    EXPECT_EQ(error->localizedDescription(), "no such table: nowhere");
}

TEST_F(SqlDatabaseTest, FormatsTurnConversionsIntoPlaceholders) {
    std::vector<Value> args;
    const Value given[] = {Value("x"), Value(5), Value(6), Value("s"), Value(7)};
    // Traced: %@, %d, %u, %s and %lld each become ? and take the five values in order; %% becomes
    // %; the unknown %z is copied as z with no value; the final %d finds all five values used and
    // is copied as d.
    EXPECT_EQ(SqlDatabase::sqlFromFormat("a=%@ and b=%d and c=%u %% %s %z %lld %d", given, 5, args),
              "a=? and b=? and c=? % ? z ? d");
    ASSERT_EQ(args.size(), 5u);
    // %d keeps the value's Int kind, while %u turns it into UnsignedLongLong, which binds as text.
    EXPECT_EQ(args[1].numberKind(), platform::NumberKind::Int);
    EXPECT_EQ(args[2].numberKind(), platform::NumberKind::UnsignedLongLong);

    // Formats that end inside a conversion: what is there is copied, nothing past the end.
    struct EdgeCase {
        const char* format;
        const char* sql;
        size_t arguments;
    };
    const EdgeCase edges[] = {
        {"select 7 %", "select 7 %", 0},  // nothing to select: the sign stays
        {"%", "%", 0},
        {"select %d%", "select ?%", 1},
        {"select 7 %l", "select 7 l", 0},
        {"select 7 %ll", "select 7 ll", 0},
        {"select 7 %h", "select 7 h", 0},
        {"100%%", "100%", 0},
    };
    for (const auto& e : edges) {
        std::vector<Value> taken;
        // Each edge is given one value, so at most one placeholder can take an argument.
        EXPECT_EQ(SqlDatabase::sqlFromFormat(e.format, given, 1, taken), e.sql) << e.format;
        EXPECT_EQ(taken.size(), e.arguments) << e.format;
    }
    // So a format ending in a lone percent sign runs no shorter statement: SQLite refuses it.
    EXPECT_EQ(db->executeQueryWithFormat("select 7 %", {}), nullptr);
    EXPECT_FALSE(db->executeUpdateWithFormat("create table cut (a) %", {}));
    EXPECT_FALSE(db->tableExists("cut"));

    ASSERT_TRUE(db->executeUpdate("create table f (a, b, c, d, e)"));
    // Quoting comes from binding: the apostrophe in "it's" needs no escaping. %u and %hi store
    // text and %g stores a real, as the typeof checks show.
    ASSERT_TRUE(db->executeUpdateWithFormat("insert into f values (%@, %d, %u, %hi, %g)",
                                            {Value("it's"), Value(3), Value(4), Value(5), Value(0.5)}));
    auto rs = db->executeQueryWithFormat(
        "select typeof(a), typeof(b), typeof(c), typeof(d), typeof(e), a from f "
        "where b = %d",
        {Value(3)});
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumnIndex(0), "text");
    EXPECT_EQ(rs->stringForColumnIndex(1), "integer");
    EXPECT_EQ(rs->stringForColumnIndex(2), "text");
    EXPECT_EQ(rs->stringForColumnIndex(3), "text");
    EXPECT_EQ(rs->stringForColumnIndex(4), "real");
    EXPECT_EQ(rs->stringForColumnIndex(5), "it's");
}

TEST_F(SqlDatabaseTest, InUseTurnsStatementsAway) {
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    // Marks the connection in use by hand, which is what a statement left running would do.
    db->setInUse(true);
    platform::LogCapture log;
    EXPECT_FALSE(db->executeUpdate("insert into t values (1)"));
    EXPECT_EQ(db->executeQuery("select * from t"), nullptr);
    // The row-id call is turned away too and answers 0.
    EXPECT_EQ(db->lastInsertRowId(), 0);
    // The warning names the object with its address.
    EXPECT_TRUE(log.contains("The SqlDatabase <SqlDatabase: 0x"));
    EXPECT_TRUE(log.contains("> is currently in use."));
    db->setInUse(false);
    EXPECT_TRUE(db->executeUpdate("insert into t values (1)"));
}

TEST_F(SqlDatabaseTest, CachedStatementsAreReusedButNeverSharedByTwoOpenResultSets) {
    db->setShouldCacheStatements(true);
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    // Five inserts with the same SQL reuse one cached statement.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(db->executeUpdate("insert into t values (?)", i));
    auto cached = db->cachedStatementForQuery("insert into t values (?)");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->useCount(), 5);
    EXPECT_NE(cached->description().find("5 hit(s) for query insert into t values (?)"), std::string::npos);

    const char* q = "select a from t order by a";
    auto first = db->executeQuery(q);
    ASSERT_TRUE(first && first->next());
    EXPECT_EQ(first->intForColumnIndex(0), 0);
    // With first still reading, the cached select cannot be shared, so second gets its own
    // statement.
    auto second = db->executeQuery(q);  // the cached one is busy with `first`
    ASSERT_TRUE(second);
    int sum = 0;
    while (second->next()) sum += second->intForColumnIndex(0);
    // The values 0 to 4 sum to 10.
    EXPECT_EQ(sum, 10);
    // second has not disturbed first, which goes on from its own position.
    ASSERT_TRUE(first->next());
    EXPECT_EQ(first->intForColumnIndex(0), 1);
    first->close();
    // first was closed, so the statement can be handed out again, and it starts over from the
    // first row.
    auto third = db->executeQuery(q);
    ASSERT_TRUE(third && third->next());
    EXPECT_EQ(third->intForColumnIndex(0), 0);

    // A cached statement sees a column added since it was prepared.
    third->close();
    auto narrow = db->executeQuery("select * from t");
    ASSERT_TRUE(narrow && narrow->next());
    EXPECT_EQ(narrow->columnCount(), 1);
    narrow->close();
    // The new column has a default, so existing rows read back "new" for b.
    ASSERT_TRUE(db->executeUpdate("alter table t add column b default 'new'"));
    auto widened = db->executeQuery("select * from t");
    ASSERT_TRUE(widened && widened->next());
    EXPECT_EQ(widened->columnCount(), 2);
    EXPECT_EQ(widened->resultDict()->get("b"), Value("new"));
    widened->close();
    third = db->executeQuery(q);
    ASSERT_TRUE(third && third->next());

    // Closing the database closes result sets still open; stepping one then is a misuse.
    EXPECT_TRUE(db->close());
    platform::LogCapture log;
    EXPECT_FALSE(third->next());
    // 21 is SQLite's numeric value for SQLITE_MISUSE, since third's statement no longer exists.
    EXPECT_TRUE(log.contains("Error calling sqlite3_step (21: "));
    EXPECT_TRUE(db->cachedStatements().empty());
}

}  // namespace
