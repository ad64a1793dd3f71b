#include "platform/ui/ScreenFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/LayerPresentation.h"

namespace platform::ui {

namespace {

// At most this many drawings a second, however busy the loop is.
constexpr double kMinFrameSeconds = 1.0 / 60;

double secondsToNextMinute() { return 60.0 - std::fmod(Clock::now(), 60.0) + 0.01; }

// Whether an animation shows a value between its ends now: one started and not yet done.
bool animationsMoving(double now) {
    if (!drawsLayerPresentation()) return false;
    for (const auto& record : AnimationLog::pending())
        if (record.startTime + record.delay <= now) return true;
    return false;
}

bool samePixels(const CGImage& a, const CGImage& b) {
    return a.width() == b.width() && a.height() == b.height() && a.bytesPerRow() == b.bytesPerRow() &&
           std::memcmp(a.data(), b.data(), a.bytesPerRow() * static_cast<size_t>(a.height())) == 0;
}

}  // namespace

ScreenFrames::ScreenFrames(double scale, Show show) : scale_(scale), show_(std::move(show)) {
    TVAPP_DCHECK(RunLoop::isMainThread());
    RunLoop& loop = RunLoop::main();
    observer_ = loop.addBeforeWaitingObserver([this](uint64_t items) { afterWork(items); });
    clockTimer_ = loop.performAfter(secondsToNextMinute(), [this] { tickClock(); });
    loop.post([] {});  // the first frame
}

ScreenFrames::~ScreenFrames() {
    RunLoop& loop = RunLoop::main();
    loop.removeBeforeWaitingObserver(observer_);
    if (frameTimer_) loop.cancelPerform(frameTimer_);
    if (clockTimer_) loop.cancelPerform(clockTimer_);
}

std::string ScreenFrames::clockText(double seconds) {
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

void ScreenFrames::afterWork(uint64_t itemsRun) {
    if (itemsRun > ownItems_) needsFrame_ = true;
    ownItems_ = 0;
    if (needsFrame_ && RunLoop::main().currentMode() == RunLoop::kDefaultMode) drawWhenDue();
}

void ScreenFrames::drawWhenDue() {
    const double wait = lastDrawAt_ < 0 ? 0 : lastDrawAt_ + kMinFrameSeconds - Clock::now();
    if (wait <= 0) {
        draw();
        return;
    }
    // Once, soon: the timer's firing is work, so this observer draws then.
    if (!frameTimer_) frameTimer_ = RunLoop::main().performAfter(wait, [this] { frameTimer_ = 0; });
}

void ScreenFrames::draw() {
    needsFrame_ = false;
    lastDrawAt_ = Clock::now();
    ++drawn_;
    (void)takeRequestedPresentationFrame();  // asked by drawings that were not the screen's
    auto frame = Automation::renderScreen(scale_, clockText(Clock::now()));
    drawAgainWhenMoving();
    if (!frame || (lastFrame_ && samePixels(*lastFrame_, *frame))) return;
    lastFrame_ = std::move(frame);
    ++shown_;
    show_(*lastFrame_);
}

// An animation playing draws again at the frame rate until it is done; a picture that follows
// the clock (a turning spinner) when it asked to.
void ScreenFrames::drawAgainWhenMoving() {
    const double now = Clock::now();
    std::optional<double> due = takeRequestedPresentationFrame();
    if (animationsMoving(now)) due = std::min(due.value_or(now + kMinFrameSeconds), now + kMinFrameSeconds);
    if (!due) return;
    needsFrame_ = true;
    if (!frameTimer_)
        frameTimer_ = RunLoop::main().performAfter(std::max(0.0, *due - now), [this] { frameTimer_ = 0; });
}

void ScreenFrames::tickClock() {
    needsFrame_ = true;
    clockTimer_ = RunLoop::main().performAfter(secondsToNextMinute(), [this] { tickClock(); });
}

}  // namespace platform::ui
