#pragma once
// HttpDataDecompressor: one inflate stream reading gzip or zlib data (detected from the
// header), fed a block at a time, a whole buffer, or a file copied to another file in chunks.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "src/common/utils/GzipCompressor.h"

namespace common::utils {

class HttpDataDecompressor {
public:
    // A new decompressor with its stream set up.
    static std::shared_ptr<HttpDataDecompressor> decompressor();
    HttpDataDecompressor(const HttpDataDecompressor&) = delete;
    HttpDataDecompressor& operator=(const HttpDataDecompressor&) = delete;

    platform::ErrorRef setupStream();
    platform::ErrorRef closeStream();
    bool streamReady() const noexcept;

    // The inflated bytes of this block. Nothing for length 0 (without an error); nothing and
    // the error on failure. A gzip member that ends inside a block may be followed by another
    // member (concatenated gzip), which is inflated too; other bytes after the end of the
    // stream are ignored and logged.
    std::optional<std::string> uncompressBytes(const void* bytes, size_t length, platform::ErrorRef* error);
    // Whether the compressed stream has reached its end (its trailer was read).
    bool streamEnded() const noexcept { return ended_; }

    // The data inflated through a fresh stream (as far as it goes: see streamEnded()).
    static std::optional<std::string> uncompressData(std::string_view data, platform::ErrorRef* error);
    // A source that stops inside its stream is an error (-5): the file is complete by then.
    [[nodiscard]] static bool uncompressDataFromFile(const std::string& sourcePath,
                                                     const std::string& destinationPath, platform::ErrorRef* error);

    // "Decompression of data failed with code %hi".
    static platform::ErrorRef inflateErrorWithCode(int code);

private:
    HttpDataDecompressor();

    struct Stream;
    std::unique_ptr<Stream> zStream_;  // ends its stream when the decompressor goes
    bool ended_ = false;          // the current member's trailer was read
    bool started_ = false;        // some input was given since set-up
    bool ignoringRest_ = false;   // bytes after the end that are not a new member
};

}  // namespace common::utils
