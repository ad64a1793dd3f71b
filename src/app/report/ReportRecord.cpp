/*
 * Converts a report between its fields and the one dictionary form stored in queue rows and read
 * from backend replies. setDict reads each known key with tolerant readers and rebuilds the file
 * list; recordDict writes the fields back, always writing title, username, userid, position, type,
 * views, size and files, and the optional keys only when set. The pic, video, thumbnail and
 * duration getters fall back to the attached files when the record's own value is absent. The
 * poster's ukey is written in full for storage and redacted for description.
 */
#include "src/app/report/ReportRecord.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "src/app/core/BQueueItem.h"
#include "src/app/core/BUser.h"
#include "src/app/core/PosterIdentity.h"
#include "src/app/core/ReplyFields.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace app::report {

using platform::Array;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;

namespace {

// Matches the "+0000" form reportDateText writes, so a stored pubdate parses back; en_US_POSIX and
// UTC keep the parse independent of the device's locale and zone.
constexpr const char* kPubdatePattern = "yyyy-MM-dd HH:mm:ss Z";
constexpr const char* kPosterKey = "poster";

std::optional<double> parsePubdate(const Value& v) {
    if (!v.isString()) return std::nullopt;
    // A string that does not match the pattern yields no date, so pubdate becomes absent.
    return platform::DateFormatter(kPubdatePattern, "en_US_POSIX", "UTC").parse(v.str());
}

std::optional<ReportPoster> posterFrom(const Value& v) {
    if (!v.isDictionary()) return std::nullopt;
    // A poster dictionary with missing fields still gives a poster, with empty strings in their
    // place.
    return ReportPoster{core::replyText(v["uid"]).value_or(""), core::replyText(v["username"]).value_or(""),
                        platform::Secret(core::replyText(v["ukey"]).value_or(""))};
}

ReportRecordFileRef firstFileOfType(const std::vector<ReportRecordFileRef>& files, int type) {
    // The first file of the type wins; later ones of that type are never returned.
    for (const auto& f : files)
        if (f->type == type) return f;
    return nullptr;
}

}  // namespace

std::string reportDateText(double secondsSince1970) { return Value::date(secondsSince1970).description(); }

ReportPoster ReportPoster::current() {
    core::PosterIdentity identity = core::PosterIdentity::current();
    // Without a logged-in user the device's identifier stands for the key as well.
    core::BUserRef user = core::BUser::user();
    // A logged-in user without a stored ukey gets an empty secret, not the device identifier.
    platform::Secret ukey = user ? user->ukey.value_or(platform::Secret()) : platform::Secret(identity.uid);
    return {std::move(identity.uid), std::move(identity.username), ukey};
}

ReportRecordRef ReportRecord::create() {
    auto r = std::make_shared<ReportRecord>();
    // Only pubdate is set; every other field keeps its default.
    r->pubdate = platform::Clock::now();
    return r;
}

ReportRecordRef ReportRecord::initWithDictionary(const Value& dict) {
    auto r = std::make_shared<ReportRecord>();
    r->setDict(dict);
    return r;
}

ReportRecordRef ReportRecord::initWithQueueItem(const core::BQueueItem& item) {
    // Data that is absent or not a JSON object leaves the record with defaults.
    Value parsed = common::json::deserializing::objectFromJSONString(item.data().value_or(""));
    auto r = initWithDictionary(parsed);
    r->tabId = item.tabId();
    // Set after initWithDictionary, so records built from dictionaries keep the default true.
    r->validData_ = parsed.isDictionary();
    return r;
}

