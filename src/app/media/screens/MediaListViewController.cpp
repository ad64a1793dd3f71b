/*
 * Shows a paged media list whose rows come from the local media store for the group gid(), a hash
 * of the list address with param_. reload shows the stored rows at once and fetches only when the
 * group is empty or stale. The fetch runs from startUpdate through update and loadFromOffset to
 * requestFinished, which re-reads the stored count into offset_. Row 0 may be the hot carousel
 * held in hotView_ and moved between cells, and the last row may be load-more. Type bar selections
 * rewrite the configuration's addresses and reload. Row picture downloads are tracked in
 * wantedPictures_ and written back through cacheImageForIndexPath.
 */
#include "src/app/media/screens/MediaListViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINib.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/Utils.h"
#include "src/app/media/MediaApi.h"
#include "src/app/media/views/MediaTableViewCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/common/utils/Functions.h"

namespace app::media {

using namespace platform::ui;
using platform::Value;

namespace {

// The same localized message is used for unusable replies and for failed requests.
constexpr const char* kNetworkFailedMessage = "Network connection failed!";
constexpr double kTypeBarAnimation = 0.3;
// The carousel is inset by this amount on each side of its cell.
constexpr CGFloat kHotInset = 15;

}  // namespace

// ---- addresses ----

std::optional<std::string> MediaListViewController::typeApi() const {
    // Without a configuration there are no addresses, so gid() is empty and reload and
    // loadFromOffset do nothing.
    return config() ? config()->typeApi() : std::nullopt;
}

std::optional<std::string> MediaListViewController::listApi() const {
    return config() ? config()->listApi() : std::nullopt;
}

std::optional<std::string> MediaListViewController::hotApi() const {
    return config() ? config()->hotApi() : std::nullopt;
}

std::optional<std::string> MediaListViewController::gid() const {
    const std::optional<std::string> list = listApi();
    if (!list) return std::nullopt;
    // The group changes with the list address or param_, so each tab's list reads and fills its
    // own group.
    return common::utils::md5(core::Utils::url(*list, param_));
}

// This is recomputed on every call, so changing the hot address adds or removes row 0 and shifts
// every item row by one.
bool MediaListViewController::hasHotMedia() const { return common::utils::isHttpUrl(hotApi()); }

std::shared_ptr<MediaApi> MediaListViewController::mediaApi() const {
    auto api = MediaApi::initWithConfig(config().get());
    // A subclass's default addresses count as the configuration's.
    api->setTypeApi(typeApi());
    api->setListApi(listApi());
    api->setHotApi(hotApi());
    return api;
}

std::optional<platform::net::Url> MediaListViewController::requestURL() const {
    const std::optional<std::string> list = listApi();
    if (!list) return std::nullopt;
    // A copy is used so that "offset" never ends up in param_ and so never changes gid().
    platform::DictRef query = param_ ? param_->mutableCopy() : platform::Dictionary::make();
    query->set("offset", offset_);
    return platform::net::Url::parse(core::Utils::url(*list, query));
}

void MediaListViewController::setParam(const platform::DictRef& param) {
    param_ = param ? param->mutableCopy() : nullptr;
}

bool MediaListViewController::hasMore() const { return tableView() && tableView()->hasMore(); }

void MediaListViewController::setHasMore(bool hasMore) {
    if (tableView()) tableView()->setHasMore(hasMore);
}

// ---- life cycle ----

void MediaListViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    tableView()->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // The type bar is added only when typeApi is an http(s) address.
    addTypeView(typeApi());
    tableView()->supportPullDown(true);
    // reload shows the stored rows first and fetches only when needed.
    reload();
}

void MediaListViewController::reset() {
    AppBaseTableViewController::reset();
    // The carousel's timer is stopped before the view is dropped; hotCell builds a new carousel on
    // the next display.
    if (hotView_) hotView_->stopTimer();
    hotView_.reset();
    // Clearing pending picture requests makes cacheImageForIndexPath ignore downloads that finish
    // after the reset.
    wantedPictures_.clear();
}

