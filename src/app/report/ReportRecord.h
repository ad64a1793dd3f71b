#pragma once
// ReportRecord: a citizen report (text, category, position and address, a photo and/or a
// video) as composed on the device, kept in a queue row, or listed by the backend; and the one
// dictionary form in which it is stored and exchanged (dict / setDict).
//
// The poster (uid, username, ukey) is taken when the report is written and kept with it, so
// that an upload resumed after a restart or a logout still posts as its author. The ukey is a
// secret: the record's printed form never shows it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "src/app/media/Record.h"
#include "src/app/report/ReportRecordFile.h"

namespace app::core {
class BQueueItem;
}
namespace common::http {
class HttpRequest;
}
namespace platform {
class Error;
}

namespace app::report {

class ReportRecord;
using ReportRecordRef = std::shared_ptr<ReportRecord>;

// Who posts a report: a logged-in user, or the device and "<address>手机网友".
struct ReportPoster {
    std::string uid;
    std::string username;
    platform::Secret ukey;

    // From the registry and the device, now. Main thread.
    static ReportPoster current();
};

class ReportRecord final : public platform::Object, public media::Record {
public:
    std::optional<std::string> recordSid() const override { return sid; }

    // Empty files, pubdate now.
    static ReportRecordRef create();
    // Fields from the dictionary; pubdate stays absent when it has none. A value that is not a
    // dictionary gives a record with default values.
    static ReportRecordRef initWithDictionary(const platform::Value& dict);
    // The typed read of a reply entry: none for anything but a dictionary.
    static ReportRecordRef from(const platform::Value& dict) {
        return dict.isDictionary() ? initWithDictionary(dict) : nullptr;
    }
    // Parses the row's data as JSON and takes tabId from the row id. A row whose data is not a
    // JSON object gives a record with default values and `hasValidData()` false.
    static ReportRecordRef initWithQueueItem(const core::BQueueItem& item);

    // Reading replaces `files`; null reads as absent.
    void setDict(const platform::Value& dict);
    platform::DictRef dict() const;

    // Appends only a ReportRecordFile.
    void addRecordFile(const platform::ObjectRef& object);

    // Getters with fallbacks: own value, else the photo/video file's path (thumbnail: pic;
    // duration: the video file's when the own one is not above 0).
    std::optional<std::string> pic() const;
    std::optional<std::string> video() const;
    std::optional<std::string> thumbnail() const;
    float duration() const;
    ReportRecordFileRef picFile() const;
    ReportRecordFileRef videoFile() const;
    void setPic(std::optional<std::string> v) { pic_ = std::move(v); }
    void setVideo(std::optional<std::string> v) { video_ = std::move(v); }
    void setThumbnail(std::optional<std::string> v) { thumbnail_ = std::move(v); }
    void setDuration(float v) { duration_ = v; }

    // Keeps the poster identity of now with the record (called when the report is written).
    void capturePoster() { poster = ReportPoster::current(); }
    // The kept poster, or the one of now for records written before posters were kept.
    ReportPoster effectivePoster() const { return poster ? *poster : ReportPoster::current(); }

    bool hasValidData() const { return validData_; }

    std::optional<std::string> content, title, username, userid, addr, sid;
    std::optional<double> pubdate;  // seconds since 1970
    int tabId = 0;
    int64_t totalSize = 0;  // bytes: files of up to 2 GiB each add up past 32 bits
    bool isUploaded = false;
    std::vector<ReportRecordFileRef> files;
    double lat = 0, lng = 0;
    int type = 0;
    int views = 0;
    std::optional<ReportPoster> poster;

    std::string className() const override { return "ReportRecord"; }
    // The stored JSON, poster key redacted.
    std::string description() const override;

private:
    platform::DictRef recordDict(bool revealSecrets) const;

    std::optional<std::string> pic_, video_, thumbnail_;
    float duration_ = 0;
    bool validData_ = true;
};

// One category of the backend's list, as the category menu takes it: the display name, the
// value as text, and the whole item.
struct ReportCategory {
    std::string name;
    std::string value;
    platform::DictRef dict;
};

// The backend calls of the report screens. Each starts an asynchronous GET and returns it;
// blocks run on the main thread, and an empty block is not called.
//
// A reply that is not 2xx, or not JSON, goes to the failure block (domain "ReportErrorDomain",
// code the HTTP status). A JSON reply that is no object or has no "list" is a success with
// nothing; an empty "list" a success with an empty list.
class ReportCalls {
public:
    using Failure = std::function<void(const std::shared_ptr<platform::Error>& error)>;
    using CategoriesBlock = std::function<void(const std::optional<std::vector<ReportCategory>>& items)>;
    using RecordsBlock = std::function<void(const std::optional<std::vector<ReportRecordRef>>& records)>;

    // ApiBaseURL "/mod/ugc/category.php?mod=report".
    static std::shared_ptr<common::http::HttpRequest> loadTypes(CategoriesBlock success, Failure failure);
    // ApiBaseURL "/mod/ugc/?mod=report" with "loc" ("%f,%f", only for a valid, non-zero
    // position), "offset" and "type".
    static std::shared_ptr<common::http::HttpRequest> loadRecordByCoord(double lat, double lng, int type, int offset,
                                                                        RecordsBlock success, Failure failure);
    // ApiBaseURL "/mod/ugc/statis.php" with "id" and "action" (empty when absent); the reply is
    // not read: any reply is a success, a transport error a failure.
    static std::shared_ptr<common::http::HttpRequest> viewRecord(const std::string& sid,
                                                                 const std::optional<std::string>& action,
                                                                 std::function<void()> success, Failure failure);

    // The list reply's parts (also ReportApi's).
    static std::optional<std::vector<ReportCategory>> categoriesFrom(const platform::Value& reply);
    static std::optional<std::vector<ReportRecordRef>> recordsFrom(const platform::Value& reply);
    // "loc", "offset" and "type" as sent.
    static platform::DictRef listParameters(double lat, double lng, int type, int offset);
    // GET of `url`; `finish` gets the JSON of a 2xx JSON reply, the failure block the rest.
    static std::shared_ptr<common::http::HttpRequest> getJson(const std::string& url,
                                                              std::function<void(const platform::Value&)> finish,
                                                              Failure failure);
};

inline constexpr const char* kReportErrorDomain = "ReportErrorDomain";

// The "standard description" of a date: "yyyy-MM-dd HH:mm:ss +0000" (UTC).
std::string reportDateText(double secondsSince1970);

}  // namespace app::report
