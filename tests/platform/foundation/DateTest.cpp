/*
 * Tests DateFormatter, ScopedLocale and Calendar against one fixed instant, kTuesday. Locale and
 * zone are pinned so the results do not depend on the machine. A formatter uses the current locale
 * and zone unless it is given its own, and ScopedLocale restores the previous settings when it
 * goes. Calendar splits an instant into Chinese or Gregorian fields and rebuilds the instant from
 * them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"

namespace {

using platform::Calendar;
using platform::DateFormatter;
using platform::ScopedLocale;

// 2024-03-05 06:07:08 UTC, a Tuesday.
constexpr double kTuesday = 1709618828.0;

// Each row holds one pinned locale and zone, with the expected output for three patterns: full
// timestamp, short weekday and full month name.
struct PinnedCase {
    const char* locale;
    const char* zone;
    const char* formatted;  // "yyyy-MM-dd HH:mm:ss"
    const char* weekday;    // "ccc"
    const char* month;      // "MMMM"
};

// The Shanghai row reads 14:07 where the UTC row reads 06:07, eight hours ahead, because
// formatting follows the pinned zone.
const PinnedCase kPinned[] = {
    {"zh_CN", "Asia/Shanghai", "2024-03-05 14:07:08", "周二", "三月"},
    {"en_US", "UTC", "2024-03-05 06:07:08", "Tue", "March"},
};

TEST(DateFormatterTest, FormatsAndParsesInThePinnedLocaleAndZone) {
    for (const PinnedCase& c : kPinned) {
        SCOPED_TRACE(c.locale);
        ScopedLocale pinned(c.locale, c.zone);
        EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss").format(kTuesday), c.formatted);
        EXPECT_EQ(DateFormatter("ccc").format(kTuesday), c.weekday);
        EXPECT_EQ(DateFormatter("MMMM").format(kTuesday), c.month);
        // Parsing the formatted text must give back exactly kTuesday.
        EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss").parse(c.formatted), std::optional<double>(kTuesday));
        // This pattern has no year or day, so only the success of the parse is checked, not its
        // value.
        EXPECT_EQ(DateFormatter("ccc MMMM").parse(std::string(c.weekday) + " " + c.month).has_value(), true);
    }
}

TEST(DateFormatterTest, FailedParsesAnswerNothing) {
    ScopedLocale pinned("en_US", "UTC");
    const DateFormatter f("yyyy-MM-dd");
    // The rows cover an empty text, month 13, a day that month lacks, a word, trailing text and a
    // missing day; each must fail instead of being partly read or normalized.
    for (const char* text : {"", "2024-13-01", "2024-02-30", "yesterday", "2024-03-05 trailing", "2024-03"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(f.parse(text).has_value());
    }
    // A date-only pattern parses to midnight in the pinned zone: 1709618828 − 6·3600 − 7·60 − 8 =
    // 1709596800.
    EXPECT_EQ(f.parse("2024-03-05"), std::optional<double>(1709596800.0));
}

TEST(DateFormatterTest, ExplicitLocaleAndZoneWinOverTheCurrentOnes) {
    ScopedLocale pinned("en_US", "UTC");
    // The formatter's own locale and zone override the ones pinned by ScopedLocale, while the next
    // formatter, given none, still uses them.
    EXPECT_EQ(DateFormatter("ccc HH", "zh_CN", "Asia/Shanghai").format(kTuesday), "周二 14");
    EXPECT_EQ(DateFormatter("ccc HH").format(kTuesday), "Tue 06");
}

TEST(LocaleTest, ScopedLocaleRestoresThePreviousSettings) {
    ScopedLocale outer("en_US", "UTC");
    {
        ScopedLocale inner("zh_CN", "Asia/Shanghai");
        EXPECT_EQ(platform::Locale::currentIdentifier(), "zh_CN");
        EXPECT_EQ(platform::TimeZone::defaultName(), "Asia/Shanghai");
    }
    EXPECT_EQ(platform::Locale::currentIdentifier(), "en_US");
    EXPECT_EQ(platform::TimeZone::defaultName(), "UTC");
}

// year is the position within the 60-year cycle, not a Gregorian year; leap marks the repeated
// month, which shares its number with the month before it.
struct ChineseCase {
    const char* name;
    double date;  // seconds since 1970
    int year, month, day;
    bool leap;
};

TEST(CalendarTest, ChineseCalendarGivesCyclicYearsMonthsAndTheLeapFlag) {
    const ChineseCase cases[] = {
        // 2001-06-15 12:00 Shanghai: 辛巳 (18th of the cycle), day 24 of the leap 4th month.
        {"cyclic year 18", 992577600.0, 18, 4, 24, true},
        // 2001-03-01 12:00 Shanghai: 辛巳, 2nd month, day 7.
        {"cyclic year 18, ordinary month", 983419200.0, 18, 2, 7, false},
        // 2023-01-22 12:00 Shanghai: new year's day of 癸卯 (40th).
        {"cyclic year 40, first day", 1674360000.0, 40, 1, 1, false},
        // 2023-04-01 12:00 Shanghai: 11th day of the leap second month.
        {"leap month", 1680321600.0, 40, 2, 11, true},
        // 2023-03-21 12:00 Shanghai: last day of the ordinary second month.
        {"month before the leap one", 1679371200.0, 40, 2, 30, false},
    };
    ScopedLocale pinned("zh_CN", "Asia/Shanghai");
    const Calendar chinese(Calendar::Identifier::Chinese);
    for (const ChineseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = chinese.components(c.date);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->year, c.year);
        EXPECT_EQ(parts->month, c.month);
        EXPECT_EQ(parts->day, c.day);
        EXPECT_EQ(parts->leapMonth, c.leap);
        // Each case also rebuilds the instant from its fields, so the leap flag must be honoured
        // both ways.
        EXPECT_EQ(chinese.date(*parts), std::optional<double>(c.date));
    }
}

TEST(CalendarTest, GregorianFieldsFollowTheZone) {
    const Calendar utc(Calendar::Identifier::Gregorian, "UTC");
    const Calendar shanghai(Calendar::Identifier::Gregorian, "Asia/Shanghai");
    const auto a = utc.components(kTuesday);
    const auto b = shanghai.components(kTuesday);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->year, 2024);
    EXPECT_EQ(a->month, 3);
    EXPECT_EQ(a->day, 5);
    EXPECT_EQ(a->hour, 6);
    // Tuesday is 3, so weekdays count from 1 starting on Sunday.
    EXPECT_EQ(a->weekday, 3);
    EXPECT_EQ(b->hour, 14);
    platform::DateComponents bad = *a;
    bad.month = 2;
    bad.day = 30;
    // A day the month lacks is refused by date(), not rolled into the next month.
    EXPECT_FALSE(utc.date(bad).has_value());
    EXPECT_EQ(utc.date(*a), std::optional<double>(kTuesday));
}

}  // namespace
