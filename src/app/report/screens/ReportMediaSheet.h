#pragma once
// The media sheet both report screens offer (the list's camera button and the compose screen's
// picture): "Take photo", "Take video", "Select from lib", the picker each button opens, and
// what both do with the item picked.
#include <memory>

#include "platform/foundation/Object.h"
#include "src/app/report/ReportMediaSave.h"

namespace platform::ui {
class UIActionSheet;
class UIImagePickerController;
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

// Saves the item the picker handed over on the report's worker (ReportMediaSave), with its
// preview of `previewPixels`, the picker's spinner up and its grid closed to taps meanwhile;
// `done` gets the files on the main thread, the spinner gone. The picker stays for `done` to
// dismiss.
std::shared_ptr<ReportMediaSave> saveReportPickedMedia(platform::ui::UIImagePickerController& picker,
                                                       const platform::Value& info, int previewPixels,
                                                       ReportMediaSave::Done done);
// The picker's 取消 during that save: `done` is not called and the files go (the save let go).
void cancelReportPickedMedia(platform::ui::UIImagePickerController& picker, std::shared_ptr<ReportMediaSave>& save);

}  // namespace app::report
