#pragma once
// The note a weather pager shows in place of its pages while the user has no city: how to add
// one ("No city yet", localized), centred and wrapping. The forecast cards and the index pages
// share it, each in the colour that reads on what lies beneath.
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/UIColor.h"

namespace platform::ui {
class UILabel;
class UIView;
}  // namespace platform::ui

namespace app::weather {

// Keeps `note` in step with `show`: shown, a label over `frame` of `parent` (once; a note already
// up stays as it is; nothing without a parent); hidden, the label leaves its parent and `note`
// is null.
void updateNoCityNote(std::shared_ptr<platform::ui::UILabel>& note, bool show, platform::ui::UIView* parent,
                      const platform::ui::CGRect& frame, const platform::ui::UIColorRef& textColor);

}  // namespace app::weather
