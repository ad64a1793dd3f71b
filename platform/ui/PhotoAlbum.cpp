/*
 * Keeps one process-wide album under a mutex: the saved images and an optional injected failure. A
 * save reads the failure and appends the image in one locked step. It then posts the completion to
 * the current run loop with a delay of 0, outside the lock.
 */
#include "platform/ui/PhotoAlbum.h"

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {
struct Album {
    platform::Mutex mutex;
    std::vector<std::shared_ptr<UIImage>> images GUARDED_BY(mutex);
    ErrorRef failure GUARDED_BY(mutex);
};
Album& album() {
    static Album a;
    return a;
}
}  // namespace

std::vector<std::shared_ptr<UIImage>> PhotoAlbum::savedImages() {
    auto& a = album();
    platform::MutexLock lock(a.mutex);
    return a.images;
}

void PhotoAlbum::clearForTesting() {
    auto& a = album();
    platform::MutexLock lock(a.mutex);
    a.images.clear();
    a.failure.reset();
}

void PhotoAlbum::setFailure(ErrorRef error) {
    auto& a = album();
    platform::MutexLock lock(a.mutex);
    a.failure = std::move(error);
}

void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image, PhotoAlbumCompletion completion) {
    if (!image) return;
    ErrorRef error;
    {
        auto& a = album();
        platform::MutexLock lock(a.mutex);
        // Copied under the lock, so the completion reports the failure in force at save time even
        // if setFailure changes it before the next turn.
        error = a.failure;
        if (!error) a.images.push_back(image);
    }
    if (!completion) return;
    RunLoop::current().performAfter(0,
                                    [image, error, completion = std::move(completion)] { completion(image, error); });
}

}  // namespace platform::ui
