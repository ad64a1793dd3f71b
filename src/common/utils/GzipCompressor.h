#pragma once
// HttpDataCompressor: one deflate stream writing gzip, fed a block at a time, a whole buffer,
// or a file copied to another file in 256 KiB chunks.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace common::utils {

// Every failure of the gzip classes: "HttpRequestErrorDomain", code 11.
inline constexpr const char* kGzipErrorDomain = "HttpRequestErrorDomain";
inline constexpr long kGzipErrorCode = 11;
// File operations move data in chunks of this size.
inline constexpr size_t kGzipFileChunkSize = 262144;

class HttpDataCompressor {
public:
    // A new compressor with its stream set up.
    static std::shared_ptr<HttpDataCompressor> compressor();
    HttpDataCompressor(const HttpDataCompressor&) = delete;
    HttpDataCompressor& operator=(const HttpDataCompressor&) = delete;

    // Null on success (and when already ready), else the error for zlib's code.
    platform::ErrorRef setupStream();
    // Null, or the error for a non-zero zlib code (an unfinished stream reports -3).
    platform::ErrorRef closeStream();
    bool streamReady() const noexcept;

    // The deflated bytes of this block, finishing the gzip stream when asked. Nothing for
    // length 0 (without an error); nothing and the error on failure.
    std::optional<std::string> compressBytes(const void* bytes, size_t length, platform::ErrorRef* error,
                                             bool shouldFinish);

    // One finished gzip stream of the data.
    static std::optional<std::string> compressData(std::string_view data, platform::ErrorRef* error);
    // True when the whole source file was written, compressed, to the destination.
    [[nodiscard]] static bool compressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                                   platform::ErrorRef* error);

    // "Compression of data failed with code %hi".
    static platform::ErrorRef deflateErrorWithCode(int code);

private:
    HttpDataCompressor();
    // Runs deflate over the input already set; appends to `out`.
    int pump(std::string& out, size_t growth, int flush);

    struct Stream;
    std::unique_ptr<Stream> zStream_;  // ends its stream when the compressor goes
    bool finished_ = false;
};

}  // namespace common::utils
