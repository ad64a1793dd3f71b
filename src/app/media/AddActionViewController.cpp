/*
 * A controller built on AddCommentBaseController whose viewDidLoad runs the base setup and then
 * updateFavButton. Every other override has an empty body, and sendComment answers true without
 * sending anything.
 */
#include "src/app/media/AddActionViewController.h"

namespace app::media {

AddActionViewController::~AddActionViewController() = default;

void AddActionViewController::viewDidLoad() {
    AddCommentBaseController::viewDidLoad();
    updateFavButton();
}

void AddActionViewController::addViewCommentButton() {}
void AddActionViewController::viewComment(platform::Object*) {}
void AddActionViewController::addComment(platform::Object*) {}
// Answers true for any text, as the base class's sendComment does.
bool AddActionViewController::sendComment(const std::string&) { return true; }
void AddActionViewController::share(platform::Object*) {}
void AddActionViewController::shareToEmail(const std::optional<std::string>&, const std::optional<std::string>&,
                                           const std::optional<std::string>&, bool) {}
void AddActionViewController::actionSheetClickedButtonAtIndex(platform::ui::UIActionSheet&, int) {}
void AddActionViewController::updateFavButton() {}
void AddActionViewController::reset() {}

}  // namespace app::media
