/*
 * Builds the three step lists of the run command's walk and runs them on the main run loop. Each
 * factory starts with the configuration and grid checks, then moves in the steps that each
 * module's walk functions return, in a fixed order. start posts begin(0), and begin runs a step's
 * action and hands over to poll, which rechecks reached until it holds, failed holds or the
 * timeout passes. awaitPictures then waits for the screens' pictures, and finish writes the
 * screenshot, logs the result and either stops the loop or posts the next step. Every queued
 * callback captures a shared pointer to the walk, so the walk lives as long as they do.
 */
#include "programs/tvapp/walk/RunWalk.h"

#include "programs/tvapp/walk/BindingWalk.h"
#include "programs/tvapp/walk/NewsWalk.h"
#include "programs/tvapp/walk/PlayerWalk.h"
#include "programs/tvapp/walk/RenrenWalk.h"
#include "programs/tvapp/walk/ReportWalk.h"
#include "programs/tvapp/walk/TencentWalk.h"
#include "programs/tvapp/walk/VodWalk.h"
#include "programs/tvapp/walk/WeatherWalk.h"
#include "programs/tvapp/walk/WeiboWalk.h"

#include <cstdio>
#include <filesystem>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "programs/tvapp/walk/WalkScreens.h"
#include "src/app/account/AboutViewController.h"
#include "src/app/core/AppDelegate.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/G.h"
#include "src/app/home/RootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/ScreenPicture.h"

