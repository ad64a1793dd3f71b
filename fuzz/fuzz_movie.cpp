// Movie files from anywhere: opened, measured and a frame decoded as the application asks for
// them, whole at the start (a report's thumbnail) and reduced a second in (the picker's grid),
// without crashing or running away. The bytes are a memory file, read through its path. Seeds
// include pictures near the pixel budget (tests/fixtures/movies/generate.sh writes them), which
// must each run well inside the fuzzing time-out.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Handle.h"
#include "platform/ui/MovieAsset.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::ui::MovieAsset;
    if (size > 256 * 1024) return 0;
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);  // damaged input is the norm here
        return true;
    }();
    static_cast<void>(quiet);
    const platform::UniqueFd file(::memfd_create("movie", MFD_CLOEXEC));
    if (!file.valid() || ::write(file.get(), data, size) != static_cast<ssize_t>(size)) return 0;
    auto asset = MovieAsset::assetWithPath("/proc/self/fd/" + std::to_string(file.get()));
    if (!asset) return 0;
    platform::ErrorRef error;
    static_cast<void>(asset->copyFrameAtTime({0, 60}, &error));
    static_cast<void>(asset->copyFrameAtTime({1, 1}, 150, &error));
    return 0;
}
