/*
 * The shared table controller of the report screens. It builds the bottom bar with its camera
 * button, places the bar and the table after loading, maps table rows to records, and pushes
 * detail screens. The camera path runs from the button through the media sheet and the picker to
 * an asynchronous save. The save's callback dismisses the picker and presents the compose screen
 * with the saved media; cancelling the picker instead cancels that save.
 */
#include "src/app/report/screens/ReportBaseViewController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/core/AppConf.h"
#include "src/app/report/screens/ReportDetailViewController.h"
#include "src/app/report/screens/ReportMediaSheet.h"
#include "src/common/ext/BToolBar.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUINavigationController.h"

namespace app::report {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr CGFloat kReportBarMargin = 8;

}  // namespace

std::shared_ptr<UIButton> reportBarButton(CGFloat x, bool rightEdge, const std::string& title,
                                          const TargetAction& action) {
    auto button = common::ext::createTextButton(CGRectMake(0, 6, 0, 32), title, action);
    CGRect f = button->frame();
    // The text button comes back sized to its title and gains 8 points of margin, then it is
    // placed by its left or right edge: a 60-wide title at right edge 312 ends up 68 wide at x
    // 244.
    f.size.width += kReportBarMargin;
    f.origin.x = rightEdge ? x - f.size.width : x;
    button->setFrame(f);
    return button;
}

void ReportBaseViewController::addBottomBar(ReportBaseViewController& owner, UIView& root) {
    const CGRect b = root.bounds();
    owner.bottomBar =
        common::ext::BToolBar::create(CGRectMake(0, b.size.height - kBottomBarHeight, b.size.width, kBottomBarHeight));
    // A flexible width and top margin keep the bar across the foot as the root resizes; the
    // camera's flexible left margin keeps it 8 points from the right.
    owner.bottomBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    owner.cameraButton =
        reportBarButton(b.size.width - kReportBarMargin, true, NSLocalizedString("Camera"),
                        TargetAction(owner.selfAs<ReportBaseViewController>(), &ReportBaseViewController::takePhoto));
    owner.cameraButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    owner.bottomBar->addSubview(owner.cameraButton);
    root.addSubview(owner.bottomBar);
}

void ReportBaseViewController::viewDidLoad() {
    AppBaseTableViewController::viewDidLoad();
    placeBottomBar();
}

// The bar at the foot of the view, the table from the content frame's top down to the bar.
void ReportBaseViewController::placeBottomBar() {
    // Layouts without a bar skip this. In a 460-high view the bar goes at 416 and the table ends
    // there; the bar is raised to the front so the table never covers it.
    if (!bottomBar) return;
    const CGRect f = frame();
    const CGFloat barY = view()->bounds().size.height - kBottomBarHeight;
    bottomBar->setFrame(CGRectMake(f.origin.x, barY, f.size.width, kBottomBarHeight));
    view()->bringSubviewToFront(bottomBar);
    if (tableView()) tableView()->setFrame(CGRectMake(f.origin.x, f.origin.y, f.size.width, barY - f.origin.y));
}

ReportRecordRef ReportBaseViewController::recordAtRow(int row) const {
    // With 20 records, row 20 answers none, as do negative rows.
    if (row < 0 || static_cast<size_t>(row) >= recordList.size()) return nullptr;
    return recordList[static_cast<size_t>(row)];
}

void ReportBaseViewController::showDetail(const ReportRecordRef& record) {
    auto navigation = navigationController();
    // Nothing is pushed for a missing record or outside a navigation controller.
    if (!record || !navigation) return;
    auto detail = ReportDetailViewController::create();
    detail->setRecord(record);
    detail->setActions(config() ? config()->actions().dict() : nullptr);
    navigation->pushViewController(detail, true);
}

// ---- camera ----

void ReportBaseViewController::takePhoto(platform::Object*) {
    showReportMediaSheet(selfAs<ReportBaseViewController>(), view());
}

void ReportBaseViewController::actionSheetClickedButtonAtIndex(UIActionSheet& sheet, int buttonIndex) {
    presentReportMediaPicker(*this, sheet, buttonIndex, selfAs<ReportBaseViewController>());
}

void ReportBaseViewController::imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                                  const Value& info) {
    platform::logf("didFinishPickingMediaWithInfo1:%@", info);
    platform::log(ReportMediaSave::kindOf(info) == ReportMediaKind::Photo ? "select Image" : "select movie");
    // Weak captures, so an unfinished save keeps neither this screen nor the picker alive; saving_
    // keeps the save itself alive until its callback runs or it is cancelled.
    std::weak_ptr<ReportBaseViewController> weak = selfAs<ReportBaseViewController>();
    std::weak_ptr<UIImagePickerController> weakPicker = picker.selfAs<UIImagePickerController>();
    saving_ = saveReportPickedMedia(picker, info, ReportEditViewController::previewPixels(),
                                    [weak, weakPicker](ReportSavedMedia& media) {
                                        if (auto self = weak.lock()) self->pickSaved(weakPicker, media);
                                    });
}

void ReportBaseViewController::pickSaved(const std::weak_ptr<UIImagePickerController>& picker,
                                         ReportSavedMedia& media) {
    // The finished save is released first.
    saving_.reset();
    // The picker goes first: the compose screen is presented by this screen in its place.
    if (auto shown = picker.lock()) shown->dismissViewControllerAnimated(false);
    presentCompose(media);
}

void ReportBaseViewController::presentCompose(ReportSavedMedia& media) {
    // Each pick builds a fresh compose screen that replaces the last one, with this screen as its
    // delegate and the categories copied in.
    compose_ = ReportEditViewController::create();
    compose_->setConfig(config());
    compose_->setDelegate(shared_from_this());
    compose_->categories = categories;
    (void)compose_->takeSavedMedia(media);
    auto navigation = common::ext::XUINavigationController::create(compose_);
    if (config() && config()->color()) navigation->setNavBgColor(config()->color());
    presentViewController(navigation, true);
}

void ReportBaseViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    // The save in progress is cancelled before the picker is dismissed.
    cancelReportPickedMedia(picker, saving_);
    picker.dismissViewControllerAnimated(true);
}

}  // namespace app::report
