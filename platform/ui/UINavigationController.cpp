/*
 * Keeps a stack of child view controllers in step with a navigation bar's item stack and shows
 * only the top child's view, beneath the bar. Push, pop and setViewControllers each change the
 * child list, give the bar the matching items, then call show, which swaps the views between the
 * delegate's will-show and did-show calls and, while this controller is visible, inside appearance
 * transitions. stackDidChange then tells an enclosing tab bar controller. popping_ is set while
 * the controller replaces the bar's items itself, so navigationBarShouldPopItem lets those pops
 * through, while any other pop the bar asks about becomes popViewControllerAnimated.
 */
#include "platform/ui/UINavigationController.h"

#include <algorithm>

#include "platform/foundation/Exception.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITabBarController.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

// The bar and toolbar are built here, before any view loads, so pushes can give the bar items at
// once; the bar holds this controller as its delegate weakly, and the toolbar starts hidden.
void UINavigationController::initWithNibName(std::string nibName) {
    UIViewController::initWithNibName(std::move(nibName));
    bar_ = UINavigationBar::create(CGRectMake(0, 0, kScreenWidth, kNavigationBarHeight));
    bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar_->setDelegate(selfAs<Object>());
    toolbar_ = UIToolbar::create(CGRectMake(0, 0, kScreenWidth, UIToolbar::kHeight));
    toolbar_->setHidden(true);
}

// A null root leaves the stack empty.
void UINavigationController::initWithRootViewController(const UIViewControllerRef& root) {
    if (root) setViewControllers({root}, false);
}

UIViewControllerRef UINavigationController::topViewController() const {
    const auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back();
}

// A controller presented from here wins over the top of the stack.
UIViewControllerRef UINavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

// Before the view loads, the screen less the status bar is assumed. Example: bounds 320×460 with a
// 44-high bar give (0, 44, 320, 416); the height never goes below 0. view() is reached through
// const_cast because it is not const, and it is called only once isViewLoaded is true.
CGRect UINavigationController::contentFrame() const {
    CGRect b = isViewLoaded() ? const_cast<UINavigationController*>(this)->view()->bounds()
                              : CGRectMake(0, 0, kScreenWidth, kScreenHeight - kStatusBarHeight);
    if (barHidden_) return b;
    CGFloat h = bar_->frame().size.height;
    return CGRectMake(b.origin.x, b.origin.y + h, b.size.width, std::max<CGFloat>(0, b.size.height - h));
}

