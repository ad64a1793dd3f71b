/*
 * Builds and drives the carousel of hot items: a paging scroll view of picture pages under a
 * translucent bar with a caption and an "n/N" counter, and a thin coloured line along the bottom.
 * setApi derives the group and calls reload, which asks the delegate for the list request; when it
 * ends, setup reads the group's stored items and lays out N+2 pages with a wrap-around copy at
 * each end. setup also downloads each page's picture on the view's own queue and starts the timer.
 * The scroll callbacks and the timer share curPageNo_, and updateScrollOffset moves a copy page to
 * its real page before each timed step.
 */
#include "src/app/media/views/MediaHotView.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/network/Url.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/app/core/BackendCall.h"
#include "src/common/ext/CachedPictureRequest.h"
#include "src/common/ext/ThumbnailCache.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/common/utils/Functions.h"

namespace app::media {

using namespace platform::ui;
using common::http::HttpRequest;

namespace {

constexpr CGFloat kHotBarHeight = 36;
constexpr CGFloat kHotPageLabelWidth = 48;
constexpr CGFloat kHotCaptionInset = 8;
constexpr CGFloat kHotLineHeight = 3;
constexpr double kHotFontSize = 16;

// Shared style of the bar's two labels: 16-point white single-line text, shadowed one point up and
// left in black, on a clear background.
std::shared_ptr<UILabel> hotViewLabel(const CGRect& frame) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::systemFontOfSize(kHotFontSize));
    label->setTextColor(UIColor::whiteColor());
    label->setShadowColor(UIColor::blackColor());
    label->setShadowOffset(CGSizeMake(-1, -1));
    label->setBackgroundColor(UIColor::clearColor());
    label->setNumberOfLines(1);
    return label;
}

// The picture of an item: its big picture when that is an address, else its picture.
std::optional<std::string> hotViewPicture(const Media& item) {
    // An item with neither an http(s) big picture nor an http(s) picture starts no download, and
    // its page stays blank.
    if (common::utils::isHttpUrl(item.bigPic())) return item.bigPic();
    if (common::utils::isHttpUrl(item.pic())) return item.pic();
    return std::nullopt;
}

}  // namespace

// Picture loads are held only weakly, so only those still alive get their delegates cleared and
// are cancelled.
MediaHotView::~MediaHotView() {
    stopTimer();
    cancelRequest();
    for (const auto& load : pictureLoads_)
        if (const auto request = load.lock()) request->clearDelegatesAndCancel();
}

void MediaHotView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    const CGSize size = frame.size;
    scrollView_ = UIScrollView::create(CGRectMake(0, 0, size.width, size.height));
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView_->setBackgroundColor(UIColor::clearColor());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setClipsToBounds(true);
    // Being the scroll view's delegate is what lets scrollViewDidScroll and
    // scrollViewDidEndDecelerating keep curPageNo_ and the labels in step with the offset.
    scrollView_->setDelegate(shared_from_this());
    addSubview(scrollView_);

    auto bar = UIView::create(CGRectMake(0, size.height - kHotBarHeight, size.width, kHotBarHeight));
    bar->setBackgroundColor(UIColor::colorWithWhite(0.2, 0.6));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    // The caption keeps off the bar's left edge.
    descLabel_ = hotViewLabel(
        CGRectMake(kHotCaptionInset, 0, size.width - kHotPageLabelWidth - kHotCaptionInset, kHotBarHeight));
    descLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    pageLabel_ = hotViewLabel(CGRectMake(size.width - kHotPageLabelWidth, 0, kHotPageLabelWidth, kHotBarHeight));
    pageLabel_->setTextAlignment(NSTextAlignmentCenter);
    pageLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    bar->addSubview(descLabel_);
    bar->addSubview(pageLabel_);
    addSubview(bar);

    queue_ = platform::OperationQueue::create();
    // Added after the bar, so the 3-point line is drawn over the bar's bottom edge.
    lineView_ = UIView::create(CGRectMake(0, size.height - kHotLineHeight, size.width, kHotLineHeight));
    lineView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    addSubview(lineView_);
}

void MediaHotView::setBottomLineColor(UIColorRef color) {
    bottomLineColor_ = std::move(color);
    lineView_->setBackgroundColor(bottomLineColor_);
}

// ---- the hot list ----

void MediaHotView::setApi(const std::optional<std::string>& api) {
    // A missing address, one that is not http(s), or the current one returns before the group or
    // the load change, so setting the same address twice starts only one load.
    if (!common::utils::isHttpUrl(api) || api == api_) return;
    api_ = api;
    // Not MD5 of the address alone: a carousel on its list's own address (the recommended
    // videos) would then share the list's group, and each carousel load (a first page) would
    // replace the list's later pages. The mark keeps the two groups apart.
    gid_ = common::utils::md5("hot:" + *api);
    platform::logf("[MediaHotView]setApi:%@", *api);
    reload();
}