namespace tvapp::entry {

namespace {

// Interval of both waits. "waited" is the sum of these intervals, not measured time, so the
// default 20-second timeout means about 400 checks.
constexpr double kWalkPollSeconds = 0.05;
// Bound on the wait for pictures once a step's state is reached. It is counted from that moment,
// apart from the step's own timeout.
constexpr double kWalkPictureSeconds = 10;

using platform::ui::Automation;
using platform::ui::UIApplication;

// The grid counts as shown when the root screen has tiles and no alert covers it; this does not
// require the grid to be in front.
bool walkGridShown() {
    auto home = walkHome();
    return home && !home->iconViews().empty() && Automation::visibleAlerts().empty();
}

// Stricter than walkGridShown: nothing is presented above the root (one stack entry) and no busy
// overlay is up. Every back and closed step waits for this state.
bool walkOnlyGridInFront() {
    return walkGridShown() && Automation::presentationStack().size() == 1 && !common::ext::BIndicator::currentOverlay();
}

// A made-up 32-byte token, as the push service would deliver it.
std::string walkToken() {
    std::string bytes;
    for (int i = 0; i < 32; ++i) bytes.push_back(static_cast<char>(0xa0 + i * 3));
    return bytes;
}

void walkOpenFirstTile() {
    auto home = walkHome();
    if (home && !home->iconViews().empty()) (void)Automation::tapView(home->iconViews().front());
}

// The tile counts as answered when it either presented a screen or put up the busy overlay.
bool walkFirstTileAnswered() {
    return Automation::presentationStack().size() > 1 || common::ext::BIndicator::currentOverlay() != nullptr;
}

void walkTapSettings() {
    if (auto home = walkHome()) (void)Automation::tapView(home->settingButton());
}

void walkTapAbout() {
    if (auto home = walkHome()) (void)Automation::tapView(home->infoButton());
}

bool walkSettingsShown() {
    auto front = Automation::visibleViewController();
    return front && front->className() == "SettingRootViewController";
}

// The about page is in, its "Loading..." gone.
bool walkAboutShown() {
    // Null unless the front screen is the about page. While the page is still loading, has no
    // address or still shows its indicator, the step keeps polling.
    auto about = std::dynamic_pointer_cast<app::account::AboutViewController>(Automation::visibleViewController());
    return about && about->webView() && !about->webView()->isLoading() && !about->webView()->pageURL().empty() &&
           !about->indicatorView();
}

}  // namespace

// The Tencent steps follow the binding steps, and the report steps come last because their final
// step never completes normally.
std::shared_ptr<RunWalk> RunWalk::homeWalk(std::string folder) {
    std::vector<Step> steps;
    // A visible alert marks the configuration and grid steps failed at once, instead of letting
    // them run out their timeout.
    const auto alertShown = [] { return !Automation::visibleAlerts().empty(); };
    steps.push_back({"config", {}, [] { return app::core::G::valueForKey("apps").isArray(); }, alertShown});
    steps.push_back({"grid", {}, walkGridShown, alertShown});
    // The made-up token is delivered only if the program registered for remote notifications.
    // Otherwise the step is reached only if a 64-character value is already stored. 64 is twice
    // the 32 bytes delivered.
    steps.push_back({"token",
                     [] {
                         auto application = UIApplication::sharedApplication();
                         if (!application->remoteNotificationRegistrations().empty())
                             application->deliverDeviceToken(walkToken());
                     },
                     [] {
                         auto stored = app::core::DBCache::valueForKey(app::core::kDeviceTokenKey);
                         return stored && stored->size() == 64;
                     },
                     {}});
    steps.push_back({"first-tile", walkOpenFirstTile, walkFirstTileAnswered, {}});
    steps.push_back({"back-to-grid", walkBackToGrid, walkOnlyGridInFront, {}});
    steps.push_back({"settings", walkTapSettings, walkSettingsShown, {}});
    steps.push_back({"settings-closed", walkBackToGrid, walkOnlyGridInFront, {}});
    steps.push_back({"about", walkTapAbout, walkAboutShown, {}});
    steps.push_back({"about-closed", walkBackToGrid, walkOnlyGridInFront, {}});
    for (auto& step : weatherWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : liveWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : vodWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : newsWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : weiboWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : bindingWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : tencentWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : renrenWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : reportWalkSteps()) steps.push_back(std::move(step));  // ends waiting to be killed
    return std::make_shared<RunWalk>(std::move(folder), std::move(steps));
}

// Same first two steps as homeWalk, then only the modules that have offline steps.
std::shared_ptr<RunWalk> RunWalk::offlineWalk(std::string folder) {
    std::vector<Step> steps;
    const auto alertShown = [] { return !Automation::visibleAlerts().empty(); };
    steps.push_back({"config", {}, [] { return app::core::G::valueForKey("apps").isArray(); }, alertShown});
    steps.push_back({"grid", {}, walkGridShown, alertShown});
    for (auto& step : weatherOfflineWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : newsOfflineWalkSteps()) steps.push_back(std::move(step));
    for (auto& step : weiboOfflineWalkSteps()) steps.push_back(std::move(step));
    return std::make_shared<RunWalk>(std::move(folder), std::move(steps));
}

// Neither first step has an action, so nothing is tapped before the report checks look at the
// upload resumed at start-up.
std::shared_ptr<RunWalk> RunWalk::resumeWalk(std::string folder) {
    std::vector<Step> steps;
    const auto alertShown = [] { return !Automation::visibleAlerts().empty(); };
    steps.push_back({"config", {}, [] { return app::core::G::valueForKey("apps").isArray(); }, alertShown});
    steps.push_back({"grid", {}, walkGridShown, alertShown});
    for (auto& step : reportResumeWalkSteps()) steps.push_back(std::move(step));
    return std::make_shared<RunWalk>(std::move(folder), std::move(steps));
}

RunWalk::RunWalk(std::string folder, std::vector<Step> steps) : folder_(std::move(folder)), steps_(std::move(steps)) {}

// shared_from_this needs the walk to be owned by a shared_ptr, as the factories arrange. begin(0)
// runs only on a later turn of the loop, after start has returned.
void RunWalk::start() {
    auto self = shared_from_this();
    platform::RunLoop::main().post([self] { self->begin(0); });
}

// Getting past the last step is the only place status_ becomes 0. An empty step list ends at once
// with status 0.
void RunWalk::begin(size_t index) {
    if (index == steps_.size()) {
        status_ = 0;
        platform::log("[walk] every step reached");
        platform::RunLoop::main().stop();
        return;
    }
    // The action runs once per step. reached is checked straight away, so a state that is already
    // true finishes without waiting.
    if (steps_[index].action) steps_[index].action();
    poll(index, 0);
}

void RunWalk::poll(size_t index, double waited) {
    const Step& step = steps_[index];
    // Each reached step gets a fresh PicturesArrived, which tracks the pictures asked for by the
    // screens now shown.
    if (step.reached()) {
        awaitPictures(index, 0, std::make_shared<common::ext::PicturesArrived>());
        return;
    }
    // reached is checked before the timeout, so a state that appears on the last poll still
    // counts. failed is optional and can end the step early.
    if (waited >= step.timeoutSeconds || (step.failed && step.failed())) {
        finish(index, false);
        return;
    }
    auto self = shared_from_this();
    // The check is rescheduled instead of looped, so the run loop handles the program's events
    // between checks.
    platform::RunLoop::main().performAfter(kWalkPollSeconds,
                                           [self, index, waited] { self->poll(index, waited + kWalkPollSeconds); });
}

void RunWalk::awaitPictures(size_t index, double waited,
                            const std::shared_ptr<common::ext::PicturesArrived>& pictures) {
    if (pictures->check()) {
        finish(index, true);
        return;
    }
    // Pictures still missing after 10 seconds fail the step even though its state was reached.
    // Each missing address is logged.
    if (waited >= kWalkPictureSeconds) {
        for (const auto& address : pictures->loading())
            platform::log("[walk] " + steps_[index].state + ": a picture never came: " + address);
        finish(index, false);
        return;
    }
    auto self = shared_from_this();
    platform::RunLoop::main().performAfter(kWalkPollSeconds, [self, index, waited, pictures] {
        self->awaitPictures(index, waited + kWalkPollSeconds, pictures);
    });
}

void RunWalk::finish(size_t index, bool reached) {
    char number[8];
    // Step numbers are 1-based and padded to two digits. Index 8 of homeWalk gives "09", so the
    // file is <folder>/09-about-closed.png.
    std::snprintf(number, sizeof number, "%02zu", index + 1);
    const std::string picture = folder_ + "/" + number + "-" + steps_[index].state + ".png";
    // The screenshot is written for failed steps too. A failed write changes only the log line,
    // not the outcome.
    const bool drawn = common::ext::writeScreenAsSeen(picture);
    platform::log("[walk] " + std::string(number) + " " + steps_[index].state + ": " +
                  (reached ? "reached" : "NOT reached") + (drawn ? ", " + picture : ", no picture"));
    // On failure the loop stops with status_ still 1, so the process exit status is non-zero.
    if (!reached) {
        platform::log("[walk] screen at the failed step:\n" + Automation::dumpScreen());
        platform::RunLoop::main().stop();
        return;
    }
    auto self = shared_from_this();
    // The next step starts on a later turn, never inside this call, so the call stack does not
    // grow from step to step.
    platform::RunLoop::main().post([self, index] { self->begin(index + 1); });
}

}  // namespace tvapp::entry
