/*
 * Tests the media table store against a database from StoreFixture, checking each write both
 * through Media's own readers and through a second raw connection that sees only what has reached
 * the file. Items go in as JSON pages with addMedias or replaceMedias, favourite and history rows
 * are copies of list rows in other gids, and picture paths recorded with recordPicturePath are
 * held in memory until a quiet spell, a lifecycle event, a store close or another table write
 * stores them. Triggers created through the raw connection make chosen inserts, deletes and
 * updates fail on purpose.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIApplication.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/media/Media.h"
#include "src/app/media/MediaResource.h"
#include "src/app/media/VideoMetadata.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/sqldb/SqlResultSet.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::media::Media;
using app::media::MediaRef;
using platform::Value;

// Group id for list rows, kept distinct from the other gids used below.
constexpr const char* kGroup = "0123456789abcdef0123456789abcdef";

Value json(const char* text) { return common::json::deserializing::objectFromJSONString(text); }

// Records a failure naming the text when it does not parse to an array.
platform::ArrayRef items(const char* text) {
    Value v = json(text);
    EXPECT_TRUE(v.isArray()) << text;
    return v.array();
}

class MediaStoreTest : public app::core::test::StoreFixture {
public:
    // Public so the RoundTrip lambdas and storedPicture, which are not members, can query the raw
    // connection.
    common::sqldb::SqlDatabase& rawDb() { return raw(); }
    // What another connection sees in one column of one row.
    std::string typeOf(const std::string& column, int id) {
        // SQLite's typeof() shows the stored class, such as "text", "null" or "real"; a missing
        // row answers "no row".
        return raw().stringForQuery("SELECT typeof(" + column + ") FROM media WHERE id=?", id).value_or("no row");
    }

protected:
    int rowsIn(const std::string& gid) { return raw().intForQuery("SELECT count(*) FROM media WHERE gid=?", gid); }
    int allRows() { return raw().intForQuery("SELECT count(*) FROM media"); }
    std::vector<std::string> titlesOf(const std::string& gid) {
        std::vector<std::string> out;
        for (const MediaRef& m : Media::getMediaList(gid)) out.push_back(m->title().value_or("<none>"));
        return out;
    }
    // Inserts one item into a group and answers its row id.
    int insertOne(const char* item, const std::string& gid = kGroup) {
        platform::ArrayRef page = platform::Array::of({json(item)});
        EXPECT_EQ(Media::addMedias(page, gid), 1) << item;
        // Takes max(id) as the new row's id, which holds while row ids grow with each insert.
        return static_cast<int>(raw().longForQuery("SELECT max(id) FROM media"));
    }
};

// ---- records through the table ----

struct RoundTrip {
    const char* name;
    const char* item;
    // Gets the fixture for raw queries and the row id insertOne answered.
    std::function<void(MediaStoreTest&, int rowId)> check;
};

TEST_F(MediaStoreTest, ItemsComeBackFromTheTableAsTheyWent) {
    const RoundTrip cases[] = {
        {"object metadata comes back equal through the lazy getter",
         R"({"sid":"a1","title":"T","metadata":{"vcount":3,"images":[{"src":"http://x/1.jpg","title":"one"}]}})",
         [](MediaStoreTest& t, int id) {
             // Object metadata is stored as JSON text, yet metadata() answers it parsed back to an
             // equal value.
             EXPECT_EQ(t.typeOf("metadata", id), "text");
             MediaRef m = Media::getMediaAtIndex(0, kGroup);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->metadata(), json(R"({"vcount":3,"images":[{"src":"http://x/1.jpg","title":"one"}]})"));
             ASSERT_EQ(m->images().size(), 1u);
             EXPECT_EQ(m->images()[0]->src(), "http://x/1.jpg");
             EXPECT_TRUE(m->videos().empty());
             EXPECT_EQ(m->videoMetaData()->videoCount(), 3);
         }},
        {"JSON null title, sid and metadata are stored as NULL",
         R"({"sid":null,"title":null,"metadata":null,"note":"n"})",
         [](MediaStoreTest& t, int id) {
             // Each JSON null reaches its column as SQL NULL, not as the text "null".
             EXPECT_EQ(t.typeOf("title", id), "null");
             EXPECT_EQ(t.typeOf("sid", id), "null");
             EXPECT_EQ(t.typeOf("metadata", id), "null");
             MediaRef m = Media::getMediaAtIndex(0, kGroup);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->title(), std::nullopt);
             EXPECT_TRUE(m->metadata().isNil());
             EXPECT_TRUE(m->dict()->get("title").isNull());
             EXPECT_TRUE(m->dict()->get("metadata").isNull());
         }},
        {"score 4.5 is 4 in dict and 4.5 in the column", R"({"sid":"s","score":4.5,"views":12})",
         [](MediaStoreTest& t, int id) {
             // The column keeps 4.5 and score() reads it, while the dictionary written back holds
             // the whole number 4.
             EXPECT_DOUBLE_EQ(t.rawDb().doubleForQuery("SELECT score FROM media WHERE id=?", id), 4.5);
             MediaRef m = Media::getMediaAtIndex(0, kGroup);
             ASSERT_NE(m, nullptr);
             EXPECT_FLOAT_EQ(m->score(), 4.5f);
             EXPECT_EQ(m->dict()->get("score"), Value(4));
             EXPECT_EQ(m->dict()->get("views"), Value(12));
         }},
        {"a numeric sid is found by a text look-up", R"({"sid":4096,"title":"numeric"})",
         [](MediaStoreTest& t, int id) {
             // A numeric sid is stored as text, so the look-up with the text "4096" finds it.
             EXPECT_EQ(t.typeOf("sid", id), "text");
             MediaRef m = Media::getMediaBySid("4096", kGroup);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->mediaId(), id);
             EXPECT_EQ(m->sid(), "4096");
         }},
        {"text metadata is kept as the JSON it is", R"({"sid":"t","metadata":"{\"duration\":90.5}"})",
         [](MediaStoreTest&, int) {
             MediaRef m = Media::getMediaAtIndex(0, kGroup);
             ASSERT_NE(m, nullptr);
             // Metadata that is already text is parsed when read rather than kept as a quoted
             // string.
             EXPECT_FLOAT_EQ(m->videoMetaData()->duration(), 90.5f);
         }},
        {"content and url are read from the row only when asked",
         R"({"sid":"c","content":"<p>body</p>","url":"http://x/page"})",
         [](MediaStoreTest& t, int id) {
             MediaRef m = Media::getMediaAtIndex(0, kGroup);
             ASSERT_NE(m, nullptr);
             // The column changes after m was read but before content() is first called, so the
             // getter reads the row lazily; the second change then shows it keeps the first
             // result.
             ASSERT_TRUE(Media::setMediaField("content", Value("<p>newer</p>"), id));
             EXPECT_EQ(m->content(), "<p>newer</p>") << "not read before the first ask";
             ASSERT_TRUE(Media::setMediaField("content", Value("<p>newest</p>"), id));
             EXPECT_EQ(m->content(), "<p>newer</p>") << "kept once read";
             // url is loaded with the list columns, so no lazy read is involved.
             EXPECT_EQ(m->url(), "http://x/page") << "url is in the list columns";
             EXPECT_EQ(t.typeOf("content", id), "text");
         }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the group before each case makes index 0 the row just inserted.
        ASSERT_TRUE(Media::clear(kGroup));
        const int id = insertOne(c.item);
        c.check(*this, id);
    }
}

TEST_F(MediaStoreTest, ARecordFromBackendJsonNeverReadsAnotherRowsColumns) {
    const int id = insertOne(R"({"sid":"row","content":"row body","url":"http://x/row","metadata":{"k":1}})");
    // The backend's "id" happens to equal that row's id.
    MediaRef fromJson =
        Media::initWithDictionary(json(("{\"id\":" + std::to_string(id) + ",\"sid\":\"other\"}").c_str()).dict());
    // The JSON id equals a real row id, yet the getters must not read that row lazily, so content,
    // url and metadata stay absent.
    ASSERT_EQ(fromJson->mediaId(), id);
    EXPECT_EQ(fromJson->content(), std::nullopt);
    EXPECT_EQ(fromJson->url(), std::nullopt);
    EXPECT_TRUE(fromJson->metadata().isNil());
    EXPECT_TRUE(fromJson->images().empty());
}

TEST_F(MediaStoreTest, RecordsReadNullAsAbsentAndDataFiveAsTheCachedPicture) {
    MediaRef m = Media::initWithDictionary(json(R"({"id":null,"views":null,"score":"3.5","data5":"/tmp/p.jpg",
        "cateid":7,"catename":"体育","data1":2,"data3":61.5,"metadata":[1,2]})")
                                               .dict());
    // JSON null for id and views reads as 0, and score given as the text "3.5" parses to 3.5.
    EXPECT_EQ(m->mediaId(), 0);
    EXPECT_EQ(m->views(), 0);
    EXPECT_FLOAT_EQ(m->score(), 3.5f);
    // cachePic() reads data5 and playedTime() reads data3.
    EXPECT_EQ(m->cachePic(), "/tmp/p.jpg");
    EXPECT_EQ(m->cateId(), "7");
    EXPECT_EQ(m->cateName(), "体育");
    EXPECT_FLOAT_EQ(m->playedTime(), 61.5f);
    EXPECT_EQ(m->metadata(), json("[1,2]")) << "non-text metadata is kept as it is";
    const platform::DictRef d = m->dict();
    // cateid is read but not written back by dict(), while catename is.
    EXPECT_FALSE(d->has("cateid"));
    EXPECT_EQ(d->get("metadata"), Value("[1,2]"));
    EXPECT_EQ(d->get("sid"), Value::null());
    EXPECT_EQ(d->get("data1"), Value(2));
    // dict() answers this fixed set of keys in this order, filling ones not given, such as sid,
    // with null.
    EXPECT_EQ(d->keys(),
              (std::vector<std::string>{"id",      "sid",   "note",    "author", "catename", "title", "bigpic",  "pic",
                                        "pubdate", "intro", "content", "area",   "score",    "views", "mp4",     "m3u8",
                                        "url",     "data1", "data2",   "data3",  "data4",    "data5", "metadata"}));
}

// ---- pages ----

TEST_F(MediaStoreTest, EmptyPagesChangeNothingAndPagesAppendInOrder) {
    // A null page and an empty page both add nothing and answer 0.
    EXPECT_EQ(Media::addMedias(nullptr, kGroup), 0);
    EXPECT_EQ(Media::addMedias(platform::Array::make(), kGroup), 0);
    EXPECT_EQ(allRows(), 0);

    EXPECT_EQ(Media::addMedias(items(R"([{"title":"a"},{"title":"b"},{"title":"c"}])"), kGroup), 3);
    // Equal titles are not merged; addMedias appends every item.
    EXPECT_EQ(Media::addMedias(items(R"([{"title":"d"},{"title":"b"}])"), kGroup), 2) << "duplicates are kept";
    EXPECT_EQ(titlesOf(kGroup), (std::vector<std::string>{"a", "b", "c", "d", "b"}));
    EXPECT_EQ(Media::getMediaCount(kGroup), 5);
    EXPECT_EQ(Media::getMediaAtIndex(4, kGroup)->title(), "b");
    EXPECT_EQ(Media::getMediaAtIndex(5, kGroup), nullptr) << "index equal to the count";
    EXPECT_EQ(Media::getMediaAtIndex(-1, kGroup), nullptr);
    // Look-ups are per group, so another gid sees none of these rows.
    EXPECT_EQ(Media::getMediaAtIndex(0, "other"), nullptr);
    EXPECT_TRUE(Media::getMediaList("other").empty());
}

TEST_F(MediaStoreTest, AFailedInsertIsLoggedSkippedAndNotCounted) {
    // Makes the single insert of the item titled bad fail inside addMedias.
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER refuse_bad BEFORE INSERT ON media WHEN NEW.title='bad' "
                            "BEGIN SELECT RAISE(ABORT, 'refused by test'); END"));
    platform::LogCapture log;
    // Four elements, two stored: the refused insert and the non-object element are each logged and
    // skipped, and the answer counts only rows that went in.
    EXPECT_EQ(Media::addMedias(items(R"([{"title":"a"},{"title":"bad"},"not an item",{"title":"c"}])"), kGroup), 2);
    EXPECT_TRUE(log.contains("sql error:refused by test")) << log.joined();
    EXPECT_TRUE(log.contains("sql error:not an item")) << log.joined();
    EXPECT_EQ(titlesOf(kGroup), (std::vector<std::string>{"a", "c"})) << "committed with the rows that went in";
}

TEST_F(MediaStoreTest, AFirstPageReplacesTheGroupInOneTransaction) {
    ASSERT_EQ(Media::addMedias(items(R"([{"title":"old1"},{"title":"old2"}])"), kGroup), 2);
    ASSERT_EQ(Media::addMedias(items(R"([{"title":"elsewhere"}])"), "other"), 1);

    // replaceMedias deletes only this group's rows before inserting, so the other group keeps its
    // row.
    EXPECT_EQ(Media::replaceMedias(items(R"([{"title":"new1"},{"title":"new2"}])"), kGroup), 2);
    EXPECT_EQ(titlesOf(kGroup), (std::vector<std::string>{"new1", "new2"}));
    EXPECT_EQ(titlesOf("other"), (std::vector<std::string>{"elsewhere"}));

    // When the old rows cannot go, nothing changes: the group is never left empty or mixed.
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER keep_rows BEFORE DELETE ON media "
                            "BEGIN SELECT RAISE(ABORT, 'kept by test'); END"));
    platform::LogCapture log;
    // The delete fails, so the whole replacement rolls back and answers 0, leaving the old rows.
    EXPECT_EQ(Media::replaceMedias(items(R"([{"title":"newer"}])"), kGroup), 0);
    EXPECT_EQ(titlesOf(kGroup), (std::vector<std::string>{"new1", "new2"}));
    EXPECT_TRUE(log.contains("kept by test")) << log.joined();
    // Dropped so the later steps can delete again.
    ASSERT_TRUE(raw().executeUpdate("DROP TRIGGER keep_rows"));

    // An empty page still deletes the group's rows.
    EXPECT_EQ(Media::replaceMedias(platform::Array::make(), kGroup), 0);
    EXPECT_EQ(rowsIn(kGroup), 0) << "an empty first page empties the list";
    EXPECT_EQ(Media::addMedias(items(R"([{"title":"after"}])"), kGroup), 1) << "no transaction left open";
}

// ---- favourites and history ----

TEST_F(MediaStoreTest, FavouritesAreCopiesThatKeepAuthorAndCategory) {
    const int listRow = insertOne(
        R"({"sid":"v9","title":"Match","author":"王记者","cateid":"12","catename":"体育","content":"full text"})");
    // copyMedia without a gid writes to "favorite", as the count below shows; each call inserts a
    // new row with a new id.
    MediaRef first = Media::copyMedia(listRow);
    MediaRef second = Media::copyMedia(listRow);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->mediaId(), second->mediaId());
    EXPECT_EQ(rowsIn("favorite"), 2) << "copying twice gives two rows";
    // The copy carries author, cateid, catename and content, including content the list reader
    // only loads lazily.
    EXPECT_EQ(raw().stringForQuery("SELECT author||'|'||cateid||'|'||catename||'|'||content FROM media WHERE id=?",
                                   first->mediaId()),
              "王记者|12|体育|full text");
    EXPECT_EQ(first->sid(), "v9");

    // The toggle: look up, then remove or copy.
    ASSERT_TRUE(Media::removeMediaByGid("favorite"));
    std::vector<int> counts;
    for (int tap = 0; tap < 4; ++tap) {
        // Each tap first looks the sid up in the favourite group, so taps alternate between copy
        // and remove.
        if (MediaRef found = Media::getMediaBySid("v9", "favorite")) ASSERT_TRUE(Media::removeMedia(found->mediaId()));
        else ASSERT_NE(Media::copyMedia(listRow, "favorite"), nullptr);
        counts.push_back(rowsIn("favorite"));
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(rowsIn(kGroup), 1) << "the list row stays";
}

TEST_F(MediaStoreTest, CopyingADeletedRowAnswersNoneAndAddsNothing) {
    const int gone = insertOne(R"({"sid":"gone"})");
    // This copy works, so the later nullptr comes from the deleted source row and not from an
    // empty table.
    ASSERT_NE(Media::copyMedia(gone, "video_favorite"), nullptr) << "a copy before: the last insert id is a real row";
    ASSERT_TRUE(Media::removeMedia(gone));
    const int before = allRows();
    // Copying or adding history from a missing row answers nullptr and inserts nothing.
    EXPECT_EQ(Media::copyMedia(gone, "video_favorite"), nullptr);
    EXPECT_EQ(Media::addHistoryVideo(gone), nullptr);
    EXPECT_EQ(allRows(), before);
    EXPECT_EQ(Media::getMedia(gone), nullptr);
}

TEST_F(MediaStoreTest, HistoryListsTheLatestUpdateFirstWithStableTies) {
    tvapp::test::VirtualClock clock(1800000000.0);  // 2027-01-15 08:00:00 UTC
    const int a = insertOne(R"({"sid":"a","title":"A"})");
    const int b = insertOne(R"({"sid":"b","title":"B"})");
    const int c = insertOne(R"({"sid":"c","title":"C"})");
    // Each call copies a list row into the video_history group and stamps data4 with the clock's
    // time as text.
    MediaRef ha = Media::addHistoryVideo(a);
    MediaRef hb = Media::addHistoryVideo(b);
    MediaRef hc = Media::addHistoryVideo(c);
    ASSERT_TRUE(ha && hb && hc);
    EXPECT_EQ(raw().stringForQuery("SELECT data4 FROM media WHERE id=?", ha->mediaId()), "2027-01-15 08:00:00");

    auto order = [] {
        std::string out;
        // Reads video_history ordered by data4 descending, one index at a time, until the first
        // nullptr.
        for (int i = 0; MediaRef m = Media::getMediaAtIndex(i, "video_history", "data4", false); ++i)
            out += m->title().value_or("?");
        return out;
    };
    // All three copies share one data4 second, so the tie falls to row id, newest copy first.
    EXPECT_EQ(order(), "CBA") << "copied in one second: the later copy first";

    clock.advance(5);
    // Setting the played time also refreshes data4, moving A to the front; 2 lands in data1 and
    // 42.5 in playedTime.
    ASSERT_TRUE(Media::setHistoryVideoPlayedTime(42.5f, 2, ha->mediaId()));
    EXPECT_EQ(order(), "ACB") << "an updated entry comes first";
    MediaRef played = Media::getHistoryVideoBySid("a");
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->data1(), 2);
    EXPECT_FLOAT_EQ(played->playedTime(), 42.5f);

    clock.advance(1);
    ASSERT_TRUE(Media::setHistoryVideoPlayedTime(1, 0, hb->mediaId()));
    ASSERT_TRUE(Media::setHistoryVideoPlayedTime(1, 0, hc->mediaId()));
    // B and C get the same newer second, so repeated reads must agree on row-id order, C before B,
    // then A.
    for (int read = 0; read < 3; ++read) EXPECT_EQ(order(), "CBA") << "two updates in one second: by row id";

    // Given a list row id the call still answers true but changes nothing, since only history rows
    // are updated.
    EXPECT_TRUE(Media::setHistoryVideoPlayedTime(9, 1, a)) << "a list row is no history row";
    EXPECT_EQ(raw().intForQuery("SELECT data1 FROM media WHERE id=?", a), 0);
    // Clearing history leaves the three list rows.
    ASSERT_TRUE(Media::removeMediaByGid("video_history"));
    EXPECT_EQ(Media::getMediaCount("video_history"), 0);
    EXPECT_EQ(Media::getMediaCount(kGroup), 3);
}

// ---- picture paths held back from the frames ----

// What another connection (another process, the next launch) finds for the row's picture.
std::string storedPicture(MediaStoreTest& test, int id) {
    return test.rawDb().stringForQuery("SELECT data5 FROM media WHERE id=?", id).value_or("<none>");
}

TEST_F(MediaStoreTest, ARecordedPictureIsFoundAtOnceAndStoredWithTheOthersLater) {
    const int first = insertOne(R"({"sid":"a","pic":"http://p/a.png"})");
    const int second = insertOne(R"({"sid":"b","pic":"http://p/b.png"})");
    // The later path for the same row replaces the earlier one while held.
    Media::recordPicturePath(first, "/cache/old-a.png");
    Media::recordPicturePath(first, "/cache/a.png");
    Media::recordPicturePath(second, "/cache/b.png");

    EXPECT_EQ(storedPicture(*this, first), "<none>") << "held back, not yet in the file";
    EXPECT_EQ(Media::getMediaAtIndex(0, kGroup)->cachePic(), "/cache/a.png") << "the latest path of the row";
    EXPECT_EQ(Media::getMediaList(kGroup).at(1)->data5(), "/cache/b.png");
    // getFieldValue also sees the held path before it is stored.
    EXPECT_EQ(Media::getFieldValue("data5", second), "/cache/b.png");

    // Once no picture has come for a while, both go to the file.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return storedPicture(*this, first) == "/cache/a.png" && storedPicture(*this, second) == "/cache/b.png"; },
        20));
    EXPECT_EQ(Media::getMediaAtIndex(0, kGroup)->cachePic(), "/cache/a.png");
}

// Each way the held paths reach the file without waiting: the application leaving the
// foreground or quitting, the store closing, and any write to the table (a page carries them
// in its own transaction; a favourite copies the row with its picture).
TEST_F(MediaStoreTest, HeldPicturePathsAreStoredBeforeTheStoreOrTheTableChanges) {
    struct Case {
        const char* name;
        std::function<void(int id)> act;
        bool checkNewestRow;  // the copy, not the recorded row
    };
    const auto application = platform::ui::UIApplication::sharedApplication();
    // Each case takes one route to storing held paths; background and quit go through a freshly
    // created AppDelegate with the shared application.
    const Case cases[] = {
        {"going to the background",
         [&](int) { app::core::AppDelegate::create()->applicationDidEnterBackground(*application); }, false},
        {"quitting", [&](int) { app::core::AppDelegate::create()->applicationWillTerminate(*application); }, false},
        {"the store closing", [](int) { app::core::Dao::closeDatabase(); }, false},
        {"a page written", [](int) { EXPECT_EQ(Media::addMedias(items(R"([{"sid":"next"}])"), kGroup), 1); }, false},
        {"another column written", [](int id) { EXPECT_TRUE(Media::setMediaField("data1", Value(3), id)); }, false},
        {"a favourite copied", [](int id) { EXPECT_NE(Media::copyMedia(id), nullptr); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = insertOne(R"({"sid":"s","pic":"http://p/s.png"})");
        const std::string path = std::string("/cache/") + c.name + ".png";
        Media::recordPicturePath(id, path);
        c.act(id);
        // For the copy the path must be in the new favourite row, so the newest row is read
        // instead.
        const int row = c.checkNewestRow ? static_cast<int>(raw().longForQuery("SELECT max(id) FROM media")) : id;
        EXPECT_EQ(storedPicture(*this, row), path);
        // After each route nothing is held, so an explicit flush has nothing to fail on and
        // answers true.
        EXPECT_TRUE(Media::flushPicturePaths()) << "nothing left held";
    }
}

TEST_F(MediaStoreTest, AHeldPictureThatCannotBeWrittenIsLoggedAndKeptForTheNextWrite) {
    const int id = insertOne(R"({"sid":"s","pic":"http://p/s.png"})");
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER refuse_picture BEFORE UPDATE OF data5 ON media "
                            "BEGIN SELECT RAISE(ABORT, 'picture refused by test'); END"));
    // The trigger makes the data5 update fail, so this path cannot be stored.
    Media::recordPicturePath(id, "/cache/s.png");
    platform::LogCapture log;

    // A failed flush answers false and logs the number of held paths along with the database
    // error.
    EXPECT_FALSE(Media::flushPicturePaths());
    EXPECT_TRUE(log.contains("1 picture paths not stored yet")) << log.joined();
    EXPECT_TRUE(log.contains("picture refused by test")) << log.joined();
    // The page's transaction still commits when the held path cannot go in with it.
    EXPECT_EQ(Media::addMedias(items(R"([{"sid":"next"}])"), kGroup), 1) << "a page still goes in without them";
    EXPECT_EQ(Media::getFieldValue("data5", id), "/cache/s.png") << "still found in this process";
    EXPECT_EQ(storedPicture(*this, id), "<none>");

    ASSERT_TRUE(raw().executeUpdate("DROP TRIGGER refuse_picture"));
    // With the trigger gone the kept path is stored on the next flush.
    EXPECT_TRUE(Media::flushPicturePaths());
    EXPECT_EQ(storedPicture(*this, id), "/cache/s.png");

    // At close there is no next write: what cannot go in is said to be lost.
    ASSERT_TRUE(
        raw().executeUpdate("CREATE TRIGGER refuse_again BEFORE UPDATE OF data5 ON media "
                            "BEGIN SELECT RAISE(ABORT, 'refused at close'); END"));
    Media::recordPicturePath(id, "/cache/later.png");
    log.clear();
    // Closing tries once more; a failure there is logged as lost and the held path is dropped, so
    // reads fall back to the stored value.
    app::core::Dao::closeDatabase();
    EXPECT_TRUE(log.contains("1 picture paths lost at close: refused at close")) << log.joined();
    EXPECT_EQ(Media::getFieldValue("data5", id), "/cache/s.png") << "the stored one, nothing held any more";
}

// ---- column names ----

TEST_F(MediaStoreTest, UnknownOrHostileColumnNamesChangeNothingAndAnswerNone) {
    const int id = insertOne(R"({"sid":"s","title":"kept","content":"body"})");
    const char* hostile[] = {
        "title FROM media; DROP TABLE media; --",
        "title = 'x', sid",
        "(SELECT group_concat(title) FROM media)",
        "id DESC; DELETE FROM media",
        "nosuchcolumn",
        "",
    };
    platform::LogCapture log;
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        // Each name must be turned away before reaching SQL: reads answer nullopt, writes false,
        // ordering nullptr, and isColumn false.
        EXPECT_EQ(Media::getFieldValue(name, id), std::nullopt);
        EXPECT_FALSE(Media::setMediaField(name, Value("x"), id));
        EXPECT_EQ(Media::getMediaAtIndex(0, kGroup, name, true), nullptr);
        EXPECT_FALSE(Media::isColumn(name));
    }
    // None of the names above changed the table, its row count or its values.
    EXPECT_EQ(allRows(), 1);
    EXPECT_EQ(raw().stringForQuery("SELECT title||'|'||sid||'|'||content FROM media WHERE id=?", id), "kept|s|body");

    // Real columns work whatever their case.
    EXPECT_EQ(Media::getFieldValue("CONTENT", id), "body");
    // A direct data5 write shows up through cachePic().
    EXPECT_TRUE(Media::setMediaField("data5", Value("/cache/p.jpg"), id));
    EXPECT_EQ(Media::getMediaAtIndex(0, kGroup)->cachePic(), "/cache/p.jpg");
    EXPECT_EQ(Media::getFieldValue("title", id + 100), std::nullopt) << "no such row";
}

}  // namespace
