// main() for every test executable: pins the process to a known locale and time zone and gives
// it a temporary application root before any test runs.
#include <gtest/gtest.h>

#include "tests/support/FontCacheLeakSuppressions.h"
#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tvapp::test::installTestEnvironment();
    return RUN_ALL_TESTS();
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
