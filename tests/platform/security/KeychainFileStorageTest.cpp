// The sealed file store: what one process writes another reads; the file shows no item and
// is owner-only; a damaged, foreign or widened store is refused and left as it was; writers in
// several processes lose nothing; a writer killed mid-write leaves the old or the new store.
#include "platform/security/KeychainFileStorage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/security/Keychain.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace platform::security;
using platform::FileUtil;
using platform::Secret;

KeychainItem item(std::string service, std::string account, std::string data) {
    KeychainItem i;
    i.service = std::move(service);
    i.account = std::move(account);
    i.data = Secret(std::move(data));
    return i;
}

std::string dataOf(std::string service, std::string account) {
    std::optional<Secret> data;
    const KeychainStatus s = Keychain::copyData(KeychainQuery{std::move(service), std::move(account), {}}, data);
    if (s != kKeychainSuccess) return "status " + std::to_string(s);
    return data ? data->reveal() : "no data";
}

std::string fileBytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(FileUtil::readFile(path, bytes)) << path;
    return bytes;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

// Runs `work` in a forked child (exit status 0 when it answers true); the pid.
pid_t spawn(const std::function<bool()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    return pid;
}

bool exitedCleanly(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(KeychainFileStorage, ItemsWrittenByAnotherProcessAreReadHere) {
    tvapp::test::TempAppRoot root;
    // This process never holds the items: what it reads came from the file.
    const pid_t writer = spawn([] {
        return Keychain::add(item("svc", "alice", "pw-alice")) == kKeychainSuccess &&
               Keychain::add(item("svc", "bob", "pw-bob")) == kKeychainSuccess;
    });
    ASSERT_GT(writer, 0);
    ASSERT_TRUE(exitedCleanly(writer));
    EXPECT_EQ(dataOf("svc", "alice"), "pw-alice");
    EXPECT_EQ(dataOf("svc", "bob"), "pw-bob");
}

TEST(KeychainFileStorage, TheFileShowsNoItemAndOnlyItsOwnerMayReadIt) {
    tvapp::test::TempAppRoot root;
    ASSERT_EQ(Keychain::add(item("service-in-the-clear", "account-in-the-clear", "value-in-the-clear")),
              kKeychainSuccess);
    const std::string bytes = fileBytes(KeychainFileStorage::storePath());
    for (const char* text : {"service-in-the-clear", "account-in-the-clear", "value-in-the-clear"})
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
    const std::string folder = platform::Paths::keychainDirectory();
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const std::string& path :
         {KeychainFileStorage::storePath(), KeychainFileStorage::lockPath(), FileUtil::join(folder, ".seal-key")})
        EXPECT_EQ(modeOf(path), 0600u) << path;
}

TEST(KeychainFileStorage, RefusesADamagedForeignOrWidenedStoreAndLeavesItAsItWas) {
    std::string foreign;
    {
        tvapp::test::TempAppRoot other;  // another device key
        ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
        foreign = fileBytes(KeychainFileStorage::storePath());
    }
    tvapp::test::TempAppRoot root;
    ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
    const std::string path = KeychainFileStorage::storePath();
    const std::string good = fileBytes(path);
    const auto flipped = [&](size_t at) {
        std::string s = good;
        s[at] ^= 0x01;
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        unsigned mode;
    } cases[] = {
        {"FlippedFormatByte", flipped(0), 0600},
        {"FlippedNonceByte", flipped(20), 0600},
        {"FlippedSealedByte", flipped(good.size() / 2), 0600},
        {"FlippedTagByte", flipped(good.size() - 1), 0600},
        {"Truncated", good.substr(0, good.size() - 7), 0600},
        {"HeaderOnly", good.substr(0, good.find('\n') + 1), 0600},
        {"Empty", "", 0600},
        {"SealedOnAnotherDevice", foreign, 0600},
        {"ReadableByGroup", good, 0640},
        {"ReadableByOthers", good, 0604},
    };
    platform::LogCapture log;
    for (const Case& c : cases) {
        ASSERT_TRUE(FileUtil::writeFileAtomically(path, c.bytes, c.mode)) << c.name;
        std::vector<KeychainItem> items;
        EXPECT_EQ(Keychain::findAll(KeychainQuery{}, items), kKeychainInvalidStore) << c.name;
        EXPECT_EQ(Keychain::add(item("svc", "new", "x")), kKeychainInvalidStore) << c.name;
        EXPECT_EQ(Keychain::replace(item("svc", "acct", "y")), kKeychainInvalidStore) << c.name;
        EXPECT_EQ(fileBytes(path), c.bytes) << c.name;
        EXPECT_EQ(modeOf(path), c.mode) << c.name;
    }
    EXPECT_TRUE(log.contains(path));
    EXPECT_FALSE(log.contains("secret-value"));

    // The good store, put back, opens again.
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, good, 0600));
    EXPECT_EQ(dataOf("svc", "acct"), "secret-value");
}

// Two processes start together on a fresh root (no device key yet) and each adds its own items,
// one change at a time: every item of both is there afterwards.
TEST(KeychainFileStorage, TwoWritingProcessesLoseNothing) {
    tvapp::test::TempAppRoot root;
    constexpr int kItemsEach = 25;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> writers;
    for (const char* service : {"first", "second"}) {
        writers.push_back(spawn([&, service] {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) return false;  // all start when the pipe closes
            for (int i = 0; i < kItemsEach; ++i) {
                const std::string n = std::to_string(i);
                if (Keychain::add(item(service, "account " + n, std::string(service) + " value " + n)) !=
                    kKeychainSuccess)
                    return false;
            }
            return true;
        }));
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : writers) EXPECT_TRUE(exitedCleanly(pid));
    for (const std::string service : {"first", "second"}) {
        for (int i = 0; i < kItemsEach; ++i) {
            const std::string n = std::to_string(i);
            std::string expected = service;
            expected += " value " + n;
            EXPECT_EQ(dataOf(service, "account " + n), expected);
        }
    }
}

// A writer is stopped by the kernel part way through writing the new store (a file-size limit
// ends it with SIGXFSZ once it has written that many bytes), at several points: the store keeps
// its old items each time, and a writer left alone then stores the new ones.
TEST(KeychainFileStorage, AWriterKilledMidWriteLeavesTheOldOrTheNewStore) {
    tvapp::test::TempAppRoot root;
    const std::string bulk(size_t{64} * 1024, 'b');
    ASSERT_EQ(Keychain::add(item("svc", "bulk", bulk)), kKeychainSuccess);
    ASSERT_EQ(Keychain::add(item("svc", "counter", "old")), kKeychainSuccess);
    const size_t storeSize = fileBytes(KeychainFileStorage::storePath()).size();
    const auto replaceCounter = [] { return Keychain::replace(item("svc", "counter", "new")) == kKeychainSuccess; };

    for (const size_t written : {size_t{1}, storeSize / 2, storeSize - 1}) {
        const pid_t writer = spawn([&] {
            const rlimit limit{written, written};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && replaceCounter();
        });
        ASSERT_GT(writer, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "cut after " << written << " bytes";
        EXPECT_EQ(dataOf("svc", "counter"), "old") << "cut after " << written << " bytes";
        EXPECT_EQ(dataOf("svc", "bulk"), bulk) << "cut after " << written << " bytes";
    }
    const pid_t writer = spawn(replaceCounter);
    ASSERT_TRUE(exitedCleanly(writer));
    EXPECT_EQ(dataOf("svc", "counter"), "new");
    EXPECT_EQ(dataOf("svc", "bulk"), bulk);
}

}  // namespace
