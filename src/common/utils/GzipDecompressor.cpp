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
    std::shared_ptr<HttpDataDecompressor> d(new HttpDataDecompressor());
    d->setupStream();
    return d;
}

bool HttpDataDecompressor::streamReady() const noexcept { return zStream_->live(); }

platform::ErrorRef HttpDataDecompressor::setupStream() {
    if (streamReady()) return nullptr;
    // 47: a gzip or zlib header, detected, with the largest window.
    int status = zStream_->beginInflate(47);
    if (status != Z_OK) return inflateErrorWithCode(status);
    ended_ = started_ = ignoringRest_ = false;
    return nullptr;
}

platform::ErrorRef HttpDataDecompressor::closeStream() {
    int status = zStream_->end();
    if (status != Z_OK) return inflateErrorWithCode(status);
    return nullptr;
}

std::optional<std::string> HttpDataDecompressor::uncompressBytes(const void* bytes, size_t length,
                                                                 platform::ErrorRef* error) {
    if (length == 0 || !bytes) return std::nullopt;
    auto fail = [&](int status) -> std::optional<std::string> {
        if (error) *error = inflateErrorWithCode(status);
        return std::nullopt;
    };
    if (!streamReady()) return fail(Z_STREAM_ERROR);
    started_ = true;

    z_stream& z = zStream_->z();
    const auto* in = static_cast<const Bytef*>(bytes);
    size_t left = length;
    std::string out;
    if (ignoringRest_) return out;
    out.resize(std::max<size_t>(length + length / 2, 64));
    size_t produced = 0;

    auto feed = [&] {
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
                int status = inflateReset(&z);
                if (status != Z_OK) return fail(status);
                ended_ = false;
            } else {
                size_t rest = z.avail_in + left;
                platform::logf("[HttpDataDecompressor] Ignoring %lu bytes after the end of the compressed data",
                               static_cast<unsigned long>(rest));
                ignoringRest_ = true;
                break;
            }
        }
        if (produced == out.size()) out.resize(out.size() + std::max({length / 2, out.size() / 2, size_t(64)}));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT32_MAX));
        int status = inflate(&z, Z_NO_FLUSH);
        produced = static_cast<size_t>(reinterpret_cast<char*>(z.next_out) - out.data());
        if (status == Z_STREAM_END) {
            ended_ = true;
            continue;
        }
        if (status == Z_BUF_ERROR) {
            // No progress possible: the input is used up and nothing is pending.
            if (z.avail_in == 0 && left == 0) break;
            return fail(status);
        }
        if (status != Z_OK) return fail(status);
        // Output that filled the buffer exactly may have more behind it.
        if (z.avail_in == 0 && left == 0 && z.avail_out != 0) break;
    }
    out.resize(produced);
    return out;
}

std::optional<std::string> HttpDataDecompressor::uncompressData(std::string_view data, platform::ErrorRef* error) {
    auto d = decompressor();
    if (!d->streamReady()) {
        if (error) *error = inflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    // Data that stops inside its stream gives what it holds so far: a response still being
    // received is inflated on every read.
    return d->uncompressBytes(data.data(), data.size(), error);
}

bool HttpDataDecompressor::uncompressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                                  platform::ErrorRef* error) {
    auto d = decompressor();
    gzipdetail::FileCopySteps steps;
    steps.verb = "Decompression";
    steps.block = [&](const char* bytes, size_t length, bool, platform::ErrorRef* e) {
        return d->uncompressBytes(bytes, length, e);
    };
    steps.finish = [&](platform::ErrorRef* e) -> std::optional<std::string> {
        // A source that stops inside the stream is truncated; an empty one has nothing to inflate.
        if (d->started_ && !d->ended_ && !d->ignoringRest_ && e) *e = inflateErrorWithCode(Z_BUF_ERROR);
        return std::nullopt;
    };
    steps.ready = [&] { return d->streamReady(); };
    steps.close = [&] { return d->closeStream(); };
    return gzipdetail::copyFile(sourcePath, destinationPath, steps, error);
}

platform::ErrorRef HttpDataDecompressor::inflateErrorWithCode(int code) {
    return gzipdetail::gzipError("Decompression of data failed with code " + std::to_string(static_cast<short>(code)));
}

}  // namespace common::utils
