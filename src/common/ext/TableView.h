#pragma once
// TableView: the table every list screen shows.
// - Pull down to refresh: supportPullDown adds a BTableDragView above the rows. While the user
//   drags, pulling past 65 points shows state 2, less shows state 1; letting go past 65
//   (strictly) starts the refresh: the inset of 60 keeps the header shown (state 4) and the
//   delegate gets `update`. updateFinished closes it (state 5 with the time) and stops the
//   load-more row. A refresh started by code also scrolls the header into view.
// - Load more: while `hasMore`, scrolling past the end, or a tap on the load-more row, starts
//   the row (`loadMoreView`, `moreCell`) and sends `loadMore`, once until it is stopped.
// - Row pictures: loadImg fetches an http(s) picture for a row through the shared download
//   cache (a queue 4 wide; the same row and address is never loaded twice at once). The table
//   remembers the address each row last asked for, and a reply is delivered only while its row
//   still wants it and shows a cell: a TableViewCell gets the file path, a TableCell the
//   picture; then the delegate keeps the path (when it takes the TableViewLoadingDelegate
//   `cacheImageForIndexPath`) or the table stores it by address. reloadData forgets what rows
//   wanted, so a late reply never lands on another item. A failed load is only logged.
// The screen forwards its scroll callbacks here (it is the table's delegate). Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/UITableView.h"

namespace platform {
class OperationQueue;
}
namespace common::http {
class HttpRequest;
}

namespace common::ext {

class BTableDragView;
class BTableLoadMoreView;
class TableViewLoadingDelegate;

// The local files of row pictures, by row or by the MD5 text of the (escaped) address.
struct TableImageCache {
    std::map<std::pair<int, int>, std::string> byIndexPath;
    std::map<std::string, std::string> byUrl;
};

inline constexpr const char* kMoreCellIdentifier = "MoreTableViewCell";

class TableView : public platform::ui::UITableView {
public:
    // initWithFrame:style:
    static std::shared_ptr<TableView> create(
        const platform::ui::CGRect& frame, platform::ui::UITableViewStyle style = platform::ui::UITableViewStylePlain) {
        return make<TableView>(frame, style);
    }
    explicit TableView(platform::ui::UITableViewStyle style = platform::ui::UITableViewStylePlain)
        : UITableView(style) {}
    ~TableView() override;
    void initWithFrame(const platform::ui::CGRect& frame) override;
    void awakeFromNib() override;

    // Forgets which rows wanted which picture, then reloads.
    void reloadData() override;

    // ---- pull down ----
    void supportPullDown(bool support);
    const std::shared_ptr<BTableDragView>& pullDownView() const noexcept { return pullDownView_; }
    // pullDown, then `update` to the delegate.
    void startUpdate();
    // Inset 60 over 0.2 s; header state 4.
    void pullDown();
    void updateFinished();
    void scrollViewDidScroll(platform::ui::UIScrollView& scrollView);
    void scrollViewDidEndDragging(platform::ui::UIScrollView& scrollView, bool willDecelerate);

    // ---- load more ----
    std::shared_ptr<BTableLoadMoreView> loadMoreView();
    std::shared_ptr<platform::ui::UITableViewCell> moreCell();
    void startLoadMore();
    bool hasMore() const noexcept { return hasMore_; }
    void setHasMore(bool hasMore) { hasMore_ = hasMore; }
    bool useCache() const noexcept { return useCache_; }
    void setUseCache(bool useCache) { useCache_ = useCache; }

    // ---- row pictures ----
    void loadImg(std::optional<std::string_view> url, const platform::ui::NSIndexPathRef& indexPath);
    void cacheImage(const std::string& localPath, const platform::ui::NSIndexPathRef& indexPath);
    void cacheImageForUrl(const std::string& localPath, std::string_view url);
    std::optional<std::string> imageCacheForIndexPath(const platform::ui::NSIndexPathRef& indexPath) const;
    std::optional<std::string> imageCacheForUrl(std::string_view url) const;
    const std::shared_ptr<TableImageCache>& imgCache() const noexcept { return imgCache_; }
    void setImgCache(std::shared_ptr<TableImageCache> cache) { imgCache_ = std::move(cache); }
    const std::shared_ptr<platform::OperationQueue>& queue() const noexcept { return queue_; }

    std::string className() const override { return "TableView"; }

private:
    using RowKey = std::pair<int, int>;
    struct RunningLoad {
        std::string address;
        std::weak_ptr<common::http::HttpRequest> request;
    };
    void setUp();
    TableViewLoadingDelegate* loadingDelegate(std::shared_ptr<platform::Object>& holder) const;
    bool isRunning(const RowKey& row, const std::string& address) const;
    void startPictureLoad(const RowKey& row, const platform::ui::NSIndexPathRef& indexPath, const std::string& address);
    void imageLoadEnded(const common::http::HttpRequest& request, const RowKey& row, const std::string& address);
    void deliverPicture(const std::string& path, const platform::ui::NSIndexPathRef& indexPath,
                        const std::string& address);
    TableImageCache& ensureImgCache();

    std::shared_ptr<BTableDragView> pullDownView_;
    std::shared_ptr<BTableLoadMoreView> loadMoreView_;
    std::shared_ptr<platform::OperationQueue> queue_;
    std::shared_ptr<TableImageCache> imgCache_;
    std::map<RowKey, std::string> wantedAddress_;
    std::map<RowKey, RunningLoad> running_;
    bool hasMore_ = false;
    bool useCache_ = false;
};

}  // namespace common::ext
