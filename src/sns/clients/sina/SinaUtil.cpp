#include "src/sns/clients/sina/SinaUtil.h"

#include "platform/crypto/Uuid.h"
#include "platform/network/Url.h"

namespace sns::clients::sina {

namespace {

// Escaped beyond what the URL escaping always escapes. U+FFFC is not URL-legal, so its bytes
// are escaped in any encoding.
constexpr std::string_view kSinaAlsoEscaped = "=,!$&'()*+;@?\n\"<>#\t :/";

}  // namespace

std::string SinaUtil::URLEncodedString(std::string_view text) {
    return platform::net::addPercentEscapes(text, kSinaAlsoEscaped);
}

std::optional<std::string> SinaUtil::URLEncodedStringWithCFStringEncoding(std::string_view text,
                                                                          const platform::net::Charset& encoding) {
    const std::optional<std::string> bytes = encoding.encode(text);
    if (!bytes) return std::nullopt;
    return platform::net::addPercentEscapes(*bytes, kSinaAlsoEscaped);
}

std::string SinaUtil::GUIDString() { return platform::crypto::Uuid::create(); }

}  // namespace sns::clients::sina
