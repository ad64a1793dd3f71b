#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tvapp::test {

namespace {
std::string g_root;
}

void installTestEnvironment() {
    char tmpl[] = "/tmp/tvapp-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) throw std::runtime_error("mkdtemp failed");
    g_root = dir;
    setenv("TVAPP_DATA_DIR", (g_root + "/app").c_str(), 1);
    setenv("TZ", "UTC", 1);
}

std::string sourceDir() {
    if (const char* s = std::getenv("TVAPP_SOURCE_DIR")) return s;
    return TVAPP_SOURCE_DIR;
}

std::string makeTempDir(const std::string& prefix) {
    static int counter = 0;
    std::string p = g_root + "/" + prefix + std::to_string(++counter);
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace tvapp::test
