#pragma once
// Utils: request addresses from templates, files under the caches folder, the web cache, and
// the texts the screens show for sizes, durations, weekdays and dates. Class operations only;
// everything but the file operations is a pure function.
//
// Addresses. A template is an address whose path or query values may hold placeholders, a name
// in braces ("{cid}"). Query parameters are a dictionary: a text or number value gives
// "name=value" (its description), an array repeats the name once per element, the null object
// gives the name alone. Caller values and placeholder fills are escaped as URL components (so
// "&", "=", "#", "+" and "?" cannot split the query); the finished address is then escaped only
// where a character cannot stand in a URL, leaving "%" followed by two hex digits as it is.
//
// Files. Names given to getFilePath and the web-cache operations must stay inside their folder:
// an absolute name or one with a ".." part answers nothing (or false).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace app::core {

// Keys of a parsed address (parseURL).
inline constexpr const char* kURLParseKeyString = "URLParseKeyString";
inline constexpr const char* kURLParseKeyParam = "URLParseKeyParam";
inline constexpr const char* kURLParseKeyPath = "URLParseKeyPath";
inline constexpr const char* kURLParseKeyPage = "URLParseKeyPage";
inline constexpr const char* kURLParseKeyUrl = "URLParseKeyUrl";

// The folder of the web cache, in the caches folder.
inline constexpr const char* kWebCacheFolder = "web_cache";

class Utils {
public:
    // ---- addresses ----
    // Fills the template's placeholders from the parameters (each used value leaves the set;
    // a missing one fills in empty), drops the fragment and a "/" that ends the path, and adds
    // the remaining parameters to the template's own query (a parameter wins over a template
    // pair of the same name).
    static std::string url(std::string_view templ, const platform::DictRef& params);
    // Only fills the placeholders with the parameters' descriptions (missing or null: empty).
    // Nothing is escaped and no query is added.
    static std::string urlReplaceholders(std::string_view templ, const platform::DictRef& params);
    // The placeholder names in order of appearance; empty when there are none.
    static std::vector<std::string> parsePlaceholders(std::string_view text);
    // The parsed address (the kURLParseKey entries). With parameters, a query value that holds
    // a placeholder becomes the parameter named by its first placeholder, when there is one.
    static platform::DictRef parseURL(std::string_view address, const platform::DictRef& params);
    // "name=value" pairs joined by "&", in the dictionary's order; nothing escaped. Absent for
    // absent parameters.
    static std::optional<std::string> serializeNetParams(const platform::DictRef& params);
    // The address with the parameters added after "?" (or "&" when it has a query already),
    // names and values escaped as components, then the whole text escaped for a URL.
    static std::string serializeURL(std::string_view address, const platform::DictRef& params);
    // Escapes what cannot stand in a URL (blanks, quotes, "<>", braces, "|", "\", "^", "`",
    // control and non-ASCII bytes, a "%" not followed by two hex digits); keeps the rest.
    static std::string escapeURLText(std::string_view text);
    // Escapes every byte but letters, digits and "-._~".
    static std::string escapeURLComponent(std::string_view text);

    // ---- files ----
    // The caches folder + name.
    static std::optional<std::string> getFilePath(std::string_view name);
    static std::optional<std::string> getFilePath(std::string_view name, std::string_view dir);
    // Makes caches/dir when missing (its parent must exist); caches/dir/name, with "." and ext
    // appended when ext is given.
    static std::optional<std::string> getFilePath(std::string_view name, std::optional<std::string_view> ext,
                                                  std::string_view dir);
    // Removes a file already there, then creates an empty one.
    [[nodiscard]] static bool createNewFileAtPath(const std::string& path);
    [[nodiscard]] static bool createFileIfNotExist(const std::string& path);
    // Bytes; 0 when the file cannot be read.
    static uint64_t sizeOfFile(const std::string& path);
    [[nodiscard]] static bool moveFile(const std::string& from, const std::string& to);

    // ---- web cache (caches/web_cache/name) ----
    static std::optional<std::string> getWebCache(std::string_view name);
    static std::optional<std::string> getCacheFile(std::string_view name);
    [[nodiscard]] static bool removeCacheFile(std::string_view name);
    // Writes the bytes to a new file of that name; its path, or absent when it cannot be written.
    static std::optional<std::string> saveWebCache(std::string_view name, std::string_view data);

    // ---- texts ----
    // Tags, "&nbsp" entities and runs of line breaks (with the blanks after them) removed.
    static std::string removeHTMLTag(std::string_view html);
    // "512B", "2.00K", " 1.00M", "1G 512.00M".
    static std::string formatSize(int64_t bytes);
    // "1天1时1分1秒"; 0 gives the empty text.
    static std::string formatToTime(int64_t seconds);
    // 0 and 7: Sunday, 1 to 6: Monday to Saturday, in Chinese; any other value is a Unix time
    // whose weekday is named in the current locale.
    static std::string getChineseWeek(int64_t value);
    // The time as text in the date format (current locale and time zone). A time of 11 or more
    // decimal characters is in milliseconds.
    static std::string format(std::string_view dateFormat, int64_t time);
    // Boundaries in the device's time zone, Unix seconds: 00:00:00 and 23:59:59 of the day, and
    // the start of the next hour.
    static int64_t getStartTimestampOfDay(int64_t time);
    static int64_t getEndTimestampOfDay(int64_t time);
    static int64_t getEndTimestampOfHour(int64_t time);
};

}  // namespace app::core
