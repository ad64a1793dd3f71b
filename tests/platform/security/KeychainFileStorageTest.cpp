// The sealed file store: what one process writes another reads; the file shows no item and
// is owner-only; a damaged or foreign store (or key) is set aside once and a new one started, a
// widened one repaired; a folder or key others control, a FIFO or a link is refused; items over
// the limits are refused; writers in several processes lose nothing; a writer killed mid-write
// leaves the old or the new store.
#include "platform/security/KeychainFileStorage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeychainFolder.h"
#include "platform/security/SealedBox.h"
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

size_t linesContaining(const platform::LogCapture& log, std::string_view text) {
    size_t n = 0;
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// A store of the user's own that does not open (damaged, foreign, in another format) is moved
// aside with its bytes, once, with one log line; the store starts anew and later stores and
// reads work. One that others may read is made owner-only and read as it is.
TEST(KeychainFileStorage, ADamagedStoreIsSetAsideOnceAndAWidenedOneRepaired) {
    std::string foreign;
    {
        tvapp::test::TempAppRoot other;  // another device key
        ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
        foreign = fileBytes(KeychainFileStorage::storePath());
    }
    tvapp::test::TempAppRoot root;
    ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
    const std::string path = KeychainFileStorage::storePath();
    const std::string aside = path + ".corrupt";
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
        bool setAside;  // else read as it is, its mode repaired
    } cases[] = {
        {"FlippedFormatByte", flipped(0), 0600, true},
        {"FlippedNonceByte", flipped(20), 0600, true},
        {"FlippedSealedByte", flipped(good.size() / 2), 0600, true},
        {"FlippedTagByte", flipped(good.size() - 1), 0600, true},
        {"CutInHalf", good.substr(0, good.size() / 2), 0600, true},
        {"HeaderOnly", good.substr(0, good.find('\n') + 1), 0600, true},
        {"Empty", "", 0600, true},
        {"SealedOnAnotherDevice", foreign, 0600, true},
        {"ReadableByGroup", good, 0640, false},
        {"ReadableByOthers", good, 0604, false},
        {"Made0644", good, 0644, false},
        {"WritableByOthers", good, 0666, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileUtil::removeItem(aside);
        ASSERT_TRUE(FileUtil::writeFileAtomically(path, c.bytes, c.mode));
        platform::LogCapture log;
        std::vector<KeychainItem> items;
        const KeychainStatus found = Keychain::findAll(KeychainQuery{}, items);
        EXPECT_EQ(Keychain::add(item("svc", "new", "x")), kKeychainSuccess);
        EXPECT_EQ(dataOf("svc", "new"), "x");
        EXPECT_EQ(modeOf(path), 0600u);
        if (c.setAside) {
            EXPECT_EQ(found, kKeychainItemNotFound);
            EXPECT_EQ(dataOf("svc", "acct"), "status -25300");
            EXPECT_EQ(fileBytes(aside), c.bytes);
            EXPECT_EQ(linesContaining(log, "moved aside"), 1u);
            EXPECT_TRUE(log.contains(path));
        } else {
            EXPECT_EQ(found, kKeychainSuccess);
            EXPECT_EQ(dataOf("svc", "acct"), "secret-value");
            EXPECT_FALSE(FileUtil::fileExists(aside));
        }
        EXPECT_FALSE(log.contains("secret-value"));
        // A later launch reads the new store as it is, setting nothing aside.
        const pid_t reader =
            spawn([&] { return dataOf("svc", "new") == "x" && (!c.setAside || fileBytes(aside) == c.bytes); });
        ASSERT_GT(reader, 0);
        EXPECT_TRUE(exitedCleanly(reader));
        ASSERT_TRUE(FileUtil::writeFileAtomically(path, good, 0600));
    }
}

// A device key cut short opens nothing any more: it is moved aside (kept with the store it
// sealed, which is moved aside in turn) and a new key and store start, once.
TEST(KeychainFileStorage, AKeyCutShortIsSetAsideWithItsStoreAndANewOneStarts) {
    tvapp::test::TempAppRoot root;
    ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
    const std::string keyPath = FileUtil::join(platform::Paths::keychainDirectory(), ".seal-key");
    const std::string key = fileBytes(keyPath);
    const std::string store = fileBytes(KeychainFileStorage::storePath());
    ASSERT_EQ(::truncate(keyPath.c_str(), 5), 0);

    platform::LogCapture log;
    EXPECT_EQ(Keychain::add(item("svc", "new", "x")), kKeychainSuccess);
    EXPECT_EQ(dataOf("svc", "new"), "x");
    EXPECT_EQ(dataOf("svc", "acct"), "status -25300");
    EXPECT_EQ(fileBytes(keyPath + ".corrupt"), key.substr(0, 5));
    EXPECT_EQ(fileBytes(KeychainFileStorage::storePath() + ".corrupt"), store);
    EXPECT_EQ(fileBytes(keyPath).size(), 32u);
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(linesContaining(log, "moved aside"), 2u);  // the key and its store
}

// What stands at `path`, told without following a link.
std::string entryAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISDIR(st.st_mode)) {
        std::string listing = "a folder of";
        for (const std::string& name : FileUtil::listDirectory(path)) listing += " " + name;
        return listing;
    }
    if (S_ISFIFO(st.st_mode)) return "a fifo";
    if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        return "a link to " + std::string(target, std::max<ssize_t>(0, ::readlink(path.c_str(), target, 255)));
    }
    if (S_ISREG(st.st_mode)) return "a file of " + fileBytes(path);
    return "something else";
}

