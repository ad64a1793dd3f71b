#include "src/cloud/CloudDates.h"

#include "platform/foundation/DateFormatter.h"

namespace cloud {

namespace {

constexpr const char* kPosixLocale = "en_US_POSIX";
constexpr const char* kUtc = "UTC";

const platform::DateFormatter& listingDateFormatter() {
    thread_local const platform::DateFormatter formatter("yyyy-MM-dd'T'H:mm:ss", kPosixLocale, kUtc);
    return formatter;
}

const platform::DateFormatter& requestDateFormatter() {
    thread_local const platform::DateFormatter formatter("EEE, d MMM yyyy HH:mm:ss Z", kPosixLocale, kUtc);
    return formatter;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The fraction's digits after the ".", as a part of a second; nothing when they are not all
// digits or there are none.
std::optional<double> fractionOfSecond(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    double value = 0, scale = 1;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        scale /= 10;
        value += (c - '0') * scale;
    }
    return value;
}

}  // namespace

std::optional<double> parseListingDate(std::string_view text) {
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    double fraction = 0;
    if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
        std::optional<double> part = fractionOfSecond(text.substr(dot + 1));
        if (!part) return std::nullopt;
        fraction = *part;
        text = text.substr(0, dot);
    }
    std::optional<double> seconds = listingDateFormatter().parse(text);
    if (!seconds) return std::nullopt;
    return *seconds + fraction;
}

std::string formatS3RequestDate(double secondsSince1970) { return requestDateFormatter().format(secondsSince1970); }

}  // namespace cloud
