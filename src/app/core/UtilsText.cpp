// Utils: texts for HTML, sizes, durations, weekdays, dates and day boundaries.
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

#include "platform/foundation/Format.h"
#include "src/app/core/Utils.h"
#include "src/common/regex/RegexAdditions.h"

namespace app::core {

namespace {

constexpr int64_t kGiB = 1073741824;
constexpr double kMiB = 1048576.0;
// A tenth of kMiB: a remainder from this size up is shown in megabytes.
constexpr double kTenthMiB = 104857.6;
constexpr int64_t kSecondsPerDay = 86400;

const char* const kChineseWeekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

// A time whose decimal text has 11 or more characters is in milliseconds.
int64_t toSeconds(int64_t time) { return std::to_string(time).size() >= 11 ? time / 1000 : time; }

// A Gregorian calendar in the device's time zone, set to the time.
std::unique_ptr<icu::Calendar> calendarAt(int64_t seconds) {
    UErrorCode status = U_ZERO_ERROR;
    // Built in the default zone so the day and hour boundaries below follow the device's local
    // clock; any ICU failure yields nullptr, and callers then return the input seconds unchanged.
    auto cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status)) return nullptr;
    // ICU times are milliseconds held as a double, hence the factor of 1000.
    cal->setTime(static_cast<UDate>(seconds) * 1000.0, status);
    return U_SUCCESS(status) ? std::move(cal) : nullptr;
}

// The calendar's time with the given clock fields, in whole seconds.
int64_t secondsWithClock(icu::Calendar& cal, int hour, int minute, int second) {
    UErrorCode status = U_ZERO_ERROR;
    // Only clock fields change, so the date set in calendarAt stays.
    cal.set(UCAL_HOUR_OF_DAY, hour);
    cal.set(UCAL_MINUTE, minute);
    cal.set(UCAL_SECOND, second);
    cal.set(UCAL_MILLISECOND, 0);
    UDate t = cal.getTime(status);
    // The conversion back to seconds truncates, and the milliseconds were zeroed above.
    return static_cast<int64_t>(t / 1000.0);
}

std::string formatDate(std::string_view pattern, int64_t seconds) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string patternText(pattern);  // ICU reads a NUL-terminated pattern
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(patternText.c_str()), icu::Locale::getDefault(),
                                    status);
    if (U_FAILURE(status)) return {};
    // adoptTimeZone hands ownership of the new zone object to the formatter.
    formatter.adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    formatter.format(static_cast<UDate>(seconds) * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string Utils::removeHTMLTag(std::string_view html) {
    using common::regex::stringByReplacingOccurrencesOfRegex;
    // Each step falls back to its input when the regex helper gives no value. Example:
    // "<p>a&nbsp;</p>\r\n  <b>b</b>" loses its tags, then "&nbsp;", then the break run "\r\n  "
    // collapses to one "\n", giving "a\nb".
    std::string text = stringByReplacingOccurrencesOfRegex(html, "<[^>]+>", "").value_or(std::string(html));
    text = stringByReplacingOccurrencesOfRegex(text, "&nbsp;?", "").value_or(text);
    return stringByReplacingOccurrencesOfRegex(text, "[\\n\\r]+[\\t\\r \\n]*", "\n").value_or(text);
}

std::string Utils::formatSize(int64_t bytes) {
    std::string text;
    int64_t rest = bytes;
    if (bytes > kGiB) {
        text = platform::fmt("%lldG", static_cast<long long>(bytes / kGiB));
        rest = bytes % kGiB;
    }
    // Example: 2*kGiB + 1572864 bytes first gives "2G", then 1.50 MiB is appended. With a gigabyte
    // part but a remainder below a tenth of a MiB, the K and B lines are skipped and the text
    // stays "2G".
    if (static_cast<double>(rest) >= kTenthMiB)
        text = platform::fmt("%@ %.2fM", text, static_cast<double>(rest) / kMiB);
    // Only reached with neither G nor M text: 2048 gives "2.00K", and 500 falls through to "500B".
    if (text.empty() && rest >= 1024) text = platform::fmt("%.2fK", static_cast<double>(rest) / 1024.0);
    if (text.empty()) text = platform::fmt("%lldB", static_cast<long long>(rest));
    return text;
}

std::string Utils::formatToTime(int64_t seconds) {
    // 90061 splits into 1 day, 1 hour, 1 minute and 1 second, giving "1天1时1分1秒". Zero units are
    // left out, so 3600 gives "1时" and 0 gives an empty text.
    const int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds - days * kSecondsPerDay;
    const int64_t hours = rest / 3600;
    rest -= hours * 3600;
    const int64_t minutes = rest / 60;
    const int64_t secs = rest - minutes * 60;
    std::string text;
    if (days) text += platform::fmt("%lld天", static_cast<long long>(days));
    if (hours) text += platform::fmt("%lld时", static_cast<long long>(hours));
    if (minutes) text += platform::fmt("%lld分", static_cast<long long>(minutes));
    if (secs) text += platform::fmt("%lld秒", static_cast<long long>(secs));
    return text;
}

std::string Utils::getChineseWeek(int64_t value) {
    // 0 and 7 both mean Sunday; 1 to 6 index the table directly.
    if (value == 0 || value == 7) return kChineseWeekdays[0];
    if (value >= 1 && value <= 6) return kChineseWeekdays[value];
    // Any other value is taken as a timestamp in seconds, not passed through toSeconds, and
    // formatted with ICU's stand-alone abbreviated weekday pattern in the default locale.
    return formatDate("ccc", value);
}

// time may be in seconds or milliseconds; the pattern uses ICU date syntax in the default locale
// and zone.
std::string Utils::format(std::string_view dateFormat, int64_t time) { return formatDate(dateFormat, toSeconds(time)); }

int64_t Utils::getStartTimestampOfDay(int64_t time) {
    auto cal = calendarAt(toSeconds(time));
    // Local midnight of the day containing time, returned in seconds even when time was given in
    // milliseconds.
    return cal ? secondsWithClock(*cal, 0, 0, 0) : toSeconds(time);
}

int64_t Utils::getEndTimestampOfDay(int64_t time) {
    auto cal = calendarAt(toSeconds(time));
    // The last whole second of the local day, 23:59:59.
    return cal ? secondsWithClock(*cal, 23, 59, 59) : toSeconds(time);
}

int64_t Utils::getEndTimestampOfHour(int64_t time) {
    auto cal = calendarAt(toSeconds(time));
    if (!cal) return toSeconds(time);
    UErrorCode status = U_ZERO_ERROR;
    int hour = cal->get(UCAL_HOUR_OF_DAY, status);
    // The start of the next hour; at 23 the hour field becomes 24, which the calendar's lenient
    // resolution carries into the next day.
    return secondsWithClock(*cal, hour + 1, 0, 0);
}

}  // namespace app::core
