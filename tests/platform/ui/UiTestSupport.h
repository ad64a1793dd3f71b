#pragma once
// Shared fixture for the UI stand-in tests: the virtual clock, a clean animation log and the
// deterministic text measurer.
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/TextMeasurer.h"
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

}  // namespace tvapp::test
