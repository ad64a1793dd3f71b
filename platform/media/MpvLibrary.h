#pragma once
// libmpv's functions the player session calls (MpvSession), from libmpv loaded at the first
// player made instead of by the dynamic loader at start: a program that plays nothing never maps
// libmpv, nor the FFmpeg libraries under it (platform/foundation/LoadedLibrary.h). The library is
// the one of the headers built against (their API's major version names it); it loads once for
// the process, on whichever thread asks first.
#include <mpv/client.h>
#include <mpv/render.h>

#include <string>

#include "platform/foundation/LoadedLibrary.h"

#define TVAPP_MPV_FUNCTIONS(F)                \
    F(mpv_create)                             \
    F(mpv_initialize)                         \
    F(mpv_terminate_destroy)                  \
    F(mpv_set_option)                         \
    F(mpv_set_option_string)                  \
    F(mpv_request_log_messages)               \
    F(mpv_observe_property)                   \
    F(mpv_set_wakeup_callback)                \
    F(mpv_wait_event)                         \
    F(mpv_command_async)                      \
    F(mpv_set_property_async)                 \
    F(mpv_error_string)                       \
    F(mpv_render_context_create)              \
    F(mpv_render_context_free)                \
    F(mpv_render_context_set_update_callback) \
    F(mpv_render_context_update)              \
    F(mpv_render_context_render)

namespace platform::media {

struct MpvFunctions {
    TVAPP_MPV_FUNCTIONS(TVAPP_LOADED_FUNCTION)
};

// libmpv's functions, the library loaded at the first call; null when it cannot be, with the
// reason in `whyNot` (also logged, once).
const MpvFunctions* loadMpv(std::string* whyNot = nullptr);

}  // namespace platform::media
