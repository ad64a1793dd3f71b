/*
 * Extends the platform table with three features that share the delegate found by loadingDelegate.
 * Pull to refresh and load more are driven by the scroll callbacks the screen forwards:
 * scrollViewDidEndDragging may call startUpdate, scrollViewDidScroll may call startLoadMore, and
 * each ends by calling the delegate. Row pictures flow through loadImg, startPictureLoad,
 * imageLoadEnded and deliverPicture. wantedAddress_ records the address each row last asked for,
 * running_ records the request in flight for each row, and a reply is handed on only while the two
 * still agree. Stored file paths live in a lazily made TableImageCache, keyed by row or by the MD5
 * of the escaped address.
 */
#include "src/common/ext/TableView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/network/Url.h"
#include "platform/ui/UIImage.h"
#include "src/common/ext/BTableDragView.h"
#include "src/common/ext/BTableLoadMoreView.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/ext/TableCell.h"
#include "src/common/ext/TableViewCell.h"
#include "src/common/ext/TableViewLoadingDelegate.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/common/utils/Functions.h"

namespace common::ext {

using namespace platform::ui;
using common::http::HttpRequest;

namespace {

// Top inset kept while refreshing: 5 points less than the header's visible height.
constexpr double kTablePullInset = BTableDragView::visibleHeight() - 5;
constexpr double kTableInsetAnimation = 0.2;
constexpr int kTablePictureQueueWidth = 4;

std::pair<int, int> tableRowKey(const NSIndexPath& indexPath) { return {indexPath.section(), indexPath.row()}; }

bool tablePictureArrived(const HttpRequest& request) {
    const int status = request.responseStatusCode();
    return status >= 200 && status < 300;
}

// Changes only the top edge; the other insets are kept.
void tableSetTopInset(UITableView& table, double top) {
    UIEdgeInsets inset = table.contentInset();
    inset.top = top;
    table.setContentInset(inset);
}

}  // namespace

// Requests that are still alive are cancelled with their delegates cleared, then any queued
// operations are cancelled; the completion blocks hold the table only weakly.
TableView::~TableView() {
    for (const auto& [row, load] : running_) {
        if (const auto request = load.request.lock()) request->clearDelegatesAndCancel();
    }
    if (queue_ && queue_->operationCount() > 0) queue_->cancelAllOperations();
}

void TableView::initWithFrame(const CGRect& frame) {
    UITableView::initWithFrame(frame);
    setUp();
}

void TableView::awakeFromNib() {
    UITableView::awakeFromNib();
    setUp();
}

// Runs from both the code path and the nib path, so either way the table starts with no
// separators, a white background and load more off.
void TableView::setUp() {
    setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(true);
    hasMore_ = false;
    setScrollsToTop(true);
}

void TableView::reloadData() {
    wantedAddress_.clear();
    UITableView::reloadData();
}

TableViewLoadingDelegate* TableView::loadingDelegate(std::shared_ptr<platform::Object>& holder) const {
    holder = delegate();
    // holder keeps the delegate alive while the returned raw pointer is used; the result is null
    // when the delegate lacks the loading interface.
    return dynamic_cast<TableViewLoadingDelegate*>(holder.get());
}

// ---- pull down ----

void TableView::supportPullDown(bool support) {
    if (!support) {
        if (pullDownView_) pullDownView_->removeFromSuperview();
        pullDownView_.reset();
        return;
    }
    if (pullDownView_) return;
    const CGRect b = bounds();
    // The header is as large as the table and sits 2 points above the first row: with a
    // 480-point-high table, its top is at -482.
    pullDownView_ =
        BTableDragView::create(CGRectMake(b.origin.x, -2 - b.size.height, b.size.width, b.size.height), true);
    addSubview(pullDownView_);
}

void TableView::startUpdate() {
    if (!pullDownView_) return;
    pullDown();
    if (!isDragging()) setContentOffset(CGPointMake(contentOffset().x, -kTablePullInset));
    std::shared_ptr<platform::Object> holder;
    if (TableViewLoadingDelegate* listener = loadingDelegate(holder)) listener->update();
}

void TableView::pullDown() {
    if (!pullDownView_) return;
    UIView::animateWithDuration(kTableInsetAnimation, [this] { tableSetTopInset(*this, kTablePullInset); });
    pullDownView_->setState(BTableDragView::kStateLoading);
}

void TableView::updateFinished() {
    // Stops a pending inset animation before animating the top inset back to 0.
    layer()->removeAllAnimations();
    UIView::animateWithDuration(kTableInsetAnimation, [this] { tableSetTopInset(*this, 0); });
    if (pullDownView_) pullDownView_->setState(BTableDragView::kStateDone);
    if (loadMoreView_) loadMoreView_->stop();
}

void TableView::scrollViewDidScroll(UIScrollView& scrollView) {
    if (pullDownView_) pullDownView_->followDrag(scrollView);
    // isLoading makes the row fire once until it is stopped; loadMoreView also creates the row on
    // first use.
    if (!hasMore_ || loadMoreView()->isLoading()) return;
    const double y = scrollView.contentOffset().y;
    // Fires past the bottom edge: with 1000 points of content in a 480-point view, at any offset
    // above 520.
    if (y > scrollView.contentSize().height - scrollView.bounds().size.height) startLoadMore();
}

void TableView::scrollViewDidEndDragging(UIScrollView& scrollView, bool) {
    if (pullDownView_ && pullDownView_->isPulledPast(scrollView)) startUpdate();
}

// ---- load more ----

std::shared_ptr<BTableLoadMoreView> TableView::loadMoreView() {
    if (loadMoreView_) return loadMoreView_;
    loadMoreView_ = BTableLoadMoreView::create(CGRectZero);
    loadMoreView_->addTarget(TargetAction(selfAs<TableView>(), &TableView::startLoadMore), UIControlEventTouchUpInside);
    loadMoreView_->stop();
    return loadMoreView_;
}

std::shared_ptr<UITableViewCell> TableView::moreCell() {
    std::shared_ptr<UITableViewCell> cell = dequeueReusableCellWithIdentifier(kMoreCellIdentifier);
    // A dequeued cell is reused only if it is a TableViewCell; the single load-more view moves
    // into whichever cell asked last.
    auto moreCell = std::dynamic_pointer_cast<TableViewCell>(cell);
    if (!moreCell) moreCell = TableViewCell::create(UITableViewCellStyleDefault, kMoreCellIdentifier);
    moreCell->setContentView(loadMoreView());
    return moreCell;
}

void TableView::startLoadMore() {
    loadMoreView()->start();
    platform::log("startLoadMore start");
    std::shared_ptr<platform::Object> holder;
    if (TableViewLoadingDelegate* listener = loadingDelegate(holder)) listener->loadMore();
}

// ---- row pictures ----

void TableView::loadImg(std::optional<std::string_view> url, const NSIndexPathRef& indexPath) {
    // Only http(s) addresses are fetched; the address is escaped before parsing, and the cache
    // keys below use the same escaping.
    if (!indexPath || !common::utils::isHttpUrl(url)) return;
    const std::optional<platform::net::Url> parsed = platform::net::Url::parse(escapePictureAddress(*url));
    if (!parsed) {
        platform::logf("[DEBUG] %@", platform::format("[TableView] loadImg error:%@", {std::string(*url)}));
        return;
    }
    const RowKey row = tableRowKey(*indexPath);
    const std::string& address = parsed->absoluteString();
    // The wanted address is recorded even when a load is already running, so that running load
    // still gets delivered for this row.
    wantedAddress_[row] = address;
    if (isRunning(row, address)) return;
    startPictureLoad(row, indexPath, address);
}

bool TableView::isRunning(const RowKey& row, const std::string& address) const {
    const auto found = running_.find(row);
    // An expired request has ended or been freed, so the same address may be loaded again.
    return found != running_.end() && found->second.address == address && !found->second.request.expired();
}

void TableView::startPictureLoad(const RowKey& row, const NSIndexPathRef& indexPath, const std::string& address) {
    if (!queue_) {
        queue_ = platform::OperationQueue::create();
        queue_->setMaxConcurrentOperationCount(kTablePictureQueueWidth);
    }
    platform::logf("[DEBUG] %@", platform::format("loadImg:%@", {address}));
    // If no request can be made, nothing is recorded in running_, so a later loadImg for this row
    // tries again.
    std::shared_ptr<HttpRequest> request = makeCachedPictureRequest(platform::net::Url::parse(address));
    if (!request) return;
    // The index path travels in userInfo so the reply can find the row's cell.
    request->setUserInfo(platform::Dictionary::of({{"indexPath", platform::Value(indexPath)}}));
    const std::weak_ptr<TableView> weakSelf = selfAs<TableView>();
    const std::weak_ptr<HttpRequest> weakRequest = request;
    // One block serves both success and failure; the weak captures keep neither the table nor the
    // request alive, and the call is skipped when either is gone.
    const auto ended = [weakSelf, weakRequest, row, address] {
        const auto self = weakSelf.lock();
        const auto finished = weakRequest.lock();
        if (self && finished) self->imageLoadEnded(*finished, row, address);
    };
    request->setCompletionBlock(ended);
    request->setFailedBlock(ended);
    // Replaces any earlier entry for this row; the older request runs on, but when it ends it will
    // not erase this entry.
    running_[row] = RunningLoad{address, request};
    queue_->addOperation(request);
}

void TableView::imageLoadEnded(const HttpRequest& request, const RowKey& row, const std::string& address) {
    const auto found = running_.find(row);
    // Removes only this request's own entry, checked by identity.
    if (found != running_.end() && found->second.request.lock().get() == &request) running_.erase(found);
    const platform::ErrorRef error = request.error();
    // A transport error or a status outside 200-299 is logged and dropped.
    if (error || !tablePictureArrived(request)) {
        const std::string reason =
            error ? error->localizedDescription() : "HTTP status " + std::to_string(request.responseStatusCode());
        platform::logf("[DEBUG] %@", platform::format("[TableView] loadImg error:%@", {reason}));
        return;
    }
    const std::optional<std::string> path = request.downloadDestinationPath();
    const NSIndexPathRef indexPath = platform::Value(request.userInfo())["indexPath"].as<NSIndexPath>();
    const auto wanted = wantedAddress_.find(row);
    // The reply is dropped if the row now wants another address, for example after reloadData
    // cleared the record or loadImg asked for a new picture.
    if (!path || !indexPath || wanted == wantedAddress_.end() || wanted->second != address) return;
    deliverPicture(*path, indexPath, address);
}

void TableView::deliverPicture(const std::string& path, const NSIndexPathRef& indexPath, const std::string& address) {
    const std::shared_ptr<UITableViewCell> cell = cellForRowAtIndexPath(indexPath);
    // If the table gives no cell for the row, nothing is shown or stored.
    if (!cell) return;
    if (auto* pathCell = dynamic_cast<TableViewCell*>(cell.get())) {
        pathCell->setImgLocalPath(path);
    } else if (auto* imageCell = dynamic_cast<TableCell*>(cell.get())) {
        imageCell->setImg(UIImage::imageWithContentsOfFile(path));
    }
    std::shared_ptr<platform::Object> holder;
    TableViewLoadingDelegate* listener = loadingDelegate(holder);
    // A delegate that handles pictures takes the path instead of the address cache.
    if (listener && listener->handlesCacheImage()) {
        listener->cacheImageForIndexPath(path, indexPath);
        return;
    }
    cacheImageForUrl(path, address);
}

TableImageCache& TableView::ensureImgCache() {
    if (!imgCache_) imgCache_ = std::make_shared<TableImageCache>();
    return *imgCache_;
}

void TableView::cacheImage(const std::string& localPath, const NSIndexPathRef& indexPath) {
    if (!indexPath) return;
    ensureImgCache().byIndexPath[tableRowKey(*indexPath)] = localPath;
}

void TableView::cacheImageForUrl(const std::string& localPath, std::string_view url) {
    // The key is the MD5 of the escaped address, the same as in imageCacheForUrl, so any address
    // that escapes to the same text finds the entry.
    ensureImgCache().byUrl[common::utils::md5(escapePictureAddress(url))] = localPath;
}

std::optional<std::string> TableView::imageCacheForIndexPath(const NSIndexPathRef& indexPath) const {
    if (!imgCache_ || !indexPath) return std::nullopt;
    const auto found = imgCache_->byIndexPath.find(tableRowKey(*indexPath));
    if (found == imgCache_->byIndexPath.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> TableView::imageCacheForUrl(std::string_view url) const {
    if (!imgCache_) return std::nullopt;
    const auto found = imgCache_->byUrl.find(common::utils::md5(escapePictureAddress(url)));
    if (found == imgCache_->byUrl.end()) return std::nullopt;
    return found->second;
}

}  // namespace common::ext
