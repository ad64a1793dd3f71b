// Report records, their files and the report rows of the queue table, on a real SQLite file.
#include <gtest/gtest.h>

#include "platform/crypto/Digest.h"
#include "platform/ui/UIDevice.h"
#include "src/app/core/BQueue.h"
#include "src/app/core/BUser.h"
#include "src/app/core/G.h"
#include "src/app/report/ReportQueue.h"
#include "src/app/report/ReportRecord.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"
#include "tests/src/app/core/StoreFixture.h"

namespace app::report::test {
namespace {

using platform::Value;

Value json(const std::string& text) { return common::json::deserializing::objectFromJSONString(text); }

class ReportRecordTest : public core::test::StoreFixture {};

// A record with a photo file and a video file goes into the upload queue and is read back field by
// field, files included.
TEST_F(ReportRecordTest, VideoReportRoundTripsThroughARow) {
    auto record = ReportRecord::create();
    record->content = "路口积水";
    record->username = "我";
    record->userid = "dev-1";
    record->addr = "长安街1号";
    record->lat = 39.915;
    record->lng = 116.404;
    record->type = 3;
    record->pubdate = 1767225600.75;  // kept to the second
    auto thumb = ReportRecordFile::create();
    thumb->setPicPath("/c/cache_image/20260101000000-ab12.jpg");
    thumb->size = 1200;
    auto movie = ReportRecordFile::create();
    movie->setVideoPath("/c/cache_image/20260101000000-ab12.mp4");
    movie->size = 90000;
    movie->duration = 12;
    record->addRecordFile(thumb);
    record->addRecordFile(movie);
    // addRecordFile drops a null pointer and an object that is not a ReportRecordFile, so files
    // holds only the two real files.
    record->addRecordFile(nullptr);
    record->addRecordFile(std::make_shared<platform::Object>());
    // totalSize is set by hand to 1200 + 90000 = 91200, the sum of the two sizes; what is checked
    // is that it survives the row, not that anything computes it.
    record->totalSize = 91200;
    ASSERT_EQ(record->files.size(), 2u);
    // addUploadRecord takes the record by reference and gives it the tabId that the row read back
    // must carry.
    ASSERT_TRUE(ReportQueue::addUploadRecord(*record));

    auto read = ReportQueue::getReportRecordsByQueue(kReportQueueUpload);
    ASSERT_EQ(read.size(), 1u);
    const auto& back = *read[0];
    EXPECT_EQ(back.tabId, record->tabId);
    // Rows read from the upload queue come back with isUploaded false; rows from the complete
    // queue come back with it true.
    EXPECT_FALSE(back.isUploaded);
    EXPECT_EQ(back.content, "路口积水");
    EXPECT_EQ(back.addr, "长安街1号");
    EXPECT_DOUBLE_EQ(back.lat, 39.915);
    EXPECT_EQ(back.type, 3);
    EXPECT_EQ(back.totalSize, 91200);
    // The stored pubdate 1767225600.75 reads back as 1767225600.0, the fraction dropped.
    EXPECT_EQ(back.pubdate, 1767225600.0);
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.pic(), "/c/cache_image/20260101000000-ab12.jpg");
    EXPECT_EQ(back.video(), "/c/cache_image/20260101000000-ab12.mp4");
    EXPECT_EQ(back.thumbnail(), back.pic());  // the video's thumbnail is the photo file
    EXPECT_FLOAT_EQ(back.duration(), 12);
    // The video's fileId, derived before storing, is the same after the round trip through the
    // row.
    EXPECT_EQ(back.videoFile()->fileId(), movie->fileId());
    // No sid was set, and storing does not create one.
    EXPECT_FALSE(back.sid.has_value());
}

// fileId defaults to the md5 hex of the path plus the path's extension, and an id set with
// setFileId replaces it; both forms survive dict() and initWithDictionary.
TEST_F(ReportRecordTest, FileIdsFollowThePathAndItsExtension) {
    struct Case {
        std::string path;
        std::optional<std::string> preset;
        std::string expected;
    };
    // "/a/b/c" has no extension, so its id is the bare hash; "/a.b/c" has a dot only in a
    // directory name, which does not count as an extension; the last case presets the id.
    const Case cases[] = {
        {"/a/b/c.jpg", std::nullopt, platform::crypto::md5Hex("/a/b/c.jpg") + ".jpg"},
        {"/a/b/c", std::nullopt, platform::crypto::md5Hex("/a/b/c")},
        {"/a.b/c", std::nullopt, platform::crypto::md5Hex("/a.b/c")},
        {"/a/b/c.jpg", std::string("given-id"), "given-id"},
    };
    for (const auto& c : cases) {
        auto file = ReportRecordFile::create();
        file->setPicPath(c.path);
        // setFileId after setPicPath overrides the id derived from the path.
        if (c.preset) file->setFileId(c.preset);
        EXPECT_EQ(file->fileId(), c.expected) << c.path;
        // Kept in the dictionary, and read back as it was.
        auto again = ReportRecordFile::initWithDictionary(Value(file->dict()));
        EXPECT_EQ(again->fileId(), c.expected) << c.path;
    }
    // A restart gives a fresh id with the extension, different each time, and kept.
    auto file = ReportRecordFile::create();
    file->setPicPath("/a/b/c.jpg");
    // restartFileId returns a new id on each call and keeps it, so the two results differ from
    // each other and from a new file's id.
    const std::string first = file->restartFileId();
    const std::string second = file->restartFileId();
    EXPECT_NE(first, *ReportRecordFile::create()->fileId());
    EXPECT_NE(first, second);
    // An md5 hex string is 32 characters, so substr(32) is what follows the hash, here the kept
    // ".jpg".
    EXPECT_EQ(second.substr(32), ".jpg");
    // The restart count travels in the dictionary: after two restarts the rebuilt file's next id
    // is reportFileIdForPath of the path and the path with "#3" appended.
    EXPECT_EQ(ReportRecordFile::initWithDictionary(Value(file->dict()))->restartFileId(),
              reportFileIdForPath("/a/b/c.jpg", "/a/b/c.jpg#3"));
    // A file with no path yields an empty dict(), so there is nothing to store for it.
    EXPECT_FALSE(ReportRecordFile::create()->dict());
}

// Records built from backend items: sid comes from "sid" when it holds a string, otherwise from
// "id" as text, whether it was a number (512) or a string ("77"); JSON nulls leave fields unset.
TEST_F(ReportRecordTest, BackendItemsReadIdsAndNulls) {
    struct Case {
        const char* item;
        std::optional<std::string> sid;
        std::optional<std::string> addr;
    };
    const Case cases[] = {
        {R"({"id": 512, "addr": null, "title": "t"})", "512", std::nullopt},
        {R"({"sid": "s9", "id": 1, "addr": "x"})", "s9", "x"},
        {R"({"sid": null, "id": "77"})", "77", std::nullopt},
        {R"({"content": null, "pic": null, "lat": null, "files": null})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = ReportRecord::initWithDictionary(json(c.item));
        EXPECT_EQ(r->sid, c.sid) << c.item;
        EXPECT_EQ(r->addr, c.addr) << c.item;
        // No item has a pubdate, so it stays unset, and a missing or null lat reads as 0.
        EXPECT_FALSE(r->pubdate.has_value()) << c.item;
        EXPECT_TRUE(r->files.empty());
        EXPECT_EQ(r->lat, 0);
    }
    // A listed item carries pic, thumbnail and duration as top-level keys, and pic(), thumbnail()
    // and duration() answer from them.
    auto listed = ReportRecord::initWithDictionary(json(R"({"id": 3, "pic": "http://h/p.jpg", "duration": 7.5,
        "thumbnail": "http://h/t.jpg", "pubdate": "2026-01-02 03:04:05 +0000", "views": 9})"));
    EXPECT_EQ(listed->pic(), "http://h/p.jpg");
    EXPECT_EQ(listed->thumbnail(), "http://h/t.jpg");
    EXPECT_FLOAT_EQ(listed->duration(), 7.5);
    EXPECT_EQ(listed->views, 9);
    // The pubdate text parses, and reportDateText formats it back to the same string, offset
    // included.
    EXPECT_EQ(reportDateText(*listed->pubdate), "2026-01-02 03:04:05 +0000");
}

TEST_F(ReportRecordTest, QueueReadsMarkUploadsAndFavouritesAndKeepOddRows) {
    auto a = ReportRecord::create();
    a->content = "waiting";
    ASSERT_TRUE(ReportQueue::addUploadRecord(*a));
    // A row whose data is a JSON array rather than an object is added straight through BQueue; it
    // is still listed, as a record holding defaults.
    ASSERT_TRUE(core::BQueue::addDomain(kReportDomain, kReportQueueUpload, "[\"not an object\"]"));
    auto done = ReportRecord::create();
    done->content = "done";
    done->sid = "42";
    // A finished record is put directly into the complete queue as the JSON of its dict().
    ASSERT_TRUE(core::BQueue::addDomain(kReportDomain, kReportQueueComplete,
                                        common::json::serializing::JSONString(Value(done->dict())).str()));
    // addFavoriteRecord needs a sid: done has "42" and is kept, while noSid has none and is
    // refused.
    ASSERT_TRUE(ReportQueue::addFavoriteRecord(*done));
    auto noSid = ReportRecord::create();
    EXPECT_FALSE(ReportQueue::addFavoriteRecord(*noSid));

    auto waiting = ReportQueue::getReportRecordsByQueue(kReportQueueUpload);
    // Both upload rows come back, the odd one included, in ascending tabId order.
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0]->content, "waiting");
    EXPECT_TRUE(waiting[0]->hasValidData());
    EXPECT_FALSE(waiting[1]->hasValidData());  // defaults, and the engine skips it
    EXPECT_FALSE(waiting[1]->content.has_value());
    EXPECT_LT(waiting[0]->tabId, waiting[1]->tabId);
    for (const auto& r : waiting) EXPECT_FALSE(r->isUploaded);