void MediaHotView::cancelRequest() {
    if (request_) request_->clearDelegatesAndCancel();
    request_.reset();
}

void MediaHotView::reload() {
    // The running load is dropped first, so only the newest request is left in request_; with no
    // address or no delegate, request_ stays empty.
    cancelRequest();
    if (!api_) return;
    if (auto owner = delegate()) request_ = owner->mediaHotViewLoadHotList(*this, *api_, gid_);
}

void MediaHotView::hotListFailed(const platform::ErrorRef& error) {
    platform::logf("request error:%@", error ? platform::Value(error) : platform::Value());
    // Even after a failure the pages are rebuilt from what the group already stores.
    setup();
}

// ---- pages ----

CGFloat MediaHotView::pageWidth() const { return scrollView_->bounds().size.width; }

void MediaHotView::setup() {
    // The timer stops before the pages go, so no timed step scrolls a row that is half rebuilt.
    stopTimer();
    imgViews_.clear();
    pictureDecodes_.clear();
    // Iterates over a copy because each removeFromSuperview changes the scroll view's own subview
    // list.
    for (const auto& subview : std::vector<UIViewRef>(scrollView_->subviews())) subview->removeFromSuperview();
    mediaList_ = gid_ ? Media::getMediaList(*gid_) : std::vector<MediaRef>();
    pageCount_ = static_cast<int>(mediaList_.size());
    // With no items the row stays empty and the timer stays stopped.
    if (pageCount_ == 0) return;
    pageLabel_->setText(platform::fmt("1/%d", pageCount_));
    const CGSize size = scrollView_->bounds().size;
    // Example: three items on a 320-wide view give a content width of 1600, where page 0 copies
    // item 2, pages 1 to 3 show items 0 to 2, and page 4 copies item 0.
    scrollView_->setContentSize(CGSizeMake(size.width * (pageCount_ + 2), size.height));
    addItem(pageCount_ - 1, 0);
    for (int i = 0; i < pageCount_; ++i) addItem(i, i + 1);
    addItem(0, pageCount_ + 1);
    // A page from an earlier build is kept while it still exists; otherwise, as on the first
    // build, the carousel opens on page 1.
    if (curPageNo_ < 1 || curPageNo_ > pageCount_) curPageNo_ = 1;
    updateDesc();
    loadImgs();
    scrollToPage(curPageNo_, false);
    startTimer();
}

