/*
 * Builds a tappable app icon: a square image view above a one-line, centred, bold title label. The
 * setters store the icon URL, title or config and request layout; setConfig picks an image name
 * from the config's icon or its "id" value. layoutSubviews centres the icon alone, or the icon,
 * gap and title as one block when the title is non-empty, hiding the label otherwise. A recognised
 * tap goes to the weakly held delegate when it implements AppIconViewDelegate.
 */
#include "src/app/home/AppIconView.h"

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/common/ext/UIFunctions.h"

namespace app::home {

using namespace platform::ui;

void AppIconView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    createSubviews();
    // createSubviews must run before the setters, which dereference iconView_ and titleLabel_.
    addGestureRecognizer(UITapGestureRecognizer::create(TargetAction(selfAs<AppIconView>(), &AppIconView::tapEvent)));
}

void AppIconView::createSubviews() {
    const double width = bounds().size.width;
    iconView_ = UIImageView::create(CGRectMake((width - kAppIconSize) / 2, 0, kAppIconSize, kAppIconSize));
    addSubview(iconView_);
    titleLabel_ = common::ext::createLabel(
        CGRectMake(0, 0, width, kAppIconTitleHeight), UIFont::boldSystemFontOfSize(18), UIColor::clearColor(),
        UIColor::whiteColor(), nullptr, CGSizeMake(0, 0), NSTextAlignmentCenter, 1, NSLineBreakByTruncatingTail);
    addSubview(titleLabel_);
}

void AppIconView::setIconURL(std::optional<std::string> url) {
    iconURL_ = std::move(url);
    setNeedsLayout();
}

void AppIconView::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    titleLabel_->setText(title_.value_or(""));
    setNeedsLayout();
}

std::optional<std::string> AppIconView::iconName(const core::AppConf& config) {
    // An empty icon string counts as absent; a string or number id is then used through its
    // description.
    if (config.icon() && !config.icon()->empty()) return config.icon();
    platform::Value id = config.valueForKey("id");
    if (id.isString() || id.isNumber()) return id.description();
    return std::nullopt;
}

void AppIconView::setConfig(core::AppConfRef config) {
    config_ = std::move(config);
    auto name = config_ ? iconName(*config_) : std::nullopt;
    // With no config or no usable name the image is cleared.
    iconView_->setImage(name ? UIImage::imageNamed(*name) : nullptr);
    setNeedsLayout();
}

void AppIconView::layoutSubviews() {
    const CGSize size = bounds().size;
    const bool titled = title_ && !title_->empty();
    // Example: with a height of 120, a 60 icon, an 8 gap and a 20 title, the block is 88 high and
    // the icon starts at 16.
    const double iconTop = titled ? (size.height - kAppIconSize - kAppIconTitleGap - kAppIconTitleHeight) / 2
                                  : (size.height - kAppIconSize) / 2;
    iconView_->setFrame(CGRectMake((size.width - kAppIconSize) / 2, iconTop, kAppIconSize, kAppIconSize));
    titleLabel_->setFrame(CGRectMake(0, iconTop + kAppIconSize + kAppIconTitleGap, size.width, kAppIconTitleHeight));
    titleLabel_->setHidden(!titled);
}

void AppIconView::tapEvent(UITapGestureRecognizer* recognizer) {
    if (!recognizer || recognizer->state() != UIGestureRecognizerStateRecognized) return;
    auto holder = delegate_.lock();
    if (auto* delegate = dynamic_cast<AppIconViewDelegate*>(holder.get())) delegate->didSelectedItem(*this);
}

}  // namespace app::home
