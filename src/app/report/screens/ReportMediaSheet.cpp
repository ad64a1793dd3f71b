/*
 * Shared steps for attaching media to a report: show the three-choice sheet, turn the chosen
 * button into a camera or library picker, and save the picked item on a worker while the picker
 * shows as busy. The caller keeps the handle returned by saveReportPickedMedia and passes it to
 * cancelReportPickedMedia to abandon the save.
 */
#include "src/app/report/screens/ReportMediaSheet.h"

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIImagePickerController.h"
#include "src/app/report/screens/ReportEditViewController.h"

namespace app::report {

using namespace platform::ui;

void showReportMediaSheet(const std::shared_ptr<platform::Object>& delegate, const std::shared_ptr<UIView>& view) {
    auto sheet = UIActionSheet::create(
        "", delegate, NSLocalizedString("Cancel"), "",
        {NSLocalizedString("Take photo"), NSLocalizedString("Take video"), NSLocalizedString("Select from lib")});
    sheet->showInView(view);
}

void presentReportMediaPicker(UIViewController& presenter, UIActionSheet& sheet, int buttonIndex,
                              const std::shared_ptr<platform::Object>& pickerDelegate) {
    // Indices follow the sheet's button order: 0 takes a photo, 1 takes a video with the camera, 2
    // picks from the library. The cancel button and any unknown index present nothing.
    if (buttonIndex == sheet.cancelButtonIndex()) return;
    int sourceType = UIImagePickerControllerSourceTypeCamera;
    bool pickVideo = false;
    switch (buttonIndex) {
        case 0: break;
        case 1: pickVideo = true; break;
        case 2: sourceType = UIImagePickerControllerSourceTypePhotoLibrary; break;
        default: return;
    }
    auto picker = ReportEditViewController::createImagePickerWithSourceType(sourceType, pickVideo);
    picker->setDelegate(pickerDelegate);
    presenter.presentViewController(picker, true);
}

std::shared_ptr<ReportMediaSave> saveReportPickedMedia(UIImagePickerController& picker, const platform::Value& info,
                                                       int previewPixels, ReportMediaSave::Done done) {
    // The picker is marked busy before the save starts. The completion clears the busy state only
    // if the picker still exists, then calls done. The cancel path clears it itself.
    picker.setDelegateBusy(true);
    const std::weak_ptr<UIImagePickerController> weakPicker = picker.selfAs<UIImagePickerController>();
    return ReportMediaSave::start(info, previewPixels, [weakPicker, done = std::move(done)](ReportSavedMedia& media) {
        if (auto shown = weakPicker.lock()) shown->setDelegateBusy(false);
        done(media);
    });
}

void cancelReportPickedMedia(UIImagePickerController& picker, std::shared_ptr<ReportMediaSave>& save) {
    if (!save) return;
    save->cancel();
    save.reset();
    picker.setDelegateBusy(false);
}

}  // namespace app::report
