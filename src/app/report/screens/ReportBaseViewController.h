#pragma once
// ReportBaseViewController: what the report list and "My Reports" share: the reports shown
// (`recordList`), the category menu items (`categories`, handed on to the compose screen and
// "My Reports"), the bottom bar of the list layouts, and the camera action: an action sheet
// ("Take photo", "Take video", "Select from lib"), the picker, and the compose screen presented
// with the picked media inside the module's navigation controller.
//
// The picked item is saved on a worker under the picker's spinner (ReportMediaSave); the
// compose screen is presented once it is, with the files, and the picker's 取消 meanwhile
// leaves none. Selecting a report row pushes its detail screen. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TargetAction.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIImagePickerController.h"
#include "src/app/report/ReportMediaSave.h"
#include "src/app/report/ReportRecord.h"
#include "src/app/report/screens/ReportEditViewController.h"
#include "src/common/ext/AppBaseTableViewController.h"

namespace platform::ui {
class UIButton;
}
namespace common::ext {
class BToolBar;
}

namespace app::report {

// A text button of the report screens' bars, 32 high, as wide as its drawn title, with its left
// edge at `x` or, when `rightEdge`, its right edge there.
std::shared_ptr<platform::ui::UIButton> reportBarButton(platform::ui::CGFloat x, bool rightEdge,
                                                        const std::string& title,
                                                        const platform::ui::TargetAction& action);

class ReportBaseViewController : public common::ext::AppBaseTableViewController,
                                 public ReportEditViewControllerDelegate,
                                 public platform::ui::UIImagePickerControllerDelegate,
                                 public platform::ui::UIActionSheetDelegate {
public:
    static constexpr platform::ui::CGFloat kBottomBarHeight = 44;

    std::vector<ReportRecordRef> recordList;
    // BDropMenuItem entries of the backend's categories.
    std::vector<platform::ObjectRef> categories;

    // The bottom bar and its camera control (the layouts set them).
    std::shared_ptr<common::ext::BToolBar> bottomBar;
    std::shared_ptr<platform::ui::UIButton> cameraButton;

    void viewDidLoad() override;

    // The camera control's action: the media sheet.
    virtual void takePhoto(platform::Object* sender);
    void actionSheetClickedButtonAtIndex(platform::ui::UIActionSheet& sheet, int buttonIndex) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ui::UIImagePickerController& picker,
                                                            const platform::Value& info) override;
    void imagePickerControllerDidCancel(platform::ui::UIImagePickerController& picker) override;

    // The compose screen last presented (none before the first pick).
    const std::shared_ptr<ReportEditViewController>& composeScreen() const noexcept { return compose_; }

    // Pushes the detail screen of the record.
    void showDetail(const ReportRecordRef& record);

    std::string className() const override { return "ReportBaseViewController"; }

    // For the layouts: a bottom bar with the camera control at its right, on the root view.
    static void addBottomBar(ReportBaseViewController& owner, platform::ui::UIView& root);

protected:
    // The record of a table row, or none for the "more" row and rows past the list.
    ReportRecordRef recordAtRow(int row) const;

private:
    void placeBottomBar();
    void pickSaved(const std::weak_ptr<platform::ui::UIImagePickerController>& picker, ReportSavedMedia& media);
    void presentCompose(ReportSavedMedia& media);

    std::shared_ptr<ReportEditViewController> compose_;
    std::shared_ptr<ReportMediaSave> saving_;  // the picked item, saved under the picker's spinner
};

}  // namespace app::report
