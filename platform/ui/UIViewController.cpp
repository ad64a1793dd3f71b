/*
 * Manages a controller's root view, creating it lazily from a nib or as a screen-sized view, and
 * unloading it on memory warnings when it is offscreen. It also tracks the appearance states
 * WillAppear, Appeared, WillDisappear and Disappeared, and forwards each change to whichever
 * children visibleChildViewControllers() returns. Parent links form a containment tree, and modal
 * presentation state lives on the outermost controller of that tree. Presenting and dismissing
 * wire the presented_/presenting_ links, move views in and out of the window, and bracket that
 * move with begin/end appearance transitions. A weak registry of initialised controllers and a
 * capped transition log are shared process-wide.
 */
#include "platform/ui/UIViewController.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITabBarController.h"
#include "platform/ui/UITabBarItem.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

namespace platform::ui {

namespace {
// Only controllers that went through initWithNibName() are listed. Entries are weak, so dead ones
// are pruned on the next registration.
std::vector<std::weak_ptr<UIViewController>>& liveControllers() {
    static std::vector<std::weak_ptr<UIViewController>> list;
    return list;
}

std::vector<UIViewController::Transition>& transitions() {
    static std::vector<UIViewController::Transition> log;
    return log;
}

// Once full, the oldest entry is dropped for each new one.
constexpr size_t kTransitionLogLimit = 1000;

// Climbs parent links to the top of the containment tree, where presentation state is stored.
const UIViewController* outermostOf(const UIViewController* c) {
    while (auto p = c->parentViewController()) c = p.get();
    return c;
}
}  // namespace

UIViewController::UIViewController() = default;

UIViewController::~UIViewController() {
    if (view_) view_->setViewController(nullptr);
}

void UIViewController::initWithNibName(std::string nibName) {
    nibName_ = std::move(nibName);
    auto& live = liveControllers();
    // Prunes dead entries before adding this controller, so the list does not grow with destroyed
    // controllers.
    live.erase(std::remove_if(live.begin(), live.end(), [](const auto& w) { return w.expired(); }), live.end());
    live.push_back(selfAs<UIViewController>());
}

// ---- the view ----

std::shared_ptr<UIView> UIViewController::view() {
    // `loading_` guards against re-entry: calling view() while loadView() runs returns the current
    // view_, which may still be null, instead of recursing.
    if (view_ || loading_) return view_;
    loading_ = true;
    try {
        loadView();
    } catch (...) {
        // The flag is cleared before rethrowing so a later call tries to load again.
        loading_ = false;
        throw;
    }
    loading_ = false;
    // An override that set no view falls back to the base implementation; the qualified call
    // bypasses virtual dispatch.
    if (!view_) UIViewController::loadView();
    viewDidLoad();
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // Setting the same view is a no-op. Otherwise the old view's back-pointer is cleared before
    // the new one is set.
    if (view == view_) return;
    if (view_) view_->setViewController(nullptr);
    view_ = std::move(view);
    if (view_) view_->setViewController(selfAs<UIResponder>());
}

void UIViewController::loadView() {
    std::string nib = nibName_;
    // With no explicit nib name, a nib named after the class is used if one exists. An explicit
    // name that has no nib throws below.
    if (nib.empty() && UINib::hasNib(className())) nib = className();
    if (!nib.empty()) {
        if (!UINib::hasNib(nib))
            throw Exception(kInternalInconsistencyException,
                            "Could not load NIB in bundle: 'NSBundle <main>' with name '" + nib + "'");
        UINib::loadNibNamed(nib, selfAs<Object>());
        // Loading the nib must set the view outlet, through setView() on this owner; otherwise
        // loading fails.
        if (!view_)
            throw Exception(kInternalInconsistencyException, "-[" + className() +
                                                                 " _loadViewFromNibNamed:bundle:] loaded the \"" + nib +
                                                                 "\" nib but the view outlet was not set.");
        return;
    }
    auto v = UIView::create(UIScreen::mainScreen()->applicationFrame());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
}

void UIViewController::didReceiveMemoryWarning() {
    // Only a loaded view that has no superview, meaning it is offscreen, is dropped. The next
    // view() call loads it again.
    if (!view_ || view_->superview()) return;
    viewWillUnload();
    setView(nullptr);
    viewDidUnload();
}

void UIViewController::sendMemoryWarningToAll() {
    // Strong references are collected first so handlers that register or destroy controllers
    // cannot disturb the iteration.
    std::vector<UIViewControllerRef> alive;
    for (auto& w : liveControllers())
        if (auto c = w.lock()) alive.push_back(c);
    for (auto& c : alive) c->didReceiveMemoryWarning();
}

void UIViewController::fitScreensToTheirWindows() {
    for (const auto& window : UIWindow::windows()) {
        auto root = std::dynamic_pointer_cast<UIViewController>(window->rootViewController());
        // A root is resized only while its view sits directly in the window; otherwise only its
        // presented chain is refitted.
        if (root && root->view_ && root->view_->superview() == window) root->view_->setFrame(root->fullScreenFrame());
        // A screen being presented is not in the window yet, and fills it once it is.
        for (auto screen = root ? root->presentedViewController() : nullptr; screen;
             screen = screen->presentedViewController())
            if (screen->view_) screen->view_->setFrame(screen->fullScreenFrame());
    }
}

// ---- appearance ----

void UIViewController::viewWillAppear(bool) {}
void UIViewController::viewDidAppear(bool) {}
void UIViewController::viewWillDisappear(bool) {}
void UIViewController::viewDidDisappear(bool) {}

// A repeated begin in the same direction is ignored, and so are its children. The animated flag is
// saved for the matching end.
void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    if (isAppearing) {
        if (appear_ == Appear::WillAppear || appear_ == Appear::Appeared) return;
        appear_ = Appear::WillAppear;
        appearAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appear_ == Appear::Disappeared || appear_ == Appear::WillDisappear) return;
        appear_ = Appear::WillDisappear;
        appearAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // The base class has no visible children, so forwarding happens only in subclasses that
    // override visibleChildViewControllers().
    for (auto& c : visibleChildViewControllers()) c->beginAppearanceTransition(isAppearing, animated);
}

