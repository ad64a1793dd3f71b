#pragma once
// Pins ICU's default time zone and locale (what day bounds and date texts read) for a scope.
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace tvapp::test {

class PinnedZone {
public:
    PinnedZone(const char* zone, const char* locale)
        : previousZone_(icu::TimeZone::createDefault()), previousLocale_(icu::Locale::getDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
    }
    ~PinnedZone() {
        icu::TimeZone::adoptDefault(previousZone_.release());
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previousLocale_, status);
    }
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    std::unique_ptr<icu::TimeZone> previousZone_;
    icu::Locale previousLocale_;
};

}  // namespace tvapp::test
