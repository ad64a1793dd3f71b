/*
 * Decides how many body bytes follow a response head. A bodiless or transfer-encoded response is
 * Unknown. Otherwise every Content-Length field, and every comma-separated value inside one, must
 * name the same decimal number, or the result is Invalid.
 */
#include "platform/network/HttpBodyLength.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/network/HttpMessage.h"

namespace platform::net {

namespace {

// This is 2^63 - 1, so any accepted length also fits a signed 64-bit count.
constexpr uint64_t kLargestBodyLength = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

std::string_view trimmedLengthText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One decimal value below 2^63; nothing for anything else.
std::optional<uint64_t> parseLengthValue(std::string_view text) {
    text = trimmedLengthText(text);
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The check runs before multiplying, so n never wraps. Example: once n is
        // 922337203685477580, a final 7 still fits and an 8 is rejected.
        if (n > (kLargestBodyLength - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// "10, 10" (fields joined by a proxy) is one length; "10, 20" is none.
std::optional<uint64_t> parseLengthList(std::string_view text) {
    std::optional<uint64_t> agreed;
    while (true) {
        const size_t comma = text.find(',');
        // An empty piece, as in "10,", has no digits and makes the whole field invalid.
        const std::optional<uint64_t> v = parseLengthValue(text.substr(0, comma));
        if (!v || (agreed && *agreed != *v)) return std::nullopt;
        agreed = v;
        if (comma == std::string_view::npos) return agreed;
        text.remove_prefix(comma + 1);
    }
}

bool responseHasNoBody(const HttpMessage& response, std::string_view method) {
    const int code = response.statusCode();
    return method == "HEAD" || (code >= 100 && code < 200) || code == 204 || code == 304;
}

}  // namespace

HttpBodyLength HttpBodyLength::of(const HttpMessage& response, std::string_view method) {
    HttpBodyLength out;
    // When a Transfer-Encoding is present, the body ends by its chunks or by the connection, so
    // Content-Length is ignored.
    if (responseHasNoBody(response, method) || response.headerField("Transfer-Encoding")) return out;
    std::optional<uint64_t> length;
    for (const std::string& field : response.rawHeaderValues("Content-Length")) {
        const std::optional<uint64_t> v = parseLengthList(field);
        if (!v || (length && *length != *v)) return {Kind::Invalid, 0};
        length = v;
    }
    if (length) out = {Kind::Exact, *length};
    return out;
}

}  // namespace platform::net
