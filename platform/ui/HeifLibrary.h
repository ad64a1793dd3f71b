#pragma once
// libheif's functions the HEIF reader calls (HeifReader), from the library loaded at the first
// HEIF photo read instead of by the dynamic loader at start: libheif brings its HEVC and AV1
// decoders with it, which a program that reads no phone photo never maps (LoadedLibrary.h). The
// library is that of the header built against (its major version names it); it loads once for
// the process, on whichever thread asks first.
#include <libheif/heif.h>

#include <string>

#include "platform/foundation/LoadedLibrary.h"

// Each function used.
#define TVAPP_HEIF_FUNCTIONS(F)                    \
    F(heif_context_alloc)                          \
    F(heif_context_free)                           \
    F(heif_context_read_from_memory_without_copy)  \
    F(heif_context_read_from_reader)               \
    F(heif_context_get_primary_image_handle)       \
    F(heif_context_set_maximum_image_size_limit)   \
    F(heif_image_handle_release)                   \
    F(heif_image_handle_get_width)                 \
    F(heif_image_handle_get_height)                \
    F(heif_image_handle_get_ispe_width)            \
    F(heif_image_handle_get_ispe_height)           \
    F(heif_image_handle_has_alpha_channel)         \
    F(heif_image_handle_get_number_of_thumbnails)  \
    F(heif_image_handle_get_list_of_thumbnail_IDs) \
    F(heif_image_handle_get_thumbnail)             \
    F(heif_decoding_options_alloc)                 \
    F(heif_decoding_options_free)                  \
    F(heif_decode_image)                           \
    F(heif_image_release)                          \
    F(heif_image_get_width)                        \
    F(heif_image_get_height)                       \
    F(heif_image_get_bits_per_pixel)               \
    F(heif_image_get_plane_readonly)

namespace platform::ui {

struct HeifFunctions {
    TVAPP_HEIF_FUNCTIONS(TVAPP_LOADED_FUNCTION)
};

// libheif's functions, the library loaded at the first call; null when it cannot be, with the
// reason in `whyNot` (also logged, once): then no HEIF photo is read.
const HeifFunctions* loadHeif(std::string* whyNot = nullptr);

}  // namespace platform::ui
