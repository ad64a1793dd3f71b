#pragma once
// Shared fixture for the UI stand-in tests: the virtual clock, a clean animation log and the
// deterministic text measurer.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"

namespace tvapp::test {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setVirtual();
        platform::ui::AnimationLog::clearForTesting();
        platform::ui::TextMeasurer::setShared(nullptr);
        platform::ui::UIView::setAnimationsEnabled(true);
    }
    void TearDown() override {
        platform::RunLoop::current().drain();
        platform::Clock::setReal();
    }
    // Runs what is due now (delay-0 performs, posted tasks).
    static void turn() { platform::RunLoop::current().drain(); }
    static void advance(double seconds) { platform::Clock::advance(seconds); }
};

// The main screen at another scale (pixels a point) for one scope.
class ScopedScreenScale {
public:
    explicit ScopedScreenScale(double scale) : was_(platform::ui::UIScreen::mainScreen()->scale()) {
        platform::ui::UIScreen::mainScreen()->setScale(scale);
    }
    ~ScopedScreenScale() { platform::ui::UIScreen::mainScreen()->setScale(was_); }
    ScopedScreenScale(const ScopedScreenScale&) = delete;
    ScopedScreenScale& operator=(const ScopedScreenScale&) = delete;

private:
    double was_;
};

// The text as a person reads it: without the zero-width spaces that mark where a path may wrap.
inline std::string withoutZeroWidthSpaces(std::string text) {
    for (size_t at; (at = text.find("\xE2\x80\x8B")) != std::string::npos;) text.erase(at, 3);
    return text;
}

}  // namespace tvapp::test
