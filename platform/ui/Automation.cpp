/*
 * Drives the UI as a user would, for tests and tools. Taps, long presses, drags, pinches and
 * typing go through the views' own hit testing, gesture recognizers and text input, and only to
 * the front window. The front window is the alert window while it holds a panel, and the key
 * window otherwise. The code also reads state back: the presentation stack, the visible view
 * controller, a text dump of the visible windows, and a picture of the screen drawn window by
 * window under a status bar. A screen picture reuses the bitmap of a recent picture that no one
 * holds any more.
 */
#include "platform/ui/Automation.h"

#include "platform/ui/UILongPressGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/NoDestructor.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITabBarController.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"

namespace platform::ui {

namespace {

// Hidden windows are skipped, and the alert window is put last whatever its place in the window
// list, so drawing and dumping show it above every application window.
std::vector<std::shared_ptr<UIWindow>> visibleWindows() {
    auto alerts = AlertWindow::window();
    std::vector<std::shared_ptr<UIWindow>> out;
    for (auto& w : UIWindow::windows())
        if (!w->isHidden() && w != alerts) out.push_back(w);
    if (!alerts->isHidden()) out.push_back(alerts);
    return out;
}

// The part of the view inside all its ancestors' bounds, in window coordinates.
CGRect visibleRectInWindow(const UIView& view) {
    // A null target view converts into window coordinates.
    CGRect r = view.convertRectToView(view.bounds(), nullptr);
    for (auto up = view.superview(); up; up = up->superview()) {
        // Stops at the window, so only ancestors below it clip. Example: a 100-wide button at x
        // 280 inside a 320-wide scroll view clips to x 280..320.
        if (!up->superview()) break;  // the window
        r = CGRectIntersection(r, up->convertRectToView(up->bounds(), nullptr));
    }
    return r;
}

bool isTextInput(const UIView* view) {
    return dynamic_cast<const UITextField*>(view) || dynamic_cast<const UITextView*>(view);
}

std::shared_ptr<UIView> firstResponderTextInput() {
    // Only a text field or text view counts; any other first responder gives null, so the typing
    // calls answer false instead of sending text elsewhere.
    auto view = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
    return isTextInput(view.get()) ? view : nullptr;
}

// One character at a time, as the keyboard sends them (the delegate may refuse each).
void typeCharacters(UIView& view, const std::string& text) {
    auto* field = dynamic_cast<UITextField*>(&view);
    auto* textView = dynamic_cast<UITextView*>(&view);
    // Text is split into code points and each is sent as its own UTF-8 string, so a multibyte
    // character such as é goes in whole rather than byte by byte.
    const auto cps = decodeUtf8(text);
    for (size_t i = 0; i < cps.size(); ++i) {
        const std::string ch = encodeUtf8(cps, i, i + 1);
        if (field) field->insertText(ch);
        else if (textView) textView->insertText(ch);
    }
}

// The last screen pictures handed out. One that nobody else holds any more lends its bitmap to
// the next screen of its size: a new bitmap of a screen's size comes from the kernel page by
// page, a fault for each as the first fill touches it, several milliseconds of a frame. A
// picture someone still holds is never drawn over. Main thread only, as the drawing.
constexpr size_t kKeptScreens = 2;

std::vector<CGImageRef>& keptScreens() {
    static NoDestructor<std::vector<CGImageRef>> kept;
    return *kept;
}

CGImageRef unheldScreen(int width, int height) {
    // A use count of 1 means only this list holds the picture, so drawing into it cannot change an
    // image a caller still has.
    for (const CGImageRef& kept : keptScreens())
        if (kept.use_count() == 1 && kept->width() == width && kept->height() == height) return kept;
    return nullptr;
}

// Kept in the place of one nobody holds, else of the oldest.
void keepScreen(const CGImageRef& picture) {
    auto& kept = keptScreens();
    // A null picture, or one already kept, is ignored, so the list never holds duplicates.
    if (!picture || std::find(kept.begin(), kept.end(), picture) != kept.end()) return;
    if (kept.size() < kKeptScreens) {
        kept.push_back(picture);
        return;
    }
    auto slot = std::find_if(kept.begin(), kept.end(), [](const CGImageRef& s) { return s.use_count() == 1; });
    // When both kept pictures are still held elsewhere, the oldest leaves the list (its holders
    // keep it) and the new one is appended.
    if (slot == kept.end()) {
        kept.erase(kept.begin());
        kept.push_back(picture);
        return;
    }
    *slot = picture;
}

// A bitmap for a screen whose every pixel is painted first.
std::unique_ptr<CairoContext> unclearedScreen(CGSize size, double scale) {
    // Pixel size is the point size times scale, rounded: 320 by 480 at scale 2 gives 640 by 960.
    const auto width = static_cast<int>(std::lround(size.width * scale));
    const auto height = static_cast<int>(std::lround(size.height * scale));
    // Only a bitmap of exactly these pixel dimensions is reused.
    if (CGImageRef reused = unheldScreen(width, height)) return CairoContext::overUnclearedForUIKit(reused, scale);
    return CairoContext::createUnclearedForUIKit(size, scale);
}

// Every visible window, then the status bar with the clock text, onto a black screen.
std::unique_ptr<CairoContext> drawScreen(double scale, const std::string& clockText) {
    CGRect screen = UIScreen::mainScreen()->bounds();
    // Every pixel is painted first (black, opaque), so the bitmap need not be cleared, unless
    // the screen's edge falls inside a pixel.
    const auto whole = [](double v) { return v == std::floor(v); };
    // Example: a 375-point width at scale 1.5 gives 562.5, not whole, so a cleared bitmap is made
    // rather than one whose partly covered last column could keep old pixels.
    auto ctx = whole(screen.size.width * scale) && whole(screen.size.height * scale)
                   ? unclearedScreen(screen.size, scale)
                   : CairoContext::createForUIKit(screen.size, scale);
    // snapshotScreen reports a null context as failure.
    if (!ctx) return nullptr;
    // Makes ctx the current context for the layer and string drawing below; it is popped before
    // returning.
    UIGraphicsPushContext(*ctx);
    ctx->setFillColorWithColor(UIColor::blackColor());
    ctx->fillRect(screen);
    for (auto& w : visibleWindows()) {
        w->layoutIfNeeded();
        CGRect f = w->frame();
        CGRect b = w->bounds();
        ctx->saveGState();
        // Shifts each window so its bounds origin lands at its frame origin. Example: frame origin
        // (0,20) with bounds origin (0,0) translates by (0,20). Later windows paint over earlier
        // ones.
        ctx->translateCTM(f.origin.x - b.origin.x, f.origin.y - b.origin.y);
        w->layer()->renderInContext(*ctx);
        ctx->restoreGState();
    }
    // The status bar sits above every window.
    auto app = UIApplication::sharedApplication();
    if (!app->isStatusBarHidden()) {
        CGRect bar = app->statusBarFrame();
        // The default style gets a near-black bar (white 0.1); other styles get pure black. The
        // clock text is white either way.
        ctx->setFillColorWithColor(app->statusBarStyle() == UIStatusBarStyleDefault ? UIColor::colorWithWhite(0.1, 1)
                                                                                    : UIColor::blackColor());
        ctx->fillRect(bar);
        ctx->setFillColorWithColor(UIColor::whiteColor());
        // The clock sits in a 15-point strip 3 points below the bar's top, centred and clipped.
        string_drawing::drawInRect(clockText, CGRectMake(bar.origin.x, bar.origin.y + 3, bar.size.width, 15),
                                   UIFont::boldSystemFontOfSize(12), NSLineBreakByClipping, NSTextAlignmentCenter);
    }
    UIGraphicsPopContext();
    return ctx;
}

}  // namespace

std::shared_ptr<UIWindow> Automation::showRootViewController(const std::shared_ptr<UIViewController>& root) {
    // Makes a full-screen window with a white background holding the root controller, and makes it
    // key and visible.
    auto window = UIWindow::create(UIScreen::mainScreen()->bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return window;
}

std::shared_ptr<UIWindow> Automation::frontWindow() {
    // Any panel in the alert window makes it the front window, so taps reach the alert instead of
    // the application beneath it.
    if (AlertWindow::topPanel()) return AlertWindow::window();
    return UIWindow::keyWindow();
}

bool Automation::tapPoint(CGPoint p) {
    auto w = frontWindow();
    if (!w) return false;
    // The point is given in screen coordinates and converted into the window's; a tap that nothing
    // takes answers false.
    return w->sendTap(w->convertPointFromView(p, nullptr)) != UIWindow::TapResult::None;
}

bool Automation::tapView(const std::shared_ptr<UIView>& view) {
    if (!view) return false;
    auto w = view->window();
    // A view in a hidden window, a view that is not visible, or a view outside the front window
    // (for example one under a shown alert) is not tapped.
    if (!w || w->isHidden() || !ViewTree::isVisible(*view)) return false;
    if (w != frontWindow()) return false;
    w->layoutIfNeeded();
    CGRect r = visibleRectInWindow(*view);
    if (CGRectIsEmpty(r)) return false;
    CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
    auto hit = w->hitTest(p, nullptr);
    // The tap goes to the centre of the unclipped part of the view. It is sent only when hit
    // testing there reaches the view, something inside it, or something containing it, so a view
    // covered by a sibling is not tapped.
    if (!hit || !(hit->isDescendantOfView(view.get()) || view->isDescendantOfView(hit.get()))) return false;
    return w->sendTap(p) != UIWindow::TapResult::None;
}

bool Automation::longPressView(const std::shared_ptr<UIView>& view) {
    if (!view) return false;
    auto w = view->window();
    if (!w || w->isHidden() || !ViewTree::isVisible(*view) || w != frontWindow()) return false;
    w->layoutIfNeeded();
    const CGRect r = visibleRectInWindow(*view);
    const CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
    // Walks from the view up through its ancestors and fires the nearest enabled long-press
    // recognizer at the centre, answering what its press answers.
    for (UIView* v = view.get(); v; v = v->superview().get())
        for (const auto& recognizer : v->gestureRecognizers())
            if (auto* press = dynamic_cast<UILongPressGestureRecognizer*>(recognizer.get()))
                if (press->isEnabled()) return press->press(p);
    return false;
}

bool Automation::tapText(const std::string& text) {
    auto w = frontWindow();
    if (!w) return false;
    w->layoutIfNeeded();
    auto found = ViewTree::findByText(w, text);
    // Matches are tried from the last found to the first. Only the first one that is visible,
    // unclipped and reached by hit testing is tapped, and only one tap is sent.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (!ViewTree::isVisible(**it)) continue;
        CGRect r = visibleRectInWindow(**it);
        if (CGRectIsEmpty(r)) continue;
        CGPoint p{CGRectGetMidX(r), CGRectGetMidY(r)};
        auto hit = w->hitTest(p, nullptr);
        // The text's view, something inside it, or the control or cell it sits in.
        if (!hit || !((*it)->isDescendantOfView(hit.get()) || hit->isDescendantOfView(it->get()))) continue;
        return w->sendTap(p) != UIWindow::TapResult::None;
    }
    return false;
}

bool Automation::tapRow(const std::shared_ptr<UITableView>& table, int row, int section) {
    if (!table) return false;
    auto ip = NSIndexPath::indexPathForRow(row, section);
    // A row or section outside the table answers false.
    if (section >= table->numberOfSections() || row >= table->numberOfRowsInSection(section) || row < 0 || section < 0)
        return false;
    // A table in no window cannot be hit tested, so the row is selected directly through the
    // table's user-selection call.
    if (!table->window()) {
        table->userSelectRow(ip);
        return true;
    }
    // A row without a cell is scrolled in first, without animation, so it has a cell to tap; the
    // tap can still fail if the cell is covered.
    if (!table->cellForRowAtIndexPath(ip)) table->scrollToRowAtIndexPath(ip, UITableViewScrollPositionNone, false);
    auto cell = table->cellForRowAtIndexPath(ip);
    return cell && tapView(cell);
}

bool Automation::dragScrollView(const std::shared_ptr<UIScrollView>& sv, CGPoint offset, int steps) {
    if (!sv || !sv->beginDragging()) return false;
    // A step count below 1 counts as 1.
    steps = std::max(1, steps);
    CGPoint from = sv->contentOffset();
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        // Each step moves the fraction i/steps of the way, so the last one lands exactly on
        // offset. Example: y 0 to 300 in 3 steps drags to 100, 200 and 300.
        sv->dragTo(CGPointMake(from.x + (offset.x - from.x) * f, from.y + (offset.y - from.y) * f));
    }
    return sv->endDragging();
}

