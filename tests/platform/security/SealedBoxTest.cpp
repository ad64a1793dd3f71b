// Sealing secrets at rest: a sealed text opens to the same secret with this device's key, and a
// changed, truncated or foreign one does not open; the key file is owner-only.
#include "platform/security/SealedBox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::Secret;
using platform::security::SealedBox;

TEST(SealedBox, RoundTripsAndHidesTheText) {
    tvapp::test::TempAppRoot root;
    for (const std::string& text : {std::string(), std::string("pw"), std::string(1000, 'x'), std::string("a\0b", 3)}) {
        auto sealed = SealedBox::seal(Secret(text));
        ASSERT_TRUE(sealed);
        if (!text.empty()) {
            EXPECT_EQ(sealed->find(text), std::string::npos);
        }
        auto opened = SealedBox::open(*sealed);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->reveal(), text);
    }
    // Two seals of one text differ (a fresh nonce each time).
    EXPECT_NE(SealedBox::seal(Secret("same")), SealedBox::seal(Secret("same")));
    struct stat st {};
    ASSERT_EQ(::stat(platform::FileUtil::join(platform::Paths::keychainDirectory(), ".seal-key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SealedBox, DamagedOrForeignTextsDoNotOpen) {
    std::string sealed;
    {
        tvapp::test::TempAppRoot root;
        sealed = *SealedBox::seal(Secret("secret"));
        struct Case {
            const char* name;
            std::string text;
        } cases[] = {
            {"Empty", ""},
            {"Truncated", sealed.substr(0, sealed.size() - 1)},
            {"NonceOnly", sealed.substr(0, 12)},
            {"FlippedCipherByte", [&] {
                 std::string s = sealed;
                 s[13] ^= 1;
                 return s;
             }()},
            {"FlippedTag", [&] {
                 std::string s = sealed;
                 s.back() ^= 1;
                 return s;
             }()},
        };
        for (const auto& c : cases) EXPECT_FALSE(SealedBox::open(c.text)) << c.name;
    }
    // Another application root has another device key.
    tvapp::test::TempAppRoot other;
    EXPECT_FALSE(SealedBox::open(sealed));
}

TEST(SealedBox, AKeyFileOfAnyOtherSizeIsMadeAgain) {
    for (size_t size : {0u, 5u, 31u, 33u}) {
        SCOPED_TRACE(size);
        tvapp::test::TempAppRoot root;
        const std::string path = platform::FileUtil::join(platform::Paths::keychainDirectory(), ".seal-key");
        const std::string damaged(size, 'k');
        ASSERT_TRUE(platform::FileUtil::writeFileAtomically(path, damaged, 0600));
        auto sealed = SealedBox::seal(Secret("after"));
        ASSERT_TRUE(sealed);
        auto opened = SealedBox::open(*sealed);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->reveal(), "after");
        std::string key;
        ASSERT_TRUE(platform::FileUtil::readFile(path, key));
        EXPECT_EQ(key.size(), 32u);
        if (size > 0) {
            EXPECT_NE(key.substr(0, size), damaged) << "a fresh key, not the damaged one padded";
        }
    }
}

}  // namespace