void UIViewController::endAppearanceTransition() {
    // An end with no begin pending does nothing and is not forwarded to children.
    if (appear_ == Appear::WillAppear) {
        appear_ = Appear::Appeared;
        viewDidAppear(appearAnimated_);
    } else if (appear_ == Appear::WillDisappear) {
        appear_ = Appear::Disappeared;
        viewDidDisappear(appearAnimated_);
    } else {
        return;
    }
    for (auto& c : visibleChildViewControllers()) c->endAppearanceTransition();
}

// ---- titles and items ----

void UIViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // The navigation item is created if missing; the tab bar item is retitled only if one already
    // exists.
    navigationItem()->setTitle(title_);
    if (tabBarItem_) tabBarItem_->setTitle(title_);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    // Lazily created with whatever title is set at that moment.
    if (!navigationItem_) navigationItem_ = UINavigationItem::create(title_);
    return navigationItem_;
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = UITabBarItem::create(title_, nullptr, 0);
    return tabBarItem_;
}

void UIViewController::setTabBarItem(std::shared_ptr<UITabBarItem> item) {
    tabBarItem_ = std::move(item);
    // Only an immediate tab-bar parent is told about the change.
    if (auto tab = std::dynamic_pointer_cast<UITabBarController>(parentViewController())) tab->childItemsDidChange();
}

// ---- the parent chain ----

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller never finds itself.
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto n = std::dynamic_pointer_cast<UINavigationController>(p)) return n;
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto t = std::dynamic_pointer_cast<UITabBarController>(p)) return t;
    return nullptr;
}

void UIViewController::addChildViewController(const UIViewControllerRef& child) {
    // Null, self, or an existing child is ignored. A child of another parent is detached first,
    // which gives it didMoveToParentViewController(nullptr).
    if (!child || child.get() == this) return;
    if (child->parentViewController().get() == this) return;
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    // No didMoveToParentViewController is called here.
    child->parent_ = selfAs<UIViewController>();
}

void UIViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // This strong reference keeps the controller alive while the parent's list drops its own
    // reference.
    UIViewControllerRef keep = selfAs<UIViewController>();
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

void UIViewController::willMoveToParentViewController(UIViewController*) {}
void UIViewController::didMoveToParentViewController(UIViewController*) {}

std::vector<UIViewControllerRef> UIViewController::visibleChildViewControllers() const { return {}; }

UIViewControllerRef UIViewController::outermost() {
    UIViewControllerRef c = selfAs<UIViewController>();
    while (auto p = c->parentViewController()) c = p;
    return c;
}

// ---- modal presentation ----

UIViewControllerRef UIViewController::presentedViewController() const { return outermostOf(this)->presented_; }

UIViewControllerRef UIViewController::presentingViewController() const { return outermostOf(this)->presenting_.lock(); }

CGRect UIViewController::fullScreenFrame() const {
    // The whole screen is used when the controller asks for it or the status bar is hidden;
    // otherwise the application frame is used.
    if (fullScreen_ || UIApplication::sharedApplication()->isStatusBarHidden()) return UIScreen::mainScreen()->bounds();
    return UIScreen::mainScreen()->applicationFrame();
}

