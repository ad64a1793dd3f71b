/*
 * Converts between UTF-8 text and bytes in any encoding ICU knows, with a Charset holding only
 * ICU's canonical converter name. named() opens a converter just to learn that name; decode and
 * encode open a fresh strict converter on each call, so an invalid or unmappable character empties
 * the result instead of being replaced. UTF-8 and ISO-8859-1 decode without ICU: UTF-8 is
 * validated and copied, and each Latin-1 byte maps to the code point of the same value.
 */
#include "platform/network/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Utf.h"

namespace platform::net {

namespace {

using Converter = UniqueHandle<UConverter, ucnv_close>;

// A converter that stops at the first invalid or unmappable character instead of substituting.
Converter openStrict(const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // ICU calls return at once when status already holds a failure, so this one check catches a
    // failure in either callback.
    if (U_FAILURE(status)) return nullptr;
    return c;
}

}  // namespace

std::optional<Charset> Charset::named(std::string_view ianaName) {
    // Surrounding spaces and quotes are stripped, so a header parameter given as "utf-8" with its
    // quotes opens the same converter as utf-8.
    std::string n(ianaName);
    while (!n.empty() && (n.back() == ' ' || n.back() == '"' || n.back() == '\'')) n.pop_back();
    while (!n.empty() && (n.front() == ' ' || n.front() == '"' || n.front() == '\'')) n.erase(0, 1);
    if (n.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(n.c_str(), &status));
    if (U_FAILURE(status) || !c) return std::nullopt;
    const char* canonical = ucnv_getName(c.get(), &status);
    if (U_FAILURE(status) || !canonical) return std::nullopt;
    // The name belongs to the converter, which closes on return; Charset copies it into its own
    // string first.
    return Charset(canonical);
}

Charset Charset::utf8() { return Charset("UTF-8"); }
Charset Charset::isoLatin1() { return Charset("ISO-8859-1"); }

std::string Charset::ianaName() const {
    // The preferred MIME name where there is one ("ISO-8859-1" rather than "ISO_8859-1:1987").
    for (const char* standard : {"MIME", "IANA"}) {
        UErrorCode status = U_ZERO_ERROR;
        const char* n = ucnv_getStandardName(name_.c_str(), standard, &status);
        if (U_SUCCESS(status) && n) return n;
    }
    // Neither standard lists a name for this converter, so ICU's canonical name is used.
    return name_;
}

std::optional<std::string> Charset::decode(std::string_view bytes) const {
    if (name_ == "UTF-8") {
        if (!utf::isValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    if (name_ == "ISO-8859-1") {
        std::string out;
        out.reserve(bytes.size());
        for (unsigned char b : bytes) {
            if (b < 0x80) out += static_cast<char>(b);
            else {
                // Bytes from 0x80 up become two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9
                // (0x80 | 0x29).
                out += static_cast<char>(0xC0 | (b >> 6));
                out += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        return out;
    }
    Converter c = openStrict(name_);
    if (!c) return std::nullopt;
    // Two UTF-16 units per byte plus a little usually fits; when it does not, ICU reports the
    // needed length in n.
    std::u16string u16(bytes.size() * 2 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(c.get(), u16.data(), static_cast<int32_t>(u16.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // One unit more than needed leaves room for ICU's terminating zero, and the reset clears
        // state left by the failed pass.
        u16.assign(static_cast<size_t>(n) + 1, u'\0');
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(c.get());
        n = ucnv_toUChars(c.get(), u16.data(), static_cast<int32_t>(u16.size()), bytes.data(),
                          static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    u16.resize(static_cast<size_t>(n));
    std::string out;
    // An empty result counts as success whatever fromUtf16 reports for it.
    if (!utf::fromUtf16(u16, out) && !u16.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> Charset::encode(std::string_view utf8Text) const {
    std::u16string u16;
    // Even a UTF-8 target checks the text first, so invalid UTF-8 is rejected rather than copied.
    if (!utf::toUtf16(utf8Text, u16) && !utf8Text.empty()) return std::nullopt;
    if (name_ == "UTF-8") return std::string(utf8Text);
    Converter c = openStrict(name_);
    if (!c) return std::nullopt;
    std::string out(u16.size() * 4 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), u16.data(),
                                static_cast<int32_t>(u16.size()), &status);
    // This warning only means the output filled exactly, with no room for a terminating zero; n is
    // still the full length.
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace platform::net
