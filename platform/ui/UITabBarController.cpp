/*
 * Runs a tab interface: a bar along the bottom of the controller's view and one shown child whose
 * view fills the rest. When hasMore() holds, the bar lists the first four children and then a More
 * item, whose navigation controller roots a table of the children from index four on.
 * selectedIndex_ indexes the children, or is kNotFound while the More list itself is selected;
 * shown_ is the controller whose view is in place. Every selection path goes through
 * showController, then updateBar, which rebuilds the bar's items and highlight from the children.
 */
#include "platform/ui/UITabBarController.h"
#include "platform/ui/SystemTexts.h"

#include <algorithm>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"

namespace platform::ui {

namespace {

// Children 0 to 3 sit on the bar, followed by the More item.
constexpr size_t kShownWithMore = 4;  // screens on the bar beside "More"

// The "More" list: one row per screen that found no place on the bar.
class MoreListController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Weak link back to the tab controller.
    std::weak_ptr<UITabBarController> tab;

    void loadView() override {
        auto table = UITableView::create(UIScreen::mainScreen()->applicationFrame(), UITableViewStylePlain);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        table->setDataSource(selfAs<Object>());
        table->setDelegate(selfAs<Object>());
        setView(table);
    }

    // Recomputed on each call, so the table follows the current children; with 7 children it
    // returns indices 4, 5 and 6, giving three rows.
    std::vector<UIViewControllerRef> extra() const {
        auto t = tab.lock();
        if (!t || t->viewControllers().size() <= 5) return {};
        return {t->viewControllers().begin() + kShownWithMore, t->viewControllers().end()};
    }

    int numberOfRowsInSection(UITableView&, int) override { return static_cast<int>(extra().size()); }

    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPathRef& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("MoreListCell");
        if (!cell) cell = UITableViewCell::create(UITableViewCellStyleDefault, "MoreListCell");
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        auto list = extra();
        if (static_cast<size_t>(ip->row()) < list.size()) {
            auto& c = list[static_cast<size_t>(ip->row())];
            auto item = c->tabBarItem();
            // The tab item's title is preferred, else the controller's own title.
            cell->textLabel()->setText(item->title().empty() ? c->title() : item->title());
            cell->imageView()->setImage(item->image());
        }
        return cell;
    }

    void didSelectRowAtIndexPath(UITableView& table, const NSIndexPathRef& ip) override {
        table.deselectRowAtIndexPath(ip, true);
        auto list = extra();
        auto t = tab.lock();
        if (t && static_cast<size_t>(ip->row()) < list.size())
            t->selectFromMoreList(list[static_cast<size_t>(ip->row())]);
    }

    std::string className() const override { return "UIMoreListController"; }
};

}  // namespace

void UITabBarController::initWithNibName(std::string nibName) {
    UIViewController::initWithNibName(std::move(nibName));
    CGRect app = UIScreen::mainScreen()->applicationFrame();
    // The bar sits flush with the bottom of the application frame; the flexible top margin keeps
    // it there on resize.
    tabBar_ = UITabBar::create(CGRectMake(0, app.size.height - kTabBarHeight, app.size.width, kTabBarHeight));
    tabBar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    // The controller is the bar's delegate and receives tabBarDidSelectItem.
    tabBar_->setDelegate(selfAs<Object>());
    // One More item is made here and reused for every bar rebuild.
    moreItem_ = UITabBarItem::createWithSystemItem(UITabBarSystemItemMore, 0);
}

