/*
 * Exercises the layer that owns the one shared SQLite connection to db.sqlite in the caches
 * folder. It covers schema setup from a bundled property list of SQL statements, parameter binding
 * and failure logging. It also covers recovery when the file cannot be opened, cannot be a
 * database, or is locked. Most tests work on the store fixture's connection; those that need a new
 * launch call resetForTesting and then setup. DaoSchemaTest points the bundle's resources folder
 * at a temporary one so each test can write its own sql.plist, and restores the folder in
 * TearDown.
 */
#include "src/app/core/Dao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/DBCache.h"
#include "src/common/sqldb/SqlResultSet.h"
#include "src/common/utils/Functions.h"
#include "tests/src/app/core/StoreFixture.h"

namespace {

using app::core::BQueue;
using app::core::Dao;
using app::core::DBCache;
using platform::Value;

class DaoTest : public app::core::test::StoreFixture {};

// Truncates any existing file and writes in binary, so the bytes on disk are exactly the given
// text, a leading zero byte included.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Wraps each statement in a string element of a plist array, the form setup reads; statements are
// not XML-escaped, so they must hold no markup characters.
std::string plistOf(const std::vector<std::string>& statements) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (const auto& s : statements) xml += "\t<string>" + s + "</string>\n";
    return xml + "</array>\n</plist>\n";
}

TEST_F(DaoTest, KeepsItsFileInTheCachesFolderWhereOthersLookForIt) {
    EXPECT_EQ(Dao::databasePath(), platform::Paths::cachesDirectory() + "/db.sqlite");
    EXPECT_EQ(Dao::databasePath(), common::utils::cacheFilePath("db.sqlite"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Dao::databasePath()));
    // Two calls return the same pointer, so every store works through one connection.
    EXPECT_EQ(Dao::db(), Dao::db()) << "one shared connection";
}

TEST_F(DaoTest, SetupIsRepeatableOnAFreshAndOnAnExistingFile) {
    // As the message says, this is a repeat run on a live connection, so every schema statement
    // must be safe to run twice.
    EXPECT_TRUE(Dao::setup()) << "second run on the same connection";
    ASSERT_TRUE(DBCache::setValue(Value("kept"), "k"));
    // Dropping the shared connection makes the next setup act as a new launch on the existing
    // file, and the value written before must survive it.
    Dao::resetForTesting();
    EXPECT_TRUE(Dao::setup()) << "first run of a new launch on the existing file";
    EXPECT_TRUE(Dao::setup());
    EXPECT_EQ(DBCache::valueForKey("k"), "kept");
}

TEST_F(DaoTest, SchemaCreatesEveryTableWithTheColumnsTheStoresUse) {
    // Each table with the columns the stores read and write; a column missing from the schema
    // would fail only the store that uses it.
    const std::pair<const char*, std::vector<const char*>> tables[] = {
        {"queue", {"id", "domain", "qid", "data", "data2", "data3", "data4", "data5", "data6", "status"}},
        {"cache", {"domain", "key", "value", "updatetime", "readtime"}},
        {"media", {"id",   "gid",      "sid",   "cateid",  "catename", "author", "title", "bigpic", "pic",
                   "note", "pubdate",  "intro", "content", "area",     "score",  "views", "mp4",    "m3u8",
                   "url",  "metadata", "data1", "data2",   "data3",    "data4",  "data5", "data6"}},
        {"epg", {"channel_id", "name", "start_time", "end_time"}},
        {"video_download", {"id", "status", "mp4", "filepath", "progress", "dsize", "size"}},
    };
    for (const auto& [table, columns] : tables) {
        ASSERT_TRUE(raw().tableExists(table)) << table;
        for (const char* column : columns) EXPECT_TRUE(raw().columnExists(table, column)) << table << "." << column;
    }
    EXPECT_EQ(raw().stringForQuery("SELECT type FROM pragma_table_info('media') WHERE name='data4'"), "TEXT");
    // Exactly three indexes across media, epg and queue; adding or dropping one changes this
    // count.
    EXPECT_EQ(raw().intForQuery("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name IN "
                                "('media','epg','queue')"),
              3);
}

