#include "platform/media/MpvLibrary.h"

#include <string>

#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"

namespace platform::media {

namespace {

// libmpv by the soname of the headers' API major version ("libmpv.so.2"), then every function.
LoadedFunctions<MpvFunctions> loadMpvOnce() {
    LoadedFunctions<MpvFunctions> load;
    const LoadedLibrary mpv =
        LoadedLibrary::load(std::string("libmpv.so.") + std::to_string(MPV_CLIENT_API_VERSION >> 16), load.whyNot);
    load.loaded = bool(mpv);
#define TVAPP_MPV_FIND(name) load.find(mpv, #name, load.functions.name);
    TVAPP_MPV_FUNCTIONS(TVAPP_MPV_FIND)
#undef TVAPP_MPV_FIND
    if (!load.loaded) platform::log("movie player: libmpv cannot be loaded (" + load.whyNot + ")");
    return load;
}

}  // namespace

const MpvFunctions* loadMpv(std::string* whyNot) { return loadedFunctions<MpvFunctions, loadMpvOnce>(whyNot); }

}  // namespace platform::media
