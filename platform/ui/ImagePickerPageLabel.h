#pragma once
// The text of the media picker's own pages (an empty library, a missing camera): centred and
// wrapping at words, the page's width less a margin on either side, as tall as its text, on a
// clear background, widening with the page.
#include <memory>
#include <string>

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace platform::ui {

class UILabel;

std::shared_ptr<UILabel> imagePickerPageLabel(const std::string& text, const UIFontRef& font, const UIColorRef& color,
                                              double pageWidth, double top);

}  // namespace platform::ui
