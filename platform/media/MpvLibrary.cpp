#include "platform/media/MpvLibrary.h"

#include <string>
#include <utility>

#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"

namespace platform::media {

namespace {

struct MpvLoad {
    MpvFunctions functions;
    bool loaded = false;  // the library and every function found
    std::string whyNot;
};

// libmpv by the soname of the headers' API major version ("libmpv.so.2"), then every function.
MpvLoad loadMpvOnce() {
    MpvLoad load;
    const LoadedLibrary mpv =
        LoadedLibrary::load(std::string("libmpv.so.") + std::to_string(MPV_CLIENT_API_VERSION >> 16), load.whyNot);
    load.loaded = bool(mpv);
#define TVAPP_MPV_FIND(name) load.loaded = load.loaded && mpv.find(#name, load.functions.name, load.whyNot);
    TVAPP_MPV_FUNCTIONS(TVAPP_MPV_FIND)
#undef TVAPP_MPV_FIND
    if (!load.loaded) platform::log("movie player: libmpv cannot be loaded (" + load.whyNot + ")");
    return load;
}

}  // namespace

const MpvFunctions* loadMpv(std::string* whyNot) {
    // Once, on whichever thread asks first; kept through the process's exit, for teardowns still
    // running then.
    static const NoDestructor<MpvLoad> load(std::in_place, loadMpvOnce);
    if (!load->loaded && whyNot) *whyNot = load->whyNot;
    return load->loaded ? &load->functions : nullptr;
}

}  // namespace platform::media
