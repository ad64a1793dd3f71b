/*
 * Lays out a grid of category tiles and runs its pull-down header through one load cycle.
 * startUpdate shows the header loading and calls reload, which cancels any held request and asks
 * the action delegate for a new one. The delegate's reply comes back through loaded or loadFailed,
 * and both end in endUpdate, which drops the request and animates the inset back to zero. A
 * successful reply rebuilds every tile in setup and keeps the array in items_, which tapItem later
 * indexes by tile tag. The view is its own scroll delegate, so drags move the header, and letting
 * go past it starts another load.
 */
#include "src/app/vod/CategoryView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/BTableDragView.h"
#include "src/common/http/HttpRequest.h"

namespace app::vod {

using common::ext::BImageView;
using common::ext::BTableDragView;
using namespace platform::ui;
using platform::Value;

namespace {

// Shown both on a failed load and on a reply that held no value at all.
constexpr const char* kNoNetworkMessage = "There is no available network connection!";
// The header stays this far above its visible height while loading.
constexpr CGFloat kCategoryHeaderOverlap = 5;

}  // namespace

// Cancels the held request, if any, as the grid goes away.
CategoryView::~CategoryView() { cancelRequest(); }

void CategoryView::initWithFrame(const CGRect& frame) {
    UIScrollView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setBounces(true);
    // Bouncing vertically at all times lets a grid shorter than the view still be pulled down to
    // refresh.
    setAlwaysBounceVertical(true);
    // The view is its own scroll delegate, so the drag callbacks below reach the header.
    setDelegate(shared_from_this());
    supportPullDown(true);
}

// ---- loading ----

void CategoryView::setApi(std::optional<std::string> api) {
    api_ = std::move(api);
    // Setting the address starts a load at once, so the action delegate must already be set for
    // anything to be requested.
    startUpdate();
}

void CategoryView::startUpdate() {
    if (pullDownView_) {
        // The inset keeps the header in view while loading: its visible height less the 5-point
        // overlap.
        const CGFloat top = BTableDragView::visibleHeight() - kCategoryHeaderOverlap;
        UIView::animateWithDuration(kInsetAnimation, [this, top] { setContentInset(UIEdgeInsets{top, 0, 0, 0}); });
        pullDownView_->setState(BTableDragView::kStateLoading);
    }
    reload();
}

void CategoryView::cancelRequest() {
    // Called before every new load and from the destructor, so the grid holds at most one request.
    if (request_) request_->clearDelegatesAndCancel();
    request_.reset();
}

void CategoryView::reload() {
    cancelRequest();
    // Without a delegate, request_ stays empty after the cancel; an unset address is passed as an
    // empty string.
    if (auto owner = actionDelegate()) request_ = owner->categoryViewLoadCategories(*this, api_.value_or(""));
}

void CategoryView::loadFailed(const platform::ErrorRef& error) {
    platform::logf("[CategoryView] load error:%@", error ? Value(error) : Value());
    common::ext::BIndicator::showMessageAndFadeOut(NSLocalizedString(kNoNetworkMessage));
    uploadFailed();
}

bool CategoryView::loaded(const Value& json) {
    // Only an array counts as a category list; its tiles replace the old ones and the header ends
    // as done.
    if (json.isArray()) {
        setup(json.array());
        uploadFinished();
        return true;
    }
    // Nothing usable: the tiles stay, and a reply that was not JSON at all is as good as none.
    platform::logf("[CategoryView] not a category list:%@", json);
    // A reply with no value at all gets the no-network message; other non-array JSON, such as a
    // dictionary, only ends the header as failed.
    if (json.isNil() || json.isNull())
        common::ext::BIndicator::showMessageAndFadeOut(NSLocalizedString(kNoNetworkMessage));
    uploadFailed();
    return false;
}

void CategoryView::uploadFinished() { endUpdate(BTableDragView::kStateDone); }

void CategoryView::uploadFailed() { endUpdate(BTableDragView::kStateFailed); }

void CategoryView::endUpdate(int headerState) {
    // Both outcomes end here: the finished request is released and the header inset animates back
    // to zero.
    request_.reset();
    UIView::animateWithDuration(kInsetAnimation, [this] { setContentInset(UIEdgeInsetsZero); });
    if (pullDownView_) pullDownView_->setState(headerState);
}

// ---- tiles ----

void CategoryView::setup(const platform::ArrayRef& items) {
    // Every old tile is removed first, so each call leaves exactly one tile per item.
    for (const auto& tile : itemViews_) tile->removeFromSuperview();
    itemViews_.clear();
    const CGFloat width = bounds().size.width;
    // Three tiles and four equal gaps fill the width. At 320 points, gap = (320 - 243) / 4 =
    // 19.25, which gives tile lefts of 19.25, 119.5 and 219.75.
    const CGFloat gap = (width - kTilesPerRow * kTileSide) / (kTilesPerRow + 1);
    CGFloat x = gap;
    CGFloat y = gap;
    const int count = items ? static_cast<int>(items->count()) : 0;
    for (int i = 0; i < count; ++i) {
        auto tile = makeTile(items->at(static_cast<size_t>(i)), i);
        tile->setFrame(CGRectMake(x, y, kTileSide, kTileSide));
        addSubview(tile);
        itemViews_.push_back(tile);
        x += gap + kTileSide;
        // After the third tile x reaches 320 and a fourth tile would overflow, so the row wraps.
        // The i + 1 < count test skips the wrap after the last item, so y stays on the last row.
        if (x + kTileSide > width && i + 1 < count) {
            x = gap;
            y += gap + kTileSide;
        }
    }
    // The height ends at the last row's bottom; an empty or null list still leaves one gap plus
    // one tile side.
    setContentSize(CGSizeMake(width, y + kTileSide));
    // Kept only after the tiles are built; tapItem indexes this array by tile tag.
    items_ = items;
}

std::shared_ptr<BImageView> CategoryView::makeTile(const Value& item, int index) {
    auto tile = BImageView::create(CGRectMake(0, 0, kTileSide, kTileSide));
    // The tag is the item's index, which tapItem uses to find the item again.
    tile->setTag(index);
    tile->setTitleStyle(1);
    // The caption's light veil lies over the tile, not over the white page: a dark tile keeps
    // its white text readable.
    tile->setBackgroundColor(UIColor::colorWithWhite(0.25, 1));
    const Value icon = item["icon"];
    // A non-string icon leaves the tile without a picture; a non-string title becomes empty text.
    if (icon.isString()) tile->setImageURL(icon.str());
    const Value title = item["title"];
    const std::shared_ptr<UILabel>& label = tile->titleLabel();
    label->setText(title.isString() ? title.str() : std::string());
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::colorWithWhite(0, 0.3));
    label->setShadowColor(nullptr);
    label->setShadowOffset(CGSizeMake(0, 0));
    tile->addTarget(TargetAction(selfAs<CategoryView>(), &CategoryView::tapItem));
    return tile;
}