bool Automation::dragScrollViewBy(const std::shared_ptr<UIScrollView>& sv, CGSize translation, int steps) {
    if (!sv) return false;
    CGPoint o = sv->contentOffset();
    // Content moves with the finger, so the offset moves the opposite way: dragging down 50 points
    // from offset y 200 ends at 150.
    return dragScrollView(sv, CGPointMake(o.x - translation.width, o.y - translation.height), steps);
}

bool Automation::pinch(const std::shared_ptr<UIScrollView>& sv, CGFloat scale, int steps) {
    if (!sv || !sv->beginZooming()) return false;
    steps = std::max(1, steps);
    CGFloat from = sv->zoomScale();
    // Example: zoom 1 to 2 in 4 steps passes through 1.25, 1.5, 1.75 and 2.
    for (int i = 1; i <= steps; ++i) sv->zoomTo(from + (scale - from) * i / steps);
    return sv->endZooming();
}

bool Automation::typeText(const std::shared_ptr<UIView>& view, const std::string& text) {
    // The view must take first responder before anything is typed; if it refuses, nothing is typed
    // and the answer is false.
    if (!isTextInput(view.get()) || !view->becomeFirstResponder()) return false;
    typeCharacters(*view, text);
    return true;
}

bool Automation::typeIntoFirstResponder(const std::string& text) {
    auto view = firstResponderTextInput();
    if (!view) return false;
    typeCharacters(*view, text);
    return true;
}

