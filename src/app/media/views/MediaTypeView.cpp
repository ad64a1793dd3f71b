/*
 * Builds the bar of type tabs. setApi has the delegate start a load and keeps the returned
 * request, typesLoaded turns the reply into levels, and setItems rebuilds one HTabBarView row per
 * level dictionary, stacked kRowHeight apart. param_ is shared by these steps: addRow fills it
 * with each level's initial value, tabBarDidSelectItem refills it from the tapped option, and
 * didSelectItem hands the delegate a copy. The kept request is cancelled, with its delegates
 * cleared, before each new setApi and in the destructor.
 */
#include "src/app/media/views/MediaTypeView.h"

#include "platform/foundation/Log.h"
#include "platform/ui/CAGradientLayer.h"
#include "src/app/media/MediaFields.h"
#include "src/common/http/HttpRequest.h"

namespace app::media {

using platform::Value;
using platform::ui::CAGradientLayer;
using platform::ui::CALayerRef;
using platform::ui::CGFloat;
using platform::ui::CGRect;
using platform::ui::CGRectMake;
using platform::ui::CGSize;
using platform::ui::UIColor;
using platform::ui::UIColorRef;
using platform::ui::UIView;

// Cancels here so the request does not outlive the view with its delegates still set.
MediaTypeView::~MediaTypeView() { cancelRequest(); }

void MediaTypeView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setup();
}

void MediaTypeView::awakeFromNib() { setup(); }

// Runs for both creation paths (code and nib); param_ must exist before setItems or addRow, which
// use it unchecked.
void MediaTypeView::setup() {
    param_ = platform::Dictionary::make();
    // The shadow set in setLayer is offset one point down with radius 2, so it falls outside the
    // bounds.
    setClipsToBounds(false);
    selecteColor_ = UIColor::blackColor();
    // One light band from edge to edge: the rows keep 15 points free at each end (for their
    // arrows), which on a clear bar showed as white strips beside a selected first tab.
    setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
}

// setLayer depends on this: with any other layer class its cast fails and it returns early.
CALayerRef MediaTypeView::makeLayer() const { return CAGradientLayer::layer(); }

void MediaTypeView::cancelRequest() {
    if (request_) request_->clearDelegatesAndCancel();
    request_.reset();
}

// The old request is cancelled even when no delegate is left, so request_ ends null in that case.
void MediaTypeView::setApi(const std::string& api) {
    api_ = api;
    cancelRequest();
    if (auto d = delegate()) request_ = d->mediaTypeViewLoadTypes(*this, api);
}

// A dictionary reply is wrapped as a one-level array; an empty array or any other value returns
// false and leaves the bar unchanged. A non-empty array passes even when none of its entries is a
// dictionary, and setItems then builds zero rows.
bool MediaTypeView::typesLoaded(const Value& reply) {
    platform::ArrayRef types;
    if (reply.isDictionary()) types = platform::Array::of({reply});
    else if (reply.isArray() && !reply.array()->empty()) types = reply.array();
    if (!types) return false;
    platform::log("[MediaTypeView] ");
    if (auto d = delegate()) d->mediaTypeViewWillShowWithTypes(*this, types);
    setItems(types);
    return true;
}

void MediaTypeView::removeRows() {
    for (const auto& row : rows_) row->removeFromSuperview();
    rows_.clear();
}

// Non-dictionary entries are skipped and null levels give zero rows. The frame's y is forced to 0
// and its height is 32 per level, so 3 levels give 96 points. param_ is emptied, refilled by
// addRow, and reported once only when at least one level had a value.
void MediaTypeView::setItems(const platform::ArrayRef& levels) {
    std::vector<platform::DictRef> dicts;
    if (levels)
        for (const Value& level : *levels)
            if (level.isDictionary()) dicts.push_back(level.dict());
    platform::logf("[MediaTypeView] setItems count:%d", static_cast<int>(dicts.size()));
    removeRows();
    const CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, 0, bounds().size.width, kRowHeight * static_cast<CGFloat>(dicts.size())));
    param_->removeAll();
    for (size_t i = 0; i < dicts.size(); ++i) addRow(i, *dicts[i]);
    if (!param_->empty()) didSelectItem(param_);
}

// Key and value pass through fields::textForm, so a numeric "value" is stored and matched as text.
// A level without "key" stores its value under "value". Level 1 is placed at y 32.
void MediaTypeView::addRow(size_t level, const platform::Dictionary& options) {
    const std::optional<std::string> value = fields::textForm(options.get("value"));
    const std::optional<std::string> key = fields::textForm(options.get("key"));
    if (value) param_->set(key.value_or("value"), *value);
    auto row =
        HTabBarView::create(CGRectMake(0, kRowHeight * static_cast<CGFloat>(level), bounds().size.width, kRowHeight));
    row->setSelectColor(selecteColor_);
    // The bar is each row's delegate, so taps come back to tabBarDidSelectItem.
    row->setDelegate(selfAs<MediaTypeView>());
    row->setSeparatorWidth(0);
    row->setItems(options.get("options").array());
    row->setKey(key);
    // Rows whose level has no "value" start with nothing selected.
    if (value) row->selectWithValue(*value);
    addSubview(row);
    rows_.push_back(row);
}

void MediaTypeView::setSelecteColor(UIColorRef color) {
    selecteColor_ = std::move(color);
    for (const auto& row : rows_) row->setSelectColor(selecteColor_);
}

// param_ is replaced wholly, so the values of other rows are not kept. With row key "cat" and
// option {name: "News", value: "3"}, the result is {name: "News", cat: "3"}; without a row key,
// "value" keeps its name.
void MediaTypeView::tabBarDidSelectItem(HTabBarView& tabBar, const platform::DictRef& item) {
    param_->removeAll();
    if (item) {
        for (const auto& entry : *item) {
            const bool renamed = entry.key == "value" && tabBar.key();
            param_->set(renamed ? *tabBar.key() : entry.key, entry.value);
        }
    }
    platform::logf("[MediaTypeView] didSelectItem:%@", Value(param_));
    didSelectItem(param_);
}

// A null param reaches the delegate as null.
void MediaTypeView::didSelectItem(const platform::DictRef& param) {
    // The delegate gets its own copy: ours changes with the next selection.
    if (auto d = delegate()) d->mediaTypeViewDidSelected(*this, param ? param->copy() : nullptr);
}

// The colour stops sit at 0, 0.5, 1 − 1/height and 1, so white fills only the last point: at
// height 32 the third stop is at 0.96875. A zero height uses 1, avoiding a division by zero.
void MediaTypeView::setLayer() {
    auto gradient = std::dynamic_pointer_cast<CAGradientLayer>(layer());
    if (!gradient) return;
    const CGFloat height = bounds().size.height;
    gradient->setColors({UIColor::colorWithWhite(0.75, 1), UIColor::colorWithWhite(0.75, 1),
                         UIColor::colorWithWhite(0.7, 1), UIColor::colorWithWhite(1.0, 1)});
    gradient->setLocations({0, 0.5, height > 0 ? 1 - 1 / height : 1, 1});
    gradient->setShadowOpacity(1);
    gradient->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    gradient->setShadowOffset(CGSize{0, 1});
    gradient->setShadowRadius(2);
    platform::logf("initLayer:%@", Value(std::static_pointer_cast<platform::Object>(gradient)));
}

}  // namespace app::media
