/*
 * Loads libheif at run time, by the major version of the header built against, and looks up each
 * function TVAPP_HEIF_FUNCTIONS lists; loadHeif hands out the result through loadedFunctions.
 */
#include "platform/ui/HeifLibrary.h"

#include <libheif/heif_version.h>

#include <string>

#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"

namespace platform::ui {

namespace {

LoadedFunctions<HeifFunctions> loadHeifOnce() {
    LoadedFunctions<HeifFunctions> load;
    // The top byte of LIBHEIF_NUMERIC_VERSION holds the major version, so shifting by 24 leaves
    // only it: a major version 1 header asks for libheif.so.1.
    const LoadedLibrary library =
        LoadedLibrary::load("libheif.so." + std::to_string(LIBHEIF_NUMERIC_VERSION >> 24), load.whyNot);
    load.loaded = bool(library);
#define TVAPP_HEIF_FIND(name) load.find(library, #name, load.functions.name);
    TVAPP_HEIF_FUNCTIONS(TVAPP_HEIF_FIND)
#undef TVAPP_HEIF_FIND
    if (!load.loaded)
        platform::log("picture reader: libheif cannot be loaded (" + load.whyNot + "): no HEIF photo is read");
    return load;
}

}  // namespace

const HeifFunctions* loadHeif(std::string* whyNot) { return loadedFunctions<HeifFunctions, loadHeifOnce>(whyNot); }

}  // namespace platform::ui
