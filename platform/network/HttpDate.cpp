/*
 * Formats and parses the dates HTTP uses: formatHttpDate writes the RFC 1123 form in GMT,
 * parseHttpDate accepts only three fixed HTTP date forms, and parseCookieDate uses the looser
 * token scan of RFC 6265. All parsers end in makeTime(), which rejects impossible calendar values
 * and converts a UTC date to seconds since 1970.
 */
#include "platform/network/HttpDate.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform::net {

namespace {

const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int monthIndex(std::string_view s) {
    // Only the first three letters are compared, case-insensitively, so "June" and "JUN" both give
    // 5.
    if (s.size() < 3) return -1;
    for (int i = 0; i < 12; ++i)
        if (strncasecmp(s.data(), kMonths[i], 3) == 0) return i;
    return -1;
}

std::optional<double> makeTime(int year, int month, int day, int h, int m, int sec) {
    if (month < 0 || month > 11 || day < 1 || day > 31 || h > 23 || m > 59 || sec > 60 || year < 1601)
        return std::nullopt;
    static const int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table allows 29 days in February; the leap test below then rejects it for years like
    // 1900 (divisible by 100, not by 400) but not 2000.
    if (day > kDaysIn[month]) return std::nullopt;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 1 && day == 29 && !leap) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = sec;
    // timegm reads the fields as UTC, where mktime would apply the local zone.
    return static_cast<double>(timegm(&tm));
}

bool isDelimiter(unsigned char c) {
    // Digits, letters and ':' are not delimiters, so a time such as "10:18:14" stays one token
    // while spaces, commas and '-' split tokens.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT ( non-digit *OCTET )
bool parseTime(std::string_view t, int& h, int& m, int& s) {
    int vals[3] = {0, 0, 0};
    size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        size_t start = i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 2)
            vals[part] = vals[part] * 10 + (t[i++] - '0');
        if (i == start) return false;
        if (part < 2) {
            if (i >= t.size() || t[i] != ':') return false;
            ++i;
        }
    }
    // A third digit after the seconds, as in "10:18:145", makes the token not a time; any other
    // trailing byte is allowed.
    if (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    h = vals[0];
    m = vals[1];
    s = vals[2];
    return true;
}

// n1 to n2 digits followed by a non-digit or the end.
bool parseDigits(std::string_view t, size_t minN, size_t maxN, int& out) {
    size_t i = 0;
    out = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        // A digit past maxN rejects the whole token, so a five-digit number is never read as a
        // year.
        if (i >= maxN) return false;
        out = out * 10 + (t[i] - '0');
        ++i;
    }
    return i >= minN;
}

}  // namespace

std::string formatHttpDate(double secondsSince1970) {
    auto t = static_cast<time_t>(secondsSince1970);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<double> parseHttpDate(std::string_view text) {
    std::string s(text);
    char wk[16] = {0}, mon[4] = {0}, zone[8] = {0};
    // Each form below must match with %n equal to the whole length, so trailing text is rejected;
    // a two-digit RFC 850 year below 70 means 20xx, otherwise 19xx.
    int d = 0, y = 0, h = 0, m = 0, sec = 0, used = 0;
    // RFC 1123
    if (std::sscanf(s.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d %3s%n", wk, &d, mon, &y, &h, &m, &sec, zone, &used) == 8 &&
        static_cast<size_t>(used) == s.size() && std::strcmp(zone, "GMT") == 0)
        return makeTime(y, monthIndex(mon), d, h, m, sec);
    // RFC 850
    if (std::sscanf(s.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%n", wk, &d, mon, &y, &h, &m, &sec, zone,
                    &used) == 8 &&
        static_cast<size_t>(used) == s.size() && std::strcmp(zone, "GMT") == 0)
        return makeTime(y < 70 ? 2000 + y : 1900 + y, monthIndex(mon), d, h, m, sec);
    // asctime
    if (std::sscanf(s.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d%n", wk, mon, &d, &h, &m, &sec, &y, &used) == 7 &&
        static_cast<size_t>(used) == s.size())
        return makeTime(y, monthIndex(mon), d, h, m, sec);
    return std::nullopt;
}

std::optional<double> parseCookieDate(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int h = 0, m = 0, s = 0, day = 0, month = 0, year = 0;
    // Each token fills the first still-missing field it fits, tested in the order time, day,
    // month, year: "09" fails the time test and becomes the day, so a later "2021" can only be the
    // year.
    for (auto tok : tokens) {
        int v;
        if (!foundTime && parseTime(tok, h, m, s)) foundTime = true;
        else if (!foundDay && parseDigits(tok, 1, 2, v)) {
            foundDay = true;
            day = v;
        } else if (!foundMonth && monthIndex(tok) >= 0) {
            foundMonth = true;
            month = monthIndex(tok);
        } else if (!foundYear && parseDigits(tok, 2, 4, v)) {
            foundYear = true;
            year = v;
        }
    }
    if (!foundTime || !foundDay || !foundMonth || !foundYear) return std::nullopt;
    // Two-digit years map as 70 to 99 to 1970 to 1999, and 0 to 69 to 2000 to 2069.
    if (year >= 70 && year <= 99) year += 1900;
    else if (year >= 0 && year <= 69) year += 2000;
    // Seconds above 59 are refused here although makeTime would accept 60.
    if (day < 1 || day > 31 || year < 1601 || h > 23 || m > 59 || s > 59) return std::nullopt;
    return makeTime(year, month, day, h, m, s);
}

}  // namespace platform::net
