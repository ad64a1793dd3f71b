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

bool copyFile(const std::string& source, const std::string& destination, const FileCopySteps& steps,
              platform::ErrorRef* error);

platform::ErrorRef gzipError(std::string message, platform::ErrorRef underlying = nullptr);

}  // namespace common::utils::gzipdetail
