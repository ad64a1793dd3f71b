#pragma once
// Pictures made byte by byte for the decoding tests: a PNG of any size that costs a few
// kilobytes, whatever it declares.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tvapp::test {

inline std::string bigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian32(static_cast<uint32_t>(data.size())) + body + bigEndian32(static_cast<uint32_t>(crc));
}

// `count` zero bytes, deflated.
inline std::string deflatedZeros(size_t count) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<unsigned char> zeros(1 << 16, 0), out(1 << 16);
    std::string compressed;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && count > 0) {
            size_t n = std::min(count, zeros.size());
            z.next_in = zeros.data();
            z.avail_in = static_cast<uInt>(n);
            count -= n;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = deflate(&z, count == 0 ? Z_FINISH : Z_NO_FLUSH);
        compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    }
    deflateEnd(&z);
    return compressed;
}

// A whole black PNG, one bit a pixel: a few kilobytes however large the picture.
inline std::string blackPNG(uint32_t w, uint32_t h) {
    std::string header = bigEndian32(w) + bigEndian32(h) + std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", deflatedZeros(static_cast<size_t>(h) * (1 + (w + 7) / 8))) + pngChunk("IEND", "");
}

}  // namespace tvapp::test
