/*
 * Keeps the process's chosen locale identifier and time-zone name in one mutex-guarded state,
 * where an empty optional means the environment's value is used. The getters copy a set value
 * under the lock and otherwise ask ICU. ScopedLocale pins both values and its destructor restores
 * them through the public setters, and the detail helpers build ICU objects from whatever the
 * getters answer.
 */
#include "platform/foundation/Locale.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/LocaleSettings.h"
#include "platform/foundation/NoDestructor.h"

namespace platform {

namespace {

// A single instance for the process, never destroyed, so lookups still work during static
// teardown.
struct LocaleState {
    std::mutex mutex;
    std::optional<std::string> locale;  // guarded by mutex
    std::optional<std::string> zone;    // guarded by mutex
};

LocaleState& localeState() {
    static NoDestructor<LocaleState> s;
    return *s;
}

std::string localeHostZoneName() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

}  // namespace

std::string Locale::currentIdentifier() {
    LocaleState& s = localeState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The lock is released before ICU is asked for its default.
        if (s.locale) return *s.locale;
    }
    return icu::Locale::getDefault().getName();
}

void Locale::setCurrentIdentifier(std::string identifier) {
    LocaleState& s = localeState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (identifier.empty()) s.locale.reset();
    else s.locale = std::move(identifier);
}

std::string TimeZone::defaultName() {
    LocaleState& s = localeState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.zone) return *s.zone;
    }
    // Asks ICU for the host zone on every call; nothing of it is cached.
    return localeHostZoneName();
}

void TimeZone::setDefaultName(std::string name) {
    LocaleState& s = localeState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (name.empty()) s.zone.reset();
    else s.zone = std::move(name);
}

ScopedLocale::ScopedLocale(std::string localeIdentifier, std::string timeZoneName) {
    LocaleState& s = localeState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Records whether each value was set, not only the values, so the destructor can tell "unset"
    // apart from a value and return to the environment.
    hadLocale_ = s.locale.has_value();
    hadZone_ = s.zone.has_value();
    previousLocale_ = s.locale.value_or("");
    previousZone_ = s.zone.value_or("");
    s.locale = std::move(localeIdentifier);
    s.zone = std::move(timeZoneName);
}

ScopedLocale::~ScopedLocale() {
    // An empty string makes the setters reset, so a value that was unset before goes back to
    // following the environment.
    Locale::setCurrentIdentifier(hadLocale_ ? previousLocale_ : std::string());
    TimeZone::setDefaultName(hadZone_ ? previousZone_ : std::string());
}

namespace detail {

icu::Locale currentIcuLocale() { return icu::Locale::createFromName(Locale::currentIdentifier().c_str()); }

icu::TimeZone* createCurrentIcuTimeZone(const std::string& name) {
    // An empty name means the current default zone.
    const std::string zone = name.empty() ? TimeZone::defaultName() : name;
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
}

}  // namespace detail

}  // namespace platform
