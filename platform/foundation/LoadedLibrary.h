#pragma once
// LoadedLibrary: a shared library loaded while the program runs (dlopen), for a heavy dependency
// that only some runs use (the video stack): the dynamic loader maps nothing of it at start, and
// its first use pays for it. A library is loaded for the rest of the process and never unloaded
// (threads of its own may outlive every owner); its functions are looked up by name into the
// caller's table.
//
//   std::string whyNot;
//   const LoadedLibrary library = LoadedLibrary::load("libz.so.1", whyNot);
//   decltype(&::zlibVersion) version = nullptr;
//   if (library && library.find("zlibVersion", version, whyNot)) ...
//
// A table of a library's functions, loaded once for the process (LoadedFunctions below):
//
//   struct ZFunctions { TVAPP_LOADED_FUNCTION(zlibVersion) };
//   LoadedFunctions<ZFunctions> loadZOnce();  // the library, then load.find(...) for each function
//   const ZFunctions* loadZ(std::string* whyNot) { return loadedFunctions<ZFunctions, loadZOnce>(whyNot); }
#include <string>
#include <utility>

#include "platform/foundation/NoDestructor.h"

namespace platform {

class LoadedLibrary {
public:
    // The library of that file name (a soname, "libavformat.so.59", found where the dynamic
    // loader finds a program's own libraries); an empty one, with the loader's reason in
    // `whyNot`, when it cannot be loaded.
    static LoadedLibrary load(const std::string& soname, std::string& whyNot);

    explicit operator bool() const noexcept { return handle_ != nullptr; }

    // Sets `function` to the library's function of that name; false, with the reason in
    // `whyNot`, when it has none.
    template <class Function>
    bool find(const char* name, Function*& function, std::string& whyNot) const {
        function = reinterpret_cast<Function*>(symbol(name, whyNot));
        return function != nullptr;
    }

    // While set, every load from then on fails as a missing library's does: how a test plays a
    // machine without the library. Set it before the first use of what it stands for.
    static void refuseLoadsForTesting(bool refuse);

private:
    void* symbol(const char* name, std::string& whyNot) const;

    void* handle_ = nullptr;
};

// A table of a library's functions as its loader filled it in.
template <class Functions>
struct LoadedFunctions {
    Functions functions;
    bool loaded = false;  // every library and function found
    std::string whyNot;

    // Looks `name` up in `library` into `function` while everything before it was found; the
    // first failure's reason stays in `whyNot`.
    template <class Function>
    void find(const LoadedLibrary& library, const char* name, Function*& function) {
        loaded = loaded && library.find(name, function, whyNot);
    }
};

// A member of a table of loaded functions: a pointer of the function's own type, named as it.
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member, which takes no parentheses
#define TVAPP_LOADED_FUNCTION(name) decltype(&::name) name = nullptr;

// The table `loadOnce` fills, loaded at the first call, on whichever thread asks first, and kept
// through the process's exit (for workers and teardowns still running then); null when it could
// not be loaded, with the reason in `whyNot`.
template <class Functions, LoadedFunctions<Functions> (*loadOnce)()>
const Functions* loadedFunctions(std::string* whyNot) {
    static const NoDestructor<LoadedFunctions<Functions>> load(std::in_place, loadOnce);
    if (!load->loaded && whyNot) *whyNot = load->whyNot;
    return load->loaded ? &load->functions : nullptr;
}

}  // namespace platform
