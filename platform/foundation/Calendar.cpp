/*
 * Converts between seconds since 1970 and date fields with an ICU calendar, Gregorian or Chinese,
 * for a given zone. The ICU object is made once in the constructor. When ICU fails, the object
 * stays null and both conversions return nothing. Both methods set the shared ICU calendar's time
 * or fields before reading, so calls on one object must not overlap.
 */
#include "platform/foundation/Calendar.h"

#include <unicode/calendar.h>

#include "platform/foundation/LocaleSettings.h"

namespace platform {

struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;
};

namespace {

std::unique_ptr<icu::Calendar> calendarCreate(Calendar::Identifier identifier, const std::string& zone) {
    // The calendar kind is chosen by a keyword on the root locale.
    const char* locale =
        identifier == Calendar::Identifier::Chinese ? "root@calendar=chinese" : "root@calendar=gregorian";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(detail::createCurrentIcuTimeZone(zone), icu::Locale(locale), status));
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

}  // namespace

Calendar::Calendar(Identifier identifier, const std::string& timeZoneName)
    : identifier_(identifier), impl_(std::make_unique<Impl>()) {
    impl_->calendar = calendarCreate(identifier, timeZoneName);
}

Calendar::~Calendar() = default;
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;

std::optional<DateComponents> Calendar::components(double secondsSince1970) const {
    icu::Calendar* cal = impl_->calendar.get();
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU works in milliseconds. One status runs through every get, so any failing step makes the
    // result nothing.
    cal->setTime(secondsSince1970 * 1000.0, status);
    DateComponents c;
    c.era = cal->get(UCAL_ERA, status);
    c.year = cal->get(UCAL_YEAR, status);
    // ICU months count from 0: January's 0 becomes 1.
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    c.leapMonth = cal->get(UCAL_IS_LEAP_MONTH, status) != 0;
    if (U_FAILURE(status)) return std::nullopt;
    return c;
}

std::optional<double> Calendar::date(const DateComponents& c) const {
    icu::Calendar* cal = impl_->calendar.get();
    if (!cal) return std::nullopt;
    cal->clear();
    // Non-lenient mode makes getTime fail on fields that form no date, such as February 30,
    // instead of rolling them over. Lenient mode is restored before returning either way.
    cal->setLenient(false);
    cal->set(UCAL_ERA, c.era);
    cal->set(UCAL_YEAR, c.year);
    cal->set(UCAL_MONTH, c.month - 1);
    // Only the Chinese calendar gets the leap flag.
    if (identifier_ == Identifier::Chinese) cal->set(UCAL_IS_LEAP_MONTH, c.leapMonth ? 1 : 0);
    cal->set(UCAL_DATE, c.day);
    cal->set(UCAL_HOUR_OF_DAY, c.hour);
    cal->set(UCAL_MINUTE, c.minute);
    cal->set(UCAL_SECOND, c.second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = cal->getTime(status);
    cal->setLenient(true);
    if (U_FAILURE(status)) return std::nullopt;
    return millis / 1000.0;
}

}  // namespace platform
