#pragma once
// ReportRecordFile: one file attached to a citizen report (type 0 photo, 1 video), and the
// dictionary form in which it is stored in the report's queue row and exchanged.
//
// The file is uploaded under `fileId`: unless one was set, the MD5 of the path (32 lower-case
// hex digits) and "." plus the path's extension when it has one, computed on first read and then
// kept. When the backend shows that it holds a broken copy, the file restarts under a fresh id
// (restartFileId), the MD5 of the path and a counter, so no byte of the broken copy is reused.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace app::report {

class ReportRecordFile;
using ReportRecordFileRef = std::shared_ptr<ReportRecordFile>;

inline constexpr int kReportFilePhoto = 0;
inline constexpr int kReportFileVideo = 1;

class ReportRecordFile final : public platform::Object {
public:
    static ReportRecordFileRef create();
    // "name", "filePath", "url", "type", "size", "duration", "fileId" (and the restart counter);
    // null counts as absent. Null for a value that is not a dictionary.
    static ReportRecordFileRef initWithDictionary(const platform::Value& dict);

    // Absent without a file path; else "filePath", "name" when set, "fileId", "type",
    // "duration", "size", "url" when set.
    platform::DictRef dict() const;

    void setPicPath(std::string path);
    void setVideoPath(std::string path);

    // Absent when neither an id was set nor a file path is known.
    std::optional<std::string> fileId() const;
    void setFileId(std::optional<std::string> id) { fileId_ = std::move(id); }
    // Moves to the next fresh id and answers it.
    std::string restartFileId();
    int restarts() const { return restarts_; }

    std::optional<std::string> name, filePath, url;
    int type = kReportFilePhoto;
    float duration = 0;
    int64_t size = 0;  // bytes

    std::string className() const override { return "ReportRecordFile"; }
    std::string description() const override;

private:
    mutable std::optional<std::string> fileId_;
    int restarts_ = 0;
};

// MD5 of the text, "." and the path's extension when it has a non-empty one.
std::string reportFileIdForPath(const std::string& path, const std::string& digestInput);

}  // namespace app::report
