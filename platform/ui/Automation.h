#pragma once
// Driving the headless UI as a person would, for tests and tools: taps on points, views and
// texts; drags and pinches on scroll views; typing; alert buttons; and reading back the
// presentation stack, the alerts and the whole screen (as text or as a PNG).
//
// Taps go to the front window: the alert window while an alert or action sheet shows (the
// screens below take no taps then), else the key window.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class CGImage;
class UIScrollView;
class UITableView;
class UIView;
class UIViewController;
class UIWebView;
class UIWindow;

class Automation {
public:
    // A new 320 x 480 window made key and visible with the controller as its root. The caller
    // keeps the window.
    static std::shared_ptr<UIWindow> showRootViewController(const std::shared_ptr<UIViewController>& root);

    static std::shared_ptr<UIWindow> frontWindow();
    // A tap at a point of the screen; false when it reached nothing.
    static bool tapPoint(CGPoint screenPoint);
    // A tap at the centre of the view's visible part; false when the view is not on screen, is
    // covered there, or lies under an alert.
    static bool tapView(const std::shared_ptr<UIView>& view);
    // A tap on the topmost view of the front window that shows the text (a label, a button's
    // title, a field's text or placeholder, a tab's title).
    // Holds a finger on the view: its first enabled long-press recognizer (the view's, else the
    // nearest ancestor's) sees Began then Ended. False when the view is not on the front window
    // or none is attached.
    static bool longPressView(const std::shared_ptr<UIView>& view);
    static bool tapText(const std::string& text);
    // Scrolls the row into view when needed and taps its cell (selects it directly when the
    // table is in no window).
    static bool tapRow(const std::shared_ptr<UITableView>& table, int row, int section = 0);

    // A drag that ends with the content offset at `offset`, in `steps` moves.
    static bool dragScrollView(const std::shared_ptr<UIScrollView>& scrollView, CGPoint offset, int steps = 4);
    // A drag of the finger by `translation` (down by 80 pulls the content down: offset - 80).
    static bool dragScrollViewBy(const std::shared_ptr<UIScrollView>& scrollView, CGSize translation, int steps = 4);
    // A pinch to `scale`, in `steps` moves.
    static bool pinch(const std::shared_ptr<UIScrollView>& scrollView, CGFloat scale, int steps = 3);

    // Makes the text field or text view first responder and types the text one character at a
    // time (characters the delegate refuses are not typed). False when it cannot edit.
    static bool typeText(const std::shared_ptr<UIView>& view, const std::string& text);
    // The return key of the field being edited.
    static bool pressReturn(const std::shared_ptr<UIView>& view);

    // The on-screen keyboard typing into whatever is first responder now: the text one
    // character at a time, the delete key, the return key. False when no text field or text
    // view is first responder.
    static bool typeIntoFirstResponder(const std::string& text);
    static bool deleteBackwardInFirstResponder();
    static bool pressReturnInFirstResponder();

    // A tap on the link with the text in the web view's page.
    static bool tapLink(const std::shared_ptr<UIWebView>& webView, const std::string& text);

    // Alerts and action sheets shown, bottom first.
    static std::vector<std::shared_ptr<UIView>> visibleAlerts();
    // Taps the button with the title on the top alert or action sheet.
    static bool tapAlertButton(const std::string& title);

    // The key window's root controller, then what each presents in turn.
    static std::vector<std::shared_ptr<UIViewController>> presentationStack();
    // The screen in front: the top of the presentation stack, then the top screen of a
    // navigation controller and the selected screen of a tab bar controller, repeatedly.
    static std::shared_ptr<UIViewController> visibleViewController();

    // Every visible window, the alert window last, as view-tree dumps.
    static std::string dumpScreen();
    // Every visible window drawn into one picture of the screen; false when it cannot be written.
    static bool snapshotScreen(const std::string& path, double scale = 2);
    // The same picture as pixels, with `clockText` in the status bar (snapshots show a fixed
    // "12:00" so that they compare); null when it cannot be drawn.
    static std::shared_ptr<CGImage> renderScreen(double scale = 2, const std::string& clockText = "12:00");
};

}  // namespace platform::ui
