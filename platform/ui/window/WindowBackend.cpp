#include "platform/ui/window/WindowBackend.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/Check.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/LayerPresentation.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScreenFrames.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIViewController.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform::ui {

namespace {

using SdlWindowHandle = UniqueHandle<SDL_Window, SDL_DestroyWindow>;

// Points of content one wheel notch scrolls.
constexpr double kWheelPoints = 40;

// SDL's video subsystem for as long as the window lives.
class SdlVideo {
public:
    bool start(std::string& whyNot) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // Signals keep their default meaning: SDL would turn them into events the loop only
        // sees when the display next speaks.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The window's own surface (shared memory with the X server), no GPU renderer.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            whyNot = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        started_ = true;
        return true;
    }
    ~SdlVideo() {
        if (started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    bool started_ = false;
};

}  // namespace

struct WindowBackend::Impl {
    double scale = 2;
    SdlVideo video;
    SdlWindowHandle window;
    int connectionFd = -1;
    RunLoop::SourceId source = 0;
    RunLoop::ObserverId observer = 0;
    std::unique_ptr<ScreenFrames> frames;
    PointerInput pointer;
    std::string screenInFront;
    std::string typingTarget;
    // Reads posted to the loop hold this weakly: the window going drops it, which cancels
    // every read still queued, so none runs after the window is gone.
    std::shared_ptr<Impl*> postedReadTarget = std::make_shared<Impl*>(this);

    ~Impl();
    bool openWindow(const Options& options, std::string& whyNot);
    void attachToRunLoop();

    // Events.
    void readEvents();
    bool handle(const SDL_Event& event);
    bool handleMouse(const SDL_Event& event);
    bool handleKeys(const SDL_Event& event);
    void noteTypingTarget(bool typed);
    // Quits as closing the window does.
    void quit(const std::string& how);
    CGPoint screenPoint(int x, int y) const { return {x / scale, y / scale}; }

    // After each burst of work, once the frame is drawn.
    void afterWork();
    void show(const CGImage& frame);
    void noteScreenInFront();
    void readBufferedEvents();
};

WindowBackend::Impl::~Impl() {
    postedReadTarget.reset();
    RunLoop& loop = RunLoop::main();
    if (source) loop.removeFdSource(source);
    if (observer) loop.removeBeforeWaitingObserver(observer);
}

bool WindowBackend::Impl::openWindow(const Options& options, std::string& whyNot) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        whyNot = "no display to open a window on (DISPLAY is not set)";
        return false;
    }
    if (!video.start(whyNot)) return false;
    scale = options.scale;
    // Thumbnails and previews are made for the pixels the window draws.
    UIScreen::mainScreen()->setScale(scale);
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  static_cast<int>(std::lround(size.width * scale)),
                                  static_cast<int>(std::lround(size.height * scale)), SDL_WINDOW_SHOWN));
    if (!window) {
        whyNot = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window.get(), &info) || info.subsystem != SDL_SYSWM_X11) {
        whyNot = "the window is not on an X11 display";
        return false;
    }
    connectionFd = ConnectionNumber(info.info.x11.display);
    SDL_StartTextInput();
    return true;
}

void WindowBackend::Impl::attachToRunLoop() {
    RunLoop& loop = RunLoop::main();
    // Frames first: its observer draws before this one reads what drawing brought in.
    frames = std::make_unique<ScreenFrames>(scale, [this](const CGImage& frame) { show(frame); });
    source = loop.addFdSource(connectionFd, POLLIN, [this](short) { readEvents(); });
    observer = loop.addBeforeWaitingObserver([this](uint64_t) { afterWork(); });
}

// ---- events ----

void WindowBackend::Impl::readEvents() {
    bool changed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const bool did = handle(event);
        changed = did || changed;
        // What comes after a tap or a key that did something waits for the screen it brought
        // to be drawn (the next turn reads it), so that it goes to the screen in front then.
        if (did && (event.type == SDL_MOUSEBUTTONUP || event.type == SDL_KEYDOWN)) break;
    }
    if (!changed) frames->ownWorkChangedNothing();
}