TEST_F(DaoTest, CacheTableReplacesTheRowOfAnExistingDomainAndKey) {
    // Straight against the table, without the cache's own code: the schema alone must do it.
    common::sqldb::SqlDatabase& db = raw();
    // Two inserts with the same domain and key leave one row holding the later value, so the
    // schema replaces on (domain, key) rather than rejecting; the 'other' domain keeps its own
    // row, giving the count of 2.
    ASSERT_TRUE(db.executeUpdate("INSERT INTO cache (domain,key,value) VALUES ('G','k','old')"));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO cache (domain,key,value) VALUES ('G','k','new')"));
    ASSERT_TRUE(db.executeUpdate("INSERT INTO cache (domain,key,value) VALUES ('other','k','apart')"));
    EXPECT_EQ(db.intForQuery("SELECT count(*) FROM cache WHERE key='k'"), 2);
    EXPECT_EQ(db.stringForQuery("SELECT value FROM cache WHERE domain='G' AND key='k'"), "new");
    // A NULL domain or key must be refused by the schema itself.
    EXPECT_FALSE(db.executeUpdate("INSERT INTO cache (domain,key,value) VALUES (NULL,'k','x')"));
    EXPECT_FALSE(db.executeUpdate("INSERT INTO cache (domain,key,value) VALUES ('G',NULL,'x')"));
}

TEST_F(DaoTest, ExecuteSqlBindsParametersAndLogsFailures) {
    // Value::null binds as SQL NULL, which the IS NULL check then finds, and the ints bind as
    // integers.
    ASSERT_TRUE(Dao::executeSql("INSERT INTO epg (channel_id,name,start_time,end_time) VALUES (?,?,?,?)",
                                platform::Array::of({Value("cctv1"), Value::null(), Value(100), Value(200)})));
    EXPECT_EQ(raw().intForQuery("SELECT end_time FROM epg WHERE channel_id='cctv1' AND name IS NULL"), 200);

    platform::LogCapture log;
    // A nullptr argument list runs the statement with nothing bound; the failure is logged with
    // SQLite's own message after "errMsg:".
    EXPECT_FALSE(Dao::executeSql("INSERT INTO nowhere VALUES (1)", nullptr));
    EXPECT_TRUE(log.contains("errMsg:no such table: nowhere")) << log.joined();
}

// Schemas other than the shipped one, from a bundle folder of the test's own.
class DaoSchemaTest : public DaoTest {
protected:
    void SetUp() override {
        DaoTest::SetUp();
        // Saves the real resources folder so TearDown can restore it; otherwise later tests would
        // read the temporary schema.
        savedResources_ = platform::Bundle::resourcesDirectory();
        bundle_ = tvapp::test::makeTempDir("bundle");
        platform::Bundle::setResourcesDirectory(bundle_);
    }
    void TearDown() override {
        platform::Bundle::setResourcesDirectory(savedResources_);
        DaoTest::TearDown();
    }
    void writeSchema(const std::string& text) { writeFile(bundle_ + "/sql.plist", text); }

private:
    std::string savedResources_;
    std::string bundle_;
};

TEST_F(DaoSchemaTest, AFailingStatementAnswersNoAfterEveryStatementRan) {
    // Valid statements come first and third, a syntax error second and a missing table last.
    writeSchema(plistOf({"CREATE TABLE IF NOT EXISTS one (a)", "CREATE TABLE broken (",
                         "CREATE TABLE IF NOT EXISTS two (b)", "INSERT INTO nowhere VALUES (1)"}));
    platform::LogCapture log;
    // setup keeps going past a failing statement and answers false at the end, logging the store
    // path and each error.
    EXPECT_FALSE(Dao::setup());
    EXPECT_TRUE(raw().tableExists("one"));
    EXPECT_TRUE(raw().tableExists("two")) << "statements after a failure still run";
    EXPECT_TRUE(log.contains("dbFile:" + Dao::databasePath())) << log.joined();
    EXPECT_TRUE(log.contains("errMsg:no such table: nowhere")) << log.joined();
}

