// main() for every test executable: pins the process to a known locale and time zone and gives
// it a temporary application root before any test runs; each test suite and each test then
// leaves the class registry and the clock as it found them, whatever order the tests run in.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "tests/support/FontCacheLeakSuppressions.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Puts back, at each suite's and each test's end, the classes registered at its start, and the
// real clock when it started on it.
class StateRestorer : public testing::EmptyTestEventListener {
    void OnTestSuiteStart(const testing::TestSuite&) override { save(); }
    void OnTestStart(const testing::TestInfo&) override {
        save();
        realClockAtStart_ = !platform::Clock::isVirtual();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        restore();
        if (realClockAtStart_ && platform::Clock::isVirtual()) platform::Clock::setReal();
    }
    void OnTestSuiteEnd(const testing::TestSuite&) override { restore(); }

    void save() { saved_.push_back(platform::ClassRegistry::shared().contentsForTesting()); }
    void restore() {
        if (saved_.empty()) return;
        platform::ClassRegistry::shared().restoreForTesting(saved_.back());
        saved_.pop_back();
    }

    std::vector<platform::ClassRegistry::Contents> saved_;
    bool realClockAtStart_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tvapp::test::installTestEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new StateRestorer);
    return RUN_ALL_TESTS();
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
