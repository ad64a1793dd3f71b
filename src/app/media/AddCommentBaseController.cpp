/*
 * A base controller for screens with a comment bar. viewDidLoad runs XUIViewController's setup and
 * then createAddCommentBar, and the screen allows only portrait. The bar, send and keyboard hooks
 * have empty bodies here. Starting to drag a scroll view calls resignTextView.
 */
#include "src/app/media/AddCommentBaseController.h"

namespace app::media {

AddCommentBaseController::~AddCommentBaseController() = default;

void AddCommentBaseController::initWithNibName(std::string nibName) {
    XUIViewController::initWithNibName(std::move(nibName));
}

void AddCommentBaseController::viewDidLoad() {
    XUIViewController::viewDidLoad();
    createAddCommentBar();
}

bool AddCommentBaseController::shouldAutorotateToInterfaceOrientation(
    platform::ui::UIInterfaceOrientation orientation) const {
    // Any orientation other than portrait answers false, including upside-down portrait.
    return orientation == platform::ui::UIInterfaceOrientationPortrait;
}

void AddCommentBaseController::createAddCommentBar() {}
void AddCommentBaseController::sendCommentAction(platform::Object*) {}
bool AddCommentBaseController::sendComment(const std::string&) { return true; }
void AddCommentBaseController::resignTextView() {}
void AddCommentBaseController::keyboardWillShow(const platform::DictRef&) {}
void AddCommentBaseController::keyboardWillHide(const platform::DictRef&) {}
void AddCommentBaseController::scrollViewWillBeginDragging(platform::ui::UIScrollView&) { resignTextView(); }

}  // namespace app::media