void MediaListViewController::addTypeView(const std::optional<std::string>& address) {
    if (!common::utils::isHttpUrl(address)) return;
    // An existing bar is reused, and only its delegate and address are set again, so repeated
    // calls never stack bars.
    auto bar = std::dynamic_pointer_cast<MediaTypeView>(topTabbar());
    if (!bar) {
        platform::log("addType");
        const CGRect f = frame();
        // The bar starts kTypeBarHeight above the frame's top, for example at y -44 for a frame at
        // 0. layoutTableBelow later moves the table under it.
        bar = MediaTypeView::create(CGRectMake(f.origin.x, f.origin.y - kTypeBarHeight, f.size.width, kTypeBarHeight));
        bar->setSelecteColor(config() ? config()->color() : nullptr);
        view()->addSubview(bar);
        setTopTabbar(bar);
    }
    bar->setDelegate(selfAs<MediaListViewController>());
    bar->setApi(*address);
}

// ---- loading ----

bool MediaListViewController::isStale(const std::string& gid) const {
    const std::string key = mediaUpdateKey(gid);
    const std::optional<std::string> stored = core::DBCache::valueForKey(key);
    platform::logf("[reload] last request time:%@", stored ? Value(*stored) : Value());
    // The stored value is only logged; staleness uses the stored time. For example, a stored time
    // of 1000 and now 5000 gives 4000, which is over 3600, so the group is stale.
    return platform::Clock::now() - core::DBCache::doubleForKey(key) > kFreshSeconds;
}

void MediaListViewController::reload() {
    platform::log("[reload]");
    const std::optional<std::string> group = gid();
    // With no group or no table, nothing is shown.
    if (!group || !tableView()) return;
    // offset_ starts as the stored row count, so cached rows show without waiting for the network.
    offset_ = Media::getMediaCount(*group);
    setHasMore(false);
    // Only a non-empty group with a list address is checked. An empty group is already at 0 and
    // will fetch.
    if (offset_ != 0 && listApi()) {
        if (isStale(*group)) offset_ = 0;
        else platform::log("[MediaListViewController] reload from cache");
    }
    // With 25 stored rows, load-more shows. With 7 it does not. With 0, update sets it from the
    // first page.
    setHasMore(offset_ >= kPageSize);
    // The carousel's request is captured before reloadData, because rebuilding row 0 calls
    // hotCell, whose setApi may start a new request.
    const std::shared_ptr<common::http::HttpRequest> hotBefore = hotView_ ? hotView_->request() : nullptr;
    tableView()->reloadData();
    // A fresh cached group needs no network.
    if (offset_ != 0) return;
    platform::log("[reload] request");
    // The carousel row just built may have started the carousel's load (a new address); the
    // update below must not ask again, even if that load is over already.
    hotLoadStartedByReload_ = hotView_ && hotView_->request() && hotView_->request() != hotBefore;
    tableView()->startUpdate();
    // The flag only covers the update run by that startUpdate; clearing it lets later pull-down
    // refreshes reload the carousel.
    hotLoadStartedByReload_ = false;
}

void MediaListViewController::update() {
    // A carousel that is loading already, or whose load this reload started, is not asked twice.
    const bool hotLoading = hotView_ && hotView_->request() && !hotView_->request()->isFinished();
    // A pull-down refresh also reloads the carousel, unless it is already loading.
    if (hotView_ && !hotLoading && !hotLoadStartedByReload_) hotView_->reload();
    // The first page is fetched from 0, and requestFinished then sets offset_ from the stored
    // count.
    offset_ = 0;
    loadFromOffset();
}

void MediaListViewController::loadMore() { loadFromOffset(); }

