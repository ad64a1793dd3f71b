// Forecast reply parsing into days and indices, reply dates under any device settings, and the
// stored form of a city.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Locale.h"
#include "src/app/weather/Weather.h"
#include "src/app/weather/WeatherCity.h"
#include "src/app/weather/WeatherIndex.h"
#include "src/app/weather/WeatherMgr.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace {

using app::weather::Weather;
using app::weather::WeatherCity;
using app::weather::WeatherIndex;
using app::weather::WeatherMgr;
using platform::Value;

// Parses a fixture string into a Value. A malformed fixture fails the current test but still
// returns the absent value, so the later checks run and report their own failures.
Value parse(const std::string& json) {
    Value v = common::json::deserializing::objectFromJSONString(json);
    EXPECT_TRUE(v.present()) << "fixture is not JSON: " << json;
    return v;
}

// 2026-12-12 00:00:00 UTC.
constexpr double kDec12Utc = 1797033600;

// One date text, with the seconds Weather::parseDate should give, or nullopt where the text must
// be rejected.
struct DateCase {
    const char* text;
    std::optional<double> seconds;
};

// Each text must parse the same way under every locale pinned below. The three zoned forms are one
// instant: 08:00 at +0800, less eight hours, is 00:00 UTC, which is kDec12Utc.
TEST(WeatherDate, ParsesTheWholePatternWithItsZoneWhateverTheDeviceSettings) {
    const std::vector<DateCase> cases = {
        {"2026-12-12 08:00:00 +0800", kDec12Utc},
        {"2026-12-12 00:00:00 +0000", kDec12Utc},
        {"2026-12-11 19:00:00 -0500", kDec12Utc},
        {"2026-12-12 08:00:00", std::nullopt},  // no zone
        {"2026-12-12", std::nullopt},
        {"2026-13-40 08:00:00 +0800", std::nullopt},  // no such day
        {"2026-12-12 08:00:00 +0800 extra", std::nullopt},
        {"", std::nullopt},
    };
    // A Buddhist-calendar locale with its own digits and a Chinese-calendar one must read the
    // same Gregorian dates.
    for (const char* locale : {"en_US", "zh_CN@calendar=chinese", "th_TH@calendar=buddhist;numbers=thai", "ar_EG"}) {
        // The pinned zone must not shift any result, since every accepted text carries its own
        // offset.
        platform::ScopedLocale pinned(locale, "Asia/Shanghai");
        for (const DateCase& c : cases) EXPECT_EQ(Weather::parseDate(c.text), c.seconds) << locale << " " << c.text;
    }
}

TEST(WeatherDay, ReadsFieldsNullAsAbsentAndKeepsTheRestWithoutADate) {
    // The fields hold different JSON kinds: a string, a null, a number, an object, a digit string
    // and an array, plus a key that no field reads.
    const Value day = parse(R"({"temp": "2℃~9℃", "weather": null, "wind": 3, "img": {}, "img1": "7",
                                 "img2": [], "date": "2026-12-12 08:00:00", "extra": "ignored"})");
    const auto w = Weather::initWithDictionary(day);
    EXPECT_EQ(w->temp, "2℃~9℃");
    EXPECT_EQ(w->weather, std::nullopt);  // JSON null: absent, not the null object
    EXPECT_EQ(w->wind, "3");              // a number reads as its decimal text
    EXPECT_EQ(w->img, std::nullopt);
    EXPECT_EQ(w->img1, "7");
    EXPECT_EQ(w->img2, std::nullopt);
    EXPECT_EQ(w->date, std::nullopt);  // no zone: no date, the other fields still filled
    EXPECT_EQ(w->index, nullptr);

    // A date with an offset fills date with the same instant as the zoned cases above.
    const auto dated = Weather::initWithDictionary(parse(R"({"date": "2026-12-12 08:00:00 +0800"})"));
    EXPECT_EQ(dated->date, kDec12Utc);
    // A date given as a number is not read, even when it is the right count of seconds.
    EXPECT_EQ(Weather::initWithDictionary(parse(R"({"date": 1797033600})"))->date, std::nullopt);
    // A value that is no dictionary still yields a day, with every field absent.
    EXPECT_EQ(Weather::initWithDictionary(Value("not a day"))->temp, std::nullopt);
}

