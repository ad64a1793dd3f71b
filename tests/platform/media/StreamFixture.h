#pragma once
// The fixture backend, in the test process, for tests that play its streams: its programmes
// come from the checkout's cache (build/fixture-media, or TVAPP_FIXTURE_MEDIA), made there by
// ffmpeg the first time. Also the threads libmpv leaves behind, which must be none.
#include <dirent.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/support/TestEnvironment.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/fixture-backend/FixtureMedia.h"

namespace tvapp::test {

inline std::unique_ptr<tools::fixture::FixtureBackend> startStreamBackend() {
    tools::fixture::BackendOptions options;
    options.fixturesDir = sourceDir() + "/tools/fixture-backend/fixtures";
    options.mediaDir = tools::fixture::FixtureMedia::folderFrom(sourceDir() + "/build/fixture-media");
    return std::make_unique<tools::fixture::FixtureBackend>(options);
}

// How many threads of this process have a name starting with `prefix`.
inline int threadCountNamed(const std::string& prefix) {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) == 0) ++count;
    }
    ::closedir(tasks);
    return count;
}

// How many threads of this process libmpv runs (its threads' names start with "mpv").
inline int mpvThreadCount() { return threadCountNamed("mpv"); }

}  // namespace tvapp::test
