/*
 * Keeps the process-wide table of loaders by URL scheme and decodes what needs no loader: data:
 * addresses and text in a named encoding. registerLoader and loaderForURL both lower-case the
 * scheme and hold the table's mutex, so they may be called from any thread. decodeDataURL splits
 * the header from the payload and percent-decodes it, then base64-decodes when asked; decodeText
 * converts through ICU and reads UTF-8 whenever the name is empty or ICU refuses.
 */
#include "platform/ui/WebResourceLoader.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <climits>
#include <map>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Utf.h"

namespace platform::ui {

namespace {

struct LoaderTable {
    Mutex mutex;
    std::map<std::string, std::shared_ptr<WebResourceLoader>> byScheme GUARDED_BY(mutex);
};

LoaderTable& loaderTable() {
    // A function-local static is built on first use, so the table exists whatever the order of
    // static initialization.
    static LoaderTable table;
    return table;
}

std::string webResourceScheme(const std::string& url) {
    size_t colon = url.find(':');
    // No colon, a colon at 0, or any character other than letters, digits, '+', '-' or '.' before
    // it means no scheme.
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return utf::asciiLower(url.substr(0, colon));
}

int webResourceBase64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Standard or URL-safe Base64; white space ignored, padding optional.
std::optional<std::string> webResourceBase64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int count = 0;
    bool padding = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int v = webResourceBase64Value(c);
        // Once '=' has been seen, only white space and more '=' may follow; any data character
        // after it rejects the whole text.
        if (v < 0 || padding) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xff);
            out += static_cast<char>((bits >> 8) & 0xff);
            out += static_cast<char>(bits & 0xff);
            bits = 0;
            count = 0;
        }
    }
    // One leftover character holds six bits, not a byte. Two hold 12 bits, one byte: "QQ" gives
    // bits 1040, and 1040 >> 4 = 65, 'A'. Three hold 18 bits, two bytes.
    if (count == 1) return std::nullopt;
    if (count == 2) out += static_cast<char>((bits >> 4) & 0xff);
    if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xff);
        out += static_cast<char>((bits >> 2) & 0xff);
    }
    return out;
}

int webResourceHexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<unsigned char>(std::tolower(c));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string webResourcePercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two following hex digits; otherwise, as with "%zz" or a '%' at the end, it
        // is copied as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = webResourceHexValue(static_cast<unsigned char>(text[i + 1]));
            int lo = webResourceHexValue(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string webResourceTrim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

using ConverterHandle = UniqueHandle<UConverter, ucnv_close>;

}  // namespace

void WebResourceLoader::loadPage(const WebRequest& request, size_t maxBytes, const RedirectHandler&, Completion done) {
    // The default drops the request's method, body, cache policy and timeout and the redirect
    // handler, loading the bare address.
    load(request.url, maxBytes, std::move(done));
}

void WebResourceLoading::registerLoader(const std::string& scheme, std::shared_ptr<WebResourceLoader> loader) {
    auto& table = loaderTable();
    MutexLock lock(table.mutex);
    if (loader) table.byScheme[utf::asciiLower(scheme)] = std::move(loader);
    else table.byScheme.erase(utf::asciiLower(scheme));
}

std::shared_ptr<WebResourceLoader> WebResourceLoading::loaderForURL(const std::string& url) {
    std::string scheme = webResourceScheme(url);
    if (scheme.empty()) return nullptr;
    auto& table = loaderTable();
    MutexLock lock(table.mutex);
    auto it = table.byScheme.find(scheme);
    // The shared_ptr is copied out under the lock, so the caller keeps the loader alive even if
    // the scheme is re-registered later.
    return it == table.byScheme.end() ? nullptr : it->second;
}

void WebResourceLoading::removeAllLoadersForTesting() {
    auto& table = loaderTable();
    MutexLock lock(table.mutex);
    table.byScheme.clear();
}

std::optional<WebResource> WebResourceLoading::decodeDataURL(const std::string& url) {
    if (webResourceScheme(url) != "data") return std::nullopt;
    size_t comma = url.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // The scheme is exactly "data", so the header starts after those five characters "data:" and
    // runs to the first comma.
    std::string_view header(url.data() + 5, comma - 5);
    std::string_view payload(url.data() + comma + 1, url.size() - comma - 1);
    WebResource out;
    out.url = url;
    bool base64 = false;
    size_t start = 0;
    // The first part is the media type, lower-cased; later parts may be "base64" or a charset,
    // whose value keeps its case. For "text/html;charset=UTF-8;base64" this gives text/html, UTF-8
    // and base64 set.
    for (bool first = true; start <= header.size(); first = false) {
        size_t semi = header.find(';', start);
        std::string part = webResourceTrim(header.substr(start, semi == std::string_view::npos ? semi : semi - start));
        std::string lowered = utf::asciiLower(part);
        if (first) out.mimeType = lowered;
        else if (lowered == "base64") base64 = true;
        else if (lowered.rfind("charset=", 0) == 0) out.textEncodingName = part.substr(8);
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    // An empty media type, as in "data:,Hi", means text/plain, with US-ASCII unless a charset was
    // named.
    if (out.mimeType.empty()) {
        out.mimeType = "text/plain";
        if (out.textEncodingName.empty()) out.textEncodingName = "US-ASCII";
    }
    if (!base64) {
        out.data = webResourcePercentDecode(payload);
        return out;
    }
    // The payload is percent-decoded first, so "%2B" reaches the base64 decoder as '+'.
    auto bytes = webResourceBase64Decode(webResourcePercentDecode(payload));
    if (!bytes) return std::nullopt;
    out.data = std::move(*bytes);
    return out;
}

std::string WebResourceLoading::decodeText(const std::string& data, const std::string& textEncodingName) {
    auto asUtf8 = [&data] { return utf::isValidUtf8(data) ? data : utf::fromUtf16(utf::toUtf16(data)); };
    std::string name = utf::asciiLower(textEncodingName);
    // Past INT32_MAX / 2 bytes, the buffer below would not fit ICU's int32_t lengths, so such data
    // is read as UTF-8.
    if (name.empty() || name == "utf-8" || name == "utf8" || data.size() > INT32_MAX / 2) return asUtf8();
    UErrorCode status = U_ZERO_ERROR;
    ConverterHandle converter{ucnv_open(textEncodingName.c_str(), &status)};
    if (U_FAILURE(status) || !converter) return asUtf8();
    // Two UTF-16 units per byte plus one: three bytes get seven units. Any failing status from ICU
    // falls back to reading UTF-8.
    std::u16string text(data.size() * 2 + 1, u'\0');
    status = U_ZERO_ERROR;
    int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                      data.data(), static_cast<int32_t>(data.size()), &status);
    if (U_FAILURE(status)) return asUtf8();
    text.resize(static_cast<size_t>(length));
    return utf::fromUtf16(text);
}

}  // namespace platform::ui
