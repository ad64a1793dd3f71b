/*
 * Tests Bundle's resource lookups against a fresh temporary folder. Because the resources
 * directory is process-wide, the fixture saves it, points Bundle at the folder and restores it
 * afterwards. A lookup gives a path only for a file that exists inside the folder, and names that
 * climb out of it find nothing. infoDictionary reads Info.plist from the current folder, fills any
 * missing keys from defaults, and falls back to the defaults entirely when the file does not
 * parse.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Bundle;
using platform::Dictionary;
using platform::FileUtil;
using platform::Value;

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Bundle::resourcesDirectory();
        dir = tvapp::test::makeTempDir("bundle");
        Bundle::setResourcesDirectory(dir);
    }
    void TearDown() override { Bundle::setResourcesDirectory(saved_); }
    std::string dir;

private:
    std::string saved_;
};

TEST_F(BundleTest, FindsResourcesThatExistOnly) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/app.plist", "x"));
    ASSERT_TRUE(FileUtil::createDirectories(dir + "/images"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/images/home-0.png", "x"));
    EXPECT_EQ(Bundle::pathForResource("app", "plist"), dir + "/app.plist");
    // The extension can be given with or without its leading dot.
    EXPECT_EQ(Bundle::pathForResource("app", ".plist"), dir + "/app.plist");
    EXPECT_EQ(Bundle::pathForResource("app.plist"), dir + "/app.plist");
    EXPECT_EQ(Bundle::bundleFilePath("app.plist"), dir + "/app.plist");
    EXPECT_EQ(Bundle::bundleFilePath("images/home-0.png"), dir + "/images/home-0.png");
    EXPECT_FALSE(Bundle::pathForResource("app", "json"));
    EXPECT_FALSE(Bundle::bundleFilePath("sql.plist"));
    // An empty name finds nothing, not the folder itself.
    EXPECT_FALSE(Bundle::bundleFilePath(""));
}

TEST_F(BundleTest, NamesThatLeaveTheFolderFindNothing) {
    // Names may come from the backend (icons): they must not reach files outside the bundle.
    const std::string outside = FileUtil::deletingLastPathComponent(dir) + "/secret.txt";
    ASSERT_TRUE(FileUtil::writeFileAtomically(outside, "x"));
    const std::string name = FileUtil::lastPathComponent(dir);
    EXPECT_FALSE(Bundle::bundleFilePath("../secret.txt"));
    EXPECT_FALSE(Bundle::bundleFilePath("images/../../secret.txt"));
    // This path climbs out, comes back into the bundle folder by name and climbs out again, ending
    // at the parent's file; it is still refused.
    EXPECT_FALSE(Bundle::bundleFilePath("../" + name + "/../secret.txt"));
    // An absolute path to an existing file outside the folder is refused too.
    EXPECT_FALSE(Bundle::bundleFilePath(outside));
    EXPECT_FALSE(Bundle::pathForResource("..", "/secret.txt"));
}

TEST_F(BundleTest, InfoDictionaryHasDefaultsWithoutInfoPlist) {
    const auto info = Bundle::infoDictionary();
    ASSERT_TRUE(info);
    // The dictionary handed out cannot be changed by callers.
    EXPECT_FALSE(info->isMutable());
    for (const char* key : {"CFBundleIdentifier", "CFBundleName", "CFBundleVersion", "CFBundleShortVersionString"})
        EXPECT_TRUE(info->get(key).isString()) << key;
    EXPECT_EQ(Bundle::bundleIdentifier(), info->get("CFBundleIdentifier").str());
}

TEST_F(BundleTest, InfoPlistIsReadAndCompletedFromDefaults) {
    ASSERT_TRUE(platform::PropertyList::writeFile(
        Value(Dictionary::of({{"CFBundleIdentifier", Value("tv.example.app")}, {"Extra", Value(3)}})),
        dir + "/Info.plist"));
    const auto info = Bundle::infoDictionary();
    EXPECT_EQ(info->get("CFBundleIdentifier").str(), "tv.example.app");
    EXPECT_EQ(info->get("Extra").intValue(), 3);
    EXPECT_TRUE(info->get("CFBundleVersion").isString());
    EXPECT_EQ(Bundle::bundleIdentifier(), "tv.example.app");

    // Another folder, another info dictionary.
    Bundle::setResourcesDirectory(tvapp::test::makeTempDir("bundle"));
    // The info dictionary follows the current folder, so the new empty folder gives the default
    // identifier again.
    EXPECT_NE(Bundle::bundleIdentifier(), "tv.example.app");
}

TEST_F(BundleTest, MalformedInfoPlistFallsBackToDefaults) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/Info.plist", "<plist><dict><key>x"));
    // A truncated plist still leaves a non-empty identifier taken from the defaults.
    EXPECT_FALSE(Bundle::bundleIdentifier().empty());
}

TEST(BundleDefaultTest, TestsUseTheRepositoryResources) {
    // Without the fixture, Bundle looks in the repository's resources folder.
    EXPECT_EQ(Bundle::resourcesDirectory(), tvapp::test::sourceDir() + "/resources");
}

}  // namespace