// Whatever stands at the usual set-aside name of a damaged store or key: an earlier copy of the
// user's own is replaced, anything else is left as it is (never followed, never removed) and the
// next free name taken, so the keychain still starts anew and later stores and reads work.
TEST(KeychainFileStorage, ADamagedStoreOrKeyIsSetAsideWhateverHoldsTheUsualName) {
    struct Occupant {
        const char* name;
        std::function<void(const std::string& aside)> plant;
        const char* landsAt;  // where the damaged file goes
    } occupants[] = {
        {"Nothing", [](const std::string&) {}, ".corrupt"},
        {"AnEarlierCopy",
         [](const std::string& aside) { ASSERT_TRUE(FileUtil::writeFileAtomically(aside, "earlier", 0600)); },
         ".corrupt"},
        {"AnEmptyFolder", [](const std::string& aside) { ASSERT_EQ(::mkdir(aside.c_str(), 0700), 0); }, ".corrupt.1"},
        {"AFolderHoldingAFile",
         [](const std::string& aside) {
             ASSERT_EQ(::mkdir(aside.c_str(), 0700), 0);
             ASSERT_TRUE(FileUtil::writeFileAtomically(aside + "/kept", "kept", 0600));
         },
         ".corrupt.1"},
        {"AFifo", [](const std::string& aside) { ASSERT_EQ(::mkfifo(aside.c_str(), 0600), 0); }, ".corrupt.1"},
        {"ALinkToAFile",
         [](const std::string& aside) {
             ASSERT_TRUE(FileUtil::writeFileAtomically(
                 FileUtil::join(platform::Paths::keychainDirectory(), "elsewhere"), "elsewhere", 0600));
             ASSERT_EQ(::symlink("elsewhere", aside.c_str()), 0);
         },
         ".corrupt.1"},
        {"ADanglingLink", [](const std::string& aside) { ASSERT_EQ(::symlink("nowhere", aside.c_str()), 0); },
         ".corrupt.1"},
        {"AnotherAccountsFile",
         [](const std::string& aside) {
             ASSERT_TRUE(FileUtil::writeFileAtomically(aside, "theirs", 0600));
             KeychainFolder::setFileOwnerForTesting(aside, ::geteuid() + 1);
         },
         ".corrupt.1"},
        {"AFolderThenAFifo",
         [](const std::string& aside) {
             ASSERT_EQ(::mkdir(aside.c_str(), 0700), 0);
             ASSERT_EQ(::mkfifo((aside + ".1").c_str(), 0600), 0);
         },
         ".corrupt.2"},
    };
    const auto damageStore = [](const std::string& path) {
        ASSERT_TRUE(FileUtil::writeFileAtomically(path, fileBytes(path).substr(0, 40), 0600));
    };
    const auto damageKey = [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 5), 0); };
    struct Damaged {
        const char* name;
        std::function<std::string()> path;
        std::function<void(const std::string& path)> damage;
    } damagedFiles[] = {
        {"Store", [] { return KeychainFileStorage::storePath(); }, damageStore},
        {"Key", [] { return FileUtil::join(platform::Paths::keychainDirectory(), ".seal-key"); }, damageKey},
    };
    for (const Damaged& d : damagedFiles) {
        for (const Occupant& o : occupants) {
            SCOPED_TRACE(std::string(d.name) + " with " + o.name);
            tvapp::test::TempAppRoot root;
            ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
            const std::string path = d.path();
            d.damage(path);
            const std::string damagedBytes = fileBytes(path);
            o.plant(path + ".corrupt");
            const std::string watched[] = {path + ".corrupt", path + ".corrupt.1", path + ".corrupt.2",
                                           FileUtil::join(platform::Paths::keychainDirectory(), "elsewhere")};
            std::map<std::string, std::string> before;
            for (const std::string& w : watched) before[w] = entryAt(w);

            platform::LogCapture log;
            std::vector<KeychainItem> items;
            EXPECT_EQ(Keychain::findAll(KeychainQuery{}, items), kKeychainItemNotFound);
            EXPECT_EQ(Keychain::add(item("svc", "new", "x")), kKeychainSuccess);
            EXPECT_EQ(dataOf("svc", "new"), "x");
            EXPECT_EQ(dataOf("svc", "acct"), "status -25300");
            KeychainFolder::setFileOwnerForTesting({}, std::nullopt);
            for (const std::string& w : watched)
                EXPECT_EQ(entryAt(w), w == path + o.landsAt ? "a file of " + damagedBytes : before[w]) << w;
            EXPECT_TRUE(log.contains("moved aside to " + path + o.landsAt));
        }
    }
}

