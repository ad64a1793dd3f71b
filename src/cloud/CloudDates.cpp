#include "src/cloud/CloudDates.h"

#include "platform/foundation/DateFormatter.h"

namespace cloud {

namespace {

constexpr const char* kPosixLocale = "en_US_POSIX";
constexpr const char* kUtc = "UTC";

const platform::DateFormatter& requestDateFormatter() {
    thread_local const platform::DateFormatter formatter("EEE, d MMM yyyy HH:mm:ss Z", kPosixLocale, kUtc);
    return formatter;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `*pos` (a count of 0: one or two), moving past them.
std::optional<int> readNumber(std::string_view text, size_t* pos, size_t count) {
    const size_t start = *pos;
    const size_t most = count ? count : 2;
    while (*pos < text.size() && *pos - start < most && isDigit(text[*pos])) ++*pos;
    const size_t read = *pos - start;
    if (read == 0 || (count && read != count)) return std::nullopt;
    int value = 0;
    for (size_t i = start; i < *pos; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

bool readSeparator(std::string_view text, size_t* pos, char separator) {
    if (*pos >= text.size() || text[*pos] != separator) return false;
    ++*pos;
    return true;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// "yyyy-MM-dd'T'H:mm:ss" as UTC seconds; nothing for any other text or an impossible date.
// Read by hand: a listing has one date per entry, and a pattern formatter costs more than
// the rest of the entry.
std::optional<double> parseWholeSeconds(std::string_view text) {
    size_t pos = 0;
    const auto year = readNumber(text, &pos, 4);
    if (!year || !readSeparator(text, &pos, '-')) return std::nullopt;
    const auto month = readNumber(text, &pos, 2);
    if (!month || !readSeparator(text, &pos, '-')) return std::nullopt;
    const auto day = readNumber(text, &pos, 2);
    if (!day || !readSeparator(text, &pos, 'T')) return std::nullopt;
    const auto hour = readNumber(text, &pos, 0);
    if (!hour || !readSeparator(text, &pos, ':')) return std::nullopt;
    const auto minute = readNumber(text, &pos, 2);
    if (!minute || !readSeparator(text, &pos, ':')) return std::nullopt;
    const auto second = readNumber(text, &pos, 2);
    if (!second || pos != text.size()) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59)
        return std::nullopt;
    const long long days = daysFromCivil(*year, *month, *day);
    const long long secondsOfDay = (*hour * 60LL + *minute) * 60 + *second;
    return static_cast<double>(days * 86400 + secondsOfDay);
}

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
    std::optional<double> seconds = parseWholeSeconds(text);
    if (!seconds) return std::nullopt;
    return *seconds + fraction;
}

std::string formatS3RequestDate(double secondsSince1970) { return requestDateFormatter().format(secondsSince1970); }

}  // namespace cloud