TEST(WeatherDays, OnlyTheFirstDayGetsTheIndexAndNoWeatherListGivesNoDays) {
    // The third element is a plain string, and the index object holds a null and a key outside
    // WeatherIndex::kKeys.
    const Value reply = parse(R"({"weather": [{"temp": "1~2", "img1": "0"}, {"temp": "3~4"}, "odd", {"temp": "5~6"}],
        "index": {"index": "冷", "index_d": "多穿", "index_uv": "弱", "index_tr": "适宜", "index_xc": "较适宜",
                  "index_co": "舒适", "index_cl": "适宜", "index_ls": "基本适宜", "index_ag": "不易发",
                  "index48": "较冷", "index48_d": null, "index48_uv": "最弱", "other": "x"}})");
    const auto days = WeatherMgr::createWeatherWithDictionary(reply);
    ASSERT_EQ(days.size(), 4u);  // every element is a day, in order, whatever it holds
    EXPECT_EQ(days[0]->temp, "1~2");
    EXPECT_EQ(days[2]->temp, std::nullopt);
    EXPECT_EQ(days[3]->temp, "5~6");
    // Asserting here stops the test before days[0]->index is dereferenced below.
    ASSERT_TRUE(days[0]->index);
    EXPECT_EQ(days[1]->index, nullptr);
    EXPECT_EQ(days[3]->index, nullptr);
    const WeatherIndex& index = *days[0]->index;
    EXPECT_EQ(index.index, "冷");
    EXPECT_EQ(index.index_ag, "不易发");
    EXPECT_EQ(index.index48_uv, "最弱");
    EXPECT_EQ(index.index48_d, std::nullopt);
    // Every known key except index48_d, which was null in the reply, must read as present through
    // valueForKey.
    for (std::string_view key : WeatherIndex::kKeys) {
        if (key == "index48_d") continue;
        EXPECT_TRUE(index.valueForKey(key)) << key;
    }
    // A key that is in the reply but not in kKeys reads as absent.
    EXPECT_EQ(index.valueForKey("other"), std::nullopt);

    // Without "index" the first day still gets an index, with every text absent.
    const auto noIndex = WeatherMgr::createWeatherWithDictionary(parse(R"({"weather": [{"temp": "1~2"}]})"));
    ASSERT_EQ(noIndex.size(), 1u);
    ASSERT_TRUE(noIndex[0]->index);
    for (std::string_view key : WeatherIndex::kKeys) EXPECT_EQ(noIndex[0]->index->valueForKey(key), std::nullopt);

    // None of these give a day: no weather key, weather as an object, an empty list, and a root
    // that is itself a list.
    for (const char* noDays : {R"({"index": {"index": "冷"}})", R"({"weather": {"temp": "1~2"}})", R"({"weather": []})",
                               R"([{"temp": "1~2"}])"})
        EXPECT_TRUE(WeatherMgr::createWeatherWithDictionary(parse(noDays)).empty()) << noDays;
    // An absent Value, which is what parse returns for broken JSON, also gives no days.
    EXPECT_TRUE(WeatherMgr::createWeatherWithDictionary(Value()).empty());
}

TEST(WeatherCityRecord, StoredFormRoundTripsAndNeedsACode) {
    const auto city =
        WeatherCity::initWithDictionary(parse(R"({"name": "长沙", "code": 101250101, "en": "Changsha"})"));
    // The numeric code is kept as its decimal text.
    EXPECT_EQ(city->code, "101250101");
    // dict() is the stored form. It is written to JSON text and read back to show that the name,
    // code and en survive the trip.
    const Value stored = common::json::serializing::JSONString(Value(city->dict()));
    const auto back = WeatherCity::initWithDictionary(parse(stored.str()));
    EXPECT_EQ(back->name, "长沙");
    EXPECT_EQ(back->code, "101250101");
    EXPECT_EQ(back->en, "Changsha");
    EXPECT_TRUE(back->isEqual(*city));

    const auto noCode = WeatherCity::initWithDictionary(parse(R"({"name": "无码", "en": "Wuma"})"));
    // A city without a code stores nothing at all, not even its name.
    EXPECT_TRUE(noCode->dict()->empty());
    // Two cities without a code are never equal, even with the same name, so isEqual needs a code
    // on both sides.
    EXPECT_FALSE(noCode->isEqual(*WeatherCity::initWithDictionary(parse(R"({"name": "无码"})"))));
    EXPECT_FALSE(noCode->isEqual(*city));

    const auto partial = WeatherCity::initWithDictionary(parse(R"({"code": "1", "name": null})"));
    // The null name is left out of the stored form, so only the code remains.
    EXPECT_EQ(Value(partial->dict()), Value(platform::Dictionary::of({{"code", "1"}})));
}

}  // namespace