    auto complete = ReportQueue::getReportRecordsByQueue(kReportQueueComplete);
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_TRUE(complete[0]->isUploaded);
    // With no queue given, every report row in the domain is returned: two upload rows plus one
    // complete row make 3, and the favourite is not among them.
    EXPECT_EQ(ReportQueue::getReportRecordsByDomain(kReportDomain, std::nullopt).size(), 3u);

    auto favourites = ReportQueue::getReportFavorites();
    ASSERT_EQ(favourites.size(), 1u);
    // Favourites read back with isUploaded true.
    EXPECT_TRUE(favourites[0]->isUploaded);
    ASSERT_TRUE(ReportQueue::getFavoriteBySid("42"));
    EXPECT_EQ(ReportQueue::getFavoriteBySid("42")->content, "done");
    // getFavoriteBySid gives null for a sid that was never added.
    EXPECT_FALSE(ReportQueue::getFavoriteBySid("43"));
}

// completeRecord moves a waiting row to the complete queue exactly once; after that, neither
// completeRecord nor updateWaitingData touch it, and a removed row cannot be completed.
TEST_F(ReportRecordTest, CompletionTouchesOnlyARowThatStillWaits) {
    auto record = ReportRecord::create();
    ASSERT_TRUE(ReportQueue::addUploadRecord(*record));
    // The sid is set only after the row was stored; the complete row shows "900", so
    // completeRecord writes the record as passed, not the stored copy.
    record->sid = "900";
    EXPECT_TRUE(ReportQueue::isWaiting(record->tabId));
    ASSERT_TRUE(ReportQueue::completeRecord(*record));
    EXPECT_FALSE(ReportQueue::isWaiting(record->tabId));
    EXPECT_FALSE(ReportQueue::completeRecord(*record));     // already complete
    EXPECT_FALSE(ReportQueue::updateWaitingData(*record));  // never revived
    auto complete = ReportQueue::getReportRecordsByQueue(kReportQueueComplete);
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0]->sid, "900");
    // Once the row is removed by its tabId, completeRecord finds no waiting row to complete.
    ASSERT_TRUE(core::BQueue::removeById(record->tabId));
    EXPECT_FALSE(ReportQueue::completeRecord(*record));
}

