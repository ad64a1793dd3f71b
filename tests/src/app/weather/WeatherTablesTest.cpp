// The city and province tables read from a bundle of fixture tables: searches, sorting, odd
// entries, and missing or broken tables.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "src/app/weather/WeatherCity.h"
#include "src/app/weather/WeatherProvince.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::weather::WeatherCity;
using app::weather::WeatherCityRef;
using app::weather::WeatherProvince;
using app::weather::WeatherProvinceRef;

// Points the bundle at a folder of tables for one test.
class WeatherTablesTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = platform::Bundle::resourcesDirectory();
        useBundle(tvapp::test::sourceDir() + "/tests/src/app/weather/fixtures");
    }
    void TearDown() override { platform::Bundle::setResourcesDirectory(previous_); }

    static void useBundle(const std::string& dir) { platform::Bundle::setResourcesDirectory(dir); }

    static std::vector<std::string> ens(const std::vector<WeatherCityRef>& cities) {
        std::vector<std::string> out;
        for (const auto& c : cities) out.push_back(c->en.value_or("<none>"));
        return out;
    }
    static std::vector<std::string> ens(const std::vector<WeatherProvinceRef>& provinces) {
        std::vector<std::string> out;
        for (const auto& p : provinces) out.push_back(p->en.value_or("<none>"));
        return out;
    }

private:
    std::string previous_;
};

struct SearchCase {
    const char* text;
    std::vector<std::string> ens;
};

TEST_F(WeatherTablesTest, CitySearchMatchesNameKeyAndEnInAnyCaseSorted) {
    const std::vector<SearchCase> cases = {
        {"株洲", {"Zhuzhou"}},     // name without 市, by name
        {"株洲市", {"Zhuzhou"}},   // ... and by name + 市, as a located city spells it
        {"长沙市", {"Changsha"}},  // a stored name that ends in 市 gets no second one
        {"长沙", {"Changsha"}},
        {"ZHUZ", {"Zhuzhou"}},  // en in any case
        {"hOU", {"Zhuzhou"}},
        {"tan", {"XiangTan"}},
        {"zhu", {"Shijiazhuang", "Zhuzhou"}},  // any substring of en
        // A province key takes all its cities; a city whose en holds the key comes along.
        {"hunan", {"Changsha", "Hunancun", "XiangTan", "Zhuzhou"}},
        // A city listed under two provinces is found once per listing; case-insensitive order
        // puts "beijing" before "Changsha" and "Haidian"; equal keys keep table order.
        {"ng", {"beijing", "beijing", "Changsha", "Haidian", "Shijiazhuang", "XiangTan"}},
        {"北京市", {"beijing", "beijing"}},
        {"湖南", {"Hunancun"}},  // province names are not searched, only keys
        {"", {}},
        {"nowhere", {}},
    };
    for (const char* locale : {"en_US", "zh_CN", "en_US_POSIX"}) {
        platform::ScopedLocale pinned(locale, "UTC");
        for (const SearchCase& c : cases) EXPECT_EQ(ens(WeatherCity::search(c.text)), c.ens) << locale << " " << c.text;
    }
}

TEST_F(WeatherTablesTest, SearchLeavesStoredNamesAsTheyAre) {
    const std::vector<WeatherCityRef> found = WeatherCity::search("株洲市");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name, "株洲");
    EXPECT_EQ(found[0]->code, "101250301");
}

TEST_F(WeatherTablesTest, CityDictKeepsTableOrderSortsEachListAndReadsCodesAsText) {
    const app::weather::WeatherCityTable table = WeatherCity::cityDict();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].first, "beijing");
    EXPECT_EQ(table[1].first, "hunan");
    EXPECT_EQ(table[2].first, "hebei");
    EXPECT_EQ(ens(table[0].second), (std::vector<std::string>{"beijing", "Haidian"}));
    EXPECT_EQ(ens(table[1].second), (std::vector<std::string>{"Changsha", "XiangTan", "Zhuzhou"}));
    // The entry that is no dictionary is skipped.
    EXPECT_EQ(ens(table[2].second), (std::vector<std::string>{"beijing", "Hunancun", "Shijiazhuang"}));
    // A number reads as its decimal text; a code of another kind reads as absent.
    EXPECT_EQ(table[0].second[1]->code, "101010200");
    EXPECT_EQ(table[2].second[1]->code, std::nullopt);
    EXPECT_TRUE(table[2].second[1]->dict()->empty());
}

TEST_F(WeatherTablesTest, ProvincesSortedWithTheirCitiesAndSearch) {
    const std::vector<WeatherProvinceRef> provinces = WeatherProvince::provinces();
    EXPECT_EQ(ens(provinces), (std::vector<std::string>{"Beijing", "hebei", "Hunan"}));
    ASSERT_EQ(provinces.size(), 3u);
    EXPECT_EQ(provinces[2]->key, "hunan");
    EXPECT_EQ(provinces[2]->name, "湖南");
    EXPECT_EQ(provinces[2]->shortName, "湘");

    EXPECT_EQ(ens(WeatherProvince::citysOfProvince(*provinces[2])),
              (std::vector<std::string>{"Changsha", "XiangTan", "Zhuzhou"}));
    EXPECT_TRUE(WeatherProvince::citysOfProvince(*WeatherProvince::create()).empty());  // no key
    WeatherProvinceRef unknown = WeatherProvince::create();
    unknown->key = "xizang";
    EXPECT_TRUE(WeatherProvince::citysOfProvince(*unknown).empty());

    EXPECT_EQ(ens(WeatherProvince::search("湖")), (std::vector<std::string>{"Hunan"}));
    EXPECT_EQ(ens(WeatherProvince::search("H")), (std::vector<std::string>{"hebei", "Hunan"}));
    EXPECT_EQ(ens(WeatherProvince::search("JING")), (std::vector<std::string>{"Beijing"}));
    EXPECT_TRUE(WeatherProvince::search("").empty());
}

TEST_F(WeatherTablesTest, MissingOrBrokenTablesReadAsEmpty) {
    const std::string empty = tvapp::test::makeTempDir("weather-empty");
    const std::string broken = tvapp::test::makeTempDir("weather-broken");
    std::ofstream(broken + "/weather_city.plist") << "<plist><dict><key>hunan";
    // A root of the wrong kind.
    std::ofstream(broken + "/weather_province.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>china</string></array></plist>";
    for (const std::string& dir : {empty, broken}) {
        useBundle(dir);
        EXPECT_TRUE(WeatherCity::cityDict().empty()) << dir;
        EXPECT_TRUE(WeatherCity::search("hunan").empty()) << dir;
        EXPECT_TRUE(WeatherProvince::provinces().empty()) << dir;
        WeatherProvinceRef hunan = WeatherProvince::create();
        hunan->key = "hunan";
        EXPECT_TRUE(WeatherProvince::citysOfProvince(*hunan).empty()) << dir;
        EXPECT_TRUE(WeatherProvince::search("h").empty()) << dir;
    }
}

}  // namespace
