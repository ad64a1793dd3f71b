/*
 * Saves picked photos and movies as files in the media folder under the caches directory, and
 * reads movies for a thumbnail frame and a whole-second duration. Every save gets a
 * time-and-random name from mediaBaseName and goes through moveToFreshName, which moves a file in
 * only under a name that nothing holds yet. Photo bytes are first written to a scratch file in the
 * same folder, so the final step is a move for photos too. isMediaFilePath is a separate check
 * that a path lies inside that folder.
 */
#include "src/app/report/ReportUtils.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/crypto/Digest.h"
#include "platform/crypto/Random.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/network/Url.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/UIImage.h"
#include "src/app/core/Utils.h"
#include "src/common/ext/UIImageAdditions.h"

namespace app::report {

using platform::FileUtil;
using platform::Value;
using platform::ui::UIImage;

namespace {

constexpr const char* kMediaTimePattern = "yyyyMMddHHmmss";
constexpr double kThumbnailQuality = 0.6;
constexpr const char* kThumbnailExtension = "jpg";
constexpr double kPhotoQuality = 0.0;
// This is how many fresh names moveToFreshName tries; each try draws a new random suffix.
constexpr int kNameAttempts = 8;

// A plain extension: 1 to 5 ASCII letters or digits.
bool isPlainMediaExtension(const std::string& ext) {
    if (ext.empty() || ext.size() > 5) return false;
    for (unsigned char c : ext)
        if (!std::isalnum(c)) return false;
    return true;
}

// The file path of a picker URL (a "file:" URL or a plain absolute path).
std::optional<std::string> pickedLocalPath(const Value& url) {
    if (!url.isString()) return std::nullopt;
    const std::string& text = url.str();
    // A text that starts with '/' is taken as a path as it stands; anything else must parse as a
    // file URL.
    if (!text.empty() && text.front() == '/') return text;
    auto parsed = platform::net::Url::parse(text);
    if (!parsed || !parsed->isFileUrl()) return std::nullopt;
    return parsed->path();
}

// Moves `from` to a fresh name in the media folder; the new path, or none.
std::optional<std::string> moveToFreshName(const std::string& from, const std::string& ext) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        auto target = core::Utils::getFilePath(ReportUtils::mediaBaseName(),
                                               ext.empty() ? std::nullopt : std::optional<std::string_view>(ext),
                                               kReportMediaFolder);
        if (!target) return std::nullopt;
        if (FileUtil::moveItem(from, *target)) return target;
        // Only a taken name (EEXIST) leads to another try; any other failed move, or a missing
        // target path, ends the loop with none.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Writes the bytes beside the folder's files, then moves them in under a fresh name.
std::optional<std::string> writeToFreshName(std::string_view bytes, const std::string& ext) {
    // The scratch file has the ".writing-" prefix and no extension and sits in the media folder
    // itself, so the move that follows stays within one folder.
    auto scratch =
        core::Utils::getFilePath(".writing-" + ReportUtils::mediaBaseName(), std::nullopt, kReportMediaFolder);
    if (!scratch || !FileUtil::writeFileAtomically(*scratch, bytes)) return std::nullopt;
    auto path = moveToFreshName(*scratch, ext);
    // A scratch file that could not be moved in is removed, so no partial file stays behind.
    if (!path) (void)FileUtil::removeItem(*scratch);
    return path;
}

}  // namespace

std::string ReportUtils::mediaBaseName() {
    const std::string time = core::Utils::format(kMediaTimePattern, static_cast<int64_t>(platform::Clock::now()));
    // Four random bytes give the 8 hex digits after the dash, which follows the 14-digit time.
    return time + "-" + platform::crypto::toHex(platform::crypto::Random::bytes(4));
}

std::shared_ptr<UIImage> ReportUtils::thumbnailOfVideo(const std::string& path) {
    auto asset = platform::ui::MovieAsset::assetWithPath(path);
    platform::ErrorRef error;
    // The time {0, 60} is value 0 over timescale 60, so the first frame is taken; with no asset,
    // no frame is requested.
    auto image = asset ? asset->copyFrameAtTime({0, 60}, &error) : nullptr;
    if (!image) {
        // When the file yields no asset there is no error from the movie layer, so an ENOENT error
        // is made for the log.
        if (!error) error = platform::Error::make(platform::kPosixErrorDomain, ENOENT, "The file cannot be read");
        platform::logf("thumbnailImageGenerationError %@", Value(error));
    }
    return image;
}

float ReportUtils::durationOfVideo(const std::string& path) {
    auto asset = platform::ui::MovieAsset::assetWithPath(path);
    if (!asset || asset->duration().timescale <= 0) return 0;
    // Whole seconds, truncated: the records carry the duration that way.
    const int64_t wholeSeconds = asset->duration().value / asset->duration().timescale;
    return static_cast<float>(wholeSeconds);
}

std::optional<std::string> ReportUtils::thumbnailPathOfVideo(const std::string& videoPath) {
    auto image = thumbnailOfVideo(videoPath);
    if (!image) return std::nullopt;
    const std::string ext = FileUtil::pathExtension(videoPath);
    // Example: "/m/clip.mov" gives the stem "/m/clip" and the thumbnail "/m/clip.jpg"; a path
    // without an extension just gains ".jpg".
    const std::string stem = ext.empty() ? videoPath : videoPath.substr(0, videoPath.size() - ext.size() - 1);
    const std::string path = stem + "." + kThumbnailExtension;
    if (!FileUtil::writeFileAtomically(path, platform::ui::UIImageJPEGRepresentation(image, kThumbnailQuality))) {
        const std::string reason = std::strerror(errno);
        platform::logf("write file error:%@,%@,%@", reason, stem, FileUtil::deletingLastPathComponent(videoPath));
        platform::logf("write file error:%@", reason);
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> ReportUtils::saveVideoFromMediaInfo(const Value& info) {
    auto from = pickedLocalPath(info[kPickerMediaURL]);
    if (!from || !FileUtil::isRegularFile(*from)) return std::nullopt;
    std::optional<std::string> saved;
    // A size that cannot be read counts as 0, so the file is not refused here.
    if (FileUtil::fileSize(*from).value_or(0) > kReportMaxFileSize) {
        platform::logf("[Report] %@ is too large to send", *from);
    } else {
        std::string ext = FileUtil::pathExtension(*from);
        // The thumbnail's own extension would name the thumbnail after the movie itself.
        if (!isPlainMediaExtension(ext) || ext == kThumbnailExtension) ext.clear();
        saved = moveToFreshName(*from, ext);
    }
    // Refused or not moved, the picked copy is nobody's.
    if (!saved) (void)FileUtil::removeItem(*from);
    return saved;
}

std::optional<std::string> ReportUtils::savePhotoFromMediaInfo(const Value& info) {
    auto image = info[kPickerOriginalImage].as<UIImage>();
    if (!image) return std::nullopt;
    // Only a picture without a reference URL is also copied to the photo album.
    if (info[kPickerReferenceURL].isNil()) platform::ui::UIImageWriteToSavedPhotosAlbum(image);
    const std::string bytes =
        platform::ui::UIImageJPEGRepresentation(common::ext::fixOrientation(image), kPhotoQuality);
    if (bytes.empty() || bytes.size() > kReportMaxFileSize) return std::nullopt;
    return writeToFreshName(bytes, "jpg");
}

bool ReportUtils::isMediaFilePath(const std::optional<std::string>& path) {
    namespace fs = std::filesystem;
    // Relative or empty texts, and texts holding a NUL, are refused before any file system call.
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) return false;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(platform::Paths::cachesDirectory()) / kReportMediaFolder, ec);
    if (ec) return false;
    const fs::path file = fs::weakly_canonical(fs::path(*path), ec);
    if (ec) return false;
    // Strictly below the folder: the folder itself is no file.
    auto f = folder.begin();
    auto p = file.begin();
    // The comparison goes component by component, not as text, so a sibling folder named
    // cache_image2 fails at that component, where a prefix test on the string would pass it.
    for (; f != folder.end(); ++f, ++p)
        if (p == file.end() || *p != *f) return false;
    // At least one non-empty component must follow. The folder itself ends here, and the folder
    // with a trailing slash leaves only an empty component; neither counts as a file inside it.
    return p != file.end() && !p->empty();
}

}  // namespace app::report
