// Sizes, durations, weekdays, dates, day boundaries and HTML stripping.
#include <gtest/gtest.h>

#include "src/app/core/Utils.h"
#include "tests/support/PinnedZone.h"

namespace {

using app::core::Utils;
using tvapp::test::PinnedZone;

TEST(UtilsFormat, SizeTexts) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0B"},
        {512, "512B"},
        {1023, "1023B"},
        {2048, "2.00K"},
        {100000, "97.66K"},  // below a tenth of a MiB
        {104858, " 0.10M"},  // a size below one GiB begins with a blank
        {1048576, " 1.00M"},
        {1073741824, " 1024.00M"},  // exactly 2^30 has no "G" part
        {1073741824 + 536870912, "1G 512.00M"},
        {1073741824 + 5, "1G"},  // the rest is too small to show
        {5LL * 1073741824 + 3LL * 1048576, "5G 3.00M"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Utils::formatSize(bytes), text) << bytes;
}

TEST(UtilsFormat, DurationTexts) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, ""}, {59, "59秒"}, {60, "1分"}, {3661, "1时1分1秒"}, {3661 + 86400, "1天1时1分1秒"}, {3LL * 86400, "3天"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Utils::formatToTime(seconds), text) << seconds;
}

TEST(UtilsFormat, ChineseWeekNumbersAndTimes) {
    const char* names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(Utils::getChineseWeek(i), names[i]) << i;
    // 2012-12-12 was a Wednesday; other values are times named in the current locale.
    {
        PinnedZone pin("UTC", "en_US");
        EXPECT_EQ(Utils::getChineseWeek(1355270400), "Wed");
        EXPECT_EQ(Utils::getChineseWeek(-1), "Wed");  // 1969-12-31
    }
    PinnedZone pin("Asia/Shanghai", "zh_CN");
    EXPECT_EQ(Utils::getChineseWeek(1355270400), "周三");
}

TEST(UtilsFormat, DateTextsTakeSecondsOrMilliseconds) {
    PinnedZone pin("Asia/Shanghai", "zh_CN");
    EXPECT_EQ(Utils::format("yyyy-MM-dd HH:mm", 1355302800), "2012-12-12 17:00");
    EXPECT_EQ(Utils::format("yyyy-MM-dd HH:mm", 1355302800123), "2012-12-12 17:00");
    EXPECT_EQ(Utils::format("HH:mm:ss", 9999999999), "01:46:39");  // ten digits: still seconds
}

struct BoundaryCase {
    const char* zone;
    int64_t time;
    int64_t startOfDay;
    int64_t endOfDay;
    int64_t endOfHour;
};

TEST(UtilsFormat, DayAndHourBoundariesInPinnedZones) {
    const BoundaryCase cases[] = {
        // 2012-12-12 17:00 in Shanghai, in seconds and in milliseconds.
        {"Asia/Shanghai", 1355302800, 1355241600, 1355327999, 1355306400},
        {"Asia/Shanghai", 1355302800123, 1355241600, 1355327999, 1355306400},
        {"UTC", 1355302800, 1355270400, 1355356799, 1355306400},
        // New York's spring-forward day has 23 hours; 01:30 is followed by 03:00.
        {"America/New_York", 1331481600, 1331442000, 1331524799, 1331485200},
        {"America/New_York", 1331447400, 1331442000, 1331524799, 1331449200},
        // The fall-back day has 25 hours.
        {"America/New_York", 1352048400, 1352001600, 1352091599, 1352052000},
    };
    for (const BoundaryCase& c : cases) {
        PinnedZone pin(c.zone, "en_US");
        EXPECT_EQ(Utils::getStartTimestampOfDay(c.time), c.startOfDay) << c.zone << " " << c.time;
        EXPECT_EQ(Utils::getEndTimestampOfDay(c.time), c.endOfDay) << c.zone << " " << c.time;
        EXPECT_EQ(Utils::getEndTimestampOfHour(c.time), c.endOfHour) << c.zone << " " << c.time;
    }
}

TEST(UtilsFormat, RemoveHtmlTag) {
    const std::pair<const char*, const char*> cases[] = {
        {"<p>Hello&nbsp;world</p>", "Helloworld"},
        {"a&nbspb", "ab"},
        {"<b>1</b>\r\n\t  \n<i>2</i>", "1\n2"},
        {"line\n\n\nnext", "line\nnext"},
        {"x > y and y < z", "x > y and y < z"},
        {"<a href=\"x\">新闻</a> 正文", "新闻 正文"},
        {"", ""},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(Utils::removeHTMLTag(html), text) << html;
}

}  // namespace