void MediaListViewController::loadFromOffset() {
    if (!listApi()) return;
    const std::weak_ptr<MediaListViewController> weakSelf = selfAs<MediaListViewController>();
    auto request = mediaApi()->loadMediasByParams(
        nullptr, offset_, gid(),
        [weakSelf](const MediaList& medias) {
            auto self = weakSelf.lock();
            if (!self) return;
            // A page of kPageSize items may have more behind it; a missing reply ends paging.
            self->setHasMore(medias && medias->size() >= kPageSize);
            // The rows come from the store, not the reply, so the reply only decides hasMore.
            self->requestFinished();
            // A reply that is not a list is as good as no reply.
            if (!medias) self->showMessageAndFadeOut(NSLocalizedString(kNetworkFailedMessage));
        },
        [weakSelf](const platform::ErrorRef& error) {
            platform::logf("request error:%@", error ? Value(error) : Value());
            auto self = weakSelf.lock();
            if (!self) return;
            // A failed request stops paging and keeps the rows already stored.
            self->setHasMore(false);
            self->requestFinished();
            self->showMessageAndFadeOut(NSLocalizedString(kNetworkFailedMessage));
        });
    setRequest(request, kLoadMediasKey);
}

void MediaListViewController::requestFinished() {
    platform::log("requestFinished...");
    const std::optional<std::string> group = gid();
    // offset_ becomes the stored count, for example 20 after a second full page.
    offset_ = group ? Media::getMediaCount(*group) : 0;
    if (!tableView()) return;
    // Rows first: closing the refresh scrolls, and the table starts loading more when it
    // scrolls past the end of content it has not yet resized.
    tableView()->reloadData();
    tableView()->updateFinished();
    // An empty group is scrolled back to the top.
    if (offset_ == 0) tableView()->setContentOffset(CGPointMake(0, 0));
}

// ---- rows ----

int MediaListViewController::totalRows() const {
    const int rows = offset_ + (hasHotMedia() ? 1 : 0);
    // For example, 20 items plus the carousel gives 21 rows, and 22 with load-more. With no rows
    // at all, no load-more row is added.
    return rows > 0 && hasMore() ? rows + 1 : rows;
}

CGFloat MediaListViewController::heightForRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    const int row = indexPath->row();
    if (row == 0 && hasHotMedia()) return kHotRowHeight;
    // The last row is load-more while more may follow, for example row 21 of 22.
    if (hasMore() && row == totalRows() - 1) return kMoreRowHeight;
    return kItemRowHeight;
}

std::shared_ptr<UITableViewCell> MediaListViewController::cellForRowAtIndexPath(UITableView& table,
                                                                                const NSIndexPathRef& indexPath) {
    const int row = indexPath->row();
    if (row == 0 && hasHotMedia()) return hotCell(table);
    if (hasMore() && row == totalRows() - 1) return tableView()->moreCell();
    return itemCell(table, indexPath);
}

std::shared_ptr<UITableViewCell> MediaListViewController::hotCell(UITableView& table) {
    std::shared_ptr<UITableViewCell> cell = table.dequeueReusableCellWithIdentifier(kHotCellIdentifier);
    if (!cell) {
        cell = UITableViewCell::create(UITableViewCellStyleDefault, kHotCellIdentifier);
        // The frame is set only on a new cell, so a carousel built just below takes its bounds
        // from the hot row height.
        cell->setFrame(CGRectMake(0, 0, table.bounds().size.width, kHotRowHeight));
    }
    // One carousel per screen: a new cell takes the one there is, so its loaded pages and its
    // request stay (a second carousel would ask the backend again).
    if (!hotView_) {
        const CGRect b = cell->contentView()->bounds();
        hotView_ = MediaHotView::create(
            CGRectMake(b.origin.x + kHotInset, b.origin.y, b.size.width - 2 * kHotInset, b.size.height));
        hotView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        hotView_->setBottomLineColor(config() ? config()->color() : nullptr);
        hotView_->setDelegate(selfAs<MediaListViewController>());
    }
    // The single carousel is moved into whichever cell shows row 0 now.
    if (hotView_->superview() != cell->contentView()) {
        hotView_->removeFromSuperview();
        cell->contentView()->addSubview(hotView_);
    }
    // setApi runs on every display; reload detects a carousel load started here by comparing
    // requests before and after.
    hotView_->setApi(hotApi());
    return cell;
}

