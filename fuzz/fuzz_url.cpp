// URLs arrive from backend replies, redirects and configuration: any text must parse or be
// refused cleanly; a parsed URL must re-parse to the same text, and relative resolution and
// the escaping helpers must never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/network/Url.h"

using platform::net::Url;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto url = Url::parse(text);
    if (url) {
        auto again = Url::parse(url->absoluteString());
        if (!again || again->absoluteString() != url->absoluteString()) abort();
        (void)url->host();
        (void)url->path();
        (void)url->pathExtension();
        (void)url->lastPathComponent();
    }
    static const auto base = Url::parse("http://a/b/c/d;p?q");
    if (base) (void)base->resolve(text);
    std::string escaped = platform::net::addPercentEscapes(text);
    auto back = platform::net::replacePercentEscapes(escaped);
    (void)back;
    return 0;
}
