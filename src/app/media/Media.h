#pragma once
// Media: one content item (article, video, carousel entry, favourite, history entry), and the
// class-level access object of the `media` table, where items are kept by group id: a list's
// group is the MD5 of its address; "favorite", "video_favorite" and "video_history" are fixed.
//
// Record: built from a backend item or a table row (initWithDictionary). `content`, `url` and
// `metadata` are read lazily from the record's own row when absent, and only for records that
// came from the table: a backend item's "id" is the backend's, not a row of ours.
//
// Table: every operation runs on the store's one connection (Dao), on the main thread; the
// rows' picture paths are held back and written together (recordPicturePath). Column
// names that callers pass (orderBy, field reads and writes) must be columns of `media`; any
// other name changes nothing and answers none. Look-ups answer none when no row matches.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "src/app/core/Dao.h"
#include "src/app/media/Record.h"

namespace common::sqldb {
class SqlResultSet;
}

namespace app::media {

class Media;
class MediaResource;
class VideoMetadata;
using MediaRef = std::shared_ptr<Media>;
using MediaResourceRef = std::shared_ptr<MediaResource>;
using VideoMetadataRef = std::shared_ptr<VideoMetadata>;
using Text = std::optional<std::string>;

// The fixed groups.
inline constexpr std::string_view kFavoriteGroup = "favorite";
inline constexpr std::string_view kVideoFavoriteGroup = "video_favorite";
inline constexpr std::string_view kVideoHistoryGroup = "video_history";

class Media : public core::Dao, public platform::Object, public Record {
public:
    std::optional<std::string> recordSid() const override { return sid_; }

    // ---- record ----

    // From a backend item or a table row (lower-case column names). JSON null counts as absent;
    // numbers that are absent read 0; "metadata" text is parsed as JSON, any other value kept.
    static MediaRef initWithDictionary(const platform::DictRef& dict);
    // The typed read of a reply entry: none for anything but a dictionary.
    static MediaRef from(const platform::Value& item) {
        return item.isDictionary() ? initWithDictionary(item.dict()) : nullptr;
    }
    std::string className() const override { return "Media"; }

    // The item as the backend writes it: absent texts are null, "score" an integer (truncated),
    // "metadata" its JSON text. Fields are taken as held: nothing is read from the table.
    platform::DictRef dict() const;

    int mediaId() const noexcept { return mediaId_; }
    const Text& sid() const noexcept { return sid_; }
    const Text& note() const noexcept { return note_; }
    const Text& title() const noexcept { return title_; }
    const Text& bigPic() const noexcept { return bigPic_; }
    const Text& pic() const noexcept { return pic_; }
    const Text& pubDate() const noexcept { return pubDate_; }
    const Text& author() const noexcept { return author_; }
    const Text& intro() const noexcept { return intro_; }
    const Text& area() const noexcept { return area_; }
    float score() const noexcept { return score_; }
    int views() const noexcept { return views_; }
    const Text& mp4() const noexcept { return mp4_; }
    const Text& m3u8() const noexcept { return m3u8_; }
    int data1() const noexcept { return data1_; }
    int data2() const noexcept { return data2_; }
    float data3() const noexcept { return data3_; }
    float data4() const noexcept { return data4_; }
    const Text& data5() const noexcept { return data5_; }
    const Text& cachePic() const noexcept { return cachePic_; }
    const Text& cateId() const noexcept { return cateId_; }
    const Text& cateName() const noexcept { return cateName_; }

    // Lazy: the row's column when the field is absent (kept once read).
    const Text& content();
    const Text& url();
    // A dictionary in the usual case; absent when neither the item nor the row has one.
    const platform::Value& metadata();

    // The "images" / "videos" arrays of metadata as resources; empty when there are none.
    std::vector<MediaResourceRef> images();
    std::vector<MediaResourceRef> videos();
    float playedTime() const noexcept { return data3_; }
    VideoMetadataRef videoMetaData();

