/*
 * Creates or removes a pager's no-city label, keeping a pointer that the caller owns in step with
 * it.
 */
#include "src/app/weather/views/NoCityNote.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weather {

using namespace platform::ui;

void updateNoCityNote(std::shared_ptr<UILabel>& note, bool show, UIView* parent, const CGRect& frame,
                      const UIColorRef& textColor) {
    if (!show) {
        // Hiding also nulls the pointer, so a later show builds a fresh label.
        if (note) note->removeFromSuperview();
        note.reset();
        return;
    }
    // An existing note is left as it is, so a later frame or colour passed in does not reach it.
    if (note || !parent) return;
    note = common::ext::createLabel(frame, UIFont::systemFontOfSize(16), nullptr, textColor, nullptr, CGSizeZero,
                                    NSTextAlignmentCenter, 0, NSLineBreakByWordWrapping);
    note->setText(NSLocalizedString("No city yet"));
    parent->addSubview(note);
}

}  // namespace app::weather
