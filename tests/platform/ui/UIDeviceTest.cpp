// The device's per-install identifier: random, kept in the application data folder, and the same
// for every caller until the installation (the data folder) changes.
#include <gtest/gtest.h>

#include <cctype>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/UIDevice.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::ui::UIDevice;

// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper-case hex, Y one of 8, 9, A, B.
bool isUuidV4Text(const std::string& s) {
    // 36 characters: 32 hex digits and four dashes.
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Dashes at 8, 13, 18 and 23 split the digits 8-4-4-4-12.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        // Lower-case hex digits are rejected.
        if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) return false;
    }
    // Index 14 is the version digit and index 19 the variant digit.
    return s[14] == '4' && std::string("89AB").find(s[19]) != std::string::npos;
}

TEST(UIDeviceIdentifier, KeptPerInstallation) {
    std::string first;
    {
        // A fresh data folder, so the identifier is made on first request and written to the
        // preferences directory.
        tvapp::test::TempAppRoot root;
        first = UIDevice::currentDevice()->uniqueIdentifier();
        EXPECT_TRUE(isUuidV4Text(first)) << first;
        EXPECT_EQ(UIDevice::currentDevice()->uniqueIdentifier(), first);
        std::string stored;
        ASSERT_TRUE(
            platform::FileUtil::readFile(platform::Paths::preferencesDirectory() + "/device-identifier", stored));
        EXPECT_EQ(stored, first);
    }
    tvapp::test::TempAppRoot other;
    // A different folder yields a new value, so it is not kept across installations.
    EXPECT_NE(UIDevice::currentDevice()->uniqueIdentifier(), first);
}

TEST(UIDeviceIdentifier, DamagedRecordIsReplaced) {
    tvapp::test::TempAppRoot root;
    const std::string path = platform::Paths::preferencesDirectory() + "/device-identifier";
    // A record that is not a valid identifier is replaced by a new 36-character one, which is then
    // returned again.
    ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, "short"));
    std::string made = UIDevice::currentDevice()->uniqueIdentifier();
    EXPECT_EQ(made.size(), 36u);
    EXPECT_EQ(UIDevice::currentDevice()->uniqueIdentifier(), made);
}

}  // namespace
