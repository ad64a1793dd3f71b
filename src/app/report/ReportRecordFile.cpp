/*
 * Holds one attached file of a report and its dictionary form, and derives the id it is uploaded
 * under. The id is the MD5 hex of a digest input plus the path's extension. fileId computes it
 * lazily from the path; restartFileId bumps a restart counter and derives a fresh id from the path
 * and that count. Both the id and the count are written to the dictionary, so a restarted id
 * survives storage.
 */
#include "src/app/report/ReportRecordFile.h"

#include "platform/crypto/Digest.h"
#include "src/app/core/ReplyFields.h"
#include "src/common/json/JSONSerializing.h"

namespace app::report {

using platform::Dictionary;
using platform::DictRef;
using platform::Value;

namespace {

// The extension of the last path component: after its last ".", when that is not its first
// character ("/a.b/c" has none, "/a/.profile" has none).
std::string fileExtensionOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "clip.tar.gz" the last dot gives "gz"; a name with no dot gives an empty extension.
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

}  // namespace

std::string reportFileIdForPath(const std::string& path, const std::string& digestInput) {
    std::string id = platform::crypto::md5Hex(digestInput);
    const std::string ext = fileExtensionOf(path);
    // With no extension the id is the bare 32-character hex digest, with no trailing dot.
    if (!ext.empty()) id += "." + ext;
    return id;
}

ReportRecordFileRef ReportRecordFile::create() { return std::make_shared<ReportRecordFile>(); }

ReportRecordFileRef ReportRecordFile::initWithDictionary(const Value& dict) {
    // Null for a non-dictionary, which lets ReportRecord's setDict skip the entry.
    if (!dict.isDictionary()) return nullptr;
    auto file = create();
    file->name = core::replyText(dict["name"]);
    file->filePath = core::replyText(dict["filePath"]);
    file->url = core::replyText(dict["url"]);
    file->type = dict["type"].intValue();
    file->size = dict["size"].longLongValue();
    file->duration = dict["duration"].floatValue();
    file->fileId_ = core::replyText(dict["fileId"]);
    file->restarts_ = dict["restarts"].intValue();
    return file;
}

DictRef ReportRecordFile::dict() const {
    // A file without a path has no stored form.
    if (!filePath) return nullptr;
    DictRef d = Dictionary::make();
    d->set("filePath", *filePath);
    if (name) d->set("name", *name);
    // fileId() may compute and cache the id here, so a stored file with a path always has one.
    if (auto id = fileId()) d->set("fileId", *id);
    d->set("type", type);
    d->set("duration", duration);
    d->set("size", static_cast<long long>(size));
    if (url) d->set("url", *url);
    // Written only once above 0, so files never restarted store no restarts key.
    if (restarts_ > 0) d->set("restarts", restarts_);
    return d;
}

void ReportRecordFile::setPicPath(std::string path) {
    filePath = std::move(path);
    type = kReportFilePhoto;
}

void ReportRecordFile::setVideoPath(std::string path) {
    filePath = std::move(path);
    type = kReportFileVideo;
}

std::optional<std::string> ReportRecordFile::fileId() const {
    // Cached on first read; an id read from storage is kept as it is, even if the path was changed
    // afterwards.
    if (!fileId_ && filePath) fileId_ = reportFileIdForPath(*filePath, *filePath);
    return fileId_;
}

std::string ReportRecordFile::restartFileId() {
    ++restarts_;
    const std::string path = filePath.value_or("");
    // The first restart of "/m/a.mov" hashes "/m/a.mov#1" and keeps ".mov", so each restart gives
    // a new id; with no path the input is "#1" and the id has no extension.
    fileId_ = reportFileIdForPath(path, path + "#" + std::to_string(restarts_));
    return *fileId_;
}

std::string ReportRecordFile::description() const {
    DictRef d = dict();
    // A file without a path prints a fixed placeholder instead of JSON.
    return d ? common::json::serializing::JSONString(Value(d)).str() : "<ReportRecordFile>";
}

}  // namespace app::report
