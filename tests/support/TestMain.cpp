// main() for every test executable: pins the process to a known locale and time zone and gives
// it a temporary application root before any test runs; each test suite and each test then
// leaves the class registry as it found it, whatever order the tests run in.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "tests/support/FontCacheLeakSuppressions.h"
#include "tests/support/TestEnvironment.h"

namespace {

// Puts back, at each suite's and each test's end, the classes registered at its start.
class RegistryRestorer : public testing::EmptyTestEventListener {
    void OnTestSuiteStart(const testing::TestSuite&) override { save(); }
    void OnTestStart(const testing::TestInfo&) override { save(); }
    void OnTestEnd(const testing::TestInfo&) override { restore(); }
    void OnTestSuiteEnd(const testing::TestSuite&) override { restore(); }

    void save() { saved_.push_back(platform::ClassRegistry::shared().contentsForTesting()); }
    void restore() {
        if (saved_.empty()) return;
        platform::ClassRegistry::shared().restoreForTesting(saved_.back());
        saved_.pop_back();
    }

    std::vector<platform::ClassRegistry::Contents> saved_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tvapp::test::installTestEnvironment();
    testing::UnitTest::GetInstance()->listeners().Append(new RegistryRestorer);
    return RUN_ALL_TESTS();
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
