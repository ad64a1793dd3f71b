#pragma once
// The window that alerts and action sheets show in, above the application's windows (made on
// first use, shown while it holds a panel, never the key window), and the panels shown in it,
// the last one on top. Taps go to the top panel while any is shown.
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class UIView;
class UIWindow;

// What alerts and action sheets share for the automation layer.
class AlertPanel {
public:
    virtual ~AlertPanel() = default;
    virtual std::string panelTitle() const = 0;
    virtual std::string panelMessage() const = 0;
    virtual std::vector<std::string> panelButtonTitles() const = 0;
    // A tap on the button at the index: the delegate hears it, then the panel is dismissed.
    virtual void panelButtonTapped(int index) = 0;
};

class AlertWindow {
public:
    static std::shared_ptr<UIWindow> window();
    // Adds the panel (a view that is an AlertPanel) on top and shows the window.
    static void show(const std::shared_ptr<UIView>& panel);
    // Removes the panel; the window hides when it holds none.
    static void hide(UIView& panel);
    static bool isShown(const UIView& panel);
    // The panels shown, bottom first.
    static std::vector<std::shared_ptr<UIView>> panels();
    static std::shared_ptr<UIView> topPanel();
};

}  // namespace platform::ui