    // ---- the media table ----

    // Inserts the items of one page in one transaction and answers how many went in; a failed
    // insert is logged ("sql error:%@"), skipped and not counted. Nil or empty: 0, no
    // transaction.
    static int addMedias(const platform::ArrayRef& items, std::string_view gid);
    // A first page: the group's old rows go in the same transaction as the new ones, so a
    // failure or a crash never leaves the group empty. Empty items still clear the group.
    static int replaceMedias(const platform::ArrayRef& items, std::string_view gid);

    [[nodiscard]] static bool clear(std::string_view gid);
    [[nodiscard]] static bool removeMediaByGid(std::string_view gid);
    [[nodiscard]] static bool removeMedia(int mediaId);
    [[nodiscard]] static bool removeMediaByGid(std::string_view gid, std::string_view sid);

    // The row at `index` of the group by id ascending, or ordered by a column ("data4" lists
    // the history); rows that tie on the column follow "id" in the same direction. Content and
    // metadata are left to the lazy getters.
    static MediaRef getMediaAtIndex(int index, std::string_view gid);
    static MediaRef getMediaAtIndex(int index, std::string_view gid, std::string_view orderBy, bool asc);
    static std::vector<MediaRef> getMediaList(std::string_view gid);
    static int getMediaCount(std::string_view gid);

    // One column of one row as text; none for NULL, no row or an unknown column.
    static Text getFieldValue(std::string_view column, int mediaId);
    [[nodiscard]] static bool setMediaField(std::string_view column, const platform::Value& value, int mediaId);

    // The local file of a row's picture ("data5", which rows read as cachePic), recorded as it
    // arrives: held back and written with others in one transaction off the frames (see
    // MediaPicturePaths.h), and read by every look-up of this process at once.
    static void recordPicturePath(int mediaId, const std::string& path);
    // Writes the held picture paths now; YES when none is left held (a failure is logged).
    static bool flushPicturePaths();

    // Records holding only id, sid, data1, data3 and data4.
    static MediaRef getMedia(int mediaId);
    static MediaRef getMediaBySid(std::string_view sid, std::string_view gid);

    // Copies a row (with its author and category) into another group, stamped with the time
    // of the copy in data4; the new record, or none when nothing was copied.
    static MediaRef copyMedia(int mediaId, std::string_view gid);
    static MediaRef copyMedia(int mediaId);  // into "favorite"
    static MediaRef addHistoryVideo(int mediaId);
    static MediaRef getHistoryVideoBySid(std::string_view sid);
    // The part index and seconds played of a history row, and the time of this update.
    [[nodiscard]] static bool setHistoryVideoPlayedTime(float seconds, int videoIndex, int mediaId);

    // Whether `name` is a column of the media table.
    static bool isColumn(std::string_view name);
    // The clock's now as the database's timestamp text ("YYYY-MM-DD HH:MM:SS", UTC), so the
    // stamps follow the process clock.
    static std::string currentTimestamp();

private:
    // The current row of a query on the table, read column by column (no row dictionary).
    // Such records may fill their lazy fields from their row.
    static MediaRef fromRow(common::sqldb::SqlResultSet& row);
    void readColumn(common::sqldb::SqlResultSet& row, int index);
    void readDictionary(const platform::Dictionary& dict);
    Text lazyColumn(std::string_view column) const;
    std::vector<MediaResourceRef> resources(std::string_view key);

    int mediaId_ = 0;
    Text sid_, note_, title_, bigPic_, pic_, pubDate_, author_, intro_, content_, area_;
    float score_ = 0;
    int views_ = 0;
    Text mp4_, m3u8_, url_;
    platform::Value metadata_;
    int data1_ = 0, data2_ = 0;
    float data3_ = 0, data4_ = 0;
    Text data5_, cachePic_, cateId_, cateName_;
    bool fromTable_ = false;
};

}  // namespace app::media
