#pragma once
// The media sheet both report screens offer (the list's camera button and the compose screen's
// picture): "Take photo", "Take video", "Select from lib", and the picker each button opens.
#include <memory>

#include "platform/foundation/Object.h"

namespace platform::ui {
class UIActionSheet;
class UIView;
class UIViewController;
}  // namespace platform::ui

namespace app::report {

// Shows the sheet over `view`; `delegate` (a UIActionSheetDelegate) hears the tap.
void showReportMediaSheet(const std::shared_ptr<platform::Object>& delegate,
                          const std::shared_ptr<platform::ui::UIView>& view);

// Answers a tap on that sheet: `presenter` presents the picker the button asks for (camera photo,
// camera video, library), which reports to `pickerDelegate`; Cancel presents nothing.
void presentReportMediaPicker(platform::ui::UIViewController& presenter, platform::ui::UIActionSheet& sheet,
                              int buttonIndex, const std::shared_ptr<platform::Object>& pickerDelegate);

}  // namespace app::report
