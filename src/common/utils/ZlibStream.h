#pragma once
// The owner of one zlib stream: it ends exactly once, through end() (whose code the caller
// reports) or when the owner goes.
#include <zlib.h>

#include <cstring>
#include <utility>

namespace common::utils {

class ZlibStream {
public:
    ZlibStream() = default;
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;
    ~ZlibStream() { static_cast<void>(end()); }

    // Start a fresh stream; zlib's code. A live stream is left as it is (Z_OK).
    [[nodiscard]] int beginInflate(int windowBits) {
        if (kind_ != Kind::None) return Z_OK;
        std::memset(&z_, 0, sizeof z_);
        return started(Kind::Inflate, inflateInit2(&z_, windowBits));
    }
    [[nodiscard]] int beginDeflate(int level, int windowBits, int memLevel, int strategy) {
        if (kind_ != Kind::None) return Z_OK;
        std::memset(&z_, 0, sizeof z_);
        return started(Kind::Deflate, deflateInit2(&z_, level, Z_DEFLATED, windowBits, memLevel, strategy));
    }
    // Ends the stream now; zlib's code (Z_OK when none is live).
    [[nodiscard]] int end() {
        switch (std::exchange(kind_, Kind::None)) {
            case Kind::Inflate: return inflateEnd(&z_);
            case Kind::Deflate: return deflateEnd(&z_);
            case Kind::None: break;
        }
        return Z_OK;
    }

    bool live() const noexcept { return kind_ != Kind::None; }
    z_stream& z() noexcept { return z_; }

private:
    enum class Kind { None, Inflate, Deflate };
    int started(Kind kind, int status) {
        if (status == Z_OK) kind_ = kind;
        return status;
    }

    z_stream z_{};
    Kind kind_ = Kind::None;
};

}  // namespace common::utils