// A folder the user does not own or others may write in, a key or store that is not a regular
// file of the user's own (in the user's own folder) or a key that others may write, and a store
// that is a link are refused: nothing is sealed with such a key, nothing there is read, changed
// or set aside. A key others may read is made owner-only and used. As root every file is the
// user's own, so another owner is named through the seams.
TEST(KeychainFileStorage, AFolderOrKeyTheUserDoesNotSolelyControlIsRefused) {
    const std::string plantedKey(32, 'K');  // a key of another account's choosing
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> plant;
        bool refused;
    } cases[] = {
        {"FolderOfAnotherAccount", [](const std::string&) { KeychainFolder::setOwnerForTesting(::geteuid() + 1); },
         true},
        {"FolderOfAnotherAccountOpenToAll",
         [](const std::string& folder) {
             KeychainFolder::setOwnerForTesting(::geteuid() + 1);
             ::chmod(folder.c_str(), 0777);
         },
         true},
        {"FolderGroupMayWriteIn", [](const std::string& folder) { ::chmod(folder.c_str(), 0770); }, true},
        {"FolderOthersMayWriteIn", [](const std::string& folder) { ::chmod(folder.c_str(), 0777); }, true},
        {"KeyOthersMayWrite", [](const std::string& folder) { ::chmod((folder + "/.seal-key").c_str(), 0622); }, true},
        {"KeyIsALink",
         [](const std::string& folder) {
             ::rename((folder + "/.seal-key").c_str(), (folder + "/elsewhere").c_str());
             ::symlink("elsewhere", (folder + "/.seal-key").c_str());
         },
         true},
        {"KeyOfAnotherAccount",
         [](const std::string& folder) {
             KeychainFolder::setFileOwnerForTesting(FileUtil::join(folder, ".seal-key"), ::geteuid() + 1);
         },
         true},
        {"StoreOfAnotherAccount",
         [](const std::string&) {
             KeychainFolder::setFileOwnerForTesting(KeychainFileStorage::storePath(), ::geteuid() + 1);
         },
         true},
        {"KeyOthersMayRead", [](const std::string& folder) { ::chmod((folder + "/.seal-key").c_str(), 0644); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tvapp::test::TempAppRoot root;
        const std::string folder = platform::Paths::keychainDirectory();
        ASSERT_TRUE(FileUtil::writeFileAtomically(folder + "/.seal-key", plantedKey, 0600));
        const std::string sealedBefore = [] {
            EXPECT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
            return fileBytes(KeychainFileStorage::storePath());
        }();
        c.plant(folder);
        const KeychainStatus added = Keychain::add(item("svc", "later", "later-value"));
        const std::string read = dataOf("svc", "acct");
        KeychainFolder::setOwnerForTesting(std::nullopt);
        KeychainFolder::setFileOwnerForTesting({}, std::nullopt);
        if (c.refused) {
            EXPECT_NE(added, kKeychainSuccess);
            EXPECT_EQ(read.rfind("status -", 0), 0u) << read;
            EXPECT_EQ(fileBytes(KeychainFileStorage::storePath()), sealedBefore);
            EXPECT_EQ(fileBytes(folder + (std::string_view(c.name) == "KeyIsALink" ? "/elsewhere" : "/.seal-key")),
                      plantedKey);
            for (const std::string& name : FileUtil::listDirectory(folder))
                EXPECT_EQ(name.find(".corrupt"), std::string::npos) << name;
        } else {
            EXPECT_EQ(added, kKeychainSuccess);
            EXPECT_EQ(read, "secret-value");
            EXPECT_EQ(modeOf(folder + "/.seal-key"), 0600u);
        }
    }
    // A folder of another account holding nothing yet: nothing is made in it either.
    tvapp::test::TempAppRoot root;
    const std::string folder = platform::Paths::keychainDirectory();
    KeychainFolder::setOwnerForTesting(::geteuid() + 1);
    EXPECT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainInvalidStore);
    KeychainFolder::setOwnerForTesting(std::nullopt);
    EXPECT_EQ(FileUtil::listDirectory(folder), std::vector<std::string>{});
}

