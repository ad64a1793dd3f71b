#pragma once
// Free functions every screen uses to build its controls the same way: labels, bar items,
// title, text, image and play buttons, and views from nibs. A width or height of 0 asks for a
// size computed from the content. Titles are bold system font 16; image pairs are named
// "...-0.png" (normal) and "...-1.png" (highlighted).
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {
class UIBarButtonItem;
class UIButton;
class UILabel;
class UIView;
}  // namespace platform::ui

namespace common::ext {

using platform::ui::CGPoint;
using platform::ui::CGRect;
using platform::ui::CGSize;
using platform::ui::TargetAction;
using platform::ui::UIColorRef;
using ButtonRef = std::shared_ptr<platform::ui::UIButton>;

// The highlighted image's name: "-0." replaced by "-1."; nothing without "-0.".
std::optional<std::string> highlightedImageName(std::string_view normalName);

// The single top-level object of the nib named after the class, loaded with the owner. Any
// other number of objects is a programming error: throws NSInternalInconsistencyException
// "objectsInNib.count == 1".
platform::ObjectRef loadViewFromNib(std::string_view className, const platform::ObjectRef& owner);

// Adds the views to the parent in order, the last on top.
void addSubviews(platform::ui::UIView& parent, std::initializer_list<std::shared_ptr<platform::ui::UIView>> views);

// A label on the frame with each value rounded up to whole points. A null background is
// clear; a null shadow colour means no shadow.
std::shared_ptr<platform::ui::UILabel> createLabel(const CGRect& frame, const platform::ui::UIFontRef& font,
                                                   const UIColorRef& backgroundColor, const UIColorRef& textColor,
                                                   const UIColorRef& shadowColor, CGSize shadowOffset,
                                                   platform::ui::NSTextAlignment alignment, int numberOfLines,
                                                   platform::ui::NSLineBreakMode lineBreakMode);

// A titled button: with a normal image, both images stretched from their centres as
// backgrounds (width 0: the image's size; a null highlighted name follows the pair naming);
// without one, a plain dark red background and, for width 0, the title's width + 10 (at
// least 48) by 24.
ButtonRef createTitleButton(CGPoint origin, double width, double height, std::string_view title,
                            const UIColorRef& titleColor, const UIColorRef& shadowColor,
                            std::optional<std::string_view> normalImageName,
                            std::optional<std::string_view> highlightedImageName);

// A bar item around a bordered button as wide as the title + 12 and 28 high.
std::shared_ptr<platform::ui::UIBarButtonItem> createBarButtonItem(std::string_view title, const TargetAction& action);
// A bar item around a button showing the named image at its own size.
std::shared_ptr<platform::ui::UIBarButtonItem> createImageBarButtonItem(std::string_view imageName,
                                                                        const TargetAction& action);

// A rounded grey button (blue when highlighted) with a black title; width 0: title width + 20
// (20 without a title) by 32.
ButtonRef createTextButton(const CGRect& frame, std::string_view title, const TargetAction& action);

// A button showing the named image (tinted when a colour is given) and its pair when
// highlighted; width 0: the image's size. Null when the name is absent or the image missing.
ButtonRef createImageButtonWithColor(const CGRect& frame, std::optional<std::string_view> imageName,
                                     const UIColorRef& tintColor);
ButtonRef createImageButton(const CGRect& frame, std::optional<std::string_view> imageName);

// The "play_btn" image as a button; a width below 10 takes the image's size.
ButtonRef createPlayButton(const CGRect& frame, const TargetAction& action);

}  // namespace common::ext
