/*
 * Loads FFmpeg's four libraries in dependency order and then resolves every listed function, once
 * per process through loadedFunctions. A library is tried only when the one before it loaded, so
 * whyNot keeps the reason from the first library that failed. Missing libraries are logged, and
 * loadFFmpeg then reports them through its null result.
 */
#include "platform/ui/FFmpegLibraries.h"

#include <string>

#include "platform/foundation/LoadedLibrary.h"
#include "platform/foundation/Log.h"

namespace platform::ui {

namespace {

// Loads the library of the headers' major version ("libavformat.so.59") if the ones before it
// loaded.
LoadedLibrary loadAfter(const LoadedLibrary& before, const char* name, int major, std::string& whyNot) {
    // An empty handle passes the failure down the chain without another attempt, so later
    // libraries add no reasons of their own.
    if (!before) return {};
    return LoadedLibrary::load("lib" + std::string(name) + ".so." + std::to_string(major), whyNot);
}

// The four libraries, each after those it needs, then every function.
LoadedFunctions<FFmpegFunctions> loadFFmpegOnce() {
    LoadedFunctions<FFmpegFunctions> load;
    const LoadedLibrary avutil =
        LoadedLibrary::load("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR), load.whyNot);
    const LoadedLibrary avcodec = loadAfter(avutil, "avcodec", LIBAVCODEC_VERSION_MAJOR, load.whyNot);
    const LoadedLibrary avformat = loadAfter(avcodec, "avformat", LIBAVFORMAT_VERSION_MAJOR, load.whyNot);
    const LoadedLibrary swscale = loadAfter(avformat, "swscale", LIBSWSCALE_VERSION_MAJOR, load.whyNot);
    // Only the last library is checked because any earlier failure has already left every later
    // handle empty.
    load.loaded = bool(swscale);
#define TVAPP_FFMPEG_FIND(library, name) load.find(library, #name, load.functions.name);
    // Expands to one find call per listed function, each storing the address into the member of
    // the same name.
    TVAPP_FFMPEG_FUNCTIONS(TVAPP_FFMPEG_FIND)
#undef TVAPP_FFMPEG_FIND
    if (!load.loaded)
        platform::log("movie reader: FFmpeg's libraries cannot be loaded (" + load.whyNot + "): no movie is read");
    return load;
}

}  // namespace

const FFmpegFunctions* loadFFmpeg(std::string* whyNot) {
    return loadedFunctions<FFmpegFunctions, loadFFmpegOnce>(whyNot);
}

}  // namespace platform::ui
