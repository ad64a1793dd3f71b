/*
 * Builds labels, buttons and bar items with a shared look: bold 16-point titles, custom-type
 * buttons, and backgrounds that come from named images or are drawn from a flat colour or a
 * rounded shape. Named images pair a normal and a highlighted variant through "-0." and "-1." in
 * the name, which highlightedImageName derives. A zero width usually means the size should come
 * from the image or the title.
 */
#include "src/common/ext/UIFunctions.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Exception.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIView.h"
#include "src/common/ext/DrawingFunctions.h"
#include "src/common/ext/UIImageAdditions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

UIFontRef uiFunctionsTitleFont() { return UIFont::boldSystemFontOfSize(16); }

double uiFunctionsTitleWidth(std::string_view title) {
    return string_drawing::sizeWithFont(title, uiFunctionsTitleFont()).width;
}

UIImageRef uiFunctionsStretchable(const UIImageRef& image) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    // The caps are half the image size, so only the middle stretches: a 40×30 image gets caps of
    // 20 and 15.
    return image->stretchableImageWithLeftCapWidth(static_cast<int>(size.width / 2), static_cast<int>(size.height / 2));
}

UIImageRef uiFunctionsTinted(const UIImageRef& image, const UIColorRef& tint) {
    // Without an image or a tint, the image is returned untouched.
    return image && tint ? imageWithColor(image, tint) : image;
}

ButtonRef uiFunctionsButton(const CGRect& frame) {
    ButtonRef button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    return button;
}

}  // namespace

