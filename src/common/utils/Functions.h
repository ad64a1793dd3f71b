#pragma once
// Free helpers every screen shares that need no UI: files in the bundle and the caches folder,
// the null object against absent values, address checks and Chinese-calendar dates.
// Absent text is std::nullopt.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace common::utils {

// The path of the file in the application bundle when it exists.
std::optional<std::string> bundleFilePath(std::string_view fileName);
// The path of the file in the caches folder (whether or not it exists).
std::string cacheFilePath(std::string_view fileName);
inline constexpr std::string_view kImageCacheFolderName = "cache_image";
// The folder "cache_image" in the caches folder, created (without intermediate folders) when
// missing; nothing when it cannot be made.
std::optional<std::string> imageCacheDirectory();

// Absent for the null object, else the value itself.
platform::Value nullToNil(const platform::Value& value);
// The null object for absent, else the value itself.
platform::Value nilToNull(const platform::Value& value);

// True when the text, case ignored, starts with "http://" or "https://"; false for absent text.
bool isHttpUrl(std::optional<std::string_view> text);

// "<year>年 <month><day>" in the Chinese calendar and the current time zone: the year by its
// stem-branch name ("辛巳"), the month "正月" to "腊月" with "闰" before a leap month, the day
// "初一" to "三十". Absent for an absent date.
std::optional<std::string> chineseCalendarDateString(std::optional<double> secondsSince1970);

}  // namespace common::utils
