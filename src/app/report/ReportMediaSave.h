#pragma once
// ReportMediaSave: what the report makes of an item the picker handed over, on a worker, so
// the window goes on answering meanwhile. A photo becomes the report's JPEG; a movie is moved
// into the media folder (a copy when the folders lie on different file systems) and its first
// frame is written beside it as its thumbnail (ReportUtils). The picker's copy of a movie is
// the report's from the hand-over: moved, refused or failed, none of it stays behind.
//
// The files made are held by a ReportSavedMedia until a screen takes them; whatever is not
// taken (a choice cancelled, a screen gone meanwhile) is removed. Saves run one at a time, in
// the order started.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform::ui {
class UIImage;
}

namespace app::report {

enum class ReportMediaKind { Photo, Video };

// The files one pick became. Moves only; what is still held when it goes is removed.
class ReportSavedMedia {
public:
    explicit ReportSavedMedia(ReportMediaKind kind) : kind_(kind) {}
    ReportSavedMedia(ReportSavedMedia&& other) noexcept;
    ReportSavedMedia& operator=(ReportSavedMedia&&) = delete;
    ReportSavedMedia(const ReportSavedMedia&) = delete;
    ReportSavedMedia& operator=(const ReportSavedMedia&) = delete;
    ~ReportSavedMedia();

    ReportMediaKind kind() const noexcept { return kind_; }
    // The photo, or the movie's thumbnail; the movie. Taken once: the taker owns the file.
    std::optional<std::string> takeImagePath() { return std::exchange(imagePath_, std::nullopt); }
    std::optional<std::string> takeVideoPath() { return std::exchange(videoPath_, std::nullopt); }
    const std::optional<std::string>& imagePath() const noexcept { return imagePath_; }
    const std::optional<std::string>& videoPath() const noexcept { return videoPath_; }
    // The image file reduced for the form's preview, when asked for; else null.
    const std::shared_ptr<platform::ui::UIImage>& preview() const noexcept { return preview_; }

private:
    friend class ReportMediaSave;
    ReportMediaKind kind_;
    std::optional<std::string> imagePath_, videoPath_;
    std::shared_ptr<platform::ui::UIImage> preview_;
};

class ReportMediaSave {
public:
    using Done = std::function<void(ReportSavedMedia&)>;

    // A picture (media type image) is a photo; anything else a movie, as the screens take them.
    static ReportMediaKind kindOf(const platform::Value& info);

    // Saves on the calling thread: a photo's path, or a movie's path and, when its frame could
    // be written, its thumbnail's; and, given a side in pixels, the image reduced to it for a
    // preview.
    static ReportSavedMedia saveNow(const platform::Value& info, ReportMediaKind kind, int previewPixels = 0);

    // Saves on the report's worker; `done` gets the files on the main thread, unless the save
    // was cancelled or let go first. Main thread.
    static std::shared_ptr<ReportMediaSave> start(const platform::Value& info, int previewPixels, Done done);
    // `done` will not be called, and whatever the worker saves is removed. Main thread.
    void cancel();

    // Removes the files on the report's worker, after any save under way.
    static void removeFiles(std::vector<std::string> paths);

    // Waits for the worker to finish everything asked of it, then runs the main thread's
    // answers. Main thread.
    static void settleForTesting();

    ReportMediaSave() = default;

private:
    Done done_;
    bool cancelled_ = false;
};

}  // namespace app::report
