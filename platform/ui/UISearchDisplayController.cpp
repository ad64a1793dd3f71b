/*
 * Ties a search bar to a results table of the controller's own. create installs the bar's
 * text-change handler. Each change turns the controller active when the text is non-empty and, if
 * active, reloads the table unless the delegate declines. setActive adds the table to the contents
 * controller's view below the bar, or removes it.
 */
#include "platform/ui/UISearchDisplayController.h"

#include "platform/ui/UIViewController.h"

namespace platform::ui {

std::shared_ptr<UISearchDisplayController> UISearchDisplayController::create(
    const std::shared_ptr<UISearchBar>& searchBar, const std::shared_ptr<UIViewController>& contents) {
    auto c = std::make_shared<UISearchDisplayController>();
    c->searchBar_ = searchBar;
    c->contents_ = contents;
    c->resultsTable_ = UITableView::create(CGRectZero, UITableViewStylePlain);
    // The bar keeps the handler and the controller keeps the bar, so a strong capture would form a
    // cycle; after the controller is gone, text changes do nothing.
    std::weak_ptr<UISearchDisplayController> weak = c;
    if (searchBar)
        searchBar->setTextChanged([weak](const std::string& text) {
            if (auto self = weak.lock()) self->textChanged(text);
        });
    return c;
}

void UISearchDisplayController::textChanged(const std::string& text) {
    // Empty text hides the table and returns before any reload.
    setActive(!text.empty());
    if (!active_) return;
    const auto keep = selfAs<UISearchDisplayController>();
    auto* role = dynamic_cast<UISearchDisplayDelegate*>(delegate_.lock().get());
    // A missing delegate, or one without this role, counts as a yes.
    if (!role || role->searchDisplayControllerShouldReloadTableForSearchString(*this, text))
        resultsTable_->reloadData();
}

void UISearchDisplayController::setActive(bool active) {
    active_ = active;
    if (!active) {
        resultsTable_->removeFromSuperview();
        return;
    }
    auto contents = contents_.lock();
    // A table already placed is neither re-added nor reframed; with no live contents controller,
    // active_ stays true but nothing is shown.
    if (!contents || resultsTable_->superview()) return;
    const std::shared_ptr<UIView> host = contents->view();
    const CGRect bounds = host->bounds();
    // For host bounds (0,0,320,416) and a bar at y 0 that is 44 tall, the table gets
    // (0,44,320,372).
    const double top = searchBar_ ? CGRectGetMaxY(searchBar_->frame()) : 0;
    resultsTable_->setFrame(
        CGRectMake(bounds.origin.x, bounds.origin.y + top, bounds.size.width, bounds.size.height - top));
    host->addSubview(resultsTable_);
}

}  // namespace platform::ui
