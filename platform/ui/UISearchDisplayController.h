#pragma once
// UISearchDisplayController: searching in a screen's list. It owns a results table of its own
// that lies over the contents controller's view, below the search bar, while the bar holds
// text (the controller is active then); every text change reloads it, unless the delegate
// answers that it should not, so its data source recomputes the results whenever it is asked
// for a count. Clearing the text hides it again.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/UISearchBar.h"
#include "platform/ui/UITableView.h"

namespace platform::ui {

class UIViewController;
class UISearchDisplayController;

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UISearchDisplayDelegate {
public:
    virtual ~UISearchDisplayDelegate() = default;
    // searchDisplayController:shouldReloadTableForSearchString:
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(UISearchDisplayController&,
                                                                         const std::string& /*text*/) {
        return true;
    }
};

class UISearchDisplayController : public Object {
public:
    // initWithSearchBar:contentsController: (the contents controller is held weakly).
    static std::shared_ptr<UISearchDisplayController> create(const std::shared_ptr<UISearchBar>& searchBar,
                                                             const std::shared_ptr<UIViewController>& contents);

    const std::shared_ptr<UISearchBar>& searchBar() const noexcept { return searchBar_; }
    const std::shared_ptr<UITableView>& searchResultsTableView() const noexcept { return resultsTable_; }
    void setSearchResultsDataSource(const std::shared_ptr<Object>& source) { resultsTable_->setDataSource(source); }
    void setSearchResultsDelegate(const std::shared_ptr<Object>& delegate) { resultsTable_->setDelegate(delegate); }
    std::shared_ptr<Object> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& delegate) { delegate_ = delegate; }
    bool isActive() const noexcept { return active_; }
    // Shows or hides the results table.
    void setActive(bool active);

    std::string className() const override { return "UISearchDisplayController"; }

private:
    void textChanged(const std::string& text);
    std::shared_ptr<UISearchBar> searchBar_;
    std::weak_ptr<UIViewController> contents_;
    std::shared_ptr<UITableView> resultsTable_;
    std::weak_ptr<Object> delegate_;
    bool active_ = false;
};

}  // namespace platform::ui
