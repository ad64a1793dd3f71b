#pragma once
// ReportUtils: turns what the media picker hands over into files in the caches folder
// "cache_image", and reads videos (duration, thumbnail frame).
//
// Names are the local time of saving as "yyyyMMddHHmmss" (24-hour) and a random suffix, so two
// saves in one second never meet; a file is never overwritten (written beside, then moved in
// only when the name is free). A movie keeps its extension when it is a plain one (1 to 5
// letters or digits) other than its thumbnail's "jpg", else it is saved without one. Files of
// 2 GiB or more are refused: a report's sizes are 32-bit.
//
// Any thread: the screens run the saves on a worker (ReportMediaSave).
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace platform::ui {
class UIImage;
}

namespace app::report {

// Picker info keys.
inline constexpr const char* kPickerMediaURL = "UIImagePickerControllerMediaURL";
inline constexpr const char* kPickerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kPickerReferenceURL = "UIImagePickerControllerReferenceURL";

inline constexpr const char* kReportMediaFolder = "cache_image";
inline constexpr uint64_t kReportMaxFileSize = 0x7fffffffULL;  // 2 GiB - 1

class ReportUtils {
public:
    // The frame at time 0; null (logged "thumbnailImageGenerationError %@") when the file holds
    // no movie.
    static std::shared_ptr<platform::ui::UIImage> thumbnailOfVideo(const std::string& path);
    // Whole seconds (value / timescale in integers); 0 when the file cannot be read as a movie.
    static float durationOfVideo(const std::string& path);
    // Writes the thumbnail as JPEG (quality 0.6) beside the video, extension "jpg"; its path, or
    // none (logged) when it cannot be written.
    static std::optional<std::string> thumbnailPathOfVideo(const std::string& videoPath);
    // Moves the picked movie into the folder (a copy across file systems); the new path, or
    // none. The picked file is the report's: one refused or not moved is removed.
    static std::optional<std::string> saveVideoFromMediaInfo(const platform::Value& info);
    // Writes the picked image, upright, as JPEG at quality 0.0; also to the photo album when the
    // picture was just taken (no reference URL). The new path, or none.
    static std::optional<std::string> savePhotoFromMediaInfo(const platform::Value& info);

    // Whether the text names a file inside the media folder (after resolving "..", "." and
    // links): the only local files the report screens show or play, whatever a record says.
    static bool isMediaFilePath(const std::optional<std::string>& path);

    // "yyyyMMddHHmmss-xxxxxxxx" for the time now.
    static std::string mediaBaseName();
};

}  // namespace app::report