void UITabBarController::setViewControllers(std::vector<UIViewControllerRef> controllers, bool) {
    std::vector<UIViewControllerRef> list;
    // Null and repeated controllers are dropped, and the first occurrence wins.
    for (auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(std::move(c));
    auto self = selfAs<UIViewController>();
    std::vector<UIViewControllerRef> old = childViewControllers();
    std::vector<UIViewControllerRef> added;
    for (auto& c : list) {
        // Children already owned get no containment callbacks again.
        if (c->parentViewController() == self) continue;
        c->removeFromParentViewController();
        // willMove is sent before the parent is set; didMove waits until the new child is shown
        // and stale children are removed.
        c->willMoveToParentViewController(this);
        setParentOf(c);
        added.push_back(c);
    }
    mutableChildren() = list;
    // The More navigation is made only once and is kept even if hasMore() later turns false.
    if (hasMore() && !moreNav_) {
        auto listController = UIViewController::make<MoreListController>();
        listController->tab = selfAs<UITabBarController>();
        listController->setTitle(systemText("More"));
        moreNav_ = UINavigationController::makeWithRoot(listController);
        moreNav_->setTabBarItem(moreItem_);
        setParentOf(moreNav_);
    }
    // Keep the selection when the selected screen stays; else the first screen.
    UIViewControllerRef next;
    auto it = std::find(list.begin(), list.end(), shown_);
    if (it != list.end()) {
        selectedIndex_ = static_cast<size_t>(it - list.begin());
        next = shown_;
    } else if (shown_ && shown_ == moreNav_ && hasMore()) {
        next = moreNav_;
    } else if (!list.empty()) {
        selectedIndex_ = 0;
        next = list.front();
    } else {
        // With no children, next stays null and showController removes the shown view.
        selectedIndex_ = kNotFound;
    }
    updateBar();
    showController(next, false);
    // Children left out of the new list are detached only after the new selection is shown.
    for (auto& c : old)
        if (std::find(list.begin(), list.end(), c) == list.end()) c->removeFromParentViewController();
    for (auto& c : added) c->didMoveToParentViewController(this);
}

UIViewControllerRef UITabBarController::selectedViewController() const {
    const auto& list = childViewControllers();
    if (selectedIndex_ < list.size()) return list[selectedIndex_];
    // While the More list is selected, selectedIndex_ is kNotFound, so it is reported here.
    if (shown_ && shown_ == moreNav_) return moreNav_;
    return nullptr;
}

void UITabBarController::setSelectedViewController(const UIViewControllerRef& controller) {
    // The More navigation is popped to its root so the list appears, not a screen pushed earlier.
    if (controller && controller == moreNav_ && hasMore()) {
        selectedIndex_ = kNotFound;
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(moreNav_))
            nav->popToRootViewControllerAnimated(false);
        showController(moreNav_, true);
        updateBar();
        return;
    }
    const auto& list = childViewControllers();
    auto it = std::find(list.begin(), list.end(), controller);
    // A controller that is not a child is ignored.
    if (it != list.end()) setSelectedIndex(static_cast<size_t>(it - list.begin()));
}

void UITabBarController::setSelectedIndex(size_t index) {
    const auto& list = childViewControllers();
    // An out-of-range index is ignored.
    if (index >= list.size()) return;
    selectedIndex_ = index;
    showController(list[index], true);
    updateBar();
}

// With 7 children, picking index 5 shows it directly; updateBar then lights the More item, because
// 5 is not below 4.
void UITabBarController::selectFromMoreList(const UIViewControllerRef& controller) {
    const auto& list = childViewControllers();
    auto it = std::find(list.begin(), list.end(), controller);
    if (it == list.end()) return;
    selectedIndex_ = static_cast<size_t>(it - list.begin());
    showController(controller, true);
    updateBar();
}

void UITabBarController::tabBarDidSelectItem(UITabBar&, UITabBarItem& item) {
    UIViewControllerRef target;
    const auto& list = childViewControllers();
    size_t onBar = hasMore() ? kShownWithMore : list.size();
    if (hasMore() && &item == moreItem_.get()) {
        target = moreNav_;
    } else {
        // Only children on the bar can match the tapped item.
        for (size_t i = 0; i < onBar && i < list.size(); ++i)
            if (list[i]->tabBarItem().get() == &item) target = list[i];
    }
    if (!target) return;
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UITabBarControllerDelegate*>(d.get());
    // The bar already lit the tapped item before asking, so a veto rebuilds it to restore the
    // previous highlight.
    if (role && !role->tabBarControllerShouldSelectViewController(*this, *target)) {
        updateBar();
        return;
    }
    if (target == shown_) {
        // Tapping the shown tab again goes back to the root of its navigation.
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(target))
            nav->popToRootViewControllerAnimated(true);
    } else {
        setSelectedViewController(target);
    }
    // The did-select call is also sent when the shown tab is tapped again.
    if (role) role->tabBarControllerDidSelectViewController(*this, *target);
}

