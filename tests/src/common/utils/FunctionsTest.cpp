/*
 * Tests the Functions helpers for bundle and cache paths, null and absent values, HTTP URL
 * detection and Chinese calendar dates. BundleFixture points platform::Bundle at a fresh temporary
 * folder for each test and restores the previous folder afterwards. The cache tests use
 * TempAppRoot so the caches folder is private to the test. Date cases pin zh_CN and a time zone
 * per case, so the same instant can fall on different days.
 */
#include "src/common/utils/Functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace common::utils;
using platform::Value;

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A bundle of its own: a temporary resource folder with a couple of files.
class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can put the shared bundle setting back for later tests.
        previous_ = platform::Bundle::resourcesDirectory();
        dir_ = tvapp::test::makeTempDir("bundle");
        writeFile(dir_ + "/app.plist", "<plist/>");
        fs::create_directories(dir_ + "/img");
        writeFile(dir_ + "/img/a-0.png", "x");
        platform::Bundle::setResourcesDirectory(dir_);
    }
    void TearDown() override { platform::Bundle::setResourcesDirectory(previous_); }

    std::string dir_;
    std::string previous_;
};

TEST_F(BundleFixture, BundleFilePathFindsOnlyExistingFilesInsideTheBundle) {
    struct Case {
        const char* name;
        std::optional<std::string> expected;  // relative to the bundle
    } cases[] = {
        {"app.plist", "app.plist"}, {"img/a-0.png", "img/a-0.png"},   {"missing.png", std::nullopt},
        {"", std::nullopt},         {"../outside.txt", std::nullopt}, {"/etc/passwd", std::nullopt},
    };
    // A real file now sits just outside the bundle, so "../outside.txt" would exist if escaping
    // the folder were allowed; the lookup must still refuse it.
    writeFile(fs::path(dir_).parent_path().string() + "/outside.txt", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> path = bundleFilePath(c.name);
        if (!c.expected) {
            // path is dereferenced only when it unexpectedly holds a value, to show what was
            // found.
            EXPECT_FALSE(path.has_value()) << *path;
            continue;
        }
        ASSERT_TRUE(path.has_value());
        // fs::equivalent compares files rather than spellings, so any absolute or normalised form
        // of the path passes.
        EXPECT_TRUE(fs::equivalent(*path, dir_ + "/" + *c.expected));
    }
}

TEST(FunctionsCacheTest, CacheFilePathIsInTheCachesFolderWhetherOrNotItExists) {
    tvapp::test::TempAppRoot root;
    const std::string caches = platform::Paths::cachesDirectory();
    // The path is just the caches folder joined with the name.
    EXPECT_EQ(cacheFilePath("db.sqlite"), caches + "/db.sqlite");
    // Asking for the path does not create the file.
    EXPECT_FALSE(fs::exists(cacheFilePath("db.sqlite")));
}

TEST(FunctionsCacheTest, ImageCacheDirectoryIsCreatedOnceAndFailsOverAFile) {
    {
        tvapp::test::TempAppRoot root;
        const std::optional<std::string> dir = imageCacheDirectory();
        ASSERT_TRUE(dir.has_value());
        EXPECT_EQ(*dir, platform::Paths::cachesDirectory() + "/cache_image");
        EXPECT_TRUE(fs::is_directory(*dir));
        writeFile(*dir + "/kept.png", "x");
        // A second call gives the same folder and leaves its contents, so an existing folder is
        // reused, not recreated.
        EXPECT_EQ(imageCacheDirectory(), dir);
        EXPECT_TRUE(fs::exists(*dir + "/kept.png"));
    }
    {
        tvapp::test::TempAppRoot root;
        writeFile(platform::Paths::cachesDirectory() + "/cache_image", "a file, not a folder");
        // A regular file at the folder's path makes the call fail instead of replacing the file.
        EXPECT_FALSE(imageCacheDirectory().has_value());
    }
}

TEST(FunctionsValueTest, NullAndAbsentMapOntoEachOtherAndOtherValuesPassThrough) {
    EXPECT_TRUE(nullToNil(Value::null()).isAbsent());
    EXPECT_TRUE(nilToNull(Value()).isNull());
    EXPECT_TRUE(nullToNil(nilToNull(Value())).isAbsent());
    EXPECT_TRUE(nilToNull(nullToNil(Value::null())).isNull());
    // Zero and the empty string are ordinary values and pass through both mappings unchanged.
    for (const Value& v : {Value("text"), Value(0), Value("")}) {
        EXPECT_EQ(nullToNil(v), v);
        EXPECT_EQ(nilToNull(v), v);
    }
}

TEST(FunctionsUrlTest, IsHttpUrlAcceptsBothSchemesInAnyCase) {
    struct Case {
        std::optional<std::string> text;
        bool expected;
    } cases[] = {
        {"http://example.com/a.png", true},
        {"HTTP://EXAMPLE.COM", true},
        {"https://example.com/list", true},
        {"HtTpS://x", true},
        {"http://", true},
        {"ftp://example.com", false},
        {"http:/example.com", false},
        {"httpx://example.com", false},
        {" http://example.com", false},
        {"http", false},
        {"", false},
        {std::nullopt, false},
    };
    // The cases show the rules: "http" or "https" in any case followed by "://" is accepted, even
    // with nothing after it. A leading space, a missing slash or another scheme is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(nil)"));
        // The string_view points into c.text, which lives for the whole iteration, so it stays
        // valid during the call.
        EXPECT_EQ(isHttpUrl(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt), c.expected);
    }
}

}  // namespace

namespace {

TEST(FunctionsChineseDateTest, StemBranchYearsMonthsDaysAndLeapMonths) {
    struct Case {
        double date;
        const char* zone;
        const char* expected;
    } cases[] = {
        {983419200.0, "Asia/Shanghai", "辛巳年 二月初七"},         // 2001-03-01, 18th year of the cycle
        {992577600.0, "Asia/Shanghai", "辛巳年 闰四月廿四"},       // 2001-06-15, leap 4th month
        {1674360000.0, "Asia/Shanghai", "癸卯年 正月初一"},        // 2023-01-22, 40th year
        {1680321600.0, "Asia/Shanghai", "癸卯年 闰二月十一"},      // 2023-04-01, leap 2nd month
        {1679371200.0, "Asia/Shanghai", "癸卯年 二月三十"},        // 2023-03-21
        {1707580800.0, "Asia/Shanghai", "甲辰年 正月初二"},        // 2024-02-11 00:00 Shanghai
        {1707498000.0, "Asia/Shanghai", "甲辰年 正月初一"},        // 2024-02-10 01:00 Shanghai
        {1707498000.0, "America/Los_Angeles", "癸卯年 腊月三十"},  // the same instant, still the old year
        {1704067200.0, "UTC", "癸卯年 冬月二十"},                  // 2024-01-01
    };
    // Each result is the stem-branch year, a space, then the month with 闰 before a leap month,
    // then the day.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The pinned locale lasts one iteration, so each case runs with only its own zone.
        platform::ScopedLocale pinned("zh_CN", c.zone);
        EXPECT_EQ(chineseCalendarDateString(c.date), std::optional<std::string>(c.expected));
    }
    // No date gives no text.
    EXPECT_EQ(chineseCalendarDateString(std::nullopt), std::nullopt);
}

}  // namespace
