// Inflates arbitrary bytes one-shot and in uneven blocks: no crash, and both ways agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/common/utils/GzipDecompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using common::utils::HttpDataDecompressor;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    // The one-shot result serves as the reference for the block-by-block pass.
    auto whole = HttpDataDecompressor::uncompressData(in, nullptr);

    auto d = HttpDataDecompressor::decompressor();
    std::string pieces;
    bool failed = false;
    // The block size is 1 to 13, taken from the first byte: for example 27 gives 27 % 13 + 1 = 2;
    // empty input keeps step 1 and skips the loop.
    size_t step = size ? (data[0] % 13) + 1 : 1;
    for (size_t off = 0; off < size && !failed; off += step) {
        platform::ErrorRef error;
        auto part = d->uncompressBytes(data + off, std::min(step, size - off), &error);
        if (part) pieces += *part;
        else failed = error != nullptr;
    }
    // The results are compared only when both ways succeeded and the stream reached its end.
    if (whole && !failed && d->streamEnded() && pieces != *whole) __builtin_trap();
    return 0;
}