void UITabBarController::updateBar() {
    const auto& list = childViewControllers();
    size_t onBar = hasMore() ? kShownWithMore : list.size();
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (size_t i = 0; i < onBar && i < list.size(); ++i) items.push_back(list[i]->tabBarItem());
    if (hasMore()) items.push_back(moreItem_);
    tabBar_->setItems(items);
    std::shared_ptr<UITabBarItem> selected;
    if (selectedIndex_ < onBar && selectedIndex_ < list.size()) selected = list[selectedIndex_]->tabBarItem();
    else if (hasMore() && (selectedIndex_ != kNotFound || shown_ == moreNav_)) selected = moreItem_;
    tabBar_->setSelectedItem(selected);
}

void UITabBarController::childItemsDidChange() { updateBar(); }

void UITabBarController::selectedChildDidChange() { placeShown(); }

bool UITabBarController::barHiddenByShown() const {
    auto nav = std::dynamic_pointer_cast<UINavigationController>(shown_);
    if (!nav) return false;
    auto top = nav->topViewController();
    return top && top->hidesBottomBarWhenPushed();
}

CGRect UITabBarController::contentFrame() const {
    // Before the view loads, a full screen minus the status bar is assumed.
    CGRect b = isViewLoaded() ? const_cast<UITabBarController*>(this)->view()->bounds()
                              : CGRectMake(0, 0, kScreenWidth, kScreenHeight - kStatusBarHeight);
    // When the shown navigation's top screen hides the bottom bar, the content takes the full
    // bounds.
    if (barHiddenByShown()) return b;
    return CGRectMake(b.origin.x, b.origin.y, b.size.width,
                      std::max<CGFloat>(0, b.size.height - tabBar_->frame().size.height));
}

void UITabBarController::placeShown() {
    if (!isViewLoaded()) return;
    // The bar's visibility follows the top screen of the shown navigation.
    tabBar_->setHidden(barHiddenByShown());
    // Only a view that is in this controller's view is reframed.
    if (shown_ && shown_->isViewLoaded() && shown_->view()->superview() == view())
        shown_->view()->setFrame(contentFrame());
}

void UITabBarController::showController(const UIViewControllerRef& controller, bool record) {
    // Reselecting the shown controller only re-lays it out, with no appearance calls and no
    // record.
    if (controller == shown_) {
        placeShown();
        return;
    }
    auto from = shown_;
    bool visible = isViewLoaded() && isVisible();
    if (controller && isViewLoaded()) controller->view();  // loaded before it hears it will appear
    // Appearance calls are made only when this view is loaded and visible; begin comes before the
    // views are swapped and end after.
    if (visible) {
        if (from) from->beginAppearanceTransition(false, false);
        if (controller) controller->beginAppearanceTransition(true, false);
    }
    if (from && from->isViewLoaded() && isViewLoaded() && from->view()->superview() == view())
        from->view()->removeFromSuperview();
    shown_ = controller;
    if (controller && isViewLoaded()) {
        auto v = controller->view();
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Placed below the tab bar so the bar stays on top.
        view()->insertSubviewBelow(v, tabBar_);
        placeShown();
    }
    if (visible) {
        if (from) from->endAppearanceTransition();
        if (controller) controller->endAppearanceTransition();
    }
    if (record && controller) recordTransition("select", *controller, false);
}

void UITabBarController::loadView() {
    auto v = UIView::create(UIScreen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
    CGRect b = v->bounds();
    tabBar_->setFrame(CGRectMake(0, b.size.height - kTabBarHeight, b.size.width, kTabBarHeight));
    v->addSubview(tabBar_);
    // A child chosen before the view loaded is put in place now.
    if (shown_) {
        auto sv = shown_->view();
        sv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        v->insertSubviewBelow(sv, tabBar_);
        placeShown();
    }
}

std::vector<UIViewControllerRef> UITabBarController::visibleChildViewControllers() const {
    // Only the shown child counts as visible.
    if (shown_) return {shown_};
    return {};
}

}  // namespace platform::ui
