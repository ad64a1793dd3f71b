#pragma once
// The process's current locale and time zone: settings that date formatting and calendars
// read. Each starts from the environment (ICU's default locale, $TZ or the host's zone) until
// set; tests pin them (zh_CN with Asia/Shanghai, en_US with UTC).
#include <string>

namespace platform {

class Locale {
public:
    // An ICU / POSIX style identifier ("zh_CN", "en_US").
    static std::string currentIdentifier();
    // An empty identifier goes back to the environment's locale.
    static void setCurrentIdentifier(std::string identifier);
};

class TimeZone {
public:
    // An Olson name ("Asia/Shanghai", "UTC").
    static std::string defaultName();
    // An empty name goes back to the environment's zone. An unknown name behaves as GMT.
    static void setDefaultName(std::string name);
};

// Pins a locale and a time zone for a scope and puts the previous ones back when it ends.
class ScopedLocale {
public:
    ScopedLocale(std::string localeIdentifier, std::string timeZoneName);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::string previousLocale_;
    std::string previousZone_;
    bool hadLocale_;
    bool hadZone_;
};

}  // namespace platform
