#pragma once
// Calendars over ICU: Gregorian and Chinese. A date is seconds since 1970 (UTC), as in Value.
// Fields are read in the calendar's time zone (the default zone unless one is given).
// One object per thread: reading fields moves the calendar's own state.
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct DateComponents {
    // Gregorian: 1 for AD. Chinese: the number of the 60-year cycle.
    int era = 0;
    // Gregorian: the year. Chinese: the year within its cycle, 1 (甲子) to 60 (癸亥).
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31 (1 to 30 in the Chinese calendar)
    int hour = 0, minute = 0, second = 0;
    int weekday = 0;         // 1 Sunday to 7 Saturday
    bool leapMonth = false;  // Chinese: an intercalary month
};

class Calendar {
public:
    enum class Identifier { Gregorian, Chinese };

    // An empty zone name means the default time zone at the time of the call.
    explicit Calendar(Identifier identifier, const std::string& timeZoneName = {});
    ~Calendar();
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;

    Identifier identifier() const noexcept { return identifier_; }
    // Nothing when ICU cannot compute the fields (a date far out of range).
    std::optional<DateComponents> components(double secondsSince1970) const;
    // The date of the given fields (era, year, month, day, hour, minute, second and the leap
    // flag; the weekday is ignored); nothing when the fields do not make a date.
    std::optional<double> date(const DateComponents& components) const;

private:
    struct Impl;
    Identifier identifier_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
