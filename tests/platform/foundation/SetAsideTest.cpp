#include "platform/foundation/SetAside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::FileUtil;
using platform::SetAside;
using tvapp::test::describeEntry;

constexpr std::string_view kJournals[] = {"-journal", "-wal", "-shm"};

// Each entry of the folder, told as describeEntry tells it.
std::map<std::string, std::string> entriesOf(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const std::string& name : FileUtil::listDirectory(dir))
        entries[name] = describeEntry(FileUtil::join(dir, name));
    return entries;
}

// Written in place: a name near the system's limit leaves no room for a temporary one beside it.
void plantFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    ASSERT_TRUE(out) << path;
}

void plantFolderHoldingAFile(const std::string& path) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    plantFile(path + "/kept", "the user's");
}

// Whatever holds the usual name, the damaged file is moved aside and nothing else is lost: an
// earlier copy is replaced, anything else stays as it is (never followed, never removed) and
// the first free numbered name is taken.
TEST(SetAside, ADamagedFileTakesTheFirstNameHeldByNothingButAnEarlierCopy) {
    const struct {
        const char* name;
        std::function<void(const std::string& aside)> plant;
        const char* landsAt;
    } cases[] = {
        {"Nothing", [](const std::string&) {}, ".corrupt"},
        {"AnEarlierCopy", [](const std::string& aside) { plantFile(aside, "earlier"); }, ".corrupt"},
        {"AnEmptyFolder", [](const std::string& aside) { ASSERT_EQ(::mkdir(aside.c_str(), 0700), 0); }, ".corrupt.1"},
        {"AFolderHoldingAFile", plantFolderHoldingAFile, ".corrupt.1"},
        {"AFifo", [](const std::string& aside) { ASSERT_EQ(::mkfifo(aside.c_str(), 0600), 0); }, ".corrupt.1"},
        {"ALinkToAFile",
         [](const std::string& aside) {
             plantFile(FileUtil::deletingLastPathComponent(aside) + "/elsewhere", "elsewhere");
             ASSERT_EQ(::symlink("elsewhere", aside.c_str()), 0);
         },
         ".corrupt.1"},
        {"ADanglingLink", [](const std::string& aside) { ASSERT_EQ(::symlink("nowhere", aside.c_str()), 0); },
         ".corrupt.1"},
        {"AFileNotTakenForAnEarlierCopy", [](const std::string& aside) { plantFile(aside, "theirs"); }, ".corrupt.1"},
        {"AFolderThenAFifo",
         [](const std::string& aside) {
             plantFolderHoldingAFile(aside);
             ASSERT_EQ(::mkfifo((aside + ".1").c_str(), 0600), 0);
         },
         ".corrupt.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tvapp::test::makeTempDir("aside");
        const std::string path = dir + "/settings.plist";
        plantFile(path, "damaged");
        c.plant(path + ".corrupt");
        std::map<std::string, std::string> others = entriesOf(dir);
        others.erase("settings.plist");
        const std::string theirs = std::string(c.name) == "AFileNotTakenForAnEarlierCopy" ? path + ".corrupt" : "";

        const std::optional<std::string> aside = SetAside::move(
            path, ".corrupt", {}, [&](const std::string& p) { return p != theirs && SetAside::isOwnRegularFile(p); });

        EXPECT_EQ(aside, path + c.landsAt);
        if (!aside) continue;
        EXPECT_EQ(describeEntry(*aside), "a file of damaged");
        EXPECT_EQ(describeEntry(path), "nothing");
        others.erase(FileUtil::lastPathComponent(*aside));  // an earlier copy there is replaced
        for (const auto& [name, entry] : others) EXPECT_EQ(describeEntry(FileUtil::join(dir, name)), entry) << name;
    }
}

// A store's journals go with it under the same number, so they stay paired: a number is taken
// only when every name of the group is free or an earlier copy, and an earlier copy of a
// journal the store no longer has goes rather than pass for the new one's.
TEST(SetAside, CompanionsLandUnderTheSameNumberAsTheirFile) {
    const struct {
        const char* name;
        std::vector<std::string_view> journals;  // those the damaged store has
        std::function<void(const std::string& path)> plant;
        const char* landsAt;
    } cases[] = {
        {"NothingThere", {"-journal", "-wal"}, [](const std::string&) {}, ".corrupt"},
        {"AFolderAtAJournalsName",
         {"-journal", "-wal"},
         [](const std::string& path) { plantFolderHoldingAFile(path + ".corrupt-wal"); },
         ".corrupt.1"},
        {"AFolderAtAJournalsNameTheStoreHasNot",
         {"-journal"},
         [](const std::string& path) { plantFolderHoldingAFile(path + ".corrupt-shm"); },
         ".corrupt.1"},
        {"EarlierCopiesOfTheStoreAndAJournalItHasNot",
         {"-journal"},
         [](const std::string& path) {
             plantFile(path + ".corrupt", "earlier");
             plantFile(path + ".corrupt-shm", "earlier shm");
         },
         ".corrupt"},
        {"ALinkAtTheStoresNameThenAnEarlierJournal",
         {"-wal"},
         [](const std::string& path) {
             ASSERT_EQ(::symlink("nowhere", (path + ".corrupt").c_str()), 0);
             plantFile(path + ".corrupt.1-wal", "earlier wal");
         },
         ".corrupt.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tvapp::test::makeTempDir("aside");
        const std::string path = dir + "/db.sqlite";
        plantFile(path, "damaged");
        for (const std::string_view journal : c.journals) plantFile(path + std::string(journal), journal);
        c.plant(path);
        std::map<std::string, std::string> others = entriesOf(dir);

        const std::optional<std::string> aside = SetAside::move(path, ".corrupt", kJournals);

        EXPECT_EQ(aside, path + c.landsAt);
        if (!aside) continue;
        EXPECT_EQ(describeEntry(*aside), "a file of damaged");
        others.erase("db.sqlite");
        others.erase(FileUtil::lastPathComponent(*aside));
        for (const std::string_view journal : kJournals) {
            const bool had = std::find(c.journals.begin(), c.journals.end(), journal) != c.journals.end();
            EXPECT_EQ(describeEntry(path + std::string(journal)), "nothing") << journal;
            EXPECT_EQ(describeEntry(*aside + std::string(journal)),
                      had ? "a file of " + std::string(journal) : "nothing")
                << journal;
            others.erase("db.sqlite" + std::string(journal));
            others.erase(FileUtil::lastPathComponent(*aside) + std::string(journal));
        }
        for (const auto& [name, entry] : others) EXPECT_EQ(describeEntry(FileUtil::join(dir, name)), entry) << name;
    }
}

// The store and its journals move together or not at all, whatever stops one of them: a name
// too long for a journal's suffix is found before anything moves (an earlier copy stays too),
// and a journal that cannot follow brings back what moved, which then tries the next number.
TEST(SetAside, AStoreAndItsJournalsMoveTogetherOrStay) {
    // 242 bytes: "<store>.corrupt-wal" still fits in a name of 255, "<store>.corrupt-journal" does not.
    const std::string longName(242, 's');
    const struct {
        const char* name;
        std::string store;
        std::vector<std::string_view> journals;  // those the store has
        std::function<void(const std::string& path)> plant;
        bool everythingIsAnEarlierCopy;
        const char* landsAt;  // null: nothing moves
        int error;
    } cases[] = {
        {"AJournalsNameTooLong",
         longName,
         {"-journal", "-wal"},
         [](const std::string& path) { plantFile(path + ".corrupt", "earlier"); },
         false,
         nullptr,
         ENAMETOOLONG},
        {"ATooLongNameOfAJournalTheStoreHasNot", longName, {"-wal"}, [](const std::string&) {}, false, ".corrupt", 0},
        {"AJournalThatCannotFollowBringsTheOthersBack",
         "db.sqlite",
         {"-journal", "-wal"},
         [](const std::string& path) { plantFolderHoldingAFile(path + ".corrupt-wal"); },
         true,
         ".corrupt.1",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tvapp::test::makeTempDir("aside");
        const std::string path = dir + "/" + c.store;
        plantFile(path, "damaged");
        for (const std::string_view journal : c.journals) plantFile(path + std::string(journal), journal);
        c.plant(path);
        const std::map<std::string, std::string> before = entriesOf(dir);
        const SetAside::EarlierCopy isEarlierCopy =
            c.everythingIsAnEarlierCopy ? [](const std::string&) { return true; } : SetAside::isOwnRegularFile;

        errno = 0;
        const std::optional<std::string> aside = SetAside::move(path, ".corrupt", kJournals, isEarlierCopy);

        if (!c.landsAt) {
            EXPECT_EQ(aside, std::nullopt);
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(entriesOf(dir), before);
            continue;
        }
        ASSERT_EQ(aside, path + c.landsAt);
        std::map<std::string, std::string> after = entriesOf(dir);
        std::map<std::string, std::string> expected = before;
        expected.erase(c.store);
        expected[c.store + c.landsAt] = "a file of damaged";
        for (const std::string_view journal : c.journals) {
            expected.erase(c.store + std::string(journal));
            expected[c.store + c.landsAt + std::string(journal)] = "a file of " + std::string(journal);
        }
        EXPECT_EQ(after, expected);
    }
}

// The default check takes only this user's own files for earlier copies: another account's
// file at the usual name stays as it is, and the damaged file takes the next number.
TEST(SetAside, AnotherAccountsFileIsNoEarlierCopy) {
    const std::string dir = tvapp::test::makeTempDir("aside");
    const std::string path = dir + "/settings.plist";
    plantFile(path, "damaged");
    plantFile(path + ".corrupt", "theirs");
    const uid_t other = ::geteuid() + 1000;
    if (::chown((path + ".corrupt").c_str(), other, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only a privileged user can give a file to another account";

    EXPECT_EQ(SetAside::move(path, ".corrupt"), path + ".corrupt.1");

    EXPECT_EQ(describeEntry(path + ".corrupt"), "a file of theirs");
    struct stat st {};
    ASSERT_EQ(::lstat((path + ".corrupt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(describeEntry(path + ".corrupt.1"), "a file of damaged");
    EXPECT_EQ(describeEntry(path), "nothing");
}

TEST(SetAside, NothingToMoveIsAnError) {
    const std::string dir = tvapp::test::makeTempDir("aside");
    errno = 0;
    EXPECT_EQ(SetAside::move(dir + "/missing", ".corrupt", kJournals), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(FileUtil::listDirectory(dir).empty());
}

}  // namespace
