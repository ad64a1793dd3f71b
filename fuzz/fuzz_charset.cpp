// Response bodies and form values in any character set a server names: decoding and encoding
// must succeed or refuse cleanly, and UTF-8 that an encoding can express survives the round
// trip. The first byte picks the charset, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/network/Charset.h"

using platform::net::Charset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"utf-8",      "gbk",          "gb2312",    "gb18030", "big5",
                                         "iso-8859-1", "windows-1252", "shift_jis", "euc-kr",  "utf-16",
                                         "utf-16le",   "us-ascii",     "koi8-r"};
    if (size == 0) return 0;
    const auto cs = Charset::named(kNames[data[0] % (sizeof kNames / sizeof *kNames)]);
    if (!cs) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)cs->ianaName();
    if (auto text = cs->decode(bytes)) {
        if (auto again = cs->encode(*text)) {
            auto back = cs->decode(*again);
            if (!back || *back != *text) abort();
        }
    }
    if (auto encoded = cs->encode(bytes)) {
        auto back = cs->decode(*encoded);
        if (!back) abort();
    }
    // A charset name from a Content-Type header is outside input too.
    (void)Charset::named(bytes);
    return 0;
}
