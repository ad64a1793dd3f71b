/*
 * Drives one zlib deflate stream that writes a gzip wrapper. compressor() sets the stream up, and
 * compressBytes feeds a block through pump, which grows the output until deflate has taken all the
 * input; the stream ends on a block asked to finish. compressData uses a fresh compressor for each
 * buffer. compressDataFromFile gives gzipdetail::copyFile callbacks that share one compressor:
 * compress a block, finish, check readiness and close. finished_ records that deflate reported the
 * stream end, so the finishing step does not finish twice.
 */
#include "src/common/utils/GzipCompressor.h"

#include <zlib.h>

#include <algorithm>

#include "src/common/utils/GzipFileCopy.h"
#include "src/common/utils/ZlibStream.h"

namespace common::utils {

// Defined here so the header needs no zlib types.
struct HttpDataCompressor::Stream : ZlibStream {};

namespace {
// Room added when the output buffer is full: half the input, but never so little that a
// tiny block loops forever, and at least the size reached so far so large outputs grow
// geometrically.
size_t growthFor(size_t inputLength, size_t current) { return std::max({inputLength / 2, current / 2, size_t(64)}); }
}  // namespace

HttpDataCompressor::HttpDataCompressor() : zStream_(std::make_unique<Stream>()) {}

std::shared_ptr<HttpDataCompressor> HttpDataCompressor::compressor() {
    // The constructor is private, so make_shared cannot reach it. A failed setup leaves
    // streamReady() false, and compressData checks that.
    std::shared_ptr<HttpDataCompressor> c(new HttpDataCompressor());
    c->setupStream();
    return c;
}

bool HttpDataCompressor::streamReady() const noexcept { return zStream_->live(); }

platform::ErrorRef HttpDataCompressor::setupStream() {
    if (streamReady()) return nullptr;
    // Window bits 31 are 15 plus 16, which asks zlib for a gzip header and trailer.
    int status = zStream_->beginDeflate(Z_DEFAULT_COMPRESSION, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) return deflateErrorWithCode(status);
    finished_ = false;
    return nullptr;
}

platform::ErrorRef HttpDataCompressor::closeStream() {
    int status = zStream_->end();
    if (status != Z_OK) return deflateErrorWithCode(status);
    return nullptr;
}

int HttpDataCompressor::pump(std::string& out, size_t growth, int flush) {
    z_stream& z = zStream_->z();
    size_t produced = 0;
    int status = Z_OK;
    do {
        // Writing starts at the front of out and grows it when full: input 1000 with 500 bytes so
        // far adds max(500, 250, 64) = 500.
        if (produced == out.size()) out.resize(out.size() + growthFor(growth, out.size()));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        // avail_out is a 32-bit count, so a larger buffer is offered in pieces across the
        // iterations.
        z.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, UINT32_MAX));
        status = deflate(&z, flush);
        produced = static_cast<size_t>(reinterpret_cast<char*>(z.next_out) - out.data());
        if (status == Z_STREAM_END) {
            finished_ = true;
            break;
        }
        // No progress possible: everything this block had is out.
        if (status == Z_BUF_ERROR) {
            status = Z_OK;
            break;
        }
        if (status != Z_OK) break;
    } while (z.avail_out == 0 || z.avail_in != 0);
    // Trims the unused room, so out holds exactly the bytes produced.
    out.resize(produced);
    return status;
}

std::optional<std::string> HttpDataCompressor::compressBytes(const void* bytes, size_t length,
                                                             platform::ErrorRef* error, bool shouldFinish) {
    if (length == 0 || !bytes) return std::nullopt;
    if (!streamReady()) {
        if (error) *error = deflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    z_stream& z = zStream_->z();
    std::string out;
    out.resize(std::max<size_t>(length / 2, 64));
    const auto* in = static_cast<const Bytef*>(bytes);
    std::string result;
    // zlib counts input in 32 bits; larger blocks go through in slices.
    size_t left = length;
    while (true) {
        size_t slice = std::min<size_t>(left, UINT32_MAX);
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = static_cast<uInt>(slice);
        left -= slice;
        in += slice;
        bool lastSlice = left == 0;
        int status = pump(out, length, lastSlice && shouldFinish ? Z_FINISH : Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            if (error) *error = deflateErrorWithCode(status);
            return std::nullopt;
        }
        if (lastSlice) {
            // When earlier slices produced nothing, the last slice's output is the whole answer.
            if (result.empty()) return out;
            result += out;
            return result;
        }
        // The next pump rewrites out from its start, so this slice's bytes are saved now.
        result += out;
    }
}

std::optional<std::string> HttpDataCompressor::compressData(std::string_view data, platform::ErrorRef* error) {
    auto c = compressor();
    if (!c->streamReady()) {
        if (error) *error = deflateErrorWithCode(Z_STREAM_ERROR);
        return std::nullopt;
    }
    return c->compressBytes(data.data(), data.size(), error, true);
}

bool HttpDataCompressor::compressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                              platform::ErrorRef* error) {
    auto c = compressor();
    gzipdetail::FileCopySteps steps;
    steps.verb = "Compression";
    steps.block = [&](const char* bytes, size_t length, bool last, platform::ErrorRef* e) {
        return c->compressBytes(bytes, length, e, last);
    };
    // A file whose size is a multiple of the chunk size (or empty) has had no short chunk,
    // so its stream is finished here.
    steps.finish = [&](platform::ErrorRef* e) -> std::optional<std::string> {
        // Nothing to add when deflate already reported the end or the stream is closed.
        if (c->finished_ || !c->streamReady()) return std::nullopt;
        z_stream& z = c->zStream_->z();
        z.next_in = nullptr;
        z.avail_in = 0;
        std::string out(64, '\0');
        int status = c->pump(out, 64, Z_FINISH);
        if (status != Z_OK && status != Z_STREAM_END) {
            if (e) *e = deflateErrorWithCode(status);
            return std::nullopt;
        }
        return out;
    };
    steps.ready = [&] { return c->streamReady(); };
    steps.close = [&] { return c->closeStream(); };
    return gzipdetail::copyFile(sourcePath, destinationPath, steps, error);
}

platform::ErrorRef HttpDataCompressor::deflateErrorWithCode(int code) {
    // The code is narrowed to short to match the "%hi" wording; zlib's error codes are small
    // negatives such as Z_STREAM_ERROR, -2.
    return gzipdetail::gzipError("Compression of data failed with code " + std::to_string(static_cast<short>(code)));
}

}  // namespace common::utils
