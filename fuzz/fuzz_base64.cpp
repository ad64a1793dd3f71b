// Decodes arbitrary text in both alphabets; whatever decodes must encode back to an
// equivalent text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/common/utils/Base64Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using common::utils::Base64Codec;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (auto bytes = Base64Codec::decodeData(in)) {
        auto again = Base64Codec::encodeData(*bytes);
        // Bytes that decode with the standard alphabet must re-encode, and that text must decode
        // to exactly the same bytes; otherwise the run traps.
        if (!again || Base64Codec::decodeData(*again) != bytes) __builtin_trap();
    }
    if (auto bytes = Base64Codec::webSafeDecodeData(in)) {
        auto again = Base64Codec::webSafeEncodeData(*bytes, false);
        if (!again || Base64Codec::webSafeDecodeData(*again) != bytes) __builtin_trap();
    }
    // The input itself is encoded as data here, not as Base64 text.
    auto enc = Base64Codec::encodeData(in);
    // Empty input is exempt; any other input must encode and decode back to the input byte for
    // byte.
    if (size && (!enc || Base64Codec::decodeData(*enc) != std::string(in))) __builtin_trap();
    return 0;
}
