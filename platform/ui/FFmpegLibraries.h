#pragma once
// FFmpeg's functions the movie reader calls (MovieAsset), from FFmpeg's libraries loaded at the
// first movie read instead of by the dynamic loader at start: a program that reads no movie never
// maps FFmpeg (LoadedLibrary.h). The libraries are those of the headers built against (their
// major versions name them); they load once for the process, on whichever thread asks first.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <string>

#include "platform/foundation/LoadedLibrary.h"

// Each function used, by library: F(library, function).
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
#define TVAPP_FFMPEG_STREAM_SIDE_DATA(F) F(avcodec, av_packet_side_data_get)
#else
#define TVAPP_FFMPEG_STREAM_SIDE_DATA(F) F(avformat, av_stream_get_side_data)
#endif
#define TVAPP_FFMPEG_FUNCTIONS(F)                 \
    F(avutil, av_dict_set)                        \
    F(avutil, av_dict_set_int)                    \
    F(avutil, av_dict_free)                       \
    F(avutil, av_malloc)                          \
    F(avutil, av_free)                            \
    F(avutil, av_freep)                           \
    F(avutil, av_frame_alloc)                     \
    F(avutil, av_frame_free)                      \
    F(avutil, av_frame_unref)                     \
    F(avutil, av_frame_move_ref)                  \
    F(avutil, av_rescale_q)                       \
    F(avutil, av_pix_fmt_desc_get)                \
    F(avcodec, av_packet_alloc)                   \
    F(avcodec, av_packet_free)                    \
    F(avcodec, av_packet_unref)                   \
    F(avcodec, avcodec_find_decoder)              \
    F(avcodec, avcodec_alloc_context3)            \
    F(avcodec, avcodec_free_context)              \
    F(avcodec, avcodec_parameters_to_context)     \
    F(avcodec, avcodec_open2)                     \
    F(avcodec, avcodec_send_packet)               \
    F(avcodec, avcodec_receive_frame)             \
    F(avformat, avformat_alloc_context)           \
    F(avformat, avformat_open_input)              \
    F(avformat, avformat_find_stream_info)        \
    F(avformat, avformat_close_input)             \
    F(avformat, avio_alloc_context)               \
    F(avformat, avio_context_free)                \
    F(avformat, av_read_frame)                    \
    F(avformat, av_seek_frame)                    \
    F(avformat, avformat_index_get_entries_count) \
    F(avformat, avformat_index_get_entry)         \
    TVAPP_FFMPEG_STREAM_SIDE_DATA(F)              \
    F(swscale, sws_getContext)                    \
    F(swscale, sws_freeContext)                   \
    F(swscale, sws_setColorspaceDetails)          \
    F(swscale, sws_getCoefficients)               \
    F(swscale, sws_scale)

namespace platform::ui {

struct FFmpegFunctions {
#define TVAPP_FFMPEG_MEMBER(library, name) TVAPP_LOADED_FUNCTION(name)
    TVAPP_FFMPEG_FUNCTIONS(TVAPP_FFMPEG_MEMBER)
#undef TVAPP_FFMPEG_MEMBER
};

// FFmpeg's functions, its libraries loaded at the first call; null when they cannot be, with the
// reason in `whyNot` (also logged, once).
const FFmpegFunctions* loadFFmpeg(std::string* whyNot = nullptr);

}  // namespace platform::ui
