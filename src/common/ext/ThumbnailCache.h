#pragma once
// ThumbnailCache: the pictures of list rows, read from their files, decoded and scaled down to
// the size they are drawn at on a worker thread, so that a row coming into view costs the main
// thread no decoding and no resampling; the thumbnails made are kept in memory, the least
// recently used leaving first once they pass the byte budget.
//
// A thumbnail is made for a file and a fit (the view's bounds, its content mode and the scale
// the screen is drawn at): the picture resampled to the pixels it covers there, at that scale,
// so that it draws pixel for pixel (it has no name). A picture that would not shrink, would not
// land on whole pixels, or is not upright is kept as decoded. A file changed since its thumbnail
// was made (identity, size or time stamp) is read again.
//
// load() answers a ticket: the picture reaches the delivery on the main thread only while the
// ticket is held, so a reused row that drops the ticket of the picture it asked for never shows
// it. Main thread only (the decoding runs on the cache's own worker queue).
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITypes.h"

namespace platform {
class OperationQueue;
}

namespace common::ext {

// Where a picture is drawn; made on the main thread (the scale is the screen's, UIScreen).
struct ThumbnailFit {
    platform::ui::CGSize bounds{0, 0};
    platform::ui::UIViewContentMode mode = platform::ui::UIViewContentModeScaleToFill;
    double scale = screenScale();

    static double screenScale();
};

// The picture as it is drawn in `fit` (see above); null for a null picture.
platform::ui::UIImageRef thumbnailForFit(const platform::ui::UIImageRef& image, const ThumbnailFit& fit);

class ThumbnailCache : public std::enable_shared_from_this<ThumbnailCache> {
public:
    using Ticket = std::shared_ptr<void>;
    using Delivery = std::function<void(const platform::ui::UIImageRef&)>;
    // About 90 list thumbnails.
    static constexpr size_t kDefaultByteBudget = size_t{8} * 1024 * 1024;

    // The cache the screens share.
    static const std::shared_ptr<ThumbnailCache>& shared();
    static std::shared_ptr<ThumbnailCache> create(size_t byteBudget = kDefaultByteBudget);
    ~ThumbnailCache();
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    // The kept thumbnail of the file for the fit (now the most recently used), or null.
    platform::ui::UIImageRef cached(const std::string& path, const ThumbnailFit& fit);
    // A kept thumbnail is delivered at once, with no ticket. Otherwise the file is decoded on the
    // worker (once for every load of the same file and fit meanwhile) and the picture, null when
    // the file holds none, delivered on the main thread while the ticket answered is held.
    [[nodiscard]] Ticket load(const std::string& path, const ThumbnailFit& fit, Delivery deliver);

    // The files being decoded.
    std::vector<std::string> loading() const;
    size_t count() const noexcept { return lru_.size(); }
    size_t byteCount() const noexcept { return bytes_; }
    size_t byteBudget() const noexcept { return budget_; }

private:
    explicit ThumbnailCache(size_t byteBudget);
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Kept {
        std::string key;
        FileStamp stamp;
        platform::ui::UIImageRef image;
        size_t bytes = 0;
    };
    struct Waiter {
        std::weak_ptr<void> ticket;
        Delivery deliver;
    };
    struct Pending {
        std::string path;
        FileStamp stamp;
        std::vector<Waiter> waiters;
    };
    static std::string keyOf(const std::string& path, const ThumbnailFit& fit);
    static bool stampOf(const std::string& path, FileStamp& stamp);
    void decoded(const std::string& key, const platform::ui::UIImageRef& image);
    void keep(const std::string& key, const FileStamp& stamp, const platform::ui::UIImageRef& image);
    void forget(std::list<Kept>::iterator kept);

    size_t budget_;
    size_t bytes_ = 0;
    // Most recently used first.
    std::list<Kept> lru_;
    std::unordered_map<std::string, std::list<Kept>::iterator> byKey_;
    std::unordered_map<std::string, Pending> pending_;
    std::shared_ptr<platform::OperationQueue> worker_;
};

}  // namespace common::ext