bool Automation::deleteBackwardInFirstResponder() {
    auto view = firstResponderTextInput();
    if (auto* field = dynamic_cast<UITextField*>(view.get())) return field->deleteBackward();
    if (auto* textView = dynamic_cast<UITextView*>(view.get())) return textView->deleteBackward();
    return false;
}

bool Automation::pressReturnInFirstResponder() { return pressReturn(firstResponderTextInput()); }

bool Automation::pressReturn(const std::shared_ptr<UIView>& view) {
    if (auto field = std::dynamic_pointer_cast<UITextField>(view)) return field->pressReturn();
    // A text view has no return action: return is a newline inserted like any typed character.
    if (auto textView = std::dynamic_pointer_cast<UITextView>(view)) return textView->insertText("\n");
    return false;
}

bool Automation::tapLink(const std::shared_ptr<UIWebView>& webView, const std::string& text) {
    return webView && webView->tapLinkWithText(text);
}

std::vector<std::shared_ptr<UIView>> Automation::visibleAlerts() { return AlertWindow::panels(); }

bool Automation::tapAlertButton(const std::string& title) {
    auto top = AlertWindow::topPanel();
    // Only the top panel is searched, as only it takes taps. The first button whose title matches
    // exactly is tapped, and its index is passed on.
    auto* panel = dynamic_cast<AlertPanel*>(top.get());
    if (!panel) return false;
    auto titles = panel->panelButtonTitles();
    auto it = std::find(titles.begin(), titles.end(), title);
    if (it == titles.end()) return false;
    panel->panelButtonTapped(static_cast<int>(it - titles.begin()));
    return true;
}