void CategoryView::tapItem(UIView* sender) {
    if (!sender || !items_) return;
    const int tag = sender->tag();
    // A tag outside the kept array does nothing, and the delegate hears only of dictionary items.
    if (tag < 0 || static_cast<size_t>(tag) >= items_->count()) return;
    const Value item = items_->at(static_cast<size_t>(tag));
    const auto delegate = actionDelegate();
    if (delegate && item.isDictionary()) delegate->categoryViewDidSelected(*this, item.dict());
}

// ---- pull down ----

void CategoryView::supportPullDown(bool support) {
    if (!support) {
        if (pullDownView_) pullDownView_->removeFromSuperview();
        pullDownView_.reset();
        return;
    }
    if (pullDownView_) return;
    const CGRect b = bounds();
    // The header sits just above the content, as tall and wide as the view, so it shows only when
    // the content is pulled down; the early return above keeps it to one header.
    pullDownView_ = BTableDragView::create(CGRectMake(0, -b.size.height, b.size.width, b.size.height), true);
    addSubview(pullDownView_);
}

void CategoryView::scrollViewDidScroll(UIScrollView& scrollView) {
    if (pullDownView_) pullDownView_->followDrag(scrollView);
}

void CategoryView::scrollViewDidEndDragging(UIScrollView& scrollView, bool) {
    // Letting go past the header starts a new load, which cancels one still running.
    if (pullDownView_ && pullDownView_->isPulledPast(scrollView)) startUpdate();
}

}  // namespace app::vod
