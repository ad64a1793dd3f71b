// The record side of Media: reading items and rows, writing the backend's form, lazy fields.
#include "src/app/media/Media.h"

#include <iterator>
#include <utility>

#include "src/app/media/MediaFields.h"
#include "src/app/media/MediaPicturePaths.h"
#include "src/app/media/MediaResource.h"
#include "src/app/media/VideoMetadata.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/sqldb/SqlResultSet.h"

namespace app::media {

using platform::Dictionary;
using platform::DictRef;
using platform::Value;

namespace {

// Metadata as an item carries it: JSON text is parsed (text that is not JSON gives none), any
// other present value is kept.
Value mediaRecordMetadata(const Value& value) {
    if (value.isNil()) return {};
    // e.g. the text "{\"images\":[]}" becomes an object, while a number or a container is returned
    // unchanged.
    if (value.isString()) return common::json::deserializing::objectFromJSONString(value.str());
    return value;
}

// Absent text becomes an explicit null, so dict() writes every text key.
Value mediaRecordText(const Text& text) { return text ? Value(*text) : Value::null(); }

}  // namespace

MediaRef Media::initWithDictionary(const DictRef& dict) {
    auto media = std::make_shared<Media>();
    // A null dictionary gives a Media with default fields and fromTable_ left false, so its lazy
    // getters never query the table.
    if (dict) media->readDictionary(*dict);
    return media;
}

MediaRef Media::fromRow(common::sqldb::SqlResultSet& row) {
    auto media = std::make_shared<Media>();
    // Marks the record as read from the table, which lets content(), url() and metadata() fetch
    // columns that the row's SELECT left out.
    media->fromTable_ = true;
    const int count = row.columnCount();
    // Only the selected columns are read and the rest keep their defaults; e.g. getMedia's
    // five-column SELECT leaves title unset.
    for (int i = 0; i < count; ++i) media->readColumn(row, i);
    // mediaId_ must already be read, so a held path is found only when the SELECT included id; it
    // overrides the table's data5, which may be older.
    if (std::optional<std::string> held = PendingPicturePaths::find(media->mediaId_)) media->data5_ = std::move(held);
    // cachePic_ mirrors data5 after any held path has been applied.
    media->cachePic_ = media->data5_;
    return media;
}

void Media::readColumn(common::sqldb::SqlResultSet& row, int index) {
    const std::string name = row.columnNameForIndex(index);
    // texts and kTextColumns are parallel lists: the column at position t is written into
    // texts[t], so both must keep the same order and length.
    Text* texts[] = {&sid_,     &note_, &title_, &bigPic_, &pic_, &pubDate_, &author_, &intro_,
                     &content_, &area_, &mp4_,   &m3u8_,   &url_, &data5_,   &cateId_, &cateName_};
    static constexpr std::string_view kTextColumns[] = {"sid",    "note",  "title",   "bigpic",  "pic", "pubdate",
                                                        "author", "intro", "content", "area",    "mp4", "m3u8",
                                                        "url",    "data5", "cateid",  "catename"};
    for (size_t t = 0; t < std::size(kTextColumns); ++t) {
        // Names are compared exactly, so an alias or a different case falls through to the numeric
        // checks and is ignored if none of them matches.
        if (name != kTextColumns[t]) continue;
        *texts[t] = row.stringForColumnIndex(index);
        return;
    }
    // Columns that match no name here, such as gid from the list query, are skipped.
    if (name == "id") mediaId_ = row.intForColumnIndex(index);
    else if (name == "views") views_ = row.intForColumnIndex(index);
    else if (name == "data1") data1_ = row.intForColumnIndex(index);
    else if (name == "data2") data2_ = row.intForColumnIndex(index);
    else if (name == "score") score_ = static_cast<float>(row.doubleForColumnIndex(index));
    else if (name == "data3") data3_ = static_cast<float>(row.doubleForColumnIndex(index));
    else if (name == "data4") data4_ = static_cast<float>(row.doubleForColumnIndex(index));
    else if (name == "metadata") {
        // A NULL metadata column leaves metadata_ nil, so a later metadata() call asks the table
        // again.
        if (const Text text = row.stringForColumnIndex(index)) metadata_ = mediaRecordMetadata(Value(*text));
    }
}

void Media::readDictionary(const Dictionary& d) {
    // Every field is assigned, so reading a second dictionary replaces all earlier values, with
    // none where a key is missing.
    mediaId_ = d.get("id").intValue();
    sid_ = fields::text(d, "sid");
    note_ = fields::text(d, "note");
    title_ = fields::text(d, "title");
    bigPic_ = fields::text(d, "bigpic");
    pic_ = fields::text(d, "pic");
    pubDate_ = fields::text(d, "pubdate");
    author_ = fields::text(d, "author");
    intro_ = fields::text(d, "intro");
    content_ = fields::text(d, "content");
    area_ = fields::text(d, "area");
    score_ = d.get("score").floatValue();
    views_ = d.get("views").intValue();
    mp4_ = fields::text(d, "mp4");
    m3u8_ = fields::text(d, "m3u8");
    url_ = fields::text(d, "url");
    metadata_ = mediaRecordMetadata(d.get("metadata"));
    data1_ = d.get("data1").intValue();
    data2_ = d.get("data2").intValue();
    data3_ = d.get("data3").floatValue();
    data4_ = d.get("data4").floatValue();
    data5_ = fields::text(d, "data5");
    // cachePic_ starts as the item's data5; unlike fromRow, no held picture path is looked up
    // here.
    cachePic_ = data5_;
    cateId_ = fields::text(d, "cateid");
    cateName_ = fields::text(d, "catename");
}

DictRef Media::dict() const {
    DictRef out = Dictionary::make();
    out->set("id", mediaId_);
    out->set("sid", mediaRecordText(sid_));
    out->set("note", mediaRecordText(note_));
    out->set("author", mediaRecordText(author_));
    out->set("catename", mediaRecordText(cateName_));
    out->set("title", mediaRecordText(title_));
    out->set("bigpic", mediaRecordText(bigPic_));
    out->set("pic", mediaRecordText(pic_));
    out->set("pubdate", mediaRecordText(pubDate_));
    out->set("intro", mediaRecordText(intro_));
    out->set("content", mediaRecordText(content_));
    out->set("area", mediaRecordText(area_));
    out->set("score", Value(score_).intValue());  // truncated, as the backend writes it
    out->set("views", views_);
    out->set("mp4", mediaRecordText(mp4_));
    out->set("m3u8", mediaRecordText(m3u8_));
    out->set("url", mediaRecordText(url_));
    out->set("data1", data1_);
    out->set("data2", data2_);
    out->set("data3", data3_);
    out->set("data4", data4_);
    out->set("data5", mediaRecordText(data5_));
    const Value metadataText = fields::metadataText(metadata_);
    // A nil result from metadataText is written as an explicit null, so the "metadata" key is
    // always present.
    out->set("metadata", metadataText.isNil() ? Value::null() : metadataText);
    return out;
}

Text Media::lazyColumn(std::string_view column) const {
    // Records built from items never query. getFieldValue's answer is kept only when present, so a
    // NULL column is queried again on each call.
    if (!fromTable_) return std::nullopt;
    return getFieldValue(column, mediaId_);
}

const Text& Media::content() {
    // None is what marks the field as not loaded, so an absent value is fetched again on every
    // call.
    if (!content_) content_ = lazyColumn("content");
    return content_;
}

const Text& Media::url() {
    if (!url_) url_ = lazyColumn("url");
    return url_;
}

const Value& Media::metadata() {
    // A nil metadata_ triggers the fetch; a NULL column or text that parses to nothing keeps it
    // nil, so the query repeats next time.
    if (metadata_.isNil()) {
        const Text text = lazyColumn("metadata");
        if (text) metadata_ = mediaRecordMetadata(Value(*text));
    }
    return metadata_;
}

std::vector<MediaResourceRef> Media::resources(std::string_view key) {
    std::vector<MediaResourceRef> out;
    // Without an array under key the result is empty.
    const platform::ArrayRef list = metadata()[key].array();
    if (!list) return out;
    for (const Value& element : *list)
        if (element.isDictionary()) out.push_back(MediaResource::initWithDictionary(element.dict()));
    return out;
}

std::vector<MediaResourceRef> Media::images() { return resources("images"); }
std::vector<MediaResourceRef> Media::videos() { return resources("videos"); }

// Goes through metadata(), so a table row may query its metadata column here.
VideoMetadataRef Media::videoMetaData() { return VideoMetadata::initWithDictionary(metadata().dict()); }

}  // namespace app::media