// ReportPoster::current when logged out uses the device identifier for uid and ukey, and the
// current address from G followed by a fixed suffix as username; when logged in, it uses all three
// from the user.
TEST_F(ReportRecordTest, PosterIsTheUserOrTheDevice) {
    // G and the login are cleared first so values left by other tests cannot leak in, and cleared
    // again at the end for the tests that follow.
    core::G::resetForTesting();
    core::BUser::logout();
    // The address stored under kGCurrentAddressKey is what the anonymous username starts with.
    core::G::setValue(Value("北京市"), core::kGCurrentAddressKey);
    const std::string device = platform::ui::UIDevice::currentDevice()->uniqueIdentifier();
    ReportPoster anonymous = ReportPoster::current();
    EXPECT_EQ(anonymous.uid, device);
    EXPECT_EQ(anonymous.username, "北京市手机网友");
    EXPECT_EQ(anonymous.ukey.reveal(), device);

    auto user = core::BUser::create();
    user->uid = "9";
    user->username = "someone";
    user->ukey = platform::Secret("u-key");
    ASSERT_TRUE(core::BUser::login(user));
    ReportPoster logged = ReportPoster::current();
    EXPECT_EQ(logged.uid, "9");
    EXPECT_EQ(logged.username, "someone");
    EXPECT_EQ(logged.ukey.reveal(), "u-key");
    core::BUser::logout();
    core::G::resetForTesting();
}

// description() prints "<redacted>" in place of the poster's ukey, while dict() keeps the key.
TEST_F(ReportRecordTest, PrintedFormHidesThePostersKey) {
    auto record = ReportRecord::create();
    record->poster = ReportPoster{"7", "someone", platform::Secret("very-secret-ukey")};
    EXPECT_EQ(record->description().find("very-secret-ukey"), std::string::npos);
    EXPECT_NE(record->description().find("<redacted>"), std::string::npos);
    // The stored form keeps it, so a resumed upload still posts as its author.
    auto back = ReportRecord::initWithDictionary(Value(record->dict()));
    // poster is optional, and it must still be present after the round trip through the
    // dictionary.
    ASSERT_TRUE(back->poster);
    EXPECT_EQ(back->poster->ukey.reveal(), "very-secret-ukey");
}

}  // namespace
}  // namespace app::report::test