std::vector<std::shared_ptr<UIViewController>> Automation::presentationStack() {
    std::vector<std::shared_ptr<UIViewController>> out;
    auto w = UIWindow::keyWindow();
    auto root = w ? std::dynamic_pointer_cast<UIViewController>(w->rootViewController()) : nullptr;
    for (auto c = root; c; c = c->presentedViewController()) {
        // Follows presented controllers from the key window's root; a controller met a second time
        // ends the walk, so a presentation cycle cannot loop.
        if (std::find(out.begin(), out.end(), c) != out.end()) break;
        out.push_back(c);
    }
    return out;
}

std::shared_ptr<UIViewController> Automation::visibleViewController() {
    auto stack = presentationStack();
    if (stack.empty()) return nullptr;
    auto c = stack.back();
    // Descends through navigation tops and tab selections, at most 64 levels. It stops at the
    // first controller that is neither, or that shows nothing.
    for (int guard = 0; c && guard < 64; ++guard) {
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) {
            auto top = nav->topViewController();
            if (!top) break;
            c = top;
        } else if (auto tab = std::dynamic_pointer_cast<UITabBarController>(c)) {
            auto sel = tab->selectedViewController();
            if (!sel) break;
            c = sel;
        } else {
            break;
        }
    }
    return c;
}

std::string Automation::dumpScreen() {
    std::string out;
    for (auto& w : visibleWindows()) {
        w->layoutIfNeeded();
        out += ViewTree::dump(*w);
    }
    return out;
}

bool Automation::snapshotScreen(const std::string& path, double scale) {
    // Uses a fixed clock text, so pictures of the same screen don't differ by the time of day.
    auto ctx = drawScreen(scale, "12:00");
    return ctx && ctx->writePNG(path);
}

CGImageRef Automation::renderScreen(double scale, const std::string& clockText) {
    CGImageRef picture = CairoContext::finishImage(drawScreen(scale, clockText));
    // Kept so that a later render of the same size can draw into this bitmap once the caller lets
    // go of it.
    keepScreen(picture);
    return picture;
}

}  // namespace platform::ui