TEST_F(DaoSchemaTest, AMissingOrUnusableSchemaAnswersNo) {
    const struct {
        const char* name;
        const char* text;  // nullptr: no file at all
    } cases[] = {
        {"missing", nullptr},
        {"empty array", "<plist version=\"1.0\"><array/></plist>"},
        {"empty file", ""},
        {"not a property list", "CREATE TABLE x (a)"},
        {"truncated", "<plist version=\"1.0\"><array><string>CREATE TABLE x (a)</string>"},
        {"a dictionary", "<plist version=\"1.0\"><dict><key>a</key><string>CREATE TABLE x (a)</string></dict></plist>"},
        {"a number among statements",
         "<plist version=\"1.0\"><array><string>CREATE TABLE IF NOT EXISTS x (a)</string><integer>1</integer></array>"
         "</plist>"},
    };
    // Every form that is not a plist array of strings, or that holds no statements, must make
    // setup answer false; the missing case deletes the file an earlier case wrote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text) writeSchema(c.text);
        else std::filesystem::remove(platform::Bundle::resourcesDirectory() + "/sql.plist");
        EXPECT_FALSE(Dao::setup());
    }
}

TEST_F(DaoTest, ValuesAndQueueRowsOutliveTheConnection) {
    ASSERT_TRUE(DBCache::setValue(Value("1700000000"), "update_abc"));
    ASSERT_TRUE(BQueue::addDomain(Value("weather"), Value("user_city"), Value("101010100"), {Value("Beijing")}));
    // closeDatabase ends the connection, so setup must reopen the same file and find both the
    // cache value and the queue row.
    Dao::closeDatabase();  // as the application quitting does

    ASSERT_TRUE(Dao::setup());
    EXPECT_EQ(DBCache::valueForKey("update_abc"), "1700000000");
    const auto items = BQueue::getAllItemsByDomain(Value("weather"), Value("user_city"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].data(), "101010100");
    EXPECT_EQ(items[0].data2(), "Beijing");
}