// The bar keeps its own height and takes the container's width; barHidden_ is applied here so that
// hiding the bar before the view loads still holds. A stack built before loading gets its top view
// installed now.
void UINavigationController::loadView() {
    auto v = UIView::create(UIScreen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
    CGRect b = v->bounds();
    bar_->setFrame(CGRectMake(0, 0, b.size.width, bar_->frame().size.height));
    bar_->setHidden(barHidden_);
    v->addSubview(bar_);
    if (auto top = topViewController()) install(top);
}

// The child's view goes below the bar, so the bar stays on top even when the content frame reaches
// under it. Both callers reach this only once this controller's view is loaded.
void UINavigationController::install(const UIViewControllerRef& controller) {
    auto container = view();
    auto v = controller->view();
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setFrame(contentFrame());
    container->insertSubviewBelow(v, bar_);
}

// When the view is not loaded, nothing is swapped; loadView installs the top child later. from ==
// to is no change at all.
void UINavigationController::show(const UIViewControllerRef& from, const UIViewControllerRef& to, bool animated) {
    if (!isViewLoaded() || from == to) return;
    auto d = delegate_.lock();
    auto* role = dynamic_cast<UINavigationControllerDelegate*>(d.get());
    if (role && to) role->navigationControllerWillShowViewController(*this, *to, animated);
    if (to) to->view();  // loaded before it hears it will appear
    bool visible = isVisible();
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    // Only a view still inside this controller's view is taken out, so a view moved elsewhere is
    // left where it is.
    if (from && from->isViewLoaded() && from->view()->superview() == view()) from->view()->removeFromSuperview();
    if (to) install(to);
    if (visible) {
        if (from) from->endAppearanceTransition();
        if (to) to->endAppearanceTransition();
    }
    if (role && to) role->navigationControllerDidShowViewController(*this, *to, animated);
}

// Only this controller's own children are checked for the duplicate, and the throw comes before
// anything changes.
void UINavigationController::pushViewController(const UIViewControllerRef& controller, bool animated) {
    if (!controller) return;
    const auto& stack = childViewControllers();
    if (std::find(stack.begin(), stack.end(), controller) != stack.end())
        throw Exception(kInvalidArgumentException,
                        "Pushing the same view controller instance more than once is not supported (" +
                            controller->description() + ")");
    auto from = topViewController();
    // The parent first: the pushed screen's view may load only now, and it looks for us.
    addChildViewController(controller);
    bar_->pushNavigationItem(controller->navigationItem(), animated);
    recordTransition("push", *controller, animated);
    // show runs before didMoveToParentViewController, so the pushed child gets its appearance
    // calls while it is still moving in.
    show(from, controller, animated);
    controller->didMoveToParentViewController(this);
    stackDidChange();
}

UIViewControllerRef UINavigationController::popViewControllerAnimated(bool animated) {
    // With 3 children this pops to index 1. With 0 or 1 children the index is 0, and popToIndex
    // returns nothing, so the answer is null. popped.back() is the former top.
    auto popped = popToIndex(childViewControllers().size() < 2 ? 0 : childViewControllers().size() - 2, animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<UIViewControllerRef> UINavigationController::popToIndex(size_t index, bool animated) {
    // A copy, because removing children below changes the live list.
    std::vector<UIViewControllerRef> stack = childViewControllers();
    // Nothing lies above stack[index] here. Example: 4 children and index 1 pop stack[2] and
    // stack[3], and the bar keeps the items of stack[0] and stack[1].
    if (stack.empty() || index + 1 >= stack.size()) return {};
    auto from = stack.back();
    auto to = stack[index];
    std::vector<UIViewControllerRef> popped(stack.begin() + static_cast<long>(index) + 1, stack.end());
    std::vector<std::shared_ptr<UINavigationItem>> items;
    for (size_t i = 0; i <= index; ++i) items.push_back(stack[i]->navigationItem());
    // The bar may ask its delegate about each item it drops; popping_ makes every such question
    // answer yes.
    popping_ = true;
    bar_->setItems(items, animated);
    popping_ = false;
    recordTransition("pop", *from, animated);
    // Every popped child hears it is leaving before the views swap; after show they are removed
    // top first.
    for (auto& c : popped) c->willMoveToParentViewController(nullptr);
    show(from, to, animated);
    for (auto it = popped.rbegin(); it != popped.rend(); ++it) (*it)->removeFromParentViewController();
    stackDidChange();
    return popped;
}

std::vector<UIViewControllerRef> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    return popToIndex(0, animated);
}

std::vector<UIViewControllerRef> UINavigationController::popToViewController(const UIViewControllerRef& controller,
                                                                             bool animated) {
    const auto& stack = childViewControllers();
    auto it = std::find(stack.begin(), stack.end(), controller);
    // An unknown controller pops nothing; the top one also pops nothing, as popToIndex finds
    // nothing above it.
    if (it == stack.end()) return {};
    return popToIndex(static_cast<size_t>(it - stack.begin()), animated);
}

void UINavigationController::setViewControllers(std::vector<UIViewControllerRef> controllers, bool animated) {
    std::vector<UIViewControllerRef> list;
    // Nulls and repeats are dropped, and the first place of each controller is kept.
    for (auto& c : controllers)
        if (c && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(std::move(c));
    auto self = selfAs<UIViewController>();
    auto from = topViewController();
    std::vector<UIViewControllerRef> old = childViewControllers();
    std::vector<UIViewControllerRef> added;
    for (auto& c : list) {
        // Children already ours keep their parent; the others leave any old parent and are wired
        // to this one before the list is replaced.
        if (c->parentViewController() == self) continue;
        c->removeFromParentViewController();
        c->willMoveToParentViewController(this);
        setParentOf(c);
        added.push_back(c);
    }
    mutableChildren() = list;
    std::vector<std::shared_ptr<UINavigationItem>> items;
    items.reserve(list.size());
    for (auto& c : list) items.push_back(c->navigationItem());
    popping_ = true;
    bar_->setItems(items, animated);
    popping_ = false;
    auto to = topViewController();
    // A changed top counts as a push only when there was an old top and there is a new one.
    if (from && to && to != from) recordTransition("push", *to, animated);
    // Old children missing from the new list hear they are leaving before the swap and are removed
    // after it; added ones hear they arrived only at the end.
    for (auto& c : old)
        if (std::find(list.begin(), list.end(), c) == list.end()) c->willMoveToParentViewController(nullptr);
    show(from, to, animated);
    for (auto& c : old)
        if (std::find(list.begin(), list.end(), c) == list.end()) c->removeFromParentViewController();
    for (auto& c : added) c->didMoveToParentViewController(this);
    stackDidChange();
}

// animated is ignored. The top view is resized only while it sits in this controller's view.
void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    bar_->setHidden(hidden);
    if (auto top = topViewController();
        top && top->isViewLoaded() && isViewLoaded() && top->view()->superview() == view())
        top->view()->setFrame(contentFrame());
}

std::vector<UIViewControllerRef> UINavigationController::visibleChildViewControllers() const {
    if (auto top = topViewController()) return {top};
    return {};
}

// Any pop the bar asks about while popping_ is clear, such as the back button's, is refused: the
// controller pops the screen instead, and that pop replaces the bar's items under popping_.
bool UINavigationController::navigationBarShouldPopItem(UINavigationBar&, UINavigationItem&) {
    if (popping_) return true;
    // The back button: pop the screen, which pops its item too.
    popViewControllerAnimated(true);
    return false;
}

// An enclosing tab bar controller learns that its selected child's stack changed.
void UINavigationController::stackDidChange() {
    if (auto tab = tabBarController()) tab->selectedChildDidChange();
}

}  // namespace platform::ui
