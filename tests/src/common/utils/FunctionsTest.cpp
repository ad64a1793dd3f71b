#include "src/common/utils/Functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace common::utils;
using platform::Value;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A bundle of its own: a temporary resource folder with a couple of files.
class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override {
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
        {"app.plist", "app.plist"},
        {"img/a-0.png", "img/a-0.png"},
        {"missing.png", std::nullopt},
        {"", std::nullopt},
        {"../outside.txt", std::nullopt},
        {"/etc/passwd", std::nullopt},
    };
    writeFile(fs::path(dir_).parent_path().string() + "/outside.txt", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> path = bundleFilePath(c.name);
        if (!c.expected) {
            EXPECT_FALSE(path.has_value()) << *path;
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(fs::equivalent(*path, dir_ + "/" + *c.expected));
    }
}

TEST(FunctionsCacheTest, CacheFilePathIsInTheCachesFolderWhetherOrNotItExists) {
    tvapp::test::TempAppRoot root;
    const std::string caches = platform::Paths::cachesDirectory();
    EXPECT_EQ(cacheFilePath("db.sqlite"), caches + "/db.sqlite");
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
        EXPECT_EQ(imageCacheDirectory(), dir);
        EXPECT_TRUE(fs::exists(*dir + "/kept.png"));
    }
    {
        tvapp::test::TempAppRoot root;
        writeFile(platform::Paths::cachesDirectory() + "/cache_image", "a file, not a folder");
        EXPECT_FALSE(imageCacheDirectory().has_value());
    }
}

TEST(FunctionsValueTest, NullAndAbsentMapOntoEachOtherAndOtherValuesPassThrough) {
    EXPECT_TRUE(nullToNil(Value::null()).isAbsent());
    EXPECT_TRUE(nilToNull(Value()).isNull());
    EXPECT_TRUE(nullToNil(nilToNull(Value())).isAbsent());
    EXPECT_TRUE(nilToNull(nullToNil(Value::null())).isNull());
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(nil)"));
        EXPECT_EQ(isHttpUrl(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt), c.expected);
    }
}

}  // namespace