TEST_F(DaoTest, AnUnopenableFileFailsEverywhereAndRecoversOnceThePathIsFixed) {
    Dao::resetForTesting();
    // A plain file where the Caches folder should be makes the store path impossible to open.
    const std::string caches = rootPath() + "/Caches";
    std::filesystem::remove_all(caches);
    writeFile(caches, "a file where the caches folder should be");

    {
        platform::LogCapture log;
        EXPECT_FALSE(Dao::setup());
        // While the file cannot open, openDatabase returns null and every cache and queue call
        // answers false, nothing or empty.
        EXPECT_EQ(Dao::openDatabase(), nullptr);
        EXPECT_FALSE(Dao::executeSql("CREATE TABLE IF NOT EXISTS x (a)", nullptr));
        EXPECT_FALSE(DBCache::setValue(Value("v"), "k"));
        EXPECT_FALSE(DBCache::setInt(5, "n"));
        EXPECT_EQ(DBCache::valueForKey("k"), std::nullopt);
        EXPECT_EQ(DBCache::intForKey("n"), 0);
        EXPECT_EQ(DBCache::dictForKey("k"), nullptr);
        EXPECT_FALSE(DBCache::removeForKey("k"));
        EXPECT_FALSE(BQueue::addQueue(Value("upload"), Value("{}")));
        EXPECT_EQ(BQueue::getOneItemByDomain(Value("G")), std::nullopt);
        EXPECT_TRUE(BQueue::getAllItemsByQueue(Value("upload")).empty());
        EXPECT_FALSE(BQueue::removeById(1));
        EXPECT_FALSE(BQueue::removeByField("qid", Value("upload")));
        EXPECT_FALSE(BQueue::setField("data", Value("x"), "id", Value(1)));
        // The log carries SQLite's open error with the full store path.
        EXPECT_TRUE(log.contains("errMsg:unable to open database file " + caches + "/db.sqlite")) << log.joined();
    }

    std::filesystem::remove(caches);
    // The failure is not remembered: once the blocking file is gone, the next setup opens the
    // store and both stores work.
    EXPECT_TRUE(Dao::setup()) << "the next call tries the file again";
    EXPECT_TRUE(DBCache::setValue(Value("v"), "k"));
    EXPECT_EQ(DBCache::valueForKey("k"), "v");
    EXPECT_TRUE(BQueue::addQueue(Value("upload"), Value("{}")));
    EXPECT_EQ(BQueue::getAllItemsByQueue(Value("upload")).size(), 1u);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned modeOf(const std::string& path) {
    // Keeps only the owner, group and other bits and drops set-id and sticky bits, so a file
    // readable and writable by its owner alone reads 0600.
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777;
}

// A store file SQLite cannot read is moved aside whole, and a fresh store takes its name.
TEST_F(DaoTest, AFileThatCannotBeAStoreIsSetAsideForAFreshOne) {
    namespace fs = std::filesystem;
    const std::string path = Dao::databasePath();
    // A real store of many pages, cut in half as a full disk or a killed copy leaves it.
    for (int i = 0; i < 64; i++) ASSERT_TRUE(DBCache::setValue(Value(std::string(1000, 'v')), std::to_string(i)));
    Dao::closeDatabase();
    const std::string whole = readFile(path);
    // More than 16 pages of 4096 bytes, so the cut leaves a real but truncated store.
    ASSERT_GT(whole.size(), 16u * 4096);
    const struct {
        const char* name;
        std::string bytes;  // empty: a folder in the file's place
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2)},
        {"a garbage header", std::string(4096, 'x')},
        {"a folder in its place", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts as a new launch on the damaged path.
        Dao::resetForTesting();
        fs::remove_all(path);
        if (c.bytes.empty()) {
            fs::create_directory(path);
            writeFile(path + "/inside", "kept");
        } else {
            writeFile(path, c.bytes);
        }
        platform::LogCapture log;
        // setup must succeed on each damaged form by moving it aside and creating a fresh store in
        // its place.
        EXPECT_TRUE(Dao::setup()) << log.joined();
        EXPECT_TRUE(DBCache::setValue(Value("v"), "k"));
        EXPECT_EQ(DBCache::valueForKey("k"), "v");
        EXPECT_TRUE(BQueue::addQueue(Value("upload"), Value("{}")));
        EXPECT_EQ(BQueue::getAllItemsByQueue(Value("upload")).size(), 1u);
        const auto lines = log.lines();
        // Exactly one "moved aside" log line and no errMsg line per case: recovery happens once,
        // without logged errors.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("moved aside") != std::string::npos; }),
                  1)
            << log.joined();
        EXPECT_FALSE(log.contains("errMsg")) << log.joined();
        // The fresh store is created owner-only.
        EXPECT_EQ(modeOf(path), 0600u);

        // The damaged file or folder lands at the store path plus kCorruptSuffix, either byte for
        // byte or with the folder's contents.
        const std::string aside = path + app::core::kCorruptSuffix;
        if (c.bytes.empty()) {
            EXPECT_EQ(readFile(aside + "/inside"), "kept");
        } else {
            EXPECT_TRUE(readFile(aside) == c.bytes) << "the file moved aside is not the damaged one";
        }
    }
}

// A folder of the user's at "<store>.corrupt" is not in the way: the damaged store goes aside
// under the next free name, a fresh store works, and the folder keeps what it holds.
TEST_F(DaoTest, AFolderAtTheSetAsideNameStaysAndAFreshStoreStillStarts) {
    const std::string path = Dao::databasePath();
    const std::string aside = path + app::core::kCorruptSuffix;
    const std::string damaged(4096, 'x');
    Dao::closeDatabase();
    std::filesystem::remove(path);
    writeFile(path, damaged);
    // A folder already at the set-aside name pushes the damaged store to the next free name, the
    // suffix plus ".1", as the log line shows.
    std::filesystem::create_directory(aside);
    writeFile(aside + "/inside", "the user's");

    platform::LogCapture log;
    EXPECT_TRUE(Dao::setup()) << log.joined();
    EXPECT_TRUE(DBCache::setValue(Value("v"), "k"));
    EXPECT_EQ(DBCache::valueForKey("k"), "v");
    EXPECT_TRUE(log.contains("moved aside to " + aside + ".1,")) << log.joined();
    EXPECT_EQ(readFile(aside + "/inside"), "the user's");
    EXPECT_TRUE(readFile(aside + ".1") == damaged);
}