void WindowBackend::Impl::quit(const std::string& how) {
    log("window: " + how + ", the application quits");
    UIApplication::sharedApplication()->terminate();
}

bool WindowBackend::Impl::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: quit("closed"); return false;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED && frames->lastFrame()) show(*frames->lastFrame());
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && pointer.isPressed()) {
                pointer.cancel();
                return true;
            }
            return false;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL: return handleMouse(event);
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN: return handleKeys(event);
        default: return false;
    }
}

bool WindowBackend::Impl::handleMouse(const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        if (!pointer.isPressed()) return false;
        pointer.move(screenPoint(event.motion.x, event.motion.y));
        return true;
    }
    if (event.type == SDL_MOUSEWHEEL) {
        const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        const bool moved = pointer.wheel(
            screenPoint(x, y), CGSizeMake(flip * event.wheel.x * kWheelPoints, -flip * event.wheel.y * kWheelPoints));
        if (moved) log("window: " + pointer.lastGesture());
        return moved;
    }
    if (event.button.button != SDL_BUTTON_LEFT) return false;
    const CGPoint at = screenPoint(event.button.x, event.button.y);
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        pointer.press(at);
    } else {
        pointer.release(at);
        log("window: " + pointer.lastGesture());
    }
    return true;
}

bool WindowBackend::Impl::handleKeys(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) {
        const bool typed = Automation::typeIntoFirstResponder(event.text.text);
        noteTypingTarget(typed);
        return typed;
    }
    switch (event.key.keysym.sym) {
        case SDLK_ESCAPE: quit("Escape"); return false;
        case SDLK_q:
            if (event.key.keysym.mod & KMOD_CTRL) quit("Ctrl+Q");
            return false;
        case SDLK_BACKSPACE: return Automation::deleteBackwardInFirstResponder();
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Automation::pressReturnInFirstResponder();
        default: return false;
    }
}

// Once per field typed into; never the text, which may be a password.
void WindowBackend::Impl::noteTypingTarget(bool typed) {
    auto responder = UIResponder::currentFirstResponder();
    const std::string target = typed && responder ? responder->className() : "nothing";
    if (target == typingTarget) return;
    typingTarget = target;
    log("window: typing into " + target);
}

// ---- frames ----

void WindowBackend::Impl::afterWork() {
    if (RunLoop::main().currentMode() != RunLoop::kDefaultMode) return;
    noteScreenInFront();
    readBufferedEvents();
}

void WindowBackend::Impl::show(const CGImage& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window.get());
    if (!surface) return;
    const int width = std::min(surface->w, frame.width());
    const int height = std::min(surface->h, frame.height());
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // The frame is opaque, so its premultiplied words are plain 0xAARRGGBB.
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, frame.data(), static_cast<int>(frame.bytesPerRow()),
                      surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window.get());
}

void WindowBackend::Impl::noteScreenInFront() {
    auto front = Automation::visibleViewController();
    std::string name = front ? front->className() : std::string();
    if (!Automation::visibleAlerts().empty()) name += " under an alert";
    if (name == screenInFront) return;
    screenInFront = name;
    if (!name.empty()) log("window: showing " + name);
}

// Drawing talks to the X server, and its replies may bring events into SDL's and Xlib's
// queues without the connection becoming readable again: read them on the next turn.
void WindowBackend::Impl::readBufferedEvents() {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) != SDL_TRUE) return;
    RunLoop::main().post([target = std::weak_ptr<Impl*>(postedReadTarget)] {
        if (const auto impl = target.lock()) (*impl)->readEvents();
    });
}

// ---- WindowBackend ----

std::unique_ptr<WindowBackend> WindowBackend::open(const Options& options, std::string& whyNot) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    auto impl = std::make_unique<Impl>();
    if (!impl->openWindow(options, whyNot)) return nullptr;
    impl->attachToRunLoop();
    // The window plays animations frame by frame; snapshots and the automation keep end values.
    setDrawsLayerPresentation(true);
    return std::unique_ptr<WindowBackend>(new WindowBackend(std::move(impl)));
}

WindowBackend::WindowBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowBackend::~WindowBackend() = default;

}  // namespace platform::ui
