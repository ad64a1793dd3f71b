/*
 * Turns a picker hand-over into report files on one serial worker queue and hands them to the main
 * thread. start() reads the media kind on the main thread, runs saveNow on the worker, then posts
 * the resulting ReportSavedMedia back to the main thread, where the done block takes the paths it
 * wants. Whatever paths remain are then released on the worker, where the destructor unlinks them.
 * cancel() or dropping the returned object stops delivery, because the posted block holds only a
 * weak reference; removeFiles and leftover cleanup go through the same queue, so they run after
 * saves queued before them.
 */
#include "src/app/report/ReportMediaSave.h"

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "src/app/report/ReportUtils.h"

namespace app::report {

using platform::FileUtil;
using platform::Value;

namespace {

// One save at a time, in order: a save started after a cancelled one finds its files gone.
// The pool's threads live as long as the process, so a save may outlast the screens.
platform::OperationQueue& reportMediaWorker() {
    // NoDestructor keeps the queue alive through exit, and a maximum of one concurrent operation
    // makes it run operations one at a time in the order added, which is what lets removeFiles
    // come after an earlier save.
    static const platform::NoDestructor<platform::OperationQueueRef> queue([] {
        auto made = platform::OperationQueue::create();
        made->setName("Report media");
        made->setMaxConcurrentOperationCount(1);
        return made;
    }());
    return **queue;
}

void removeQuietly(const std::optional<std::string>& path) {
    if (path) (void)FileUtil::removeItem(*path);
}

}  // namespace

// Taking the paths empties them in other, so only this object's destructor removes the files; the
// preview pointer is moved as well.
ReportSavedMedia::ReportSavedMedia(ReportSavedMedia&& other) noexcept
    : kind_(other.kind_),
      imagePath_(other.takeImagePath()),
      videoPath_(other.takeVideoPath()),
      preview_(std::move(other.preview_)) {}

// Removes only the paths still held, since a taker owns what it took; a failed removal is ignored.
ReportSavedMedia::~ReportSavedMedia() {
    removeQuietly(imagePath_);
    removeQuietly(videoPath_);
}

ReportMediaKind ReportMediaSave::kindOf(const Value& info) {
    const Value type = info[platform::ui::UIImagePickerControllerMediaType];
    // Only a string media type equal to kUTTypeImage gives a photo; a missing or non-string type
    // falls to Video.
    return type.isString() && type.str() == platform::ui::kUTTypeImage ? ReportMediaKind::Photo
                                                                       : ReportMediaKind::Video;
}

ReportSavedMedia ReportMediaSave::saveNow(const Value& info, ReportMediaKind kind, int previewPixels) {
    ReportSavedMedia media(kind);
    if (kind == ReportMediaKind::Photo) {
        media.imagePath_ = ReportUtils::savePhotoFromMediaInfo(info);
    } else {
        media.videoPath_ = ReportUtils::saveVideoFromMediaInfo(info);
        // The thumbnail path is asked for only when the movie itself was saved, so a failed movie
        // leaves both paths empty.
        if (media.videoPath_) media.imagePath_ = ReportUtils::thumbnailPathOfVideo(*media.videoPath_);
    }
    // For a movie the preview comes from its thumbnail, which imagePath_ now holds; previewPixels
    // of 0 or less skips the preview.
    if (media.imagePath_ && previewPixels > 0)
        media.preview_ = platform::ui::UIImage::reducedImageWithContentsOfFile(*media.imagePath_, previewPixels);
    return media;
}

std::shared_ptr<ReportMediaSave> ReportMediaSave::start(const Value& info, int previewPixels, Done done) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    auto save = std::make_shared<ReportMediaSave>();
    save->done_ = std::move(done);
    const std::weak_ptr<ReportMediaSave> weak = save;
    // kindOf runs here on the main thread and info is captured by copy; only a weak reference to
    // the save is kept, so releasing the returned object cancels delivery without cancel().
    reportMediaWorker().addOperation(platform::Operation::withBlock([weak, info, kind = kindOf(info), previewPixels] {
        // Shared so the posted main-thread block can carry the move-only result.
        auto media = std::make_shared<ReportSavedMedia>(saveNow(info, kind, previewPixels));
        platform::RunLoop::main().post([weak, media]() mutable {
            auto self = weak.lock();
            if (self && !self->cancelled_) {
                // done_ is moved out before the call, so the save no longer holds the block or
                // anything it captured.
                auto finish = std::move(self->done_);
                finish(*media);
            }
            // What nobody took goes on the worker, a movie may take a while to unlink; within the
            // operation, not whenever the operation itself is let go.
            if (media->imagePath() || media->videoPath())
                reportMediaWorker().addOperation(
                    platform::Operation::withBlock([left = std::move(media)]() mutable { left.reset(); }));
        });
    }));
    // The caller must keep this pointer alive until the answer, or done is never called and the
    // files are removed.
    return save;
}

void ReportMediaSave::cancel() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    cancelled_ = true;
    // Clearing done_ releases what the block captured at once; the files the worker makes are
    // later handed back to the worker by the posted block, which sees the flag.
    done_ = nullptr;
}

void ReportMediaSave::removeFiles(std::vector<std::string> paths) {
    // An empty list queues nothing.
    if (paths.empty()) return;
    reportMediaWorker().addOperation(platform::Operation::withBlock([paths = std::move(paths)] {
        for (const std::string& path : paths) (void)FileUtil::removeItem(path);
    }));
}

void ReportMediaSave::settleForTesting() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    // A main-thread answer may hand its leftovers back to the worker: twice.
    for (int round = 0; round < 2; ++round) {
        // The first round finishes the saves and runs their answers; those answers may queue
        // leftover removals, which the second round finishes.
        reportMediaWorker().waitUntilAllOperationsAreFinished();
        platform::RunLoop::main().drain();
    }
}

}  // namespace app::report
