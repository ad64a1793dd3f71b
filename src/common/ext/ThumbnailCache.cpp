/*
 * Scales row pictures to their drawn size and caches the results on the main thread. load() first
 * looks in the kept entries, then joins or starts a pending decode for the path-and-fit key on a
 * two-operation queue. The worker decodes the file and calls thumbnailForFit, then posts the
 * picture back to the main run loop. There decoded() keeps it if the file stamp has not changed
 * and hands it to every waiter whose ticket is still alive. keep() and forget() keep lru_, byKey_
 * and bytes_ in step.
 */
#include "src/common/ext/ThumbnailCache.h"

#include <sys/stat.h>

#include <cmath>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIScreen.h"

namespace common::ext {

double ThumbnailFit::screenScale() { return platform::ui::UIScreen::mainScreen()->scale(); }

using platform::ui::CGRect;
using platform::ui::UIImage;
using platform::ui::UIImageRef;

namespace {

// Two decodes at a time: the rows coming into view keep their order, and the rest of the
// machine (the network thread, the main thread) keeps its cores.
constexpr int kThumbnailWorkers = 2;

// Values that are whole up to 1e-9 pass: 40 points at scale 2 is 80 and passes; 40.25 at scale 3
// is 120.75 and fails, so the decoded picture is returned unscaled.
bool thumbnailWholePixels(double pixels) { return std::fabs(pixels - std::round(pixels)) < 1e-9; }

size_t thumbnailBytes(const UIImageRef& image) {
    // Memory is counted as bytesPerRow × height; a null image or one without a bitmap counts as 0.
    const auto& bitmap = image ? image->CGImage() : nullptr;
    return bitmap ? bitmap->bytesPerRow() * static_cast<size_t>(bitmap->height()) : 0;
}

}  // namespace

UIImageRef thumbnailForFit(const UIImageRef& image, const ThumbnailFit& fit) {
    if (!image || !image->CGImage() || image->CGImage()->isMask() || image->isResizable() ||
        image->imageOrientation() != platform::ui::UIImageOrientationUp || fit.scale <= 0)
        return image;
    // The size the picture covers under the content mode within the bounds; with the default
    // scale-to-fill in 60×60 at scale 2, this gives 120×120 pixels.
    const CGRect drawn = platform::ui::contentModeRect(
        fit.mode, image->size(), platform::ui::CGRectMake(0, 0, fit.bounds.width, fit.bounds.height));
    const double width = drawn.size.width * fit.scale, height = drawn.size.height * fit.scale;
    if (!thumbnailWholePixels(width) || !thumbnailWholePixels(height)) return image;
    const auto w = static_cast<int>(std::lround(width)), h = static_cast<int>(std::lround(height));
    const auto& bitmap = image->CGImage();
    // Only a strict shrink in both dimensions is redrawn; an equal or larger target keeps the
    // decoded picture, so nothing is scaled up or redrawn at the same size.
    if (w <= 0 || h <= 0 || w >= bitmap->width() || h >= bitmap->height()) return image;
    // Resampled as the screen resamples it when it draws the picture there.
    const std::unique_ptr<platform::ui::CairoContext> canvas = platform::ui::CGBitmapContextCreate(w, h);
    if (!canvas) return image;
    canvas->drawImage(platform::ui::CGRectMake(0, 0, w, h), bitmap);
    const platform::ui::CGImageRef scaled = canvas->makeImage();
    // Made at fit.scale, so the image's point size is w / scale, which matches the drawn
    // rectangle.
    return scaled ? UIImage::imageWithCGImage(scaled, fit.scale) : image;
}

const std::shared_ptr<ThumbnailCache>& ThumbnailCache::shared() {
    // Never destroyed: decodes may still be on their way back while the process exits.
    static const auto* cache = new std::shared_ptr<ThumbnailCache>(create());
    return *cache;
}

std::shared_ptr<ThumbnailCache> ThumbnailCache::create(size_t byteBudget) {
    // Uses new because the constructor is private, where make_shared could not reach it.
    return std::shared_ptr<ThumbnailCache>(new ThumbnailCache(byteBudget));
}

ThumbnailCache::ThumbnailCache(size_t byteBudget) : budget_(byteBudget) {}

ThumbnailCache::~ThumbnailCache() {
    // Queued decodes are cancelled. A decode already running still posts its result, but the weak
    // pointer no longer locks, so decoded is never called on a destroyed cache.
    if (worker_) worker_->cancelAllOperations();
}

std::string ThumbnailCache::keyOf(const std::string& path, const ThumbnailFit& fit) {
    return std::to_string(fit.bounds.width) + "x" + std::to_string(fit.bounds.height) + "/" +
           std::to_string(static_cast<int>(fit.mode)) + "@" + std::to_string(fit.scale) + ":" + path;
}

bool ThumbnailCache::stampOf(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    // A missing file or a non-regular one such as a directory answers false: cached() then drops
    // the entry, and decoded() does not keep the picture.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<uint64_t>(st.st_size);
    // Nanoseconds since the epoch: tv_sec 10 and tv_nsec 5 give 10000000005, so edits within the
    // same second still differ.
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

UIImageRef ThumbnailCache::cached(const std::string& path, const ThumbnailFit& fit) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    const auto found = byKey_.find(keyOf(path, fit));
    if (found == byKey_.end()) return nullptr;
    FileStamp now;
    // A kept thumbnail whose file vanished or changed is dropped at once, so the next load decodes
    // the file again.
    if (!stampOf(path, now) || !(now == found->second->stamp)) {
        forget(found->second);
        return nullptr;
    }
    // splice moves the node to the front without copying it, so the iterators stored in byKey_
    // stay valid.
    lru_.splice(lru_.begin(), lru_, found->second);
    return found->second->image;
}

ThumbnailCache::Ticket ThumbnailCache::load(const std::string& path, const ThumbnailFit& fit, Delivery deliver) {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    // On a hit the delivery runs synchronously, before load returns, and the ticket is null.
    if (UIImageRef kept = cached(path, fit)) {
        deliver(kept);
        return nullptr;
    }
    // Only the lifetime of this ticket matters; waiters hold a weak_ptr to it, and the int it
    // points to is never read.
    Ticket ticket = std::make_shared<int>(0);
    const std::string key = keyOf(path, fit);
    // A second load of the same key during a decode only adds a waiter (first is false), so the
    // file is decoded once.
    auto [pending, first] = pending_.try_emplace(key);
    pending->second.waiters.push_back(Waiter{ticket, std::move(deliver)});
    if (!first) return ticket;
    pending->second.path = path;
    // A file that cannot be asked about now is decoded all the same; its thumbnail is not kept.
    (void)stampOf(path, pending->second.stamp);
    if (!worker_) {
        worker_ = platform::OperationQueue::create();
        worker_->setMaxConcurrentOperationCount(kThumbnailWorkers);
    }
    // The queued work holds only a weak pointer, so it does not keep the cache alive.
    const std::weak_ptr<ThumbnailCache> weakSelf = weak_from_this();
    worker_->addOperation(platform::Operation::withBlock([weakSelf, key, path, fit] {
        // Runs on the worker thread and touches no member of the cache, only its captured copies
        // of key, path and fit.
        UIImageRef image = thumbnailForFit(UIImage::imageWithContentsOfFile(path), fit);
        // Posting to the main run loop makes decoded() and every delivery run on the thread that
        // owns the cache's maps.
        platform::RunLoop::main().post([weakSelf, key, image = std::move(image)] {
            if (auto self = weakSelf.lock()) self->decoded(key, image);
        });
    }));
    return ticket;
}

void ThumbnailCache::decoded(const std::string& key, const UIImageRef& image) {
    auto found = pending_.find(key);
    if (found == pending_.end()) return;
    // The entry is moved out and erased before delivering, so a delivery that calls load for the
    // same key starts a new pending entry instead of growing the vector being walked.
    Pending pending = std::move(found->second);
    pending_.erase(found);
    FileStamp now;
    // Kept only when the file is still the one asked for (a change while it was decoded may
    // have given the old picture or the new one).
    if (image && stampOf(pending.path, now) && now == pending.stamp) keep(key, now, image);
    // A null picture (a file with no readable image) is delivered as well.
    for (const auto& waiter : pending.waiters) {
        // Held for the delivery: the receiver may drop its own ticket while it takes the picture.
        if (const Ticket held = waiter.ticket.lock()) waiter.deliver(image);
    }
}

void ThumbnailCache::keep(const std::string& key, const FileStamp& stamp, const UIImageRef& image) {
    // Any entry already under the key is dropped first, so bytes_ does not count it twice.
    if (auto old = byKey_.find(key); old != byKey_.end()) forget(old->second);
    const size_t bytes = thumbnailBytes(image);
    // A thumbnail larger than the whole budget is delivered but never kept: 2000 rows of 8000
    // bytes is 16,000,000, which exceeds the 8,388,608-byte default.
    if (bytes > budget_) return;
    while (bytes_ + bytes > budget_ && !lru_.empty()) forget(std::prev(lru_.end()));
    lru_.push_front(Kept{key, stamp, image, bytes});
    byKey_[key] = lru_.begin();
    bytes_ += bytes;
}

void ThumbnailCache::forget(std::list<Kept>::iterator kept) {
    bytes_ -= kept->bytes;
    // The key is erased from byKey_ while the node still exists, because kept->key lives inside
    // the list node that the next line frees.
    byKey_.erase(kept->key);
    lru_.erase(kept);
}

std::vector<std::string> ThumbnailCache::loading() const {
    std::vector<std::string> paths;
    paths.reserve(pending_.size());
    // One path per pending key, so a file being decoded for two fits appears twice.
    for (const auto& [key, pending] : pending_) paths.push_back(pending.path);
    return paths;
}

}  // namespace common::ext
