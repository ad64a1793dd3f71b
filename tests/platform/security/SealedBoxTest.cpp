// Sealing secrets at rest: a sealed text opens to the same secret with this device's key and
// associated data, and a changed, truncated or foreign one does not open; the key file is
// owner-only, and processes making it at the same time share one.
#include "platform/security/SealedBox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
            {"FlippedCipherByte",
             [&] {
                 std::string s = sealed;
                 s[13] ^= 1;
                 return s;
             }()},
            {"FlippedTag",
             [&] {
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

TEST(SealedBox, OpensOnlyWithTheSameAssociatedData) {
    tvapp::test::TempAppRoot root;
    const auto versioned = SealedBox::seal(Secret("secret"), "format 1");
    const auto plain = SealedBox::seal(Secret("secret"));
    ASSERT_TRUE(versioned && plain);
    EXPECT_EQ(SealedBox::open(*versioned, "format 1")->reveal(), "secret");
    EXPECT_FALSE(SealedBox::open(*versioned, "format 2"));
    EXPECT_FALSE(SealedBox::open(*versioned));
    EXPECT_FALSE(SealedBox::open(*plain, "format 1"));
}

// Processes starting on a fresh root each seal at once; every text must open afterwards, so
// they all sealed under the one key that stayed.
TEST(SealedBox, ProcessesMakingTheFirstKeyShareOne) {
    tvapp::test::TempAppRoot root;
    const std::string out = tvapp::test::makeTempDir("sealed");
    constexpr int kProcesses = 6;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char c;
            const bool released = ::read(go[0], &c, 1) == 0;  // all start when the pipe closes
            const auto sealed = SealedBox::seal(Secret("text " + std::to_string(i)));
            const bool written = released && sealed &&
                                 platform::FileUtil::writeFileAtomically(out + "/" + std::to_string(i), *sealed, 0600);
            ::_exit(written ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < kProcesses; ++i) {
        std::string sealed;
        ASSERT_TRUE(platform::FileUtil::readFile(out + "/" + std::to_string(i), sealed));
        const auto opened = SealedBox::open(sealed);
        ASSERT_TRUE(opened) << "process " << i << " sealed under a key that was replaced";
        EXPECT_EQ(opened->reveal(), "text " + std::to_string(i));
    }
    EXPECT_EQ(platform::FileUtil::listDirectory(platform::Paths::keychainDirectory()),
              std::vector<std::string>{".seal-key"});
}

// A damaged key is kept aside (what it sealed may still matter to someone) and a new one made.
TEST(SealedBox, AKeyFileOfAnyOtherSizeIsSetAsideAndMadeAgain) {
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
        std::string aside;
        ASSERT_TRUE(platform::FileUtil::readFile(path + ".corrupt", aside));
        EXPECT_EQ(aside, damaged);
    }
}

}  // namespace
