#pragma once
// The file-to-file loop shared by the compressor and the decompressor.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace common::utils::gzipdetail {

struct FileCopySteps {
    const char* verb;  // "Compression" or "Decompression"
    // Runs one chunk; `last` is true when the chunk is shorter than the chunk size.
    std::function<std::optional<std::string>(const char* bytes, size_t length, bool last, platform::ErrorRef* error)>
        block;
    // After the last chunk: any bytes that complete the stream, or an error.
    std::function<std::optional<std::string>(platform::ErrorRef* error)> finish;
    std::function<bool()> ready;
    std::function<platform::ErrorRef()> close;
};

// Copies the source through the steps into a new file beside the destination, renamed over it
// only once whole: a copy that fails leaves the destination as it was. Either path standing for
// something other than a regular file is refused at once: a FIFO is never waited on, and a link
// at the destination never written through nor replaced.
bool copyFile(const std::string& source, const std::string& destination, const FileCopySteps& steps,
              platform::ErrorRef* error);
// The same between files the caller holds open: `in` read from its start, the steps' bytes
// written to `out`; the paths only name them in messages.
bool copyOpenFile(int in, int out, const std::string& source, const std::string& destination,
                  const FileCopySteps& steps, platform::ErrorRef* error);

platform::ErrorRef gzipError(std::string message, platform::ErrorRef underlying = nullptr);

}  // namespace common::utils::gzipdetail
