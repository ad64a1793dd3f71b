/*
 * Inflates gzip or zlib data through one zlib stream per decompressor: fed block by block, as a
 * whole buffer, as a size count, or as a file copy. Every path goes through inflateBlock. It
 * slices the input, calls inflateStep into one reusable 256 KiB buffer, checks the limits against
 * the running byte counts and hands each piece to a sink. Only setupStream, on a stream that is
 * not live, resets the flags ended_, started_ and ignoringRest_ and the two counts. The file paths
 * read those flags after the last chunk to tell whether the stream stopped short.
 */
#include "src/common/utils/GzipDecompressor.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/Log.h"
#include "src/common/utils/GzipFileCopy.h"
#include "src/common/utils/ZlibStream.h"

namespace common::utils {

struct HttpDataDecompressor::Stream : ZlibStream {};

HttpDataDecompressor::HttpDataDecompressor() : zStream_(std::make_unique<Stream>()) {}

std::shared_ptr<HttpDataDecompressor> HttpDataDecompressor::decompressor() {
    // The constructor is private, so make_shared cannot reach it. The status of setupStream is not
    // kept here; callers that need to know check streamReady, as uncompressData does.
    std::shared_ptr<HttpDataDecompressor> d(new HttpDataDecompressor());
    d->setupStream();
    return d;
}

bool HttpDataDecompressor::streamReady() const noexcept { return zStream_->live(); }

platform::ErrorRef HttpDataDecompressor::setupStream() {
    // A stream that is already live is left as it is, flags and counts included, so a second call
    // mid-stream does not restart it.
    if (streamReady()) return nullptr;
    // 47: a gzip or zlib header, detected, with the largest window.
    int status = zStream_->beginInflate(47);
    if (status != Z_OK) return inflateErrorWithCode(status);
    // A fresh stream starts with no member ended and nothing counted, so the limits apply from
    // zero.
    ended_ = started_ = ignoringRest_ = false;
    totalIn_ = totalOut_ = 0;
    return nullptr;
}

platform::ErrorRef HttpDataDecompressor::closeStream() {
    int status = zStream_->end();
    if (status != Z_OK) return inflateErrorWithCode(status);
    return nullptr;
}

std::optional<std::string> HttpDataDecompressor::uncompressBytes(const void* bytes, size_t length,
                                                                 platform::ErrorRef* error) {
    // Empty or null input returns nothing without setting the error or touching the stream, so
    // started_ keeps its old value.
    if (length == 0 || !bytes) return std::nullopt;
    std::string out;
    if (!inflateBlock(
            bytes, length, [&](const char* p, size_t n) { out.append(p, n); }, error))
        return std::nullopt;
    return out;
}

int HttpDataDecompressor::inflateStep(char* step, size_t& produced) {
    z_stream& z = zStream_->z();
    z.next_out = reinterpret_cast<Bytef*>(step);
    // Every step offers the whole buffer, and produced is what zlib filled: with 100 bytes of room
    // left after the call, produced is 262144 - 100 = 262044.
    z.avail_out = static_cast<uInt>(kStepSize);
    const uInt inBefore = z.avail_in;
    const int status = inflate(&z, Z_NO_FLUSH);
    produced = kStepSize - z.avail_out;
    // Only input that zlib actually consumed is counted, so the ratio in limitError compares
    // output with compressed bytes used, not with bytes offered.
    totalIn_ += inBefore - z.avail_in;
    totalOut_ += produced;
    return status;
}

platform::ErrorRef HttpDataDecompressor::limitError() const {
    if (totalOut_ > limits_.maxOutput)
        return gzipdetail::gzipError("Decompression of data stopped: it inflates to more than " +
                                     std::to_string(limits_.maxOutput) + " bytes");
    // The ratio applies only once output passes ratioFloor, so small bodies that compress well are
    // not stopped. With maxRatio 10 and the default 4 MiB floor, 5 MiB out of 400 KiB in passes
    // the floor and exceeds 4000 KiB, so it fails; the same 5 MiB out of 600 KiB does not.
    const bool pastFloor = totalOut_ > limits_.ratioFloor;
    if (limits_.maxRatio > 0 && pastFloor && double(totalOut_) > double(totalIn_) * limits_.maxRatio)
        return gzipdetail::gzipError("Decompression of data stopped: it inflates to more than " +
                                     std::to_string(static_cast<long long>(limits_.maxRatio)) +
                                     " times its compressed size");
    return nullptr;
}

bool HttpDataDecompressor::inflateBlock(const void* bytes, size_t length, const Sink& sink, platform::ErrorRef* error) {
    auto fail = [&](platform::ErrorRef e) {
        if (error) *error = std::move(e);
        return false;
    };
    if (!streamReady()) return fail(inflateErrorWithCode(Z_STREAM_ERROR));
    // Set before the ignoringRest_ check, so any block given after set-up marks the stream as
    // started for the file finish step.
    started_ = true;
    if (ignoringRest_) return true;
    if (!step_) step_ = std::make_unique<char[]>(kStepSize);

    z_stream& z = zStream_->z();
    const auto* in = static_cast<const Bytef*>(bytes);
    size_t left = length;
    auto feed = [&] {
        // avail_in is a zlib uInt, so input longer than UINT32_MAX is given in slices, refilled at
        // the top of the loop whenever a slice runs out.
        size_t slice = std::min<size_t>(left, UINT32_MAX);
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(slice);
        left -= slice;
        in += slice;
    };
    feed();

    while (true) {
        if (z.avail_in == 0 && left) feed();
        if (ended_) {
            if (z.avail_in == 0) break;
            // Another gzip member may follow the one that ended; anything else is not ours.
            if (z.next_in[0] == 0x1f) {
                // 0x1f is the first gzip magic byte; inflateReset starts the same stream over for
                // the next member.
                int status = inflateReset(&z);
                if (status != Z_OK) return fail(inflateErrorWithCode(status));
                ended_ = false;
            } else {
                size_t rest = z.avail_in + left;
                platform::logf("[HttpDataDecompressor] Ignoring %lu bytes after the end of the compressed data",
                               static_cast<unsigned long>(rest));
                // From now on every later block returns true at once, with no output.
                ignoringRest_ = true;
                break;
            }
        }
        size_t produced = 0;
        const int status = inflateStep(step_.get(), produced);
        // Checked before the sink, so a piece that crosses a limit is never delivered.
        if (platform::ErrorRef e = limitError()) return fail(std::move(e));
        if (produced) sink(step_.get(), produced);
        if (status == Z_STREAM_END) {
            ended_ = true;
            // Going back to the top reaches the ended_ branch, which either resets for a following
            // member or stops.
            continue;
        }
        if (status == Z_BUF_ERROR) {
            // No progress possible: the input is used up and nothing is pending.
            if (z.avail_in == 0 && left == 0) break;
            // Z_BUF_ERROR while input is still waiting means zlib could not move forward at all,
            // and that is a failure.
            return fail(inflateErrorWithCode(status));
        }
        if (status != Z_OK) return fail(inflateErrorWithCode(status));
        // A step that filled the buffer exactly may have more behind it.
        if (z.avail_in == 0 && left == 0 && z.avail_out != 0) break;
    }
    return true;
}

std::optional<std::string> HttpDataDecompressor::uncompressData(std::string_view data, platform::ErrorRef* error,
                                                                const InflateLimits& limits) {
    auto d = decompressor();
    // decompressor() does not report a failed set-up, so it is caught here before any input.
    if (!d->streamReady()) {
        if (error) *error = inflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    d->setLimits(limits);
    // Data that stops inside its stream gives what it holds so far: a response still being
    // received is inflated on every read.
    return d->uncompressBytes(data.data(), data.size(), error);
}

std::optional<uint64_t> HttpDataDecompressor::inflatedSize(std::string_view data, const InflateLimits& limits,
                                                           platform::ErrorRef* error, bool* pastLimit) {
    auto d = decompressor();
    d->setLimits(limits);
    if (pastLimit) *pastLimit = false;
    // Empty data inflates to 0 bytes without an error.
    if (data.empty()) return 0;
    // The sink drops every piece, so only totalOut_ is kept and memory stays at one step buffer.
    if (d->inflateBlock(
            data.data(), data.size(), [](const char*, size_t) {}, error))
        return d->totalOut_;
    // Asks limitError again on the final counts to tell a limit apart from a zlib failure.
    if (pastLimit) *pastLimit = d->limitError() != nullptr;
    return std::nullopt;
}

bool HttpDataDecompressor::uncompressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                                  platform::ErrorRef* error, const InflateLimits& limits) {
    return inflateFile(limits, [&](const gzipdetail::FileCopySteps& steps) {
        return gzipdetail::copyFile(sourcePath, destinationPath, steps, error);
    });
}

bool HttpDataDecompressor::uncompressOpenFile(int source, int destination, const std::string& sourcePath,
                                              const std::string& destinationPath, platform::ErrorRef* error,
                                              const InflateLimits& limits) {
    return inflateFile(limits, [&](const gzipdetail::FileCopySteps& steps) {
        return gzipdetail::copyOpenFile(source, destination, sourcePath, destinationPath, steps, error);
    });
}

bool HttpDataDecompressor::inflateFile(const InflateLimits& limits,
                                       const std::function<bool(const gzipdetail::FileCopySteps& steps)>& copy) {
    // The steps hold d by reference and are used only inside copy, which returns before d goes.
    auto d = decompressor();
    d->setLimits(limits);
    gzipdetail::FileCopySteps steps;
    steps.verb = "Decompression";
    // The chunk's last flag is not needed here: the stream itself marks its end.
    steps.block = [&](const char* bytes, size_t length, bool, platform::ErrorRef* e) {
        return d->uncompressBytes(bytes, length, e);
    };
    steps.finish = [&](platform::ErrorRef* e) -> std::optional<std::string> {
        // A source that stops inside the stream is truncated; an empty one has nothing to inflate.
        if (d->started_ && !d->ended_ && !d->ignoringRest_ && e) *e = inflateErrorWithCode(Z_BUF_ERROR);
        // Inflation leaves no tail bytes to write after the last chunk.
        return std::nullopt;
    };
    steps.ready = [&] { return d->streamReady(); };
    steps.close = [&] { return d->closeStream(); };
    return copy(steps);
}

platform::ErrorRef HttpDataDecompressor::inflateErrorWithCode(int code) {
    // The code is narrowed to short to match the header's %hi format; zlib codes are small
    // negatives, such as -5 for Z_BUF_ERROR.
    return gzipdetail::gzipError("Decompression of data failed with code " + std::to_string(static_cast<short>(code)));
}

}  // namespace common::utils