std::optional<std::string> highlightedImageName(std::string_view normalName) {
    constexpr std::string_view from = "-0.", to = "-1.";
    // A name without "-0." answers nullopt, so callers set no highlighted variant.
    if (normalName.find(from) == std::string_view::npos) return std::nullopt;
    std::string out;
    size_t start = 0;
    // Every occurrence is replaced: "btn-0.png" becomes "btn-1.png", and "a-0.b-0.png" becomes
    // "a-1.b-1.png".
    for (size_t at = normalName.find(from); at != std::string_view::npos; at = normalName.find(from, start)) {
        out.append(normalName.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    out.append(normalName.substr(start));
    return out;
}

platform::ObjectRef loadViewFromNib(std::string_view className, const platform::ObjectRef& owner) {
    const std::vector<platform::ObjectRef> objectsInNib = UINib::loadNibNamed(className, owner);
    // Zero objects or several objects both throw; only a single top-level object is returned.
    if (objectsInNib.size() != 1) {
        throw platform::Exception("NSInternalInconsistencyException", "objectsInNib.count == 1");
    }
    return objectsInNib.front();
}

void addSubviews(UIView& parent, std::initializer_list<std::shared_ptr<UIView>> views) {
    for (const std::shared_ptr<UIView>& view : views) parent.addSubview(view);
}

std::shared_ptr<UILabel> createLabel(const CGRect& frame, const UIFontRef& font, const UIColorRef& backgroundColor,
                                     const UIColorRef& textColor, const UIColorRef& shadowColor, CGSize shadowOffset,
                                     NSTextAlignment alignment, int numberOfLines, NSLineBreakMode lineBreakMode) {
    // Each field is rounded up on its own: x 10.2 and width 99.5 become 11 and 100, so the right
    // edge moves from 109.7 to 111.
    const CGRect whole = CGRectMake(std::ceil(frame.origin.x), std::ceil(frame.origin.y), std::ceil(frame.size.width),
                                    std::ceil(frame.size.height));
    auto label = UILabel::create(whole);
    label->setFont(font);
    // A null background colour gives a clear label.
    label->setBackgroundColor(backgroundColor ? backgroundColor : UIColor::clearColor());
    label->setTextColor(textColor);
    // The shadow offset is applied only when a shadow colour is given.
    if (shadowColor) {
        label->setShadowColor(shadowColor);
        label->setShadowOffset(shadowOffset);
    }
    label->setTextAlignment(alignment);
    label->setNumberOfLines(numberOfLines);
    label->setLineBreakMode(lineBreakMode);
    return label;
}

ButtonRef createTitleButton(CGPoint origin, double width, double height, std::string_view title,
                            const UIColorRef& titleColor, const UIColorRef& shadowColor,
                            std::optional<std::string_view> normalImageName,
                            std::optional<std::string_view> highlightedName) {
    ButtonRef button = uiFunctionsButton(CGRectMake(origin.x, origin.y, width, height));
    button->titleLabel()->setFont(uiFunctionsTitleFont());
    button->setTitle(std::string(title), UIControlStateNormal);
    button->setTitleColor(titleColor, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    if (shadowColor) {
        button->setTitleShadowColor(shadowColor, UIControlStateNormal);
        button->titleLabel()->setShadowOffset(CGSizeMake(0, -1));
    }
    const UIImageRef normal = normalImageName ? UIImage::imageNamed(*normalImageName) : nullptr;
    if (normal) {
        // An explicit highlighted name takes precedence; otherwise it is derived from the normal
        // name, and with no "-0." there is no highlighted image.
        std::optional<std::string> pairName = highlightedName
                                                  ? std::optional<std::string>(std::string(*highlightedName))
                                                  : highlightedImageName(*normalImageName);
        const UIImageRef highlighted = pairName ? UIImage::imageNamed(*pairName) : nullptr;
        button->setBackgroundImage(uiFunctionsStretchable(normal), UIControlStateNormal);
        // A missing highlighted image passes null, because uiFunctionsStretchable answers null for
        // a null image.
        button->setBackgroundImage(uiFunctionsStretchable(highlighted), UIControlStateHighlighted);
        // With width 0 the frame takes the image's size, and the given height is replaced too.
        if (width == 0) button->setFrame(CGRectMake(origin.x, origin.y, normal->size().width, normal->size().height));
        // Returning here means a button with an image never gets the flat-colour background.
        return button;
    }
    if (width == 0) {
        // Without an image, width = max(48, title width + 10) and height is 24: a 30-wide title
        // gives 48, a 60-wide title gives 70.
        button->setFrame(CGRectMake(origin.x, origin.y, std::max(48.0, uiFunctionsTitleWidth(title) + 10), 24));
    }
    const CGSize size = button->frame().size;
    // A frame with no area, such as an explicit width with height 0, gets no background image.
    if (size.width > 0 && size.height > 0) {
        button->setBackgroundImage(imageWithColor(UIColor::colorWithRed(0.44, 0, 0, 1), size), UIControlStateNormal);
    }
    return button;
}

std::shared_ptr<UIBarButtonItem> createBarButtonItem(std::string_view title, const TargetAction& action) {
    // Sized from the title plus 12 by 28, with a 1-point near-white border.
    ButtonRef button = uiFunctionsButton(CGRectMake(0, 0, uiFunctionsTitleWidth(title) + 12, 28));
    button->titleLabel()->setFont(uiFunctionsTitleFont());
    button->setTitle(std::string(title), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->layer()->setBorderWidth(1);
    button->layer()->setBorderColor(UIColor::colorWithWhite(0.96, 1));
    button->addTarget(action, UIControlEventTouchUpInside);
    auto item = UIBarButtonItem::createWithCustomView(button);
    // The action is attached both to the button's touch-up and to the item itself.
    item->setAction(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> createImageBarButtonItem(std::string_view imageName, const TargetAction& action) {
    const UIImageRef image = UIImage::imageNamed(imageName);
    // When the image is missing, the button is 0×0.
    const CGSize size = image ? image->size() : CGSizeMake(0, 0);
    ButtonRef button = uiFunctionsButton(CGRectMake(0, 0, size.width, size.height));
    button->setImage(image, UIControlStateNormal);
    button->addTarget(action, UIControlEventTouchUpInside);
    return UIBarButtonItem::createWithCustomView(button);
}

ButtonRef createTextButton(const CGRect& frame, std::string_view title, const TargetAction& action) {
    CGRect rect = frame;
    if (rect.size.width == 0) {
        // Width 0 replaces the whole size: title width + 20 (just 20 for an empty title) by 32,
        // discarding the given height.
        rect.size = CGSizeMake(title.empty() ? 20 : uiFunctionsTitleWidth(title) + 20, 32);
    }
    ButtonRef button = uiFunctionsButton(rect);
    button->titleLabel()->setFont(uiFunctionsTitleFont());
    button->setTitle(std::string(title), UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    // The rounded backgrounds are drawn at twice the button's size: a 100×32 button gets 200×64
    // images.
    const CGSize imageSize = CGSizeMake(rect.size.width * 2, rect.size.height * 2);
    button->setBackgroundImage(
        createRoundedButtonImage(UIColor::colorWithWhite(0.9, 1), UIColor::whiteColor(), imageSize),
        UIControlStateNormal);
    button->setBackgroundImage(createRoundedButtonImage(UIColor::blueColor(), UIColor::blueColor(), imageSize),
                               UIControlStateHighlighted);
    button->addTarget(action, UIControlEventTouchUpInside);
    return button;
}

ButtonRef createImageButtonWithColor(const CGRect& frame, std::optional<std::string_view> imageName,
                                     const UIColorRef& tintColor) {
    // A missing name or a missing image gives a null button, which callers need to check.
    if (!imageName) return nullptr;
    const UIImageRef normal = UIImage::imageNamed(*imageName);
    if (!normal) return nullptr;
    CGRect rect = frame;
    // Width 0 takes the image's full size.
    if (rect.size.width == 0) rect.size = normal->size();
    ButtonRef button = uiFunctionsButton(rect);
    button->setImage(uiFunctionsTinted(normal, tintColor), UIControlStateNormal);
    // A highlighted image is set only when the name contains "-0."; the tint is applied to it as
    // well.
    if (const std::optional<std::string> pair = highlightedImageName(*imageName)) {
        button->setImage(uiFunctionsTinted(UIImage::imageNamed(*pair), tintColor), UIControlStateHighlighted);
    }
    return button;
}

ButtonRef createImageButton(const CGRect& frame, std::optional<std::string_view> imageName) {
    return createImageButtonWithColor(frame, imageName, nullptr);
}

ButtonRef createPlayButton(const CGRect& frame, const TargetAction& action) {
    const UIImageRef image = UIImage::imageNamed("play_btn");
    CGRect rect = frame;
    // A width below 10 counts as unset and takes the image's size; with no image, the given frame
    // is kept.
    if (rect.size.width < 10 && image) rect.size = image->size();
    ButtonRef button = uiFunctionsButton(rect);
    button->setImage(image, UIControlStateNormal);
    button->addTarget(action, UIControlEventTouchUpInside);
    return button;
}

}  // namespace common::ext
