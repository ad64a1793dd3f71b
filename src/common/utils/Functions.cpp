/*
 * Wraps the platform's bundle, cache-path and calendar services in free helpers.
 * imageCacheDirectory checks and makes its folder with POSIX stat and mkdir, and
 * chineseCalendarDateString turns Chinese-calendar components into text through fixed name tables.
 */
#include "src/common/utils/Functions.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Utf.h"

namespace common::utils {

namespace {

constexpr const char* kHeavenlyStems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr const char* kEarthlyBranches[12] = {"子", "丑", "寅", "卯", "辰", "巳", "午", "未", "申", "酉", "戌", "亥"};
constexpr const char* kChineseMonths[12] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                            "七月", "八月", "九月", "十月", "冬月", "腊月"};
constexpr const char* kChineseDays[30] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八",
                                          "初九", "初十", "十一", "十二", "十三", "十四", "十五", "十六",
                                          "十七", "十八", "十九", "二十", "廿一", "廿二", "廿三", "廿四",
                                          "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};

// Year 1 of a cycle is 甲子, year 60 癸亥.
std::string functionsCyclicYearName(int year) {
    // Year 18 gives index 17: stem 17 % 10 = 7 (辛) and branch 17 % 12 = 5 (巳), so 辛巳. The caller
    // keeps year in 1..60, so the index is never negative.
    const int index = (year - 1) % 60;
    return std::string(kHeavenlyStems[index % 10]) + kEarthlyBranches[index % 12];
}

}  // namespace

std::optional<std::string> bundleFilePath(std::string_view fileName) {
    return platform::Bundle::bundleFilePath(fileName);
}

std::string cacheFilePath(std::string_view fileName) {
    return platform::Paths::cachesDirectory() + "/" + std::string(fileName);
}

std::optional<std::string> imageCacheDirectory() {
    const std::string dir = cacheFilePath(kImageCacheFolderName);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return dir;
        // A file of that name is in the way, so nothing is answered rather than a path to the
        // file.
        return std::nullopt;
    }
    // EEXIST is accepted because someone else may create the folder between the stat and the
    // mkdir.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    return dir;
}

platform::Value nullToNil(const platform::Value& value) { return value.isNull() ? platform::Value() : value; }

platform::Value nilToNull(const platform::Value& value) { return value.isAbsent() ? platform::Value::null() : value; }

bool isHttpUrl(std::optional<std::string_view> text) {
    if (!text) return false;
    const std::string lower = platform::utf::asciiLower(text->substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

std::optional<std::string> chineseCalendarDateString(std::optional<double> secondsSince1970) {
    if (!secondsSince1970) return std::nullopt;
    const platform::Calendar calendar(platform::Calendar::Identifier::Chinese);
    const std::optional<platform::DateComponents> parts = calendar.components(*secondsSince1970);
    // Any part outside 1..60, 1..12 or 1..30 answers nothing, which keeps every table index below
    // in range.
    if (!parts || parts->year < 1 || parts->year > 60 || parts->month < 1 || parts->month > 12 || parts->day < 1 ||
        parts->day > 30) {
        return std::nullopt;
    }
    std::string text = functionsCyclicYearName(parts->year) + "年 ";
    if (parts->leapMonth) text += "闰";
    text += kChineseMonths[parts->month - 1];
    text += kChineseDays[parts->day - 1];
    return text;
}

}  // namespace common::utils