// A FIFO in place of the key or the store never blocks a keychain call: it is refused at once
// (a child process ends on an alarm should the call block, and that fails the test).
TEST(KeychainFileStorage, AFifoInPlaceOfTheKeyOrStoreIsRefusedWithoutBlocking) {
    for (const char* name : {".seal-key", "keychain.sealed"}) {
        SCOPED_TRACE(name);
        tvapp::test::TempAppRoot root;
        const std::string path = FileUtil::join(platform::Paths::keychainDirectory(), name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const pid_t caller = spawn([] {
            ::alarm(120);
            std::vector<KeychainItem> items;
            return Keychain::add(item("svc", "acct", "v")) != kKeychainSuccess &&
                   Keychain::findAll(KeychainQuery{}, items) != kKeychainSuccess;
        });
        ASSERT_GT(caller, 0);
        EXPECT_TRUE(exitedCleanly(caller));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

// A store path that is a link (to a store this device sealed) is refused, not followed: its
// items are not read and neither the link nor what it names changes.
TEST(KeychainFileStorage, AStorePathThatIsALinkIsRefusedNotFollowed) {
    tvapp::test::TempAppRoot root;
    ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
    const std::string path = KeychainFileStorage::storePath();
    const std::string target = FileUtil::join(platform::Paths::keychainDirectory(), "elsewhere");
    ASSERT_EQ(::rename(path.c_str(), target.c_str()), 0);
    ASSERT_EQ(::symlink("elsewhere", path.c_str()), 0);
    const std::string bytes = fileBytes(target);

    EXPECT_EQ(dataOf("svc", "acct"), "status -25295");
    EXPECT_EQ(Keychain::add(item("svc", "new", "x")), kKeychainInvalidStore);
    EXPECT_EQ(fileBytes(target), bytes);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A sealed list with one entry this code did not write is damaged as a whole: it is not read as
// the entries before it, and its bytes are kept aside.
TEST(KeychainFileStorage, AListWithAMalformedEntryIsNotReadAsTheEntriesBeforeIt) {
    tvapp::test::TempAppRoot root;
    using platform::Dictionary;
    using platform::Value;
    const auto entry = [](const char* account) {
        auto d = Dictionary::of({{kSecAttrService, Value("svc")}, {kSecAttrAccount, Value(account)}});
        d->set("v_Data", Value::data(std::string("value of ") + account));
        return Value(d);
    };
    const platform::ArrayRef list = platform::Array::make();
    list->add(entry("first"));
    list->add(Value(Dictionary::of({{kSecAttrService, Value("svc")}})));  // no account
    list->add(entry("third"));
    std::string text;
    ASSERT_TRUE(platform::PropertyList::serialize(Value(list), text));
    const std::string format = "tvapp-keychain 1\n";
    const auto sealed = SealedBox::seal(Secret(text), format);
    ASSERT_TRUE(sealed);
    const std::string path = KeychainFileStorage::storePath();
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, format + *sealed, 0600));

    EXPECT_EQ(dataOf("svc", "first"), "status -25300");
    EXPECT_EQ(dataOf("svc", "third"), "status -25300");
    EXPECT_EQ(fileBytes(path + ".corrupt"), format + *sealed);
}

// Items over the keychain's limits (a 60 MB token, a huge account name) are refused with a
// clear status before the store is read or written.
TEST(KeychainFileStorage, ItemsOverTheLimitsAreRefusedAndTheStoreIsUntouched) {
    tvapp::test::TempAppRoot root;
    ASSERT_EQ(Keychain::add(item("svc", "acct", "secret-value")), kKeychainSuccess);
    const std::string before = fileBytes(KeychainFileStorage::storePath());
    const std::string huge(size_t{60} * 1024 * 1024, 't');
    EXPECT_EQ(Keychain::add(item("svc", "big", huge)), kKeychainParam);
    EXPECT_EQ(Keychain::replace(item("svc", "acct", huge)), kKeychainParam);
    EXPECT_EQ(Keychain::update(KeychainQuery{"svc", "acct", {}}, Secret(huge)), kKeychainParam);
    EXPECT_EQ(Keychain::add(item("svc", std::string(kKeychainMaxAttributeBytes + 1, 'a'), "v")), kKeychainParam);
    EXPECT_EQ(fileBytes(KeychainFileStorage::storePath()), before);
    EXPECT_EQ(dataOf("svc", "acct"), "secret-value");
    EXPECT_EQ(Keychain::add(item("svc", "at the limit", std::string(kKeychainMaxDataBytes, 'd'))), kKeychainSuccess);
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
