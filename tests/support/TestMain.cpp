// main() for every test executable: pins the process to a known locale and time zone and gives
// it a temporary application root before any test runs.
#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    tvapp::test::installTestEnvironment();
    return RUN_ALL_TESTS();
}

// Fontconfig, Pango and Cairo keep process-wide font caches that live until exit; resetting
// them at exit races with their own clean-up, so the leak checker is told to ignore them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