void UIViewController::presentViewController(const UIViewControllerRef& controller, bool animated,
                                             const std::function<void()>& completion) {
    if (!controller) return;
    // Presentation always hangs off the outermost controller. Presenting itself, an already
    // presented controller, or any contained child throws.
    auto presenter = outermost();
    if (controller.get() == presenter.get() || controller->presenting_.lock() || controller->parentViewController())
        throw Exception(kInvalidArgumentException,
                        "Application tried to present modally an active controller " + controller->description() + ".");
    // Only one presentation is allowed at a time. A second attempt logs a warning and returns
    // without calling the completion.
    if (presenter->presented_) {
        platform::log("Warning: Attempt to present " + controller->description() + " on " + presenter->description() +
                      " while a presentation is in progress!");
        return;
    }
    // Wire the presenter first: the presented screen's viewDidLoad may look for it.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    recordTransition("present", *controller, animated);
    // While set, a dismiss from the new screen's viewDidLoad is deferred rather than run halfway
    // through presentation.
    controller->beingPresented_ = true;

    auto presenterView = presenter->view_;
    auto window = presenterView ? presenterView->window() : nullptr;
    // Loading happens here, after the links are wired.
    auto v = controller->view();
    v->setFrame(controller->fullScreenFrame());
    bool visible = presenter->isVisible();
    if (visible) {
        presenter->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    // Without a window the new view is not added anywhere. The presenter's view leaves the window
    // only if it was directly inside it.
    if (window) {
        window->addSubview(v);
        if (presenterView->superview() == window) presenterView->removeFromSuperview();
    }
    if (visible) {
        presenter->endAppearanceTransition();
        controller->endAppearanceTransition();
    }
    controller->beingPresented_ = false;
    // The completion runs synchronously once the swap is done.
    if (completion) completion();
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // Dismissing from a child acts on its outermost controller. It either closes what that
    // controller presented, or, if it presents nothing, asks its own presenter to close it.
    auto top = outermost();
    // A screen that ends while it is still being presented (from its viewDidLoad) goes once
    // the presentation is complete, on the next turn.
    const UIViewControllerRef target = top->presented_ ? top->presented_ : top;
    if (target->beingPresented_) {
        RunLoop::current().post(
            [weak = std::weak_ptr<UIViewController>(selfAs<UIViewController>()), animated,
             completion = std::move(completion)]() mutable {
                // Held weakly, so nothing happens if the controller is gone by the next turn.
                if (auto self = weak.lock()) self->dismissViewControllerAnimated(animated, std::move(completion));
            },
            RunLoop::kDefaultMode);
        return;
    }
    if (top->presented_) {
        top->dismissPresented(animated, completion);
        return;
    }
    if (auto presenter = top->presenting_.lock()) presenter->dismissPresented(animated, completion);
}

// Closes every screen stacked above this one. Only the topmost screen and this controller get
// appearance calls. For example, A presents B, which presents C; then A->dismissPresented() builds
// the chain [B, C], C disappears, A appears, and both B's and C's views leave the window.
void UIViewController::dismissPresented(bool animated, const std::function<void()>& completion) {
    auto self = selfAs<UIViewController>();
    std::vector<UIViewControllerRef> chain;
    for (auto c = presented_; c; c = c->presented_) chain.push_back(c);
    if (chain.empty()) return;
    recordTransition("dismiss", *chain.front(), animated);
    auto topmost = chain.back();
    auto topView = topmost->view_;
    auto window = topView ? topView->window() : nullptr;
    bool visible = topmost->isVisible();
    if (visible) {
        topmost->beginAppearanceTransition(false, animated);
        beginAppearanceTransition(true, animated);
    }
    // The presenter's view is put back beneath the topmost view, before the chain's views are
    // removed, so it is already in place underneath.
    if (window && view_ && !view_->superview()) window->insertSubviewBelow(view_, topView);
    for (auto& c : chain)
        if (c->view_ && window && c->view_->superview() == window) c->view_->removeFromSuperview();
    if (visible) {
        topmost->endAppearanceTransition();
        endAppearanceTransition();
    }
    for (auto& c : chain) {
        c->presenting_.reset();
        c->presented_.reset();
    }
    presented_.reset();
    if (completion) completion();
}

// ---- responder chain and window ----

UIResponderRef UIViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

// Starts a non-animated appearance; rootViewDidMoveToWindow() ends it once the view is in the
// window.
std::shared_ptr<UIView> UIViewController::rootView() {
    auto v = view();
    v->setFrame(fullScreenFrame());
    beginAppearanceTransition(true, false);
    return v;
}

void UIViewController::rootViewDidMoveToWindow() { endAppearanceTransition(); }

// rootViewWillBeRemoved() and rootViewWasRemoved() bracket a root view's removal as a non-animated
// disappearance.
void UIViewController::rootViewWillBeRemoved() { beginAppearanceTransition(false, false); }

void UIViewController::rootViewWasRemoved() { endAppearanceTransition(); }

// ---- inspection ----

const std::vector<UIViewController::Transition>& UIViewController::transitionLog() { return transitions(); }

void UIViewController::clearTransitionLogForTesting() { transitions().clear(); }

void UIViewController::recordTransition(std::string kind, const UIViewController& controller, bool animated) {
    auto& log = transitions();
    // Drops the oldest entry, so the log holds the newest 1000.
    if (log.size() >= kTransitionLogLimit) log.erase(log.begin());
    log.push_back({std::move(kind), controller.className(), animated});
}

std::string UIViewController::description() const {
    char addr[32];
    // `%p` formatting depends on the platform. The result reads like `<ClassName: 0x…; title =
    // Home>`, with the title part omitted when empty.
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(this));
    std::string out = "<" + className() + ": " + addr;
    if (!title_.empty()) out += "; title = " + title_;
    return out + ">";
}

}  // namespace platform::ui
