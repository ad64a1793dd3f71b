#pragma once
// DBCache: the persistent key/value cache (table `cache`): list freshness times, the server
// time offset, the logged-in user record, the push token. Values are kept as text: text as it
// is, numbers as their decimal text, dictionaries and arrays as JSON text; null and absent as
// NULL, which reads back as none. A write replaces the older value of the same domain and key
// (the table's uniqueness constraint), so a read answers the value written last.
//
// Every operation runs on the one shared connection (Dao): NO or none when the file cannot be
// opened. Main thread only.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace app::core {

inline constexpr std::string_view kCacheDefaultDomain = "G";

class DBCache {
public:
    // Stores the value's text with the current time as both update and read time. NO (with a
    // log line) for a dictionary or array that cannot be written as JSON.
    [[nodiscard]] static bool setDomain(std::string_view domain, std::string_view key, const platform::Value& value);
    // Domain "G".
    [[nodiscard]] static bool setValue(const platform::Value& value, std::string_view key);
    [[nodiscard]] static bool setInt(int value, std::string_view key);
    [[nodiscard]] static bool setFloat(float value, std::string_view key);
    [[nodiscard]] static bool setDouble(double value, std::string_view key);

    // The stored text, or none (no row, a NULL value, or no database).
    static std::optional<std::string> valueForKey(std::string_view key);
    static std::optional<std::string> valueForKey(std::string_view key, std::string_view domain);
    // The stored text read as a number by the platform's rules (leading number); 0 when absent.
    static int intForKey(std::string_view key);
    static float floatForKey(std::string_view key);
    static double doubleForKey(std::string_view key);
    // The stored text parsed as JSON, when it is a dictionary / an array; else null.
    static platform::DictRef dictForKey(std::string_view key);
    static platform::ArrayRef arrayForKey(std::string_view key);

    [[nodiscard]] static bool removeForKey(std::string_view key);
    // Does nothing: the cache is not cleared as a whole.
    static void clear();
};

}  // namespace app::core