// A damaged store's journal goes aside with it: one left at the store's journal name beside the
// fresh store could be rolled into it as if it were the fresh store's own. The journal's first
// byte is zero, so reading the damaged store does not take it for a hot one and remove it.
TEST_F(DaoTest, ADamagedStoresJournalGoesAsideWithIt) {
    const std::string path = Dao::databasePath();
    const std::string aside = path + app::core::kCorruptSuffix;
    // The leading zero byte keeps SQLite from treating this as a hot journal, as the comment above
    // explains.
    const std::string journal = std::string(1, '\0') + "the old journal";
    Dao::closeDatabase();
    std::filesystem::remove(path);
    writeFile(path, std::string(4096, 'x'));
    writeFile(path + "-journal", journal);

    platform::LogCapture log;
    EXPECT_TRUE(Dao::setup()) << log.joined();
    EXPECT_TRUE(DBCache::setValue(Value("v"), "k"));
    EXPECT_EQ(DBCache::valueForKey("k"), "v");
    EXPECT_TRUE(readFile(aside) == std::string(4096, 'x')) << "the file moved aside is not the damaged one";
    EXPECT_EQ(readFile(aside + "-journal"), journal);
    // No journal remains at the fresh store's journal name.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// A store another connection holds locked is busy, not damaged: it stays, and works once free.
TEST_F(DaoTest, ALockedStoreIsLeftAsItIs) {
    ASSERT_TRUE(DBCache::setValue(Value("kept"), "k"));
    Dao::resetForTesting();
    // The fixture's raw connection takes an exclusive lock and writes inside it, so the new shared
    // connection finds the file busy.
    ASSERT_TRUE(raw().executeUpdate("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(raw().executeUpdate("UPDATE cache SET value='locked' WHERE key='k'"));

    platform::LogCapture log;
    // A 10 ms busy retry makes setup give up quickly instead of waiting out the lock.
    Dao::db()->setBusyRetryTimeout(10);  // give up quickly
    // Busy makes setup fail but is not damage: nothing is moved aside.
    EXPECT_FALSE(Dao::setup());
    EXPECT_FALSE(log.contains("moved aside")) << log.joined();
    EXPECT_FALSE(std::filesystem::exists(Dao::databasePath() + app::core::kCorruptSuffix));

    // Rolling back frees the lock and undoes the uncommitted 'locked' write, so the old value
    // reads back.
    ASSERT_TRUE(raw().executeUpdate("ROLLBACK"));
    EXPECT_TRUE(Dao::setup());
    EXPECT_EQ(DBCache::valueForKey("k"), "kept");
}

// The store holds the user's key and the push token: owner-only, also a file an older version
// left readable by others.
TEST_F(DaoTest, TheStoreFileIsTheOwnersAlone) {
    const std::string path = Dao::databasePath();
    EXPECT_EQ(modeOf(path), 0600u) << "a fresh store";
    Dao::resetForTesting();
    // Loosens the file to 0644; a new launch's setup must tighten it back to 0600.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    ASSERT_TRUE(Dao::setup());
    EXPECT_EQ(modeOf(path), 0600u) << "a store left 0644";
}

TEST_F(DaoTest, CloseLeavesTheConnectionOpen) {
    const auto db = Dao::db();
    // close answers true yet leaves the shared connection good and still the one db returns.
    EXPECT_TRUE(Dao::close(db));
    EXPECT_TRUE(db->goodConnection());
    EXPECT_EQ(Dao::db(), db);
}

}  // namespace
