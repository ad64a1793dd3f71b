#include "platform/ui/HeifLibrary.h"

#include <libheif/heif_version.h>

#include <string>
#include <utility>

#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"

namespace platform::ui {

namespace {

struct HeifLoad {
    HeifFunctions functions;
    bool loaded = false;  // the library and every function found
    std::string whyNot;
};

HeifLoad loadHeifOnce() {
    HeifLoad load;
    const LoadedLibrary library =
        LoadedLibrary::load("libheif.so." + std::to_string(LIBHEIF_NUMERIC_VERSION >> 24), load.whyNot);
    load.loaded = bool(library);
#define TVAPP_HEIF_FIND(name) load.loaded = load.loaded && library.find(#name, load.functions.name, load.whyNot);
    TVAPP_HEIF_FUNCTIONS(TVAPP_HEIF_FIND)
#undef TVAPP_HEIF_FIND
    if (!load.loaded)
        platform::log("picture reader: libheif cannot be loaded (" + load.whyNot + "): no HEIF photo is read");
    return load;
}

}  // namespace

const HeifFunctions* loadHeif(std::string* whyNot) {
    // Once, on whichever thread asks first; kept through the process's exit.
    static const NoDestructor<HeifLoad> load(std::in_place, loadHeifOnce);
    if (!load->loaded && whyNot) *whyNot = load->whyNot;
    return load->loaded ? &load->functions : nullptr;
}

}  // namespace platform::ui
