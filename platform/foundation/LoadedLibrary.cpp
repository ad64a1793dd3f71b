/*
 * Loads shared libraries with dlopen and looks up their functions with dlsym, putting the loader's
 * reason into the caller's `whyNot` whenever either fails. A process-wide flag makes every load
 * fail, for tests.
 */
#include "platform/foundation/LoadedLibrary.h"

#include <dlfcn.h>

#include <atomic>

namespace platform {

namespace {

// Atomic, so a test may set it while other threads load.
std::atomic<bool> gLoadedLibraryRefused{false};

}  // namespace

LoadedLibrary LoadedLibrary::load(const std::string& soname, std::string& whyNot) {
    LoadedLibrary library;
    if (gLoadedLibraryRefused.load()) {
        whyNot = soname + ": refused for testing";
        return library;
    }
    // Its own symbols stay its own: nothing of the program's resolves to them by accident.
    library.handle_ = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_) {
        const char* reason = ::dlerror();
        // dlerror can answer null, so a message naming the file stands in.
        whyNot = reason ? reason : soname + ": cannot be loaded";
    }
    return library;
}

void* LoadedLibrary::symbol(const char* name, std::string& whyNot) const {
    if (!handle_) return nullptr;
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    if (!found) {
        const char* reason = ::dlerror();
        whyNot = reason ? reason : std::string(name) + ": not found";
    }
    return found;
}

void LoadedLibrary::refuseLoadsForTesting(bool refuse) { gLoadedLibraryRefused.store(refuse); }

}  // namespace platform
