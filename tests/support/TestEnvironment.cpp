#include "tests/support/TestEnvironment.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace tvapp::test {

namespace {
std::string g_root;
pid_t g_owner = 0;
std::atomic<int> g_counter{0};

void removeRoot() {
    // Only the process that made the root removes it (not forked children).
    if (g_root.empty() || ::getpid() != g_owner) return;
    // A thread still finishing its work (the network thread making the shared cookie jar, say)
    // must not make the application's folders again once they are gone: from here on they
    // point where nothing can be made.
    platform::Paths::setRoot("/dev/null/tvapp-test-ended");
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}
}  // namespace

void installTestEnvironment() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvapp-test-XXXXXX").string();
    const char* dir = mkdtemp(tmpl.data());
    if (!dir) throw std::runtime_error("mkdtemp failed");
    g_root = dir;
    g_owner = ::getpid();
    std::atexit(removeRoot);
    // What the tests and the programs they start make in "the temporary folder" lands in the
    // root, and goes with it.
    setenv("TMPDIR", g_root.c_str(), 1);
    const std::string app = g_root + "/app";
    setenv("TVAPP_DATA_DIR", app.c_str(), 1);
    platform::Paths::setRoot(app);
    const std::string resources = sourceDir() + "/resources";
    setenv("TVAPP_RESOURCES_DIR", resources.c_str(), 1);
    platform::Bundle::setResourcesDirectory(resources);
    // The media picker's library: an empty folder of the root, never the user's pictures.
    const std::string pictures = g_root + "/pictures";
    std::filesystem::create_directories(pictures);
    setenv("TVAPP_PICTURES_DIR", pictures.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    // Localized texts show their English keys unless a test sets a language.
    setenv("LANGUAGE", "en", 1);
    // Requests read the system proxy settings: tests talk to loopback servers directly unless
    // they set a proxy themselves.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "NO_PROXY", "TVAPP_PROXY_SCRIPT_URL"})
        unsetenv(name);
}

std::string sourceDir() {
    if (const char* s = std::getenv("TVAPP_SOURCE_DIR")) return s;
    return TVAPP_SOURCE_DIR;
}

std::string fixtureDir() { return sourceDir() + "/tools/fixture-backend/fixtures"; }

std::string makeTempDir(const std::string& prefix) {
    std::string p = g_root + "/" + prefix + std::to_string(++g_counter);
    std::filesystem::create_directories(p);
    return p;
}

TempAppRoot::TempAppRoot() : path_(makeTempDir("root")), previous_(platform::Paths::root()) {
    platform::Paths::setRoot(path_);
    platform::UserDefaults::resetStandard();
}

TempAppRoot::~TempAppRoot() {
    platform::Paths::setRoot(previous_);
    platform::UserDefaults::resetStandard();
}

bool publishSnapshot(const std::string& drawnPath, const std::string& group, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The test binaries live in <build>/tests.
    const fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "snapshots" / group;
    if (ec) return false;
    fs::create_directories(folder, ec);
    if (ec) return false;
    const fs::path shown = folder / name;
    const fs::path staged = folder / (name + "." + std::to_string(::getpid()));
    fs::copy_file(drawnPath, staged, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(staged, shown, ec);
    if (ec) fs::remove(staged, ec);
    return !ec;
}

}  // namespace tvapp::test