void MediaHotView::addItem(int index, int page) {
    const CGSize size = scrollView_->bounds().size;
    auto imageView = UIImageView::create(CGRectMake(size.width * page, 0, size.width, size.height));
    // The tag is the item index, not the page, so a copy page resolves to the same item in
    // loadImgs and tapImg.
    imageView->setTag(index);
    imageView->setContentMode(UIViewContentModeScaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setUserInteractionEnabled(true);
    imageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    imageView->addGestureRecognizer(
        UITapGestureRecognizer::create(TargetAction(selfAs<MediaHotView>(), &MediaHotView::tapImg)));
    scrollView_->addSubview(imageView);
    imgViews_.push_back(imageView);
}

void MediaHotView::loadImgs() {
    // Released loads are pruned so the list does not grow with every setup.
    std::erase_if(pictureLoads_, [](const std::weak_ptr<HttpRequest>& load) { return load.expired(); });
    // Each of the N+2 pages gets its own request, so the first and last items are requested twice.
    for (const auto& imageView : imgViews_) {
        const std::optional<std::string> picture = hotViewPicture(*mediaList_[imageView->tag()]);
        if (!picture) continue;
        std::shared_ptr<HttpRequest> request = common::ext::makeCachedPictureRequest(
            platform::net::Url::parse(common::ext::escapePictureAddress(*picture)));
        if (!request) continue;
        const std::weak_ptr<MediaHotView> weakSelf = selfAs<MediaHotView>();
        const std::weak_ptr<UIImageView> weakView = imageView;
        const std::weak_ptr<HttpRequest> weakRequest = request;
        // The callback holds the carousel, the page and the request only weakly, so a finished
        // download neither keeps a removed page alive nor reaches a destroyed carousel; a
        // non-success status or no download file shows nothing.
        request->setCompletionBlock([weakSelf, weakView, weakRequest] {
            const auto self = weakSelf.lock();
            const auto view = weakView.lock();
            const auto done = weakRequest.lock();
            const int status = done ? done->responseStatusCode() : 0;
            if (!self || !view || !core::BackendReply::isHttpSuccessStatus(status) || !done->downloadDestinationPath())
                return;
            self->showPictureFile(view, *done->downloadDestinationPath());
        });
        request->setFailedBlock([weakRequest] {
            if (const auto failed = weakRequest.lock())
                platform::logf("[MediaHotView] picture error:%@",
                               failed->error() ? platform::Value(failed->error()) : platform::Value());
        });
        pictureLoads_.push_back(request);
        queue_->addOperation(request);
    }
}

// Decoded on the thumbnail worker: a page's picture arriving while the list scrolls costs the
// frame no decoding.
void MediaHotView::showPictureFile(const std::shared_ptr<UIImageView>& view, const std::string& path) {
    const std::weak_ptr<UIImageView> weakView = view;
    // The returned handle is kept in pictureDecodes_ until the next setup or destruction; the
    // image is set only if the page still exists.
    pictureDecodes_.push_back(common::ext::ThumbnailCache::shared()->load(
        path, common::ext::ThumbnailFit{view->bounds().size, view->contentMode()}, [weakView](const UIImageRef& image) {
            if (const auto shown = weakView.lock()) shown->setImage(image);
        }));
}

int MediaHotView::getCurVideoIndex() const {
    // Example with three items: page 0 shows item 2, page 2 shows item 1, and page 4 shows 4 - 3 -
    // 1 = item 0.
    if (curPageNo_ == 0) return pageCount_ - 1;
    if (curPageNo_ <= pageCount_) return curPageNo_ - 1;
    return curPageNo_ - pageCount_ - 1;
}

void MediaHotView::updateDesc() {
    if (pageCount_ == 0) return;
    const int index = getCurVideoIndex();
    pageLabel_->setText(platform::fmt("%d/%d", index + 1, pageCount_));
    const Text& title = mediaList_[index]->title();
    // A missing title clears the caption rather than leaving the previous item's.
    descLabel_->setText(title ? *title : std::string());
}

void MediaHotView::scrollToPage(int page, bool animated) {
    scrollView_->setContentOffset(CGPointMake(pageWidth() * page, 0), animated);
}

void MediaHotView::scrollViewDidScroll(UIScrollView& scrollView) {
    const CGFloat width = pageWidth();
    if (width <= 0 || pageCount_ == 0) return;
    // The page whose centre has been passed: with width 320, offset 480 gives floor(320 / 320) + 1
    // = 2, and offset 0 gives floor(-0.5) + 1 = 0.
    const int page = static_cast<int>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
    if (page == curPageNo_) return;
    curPageNo_ = page;
    updateDesc();
}

void MediaHotView::updateScrollOffset() {
    const CGFloat width = pageWidth();
    if (width <= 0 || pageCount_ == 0) return;
    // A sixth of a page instead of a half, so an offset less than a sixth past a page start still
    // counts as that page: with width 320, offset 340 gives page 1 and offset 380 gives page 2.
    const int page = static_cast<int>(std::floor((scrollView_->contentOffset().x - width / 6) / width)) + 1;
    // On a copy page the offset jumps, unanimated, to the real page of the same item: past the end
    // to page 1, before the start to page N.
    if (page >= pageCount_ + 1) {
        curPageNo_ = 1;
        scrollToPage(1, false);
    } else if (page <= 0) {
        curPageNo_ = pageCount_;
        scrollToPage(pageCount_, false);
    } else {
        curPageNo_ = page;
    }
}

void MediaHotView::scrollByInterval() {
    updateScrollOffset();
    // From page N this scrolls onto the copy page N+1; the next tick's settle moves it back to
    // page 1 first.
    scrollToPage(curPageNo_ + 1, true);
}

void MediaHotView::scrollViewDidEndDecelerating(UIScrollView&) {
    platform::log("scrollViewDidEndDecelerating");
    updateScrollOffset();
    updateDesc();
}

void MediaHotView::tapImg(UIGestureRecognizer* recognizer) {
    // Only a finished tap selects; the tag range check keeps mediaList_ from being indexed out of
    // range.
    if (!recognizer || recognizer->state() != UIGestureRecognizerStateEnded) return;
    const auto view = recognizer->view();
    const auto listener = delegate_.lock();
    if (!view || !listener || view->tag() < 0 || view->tag() >= pageCount_) return;
    listener->mediaHotViewDidSelectedItem(*this, mediaList_[view->tag()]);
}

// ---- timer ----

void MediaHotView::startTimer() {
    stopTimer();
    const std::weak_ptr<MediaHotView> weakSelf = selfAs<MediaHotView>();
    // Once the view is gone, the next tick invalidates the timer itself.
    timer_ = platform::Timer::scheduled(kScrollInterval, true, [weakSelf](platform::Timer& timer) {
        if (auto self = weakSelf.lock()) self->scrollByInterval();
        else timer.invalidate();
    });
}

void MediaHotView::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void MediaHotView::didMoveToWindow() {
    UIView::didMoveToWindow();
    // Leaving the window stops the timer; coming back restarts it only when there are pages and no
    // timer is running.
    if (!window()) stopTimer();
    else if (pageCount_ > 0 && !timer_) startTimer();
}

}  // namespace app::media