std::shared_ptr<UITableViewCell> MediaListViewController::itemCell(UITableView& table,
                                                                   const NSIndexPathRef& indexPath) {
    const int row = indexPath->row();
    const std::optional<std::string> group = gid();
    // itemIndex skips the carousel row: row 3 with a carousel reads item 2. Without a group the
    // media is null.
    const MediaRef media = group ? Media::getMediaAtIndex(itemIndex(row), *group) : nullptr;
    const bool pictured = media && common::utils::isHttpUrl(media->pic());
    // The nib name doubles as the reuse identifier, so picture and plain cells are never reused
    // for each other.
    const char* nib = pictured ? kMediaCellNib2 : kMediaCellNib;
    auto cell = std::dynamic_pointer_cast<MediaTableViewCell>(table.dequeueReusableCellWithIdentifier(nib));
    if (!cell) cell = MediaTableViewCell::loadFromNib(nib);
    cell->setMedia(media);
    // The row's earlier picture request is dropped first, so a reused row does not receive a
    // picture meant for an item it no longer shows.
    wantedPictures_.erase(row);
    auto pictureCell = std::dynamic_pointer_cast<MediaTableViewCell2>(cell);
    // A plain item, or a cell that is not the picture cell class, needs no image.
    if (!pictured || !pictureCell) return cell;
    const Text& cachePic = media->cachePic();
    // With no cached file, the image is cleared, the row's request is recorded, and the download
    // result arrives in cacheImageForIndexPath.
    if (!cachePic || cachePic->empty()) {
        pictureCell->setImg(nullptr);
        wantedPictures_[row] = WantedPicture{media->mediaId(), *media->pic()};
        tableView()->loadImg(media->pic(), indexPath);
    } else {
        platform::log("read Media.cachePic");
        // A cached file is shown directly, with no download.
        pictureCell->setImgFile(*cachePic);
    }
    return cell;
}

NSIndexPathRef MediaListViewController::willSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& indexPath) {
    // The carousel row cannot be selected; every other row, load-more included, passes through.
    if (indexPath && indexPath->row() == 0 && hasHotMedia()) return nullptr;
    return indexPath;
}

void MediaListViewController::cacheImageForIndexPath(const std::string& localPath, const NSIndexPathRef& indexPath) {
    if (!indexPath || !tableView()) return;
    const auto wanted = wantedPictures_.find(indexPath->row());
    // A row with no recorded request is ignored, for example after reset.
    if (wanted == wantedPictures_.end()) return;
    // Only the item whose row asked gets the picture, even if the row shows another by now.
    auto cell = std::dynamic_pointer_cast<MediaTableViewCell2>(tableView()->cellForRowAtIndexPath(indexPath));
    // The picture is dropped if the cell now shows a different item from the one its row asked
    // for.
    if (!cell || !cell->media() || cell->media()->mediaId() != wanted->second.mediaId) return;
    const int mediaId = wanted->second.mediaId;
    wantedPictures_.erase(wanted);
    // The stored path lets later itemCell calls read cachePic instead of downloading again.
    Media::recordPicturePath(mediaId, localPath);
    cell->setImgFile(localPath);
}

// ---- type tabs and carousel ----

