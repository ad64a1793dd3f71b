#pragma once
// G: the process-wide registry of named values (the configuration reply's keys, the logged-in
// user, the current location and address, module singletons). One mutable dictionary, made on
// the first write and kept for the life of the process; it holds what it stores.
//
// Main thread only, as the rest of the application core: there is no lock (checked in debug
// builds). Module singletons are reached through their classes' typed accessors
// (WeatherMgr::shared(), ReportUploader::uploader(), BUser::user(), BMapLocation::
// currentLocation()), which hold them here under their keys.
#include <memory>
#include <string_view>
#include <utility>

#include "platform/foundation/Value.h"

namespace app::core {

// Entries written by the application itself. A configuration reply never overwrites them.
inline constexpr std::string_view kGUserKey = "USER";
inline constexpr std::string_view kGLocationKey = "location";
inline constexpr std::string_view kGCurrentAddressKey = "CurrentAdress";
inline constexpr std::string_view kGReportUploaderKey = "ReportUploader";
inline constexpr std::string_view kGWeatherMgrKey = "WeatherMgr";

class G {
public:
    // Makes the dictionary when there is none yet.
    static void initData();
    // Stores the value under the key; an absent value removes the key.
    static void setValue(platform::Value value, std::string_view key);
    // The value, or absent (also before anything was stored).
    static platform::Value valueForKey(std::string_view key);
    // Takes the value out of the registry and hands it to the caller; absent when the key is
    // not held or nothing was ever stored.
    static platform::Value remove(std::string_view key);
    // The dictionary itself; null before the first store.
    static platform::DictRef dict();

    // The object of class T held under the key; null when the key holds nothing or another kind.
    template <class T>
    static std::shared_ptr<T> object(std::string_view key) {
        return valueForKey(key).as<T>();
    }
    // The singleton of class T under the key, made by `make` and stored on first use.
    template <class T, class Make>
    static std::shared_ptr<T> singleton(std::string_view key, Make&& make) {
        if (std::shared_ptr<T> held = object<T>(key)) return held;
        std::shared_ptr<T> made = std::forward<Make>(make)();
        setValue(platform::Value(made), key);
        return made;
    }

    // Copies every top-level key of a configuration reply into the registry, except the
    // application's own entries (see isReservedKey), which are skipped with a log line so that a
    // reply cannot displace the logged-in user or a module singleton. Answers the number of
    // keys copied.
    static size_t addConfiguration(const platform::Dictionary& reply);
    static bool isReservedKey(std::string_view key);

    // Drops the dictionary, as at process start.
    static void resetForTesting();
};

}  // namespace app::core
