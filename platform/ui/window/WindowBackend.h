#pragma once
// A desktop window onto the headless UI (SDL2 on an X11 display): it shows what the snapshot
// renderer draws of the screen, with the real time in the status bar, and turns the mouse and
// keyboard into the phone's finger and keyboard (PointerInput, Automation). Screens behave as
// they do headless; the window adds no behaviour of its own.
//
// Everything runs on the main run loop: the X connection's descriptor is one of its sources,
// and the screen is drawn from its before-waiting observer, only after work that was not the
// window's own, at most 60 times a second, and shown only when the pixels changed. A loop with
// nothing to do sleeps in poll, so an idle window takes no CPU.
//
// Animations play frame by frame at the display rate (the layers' presentation is drawn). Input
// that follows a tap or a key that did something is read once the screen it brought is drawn,
// so it goes to the screen in front. Closing the window, Escape and Ctrl+Q quit the application
// (UIApplication::terminate). Main thread only; one window per process.
#include <memory>
#include <string>

namespace platform::ui {

class WindowBackend {
public:
    struct Options {
        // Pixels per point: the 320 x 480 screen in a 640 x 960 window by default. It becomes the
        // main screen's (UIScreen::scale), which the screens' pictures are made for.
        double scale = 2;
        std::string title = "tvapp";
    };

    // Opens the window; null, with a one-line reason in `whyNot`, when there is no X display
    // or SDL cannot open a window on it.
    static std::unique_ptr<WindowBackend> open(const Options& options, std::string& whyNot);
    ~WindowBackend();
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    struct Impl;

private:
    explicit WindowBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