void MediaListViewController::mediaTypeViewDidSelected(MediaTypeView& bar, const platform::DictRef& param) {
    // A copy is edited, so the bar's dictionary is never modified.
    platform::DictRef query = param ? param->mutableCopy() : platform::Dictionary::make();
    std::optional<std::string> list = listApi();
    const Value hot = query->get("hot");
    query->remove("hot");
    // A string "hot" value becomes the hot address; anything else clears it and so removes the
    // carousel row.
    const std::optional<std::string> newHot = hot.isString() ? std::optional<std::string>(hot.str()) : std::nullopt;
    for (const std::string& key : query->keys()) {
        const Value value = query->get(key);
        // Any http(s) string value replaces the list address and leaves the query; with several,
        // the last one iterated wins.
        if (!value.isString() || !common::utils::isHttpUrl(value.str())) continue;
        list = value.str();
        query->remove(key);
    }
    query->remove("name");
    // A configuration is created when none exists, so the new addresses have somewhere to live.
    if (!config()) setConfig(core::AppConf::create(Value()));
    // The remaining query is folded into the list address, which changes gid() so the tab reads
    // its own group.
    config()->setListApi(list ? std::optional<std::string>(core::Utils::url(*list, query)) : std::nullopt);
    config()->setHotApi(newHot);
    offset_ = 0;
    // The bar has its rows by now: the table starts below its final height.
    layoutTableBelow(bar.frame().origin.y + bar.frame().size.height - frame().origin.y);
    reload();
}

std::shared_ptr<common::http::HttpRequest> MediaListViewController::mediaTypeViewLoadTypes(MediaTypeView& view,
                                                                                           const std::string& api) {
    const std::weak_ptr<MediaTypeView> weak = view.selfAs<MediaTypeView>();
    return MediaApi::loadTypes(api, [weak](const platform::Value& reply) {
        auto bar = weak.lock();
        // The reply goes to the bar's typesLoaded; if the bar is gone, the callback returns false.
        return bar && bar->typesLoaded(reply);
    });
}

std::shared_ptr<common::http::HttpRequest> MediaListViewController::mediaHotViewLoadHotList(
    MediaHotView& view, const std::string& api, const std::optional<std::string>& gid) {
    return loadCarousel(view, api, gid);
}

std::shared_ptr<common::http::HttpRequest> MediaListViewController::loadCarousel(
    MediaHotView& view, const std::string& api, const std::optional<std::string>& gid) {
    // A fresh MediaApi holding only the hot address lets this static loader work without an owning
    // controller.
    auto mediaApi = std::make_shared<MediaApi>();
    mediaApi->setHotApi(api);
    const std::weak_ptr<MediaHotView> weak = view.selfAs<MediaHotView>();
    return mediaApi->loadHotMediasByParams(
        nullptr, gid,
        [weak](const MediaList&) {
            // Only success or failure reaches the carousel; the reply's list is not passed on
            // here.
            if (auto hot = weak.lock()) hot->setup();
        },
        [weak](const platform::ErrorRef& error) {
            if (auto hot = weak.lock()) hot->hotListFailed(error);
        });
}

void MediaListViewController::mediaTypeViewWillShowWithTypes(MediaTypeView& bar, const platform::ArrayRef&) {
    platform::log("[MediaListViewController] willShowWithTypes");
    // The bar's height is read now and captured by value for the animation.
    const CGFloat height = bar.frame().size.height;
    const std::weak_ptr<MediaListViewController> weakSelf = selfAs<MediaListViewController>();
    UIView::animateWithDuration(kTypeBarAnimation, [weakSelf, height] {
        if (auto self = weakSelf.lock()) self->layoutTableBelow(height);
    });
}

void MediaListViewController::layoutTableBelow(CGFloat barHeight) {
    if (!tableView()) return;
    const CGRect f = frame();
    // For example, a frame of 0,0,320,480 and a 44-point bar give a table frame of 0,44,320,436.
    tableView()->setFrame(CGRectMake(f.origin.x, f.origin.y + barHeight, f.size.width, f.size.height - barHeight));
}

void MediaListViewController::mediaHotViewDidSelectedItem(MediaHotView&, const MediaRef&) {
    // Selecting a carousel item only logs here.
    platform::log("mediaHotView didSelectedItem");
}

void MediaListViewController::tabBarDidSelectItem(const Value& item) {
    platform::logf("tabBar didSelectItem:%@", item);
}

}  // namespace app::media
