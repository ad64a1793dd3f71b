#pragma once
// HttpDataDecompressor: one inflate stream reading gzip or zlib data (detected from the
// header), fed a block at a time, a whole buffer, or a file copied to another file in chunks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "src/common/utils/GzipCompressor.h"

namespace common::utils {

namespace gzipdetail {
struct FileCopySteps;
}

// How far one compressed stream may inflate. Past either bound inflation stops with an error,
// so a small hostile body can never grow without end in memory or on disk.
struct InflateLimits {
    uint64_t maxOutput = std::numeric_limits<uint64_t>::max();  // inflated bytes in all
    double maxRatio = 0;                                        // inflated over compressed bytes; 0: no bound
    uint64_t ratioFloor = 4u << 20;                             // the ratio counts only past this much output
};

class HttpDataDecompressor {
public:
    // A new decompressor with its stream set up.
    static std::shared_ptr<HttpDataDecompressor> decompressor();
    HttpDataDecompressor(const HttpDataDecompressor&) = delete;
    HttpDataDecompressor& operator=(const HttpDataDecompressor&) = delete;

    platform::ErrorRef setupStream();
    platform::ErrorRef closeStream();
    bool streamReady() const noexcept;
    // Bounds for the rest of the stream (none by default).
    void setLimits(const InflateLimits& limits) noexcept { limits_ = limits; }

    // Called with each inflated piece, at most kStepSize bytes.
    using Sink = std::function<void(const char* bytes, size_t length)>;
    static constexpr size_t kStepSize = size_t(256) * 1024;
    // Inflates the block in steps of kStepSize, handing each to the sink. False and the error on
    // failure or past a limit.
    [[nodiscard]] bool inflateBlock(const void* bytes, size_t length, const Sink& sink, platform::ErrorRef* error);

    // The inflated bytes of this block. Nothing for length 0 (without an error); nothing and
    // the error on failure. A gzip member that ends inside a block may be followed by another
    // member (concatenated gzip), which is inflated too; other bytes after the end of the
    // stream are ignored and logged.
    std::optional<std::string> uncompressBytes(const void* bytes, size_t length, platform::ErrorRef* error);
    // Whether the compressed stream has reached its end (its trailer was read).
    bool streamEnded() const noexcept { return ended_; }

    // The data inflated through a fresh stream (as far as it goes: see streamEnded()).
    static std::optional<std::string> uncompressData(std::string_view data, platform::ErrorRef* error,
                                                     const InflateLimits& limits = {});
    // A source that stops inside its stream is an error (-5): the file is complete by then.
    [[nodiscard]] static bool uncompressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                                     platform::ErrorRef* error, const InflateLimits& limits = {});
    // The same between files the caller holds open: `source` read from its start, the inflated
    // bytes written to `destination`; the paths only name them in messages.
    [[nodiscard]] static bool uncompressOpenFile(int source, int destination, const std::string& sourcePath,
                                                 const std::string& destinationPath, platform::ErrorRef* error,
                                                 const InflateLimits& limits = {});
    // The size the data inflates to, counted without keeping it; nothing (and the error) when it
    // does not inflate or goes past a limit.
    // `pastLimit` says whether it was a limit that stopped it.
    static std::optional<uint64_t> inflatedSize(std::string_view data, const InflateLimits& limits,
                                                platform::ErrorRef* error, bool* pastLimit = nullptr);

    // "Decompression of data failed with code %hi".
    static platform::ErrorRef inflateErrorWithCode(int code);

private:
    HttpDataDecompressor();
    // Runs `copy` with the steps of one file inflated through a fresh decompressor.
    static bool inflateFile(const InflateLimits& limits,
                            const std::function<bool(const gzipdetail::FileCopySteps& steps)>& copy);
    platform::ErrorRef limitError() const;
    // One inflate call into `step`; zlib's status.
    int inflateStep(char* step, size_t& produced);

    struct Stream;
    std::unique_ptr<Stream> zStream_;  // ends its stream when the decompressor goes
    bool ended_ = false;               // the current member's trailer was read
    bool started_ = false;             // some input was given since set-up
    bool ignoringRest_ = false;        // bytes after the end that are not a new member
    InflateLimits limits_;
    uint64_t totalIn_ = 0, totalOut_ = 0;  // since set-up
    std::unique_ptr<char[]> step_;         // the step buffer, made on first use
};

}  // namespace common::utils