void ReportRecord::setDict(const Value& d) {
    // Cleared before the type check, so a non-dictionary drops the files but leaves the other
    // fields as they were.
    files.clear();
    if (!d.isDictionary()) return;
    // pubdate changes only when the key exists: absent keeps the current value, a present but
    // unreadable one clears it.
    if (d.dict()->has("pubdate")) pubdate = parsePubdate(d["pubdate"]);
    content = core::replyText(d["content"]);
    pic_ = core::replyText(d["pic"]);
    video_ = core::replyText(d["video"]);
    title = core::replyText(d["title"]);
    username = core::replyText(d["username"]);
    userid = core::replyText(d["userid"]);
    lat = d["lat"].doubleValue();
    lng = d["lng"].doubleValue();
    type = d["type"].intValue();
    views = d["views"].intValue();
    sid = core::replyText(d["sid"]);
    // Falls back to the "id" key when "sid" gives no text; when both are present "sid" wins.
    if (!sid) sid = core::replyText(d["id"]);
    addr = core::replyText(d["addr"]);
    totalSize = d["totalSize"].longLongValue();
    thumbnail_ = core::replyText(d["thumbnail"]);
    duration_ = d["duration"].floatValue();
    poster = posterFrom(d[kPosterKey]);
    if (d["files"].isArray())
        for (const Value& f : *d["files"].array())
            if (auto file = ReportRecordFile::initWithDictionary(f)) files.push_back(file);
}

DictRef ReportRecord::dict() const { return recordDict(true); }

DictRef ReportRecord::recordDict(bool revealSecrets) const {
    DictRef d = Dictionary::make();
    // Optional fields are written only when set, while title, username and userid are always
    // written, as empty strings when absent.
    if (pubdate) d->set("pubdate", reportDateText(*pubdate));
    if (content) d->set("content", *content);
    // pic() and video() fall back to the file paths, so a record with only files still stores pic
    // and video keys, which a later setDict reads as its own values.
    if (auto p = pic()) d->set("pic", *p);
    if (auto v = video()) d->set("video", *v);
    d->set("title", title.value_or(""));
    d->set("username", username.value_or(""));
    d->set("userid", userid.value_or(""));
    d->set("lat", lat);
    d->set("lng", lng);
    d->set("type", type);
    d->set("views", views);
    if (sid) d->set("sid", *sid);
    if (addr) d->set("addr", *addr);
    // Written as long long so totals past 32 bits survive the dictionary.
    d->set("totalSize", static_cast<long long>(totalSize));
    auto list = Array::make();
    for (const auto& f : files)
        if (DictRef fd = f->dict()) list->add(Value(fd));
    d->set("files", Value(list));
    if (poster)
        d->set(kPosterKey, Value(Dictionary::of({{"uid", poster->uid},
                                                 {"username", poster->username},
                                                 {"ukey", revealSecrets ? poster->ukey.reveal() : "<redacted>"}})));
    return d;
}

void ReportRecord::addRecordFile(const platform::ObjectRef& object) {
    // Any other object type is silently ignored.
    if (auto file = std::dynamic_pointer_cast<ReportRecordFile>(object)) files.push_back(file);
}

ReportRecordFileRef ReportRecord::picFile() const { return firstFileOfType(files, kReportFilePhoto); }
ReportRecordFileRef ReportRecord::videoFile() const { return firstFileOfType(files, kReportFileVideo); }

std::optional<std::string> ReportRecord::pic() const {
    if (pic_) return pic_;
    auto f = picFile();
    return f ? f->filePath : std::nullopt;
}

std::optional<std::string> ReportRecord::video() const {
    if (video_) return video_;
    auto f = videoFile();
    return f ? f->filePath : std::nullopt;
}

// Without its own thumbnail a record shows its photo, which may itself come from the photo file.
std::optional<std::string> ReportRecord::thumbnail() const { return thumbnail_ ? thumbnail_ : pic(); }

float ReportRecord::duration() const {
    // A duration of 0 or below counts as unset.
    if (duration_ > 0) return duration_;
    auto f = videoFile();
    return f ? f->duration : 0;
}

std::string ReportRecord::description() const {
    // Built with revealSecrets false, so the printed form never holds the ukey.
    return common::json::serializing::JSONString(Value(recordDict(false))).str();
}

}  // namespace app::report
