/*
 * Checks Paths and FileUtil. Paths resolves the app's folders from setRoot, or else from
 * TVAPP_DATA_DIR, or else from the XDG variables, and creates them owner-only. FileUtil writes,
 * reads, moves, places and lists files, and leaves errno set on failure. The PathsTest fixture
 * saves the root and the three environment variables before each test and puts them back after it,
 * so later tests see the same environment. Each FileUtilTest works in a folder from makeTempDir,
 * and its exact-listing checks assume that folder starts empty. Table-driven tests plant something
 * at a target, run one call per row under SCOPED_TRACE, and check both the result and what was
 * left behind.
 */
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/foundation/FileUtil.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/TestEnvironment.h"

namespace {

using platform::FileUtil;
using platform::Paths;

// Returns only the permission bits, so 0700 compares directly. A path stat cannot read gives 0,
// which never equals an expected mode.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Saves and restores the root and the environment the folders depend on.
class PathsTest : public ::testing::Test {
protected:
    // Runs before the test changes anything, so what is saved is the environment the whole suite
    // runs in.
    void SetUp() override {
        savedRoot_ = Paths::root();
        for (const char* name : kVars) {
            const char* v = std::getenv(name);
            // nullopt marks a variable that was not set at all, which is not the same as one set
            // to an empty string.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override {
        // Restores the root first, then each variable: it is set again when it had a value and
        // removed when it had none.
        Paths::setRoot(savedRoot_);
        for (size_t i = 0; i < std::size(kVars); ++i) {
            if (saved_[i]) ::setenv(kVars[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kVars[i]);
        }
    }
    // saved_ holds one entry per name here, at the same index.
    static constexpr const char* kVars[] = {"TVAPP_DATA_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

private:
    std::string savedRoot_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(PathsTest, SetRootPutsEveryFolderUnderItOwnerOnly) {
    // The app folder does not exist yet, so any folder found below must have been created by
    // Paths.
    const std::string root = tvapp::test::makeTempDir("root") + "/app";
    Paths::setRoot(root);
    EXPECT_EQ(Paths::root(), root);
    const std::pair<std::string, std::string> folders[] = {
        {Paths::cachesDirectory(), root + "/Caches"},           {Paths::documentsDirectory(), root + "/Documents"},
        {Paths::preferencesDirectory(), root + "/Preferences"}, {Paths::keychainDirectory(), root + "/Keychain"},
        {Paths::temporaryDirectory(), root + "/tmp"},
    };
    // Each folder is exactly root plus its subfolder name, exists, and is owner-only.
    for (const auto& [got, want] : folders) {
        EXPECT_EQ(got, want);
        EXPECT_TRUE(FileUtil::isDirectory(got)) << got;
        EXPECT_EQ(modeOf(got), 0700u) << got;
    }
}

TEST_F(PathsTest, KeychainFolderIsTightenedWhenWidened) {
    Paths::setRoot(tvapp::test::makeTempDir("root"));
    const std::string keychain = Paths::keychainDirectory();
    // Widened from outside to 0755. Asking for the folder again gives the same path and brings the
    // mode back to 0700.
    ASSERT_EQ(::chmod(keychain.c_str(), 0755), 0);
    EXPECT_EQ(Paths::keychainDirectory(), keychain);
    EXPECT_EQ(modeOf(keychain), 0700u);
}

TEST_F(PathsTest, EnvironmentRootAndXdgFoldersWithoutSetRoot) {
    const std::string base = tvapp::test::makeTempDir("env");
    // An empty root clears the override, so the environment decides.
    Paths::setRoot("");
    ::setenv("TVAPP_DATA_DIR", (base + "/data").c_str(), 1);
    // TVAPP_DATA_DIR gives the same subfolder names that setRoot gives.
    EXPECT_EQ(Paths::cachesDirectory(), base + "/data/Caches");
    EXPECT_EQ(Paths::keychainDirectory(), base + "/data/Keychain");

    ::unsetenv("TVAPP_DATA_DIR");
    ::setenv("XDG_DATA_HOME", (base + "/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    // With only the XDG variables set, data folders go under share/tvapp, while caches go straight
    // to cache/tvapp with no Caches subfolder.
    EXPECT_EQ(Paths::documentsDirectory(), base + "/share/tvapp/Documents");
    EXPECT_EQ(Paths::preferencesDirectory(), base + "/share/tvapp/Preferences");
    EXPECT_EQ(Paths::keychainDirectory(), base + "/share/tvapp/Keychain");
    EXPECT_EQ(Paths::cachesDirectory(), base + "/cache/tvapp");
    // Asking for the caches folder also creates it.
    EXPECT_TRUE(FileUtil::isDirectory(base + "/cache/tvapp"));

    // setRoot wins over the environment.
    Paths::setRoot(base + "/override");
    // Both XDG variables are still set here, so the override is what decides.
    EXPECT_EQ(Paths::cachesDirectory(), base + "/override/Caches");
}

class FileUtilTest : public ::testing::Test {
protected:
    // Set up again for each test, since each test gets its own fixture object.
    std::string dir = tvapp::test::makeTempDir("files");
};

TEST_F(FileUtilTest, AtomicWriteReplacesWholeFilesWithTheMode) {
    const std::string path = dir + "/a.bin";
    // The length is given, so the string keeps its embedded zero byte and is 3 bytes long.
    const std::string bytes("x\0y", 3);
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, bytes, 0600));
    EXPECT_EQ(modeOf(path), 0600u);
    // The second write replaces the file and also applies the new mode.
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, "second", 0644));
    EXPECT_EQ(modeOf(path), 0644u);
    std::string read;
    ASSERT_TRUE(FileUtil::readFile(path, read));
    EXPECT_EQ(read, "second");
    // Six bytes is the length of "second", so nothing of the first write remains.
    EXPECT_EQ(FileUtil::fileSize(path), 6u);
    // Only the written file is listed: no temporary file was left beside it.
    EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"a.bin"});
    EXPECT_FALSE(FileUtil::writeFileAtomically(dir + "/missing/b", "x"));
    EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"a.bin"});
}

TEST_F(FileUtilTest, ReadFailsOnMissingFilesAndFolders) {
    std::string out = "unchanged";
    EXPECT_FALSE(FileUtil::readFile(dir + "/none", out));
    // A folder cannot be read as a file, and a failed read leaves out as it was.
    EXPECT_FALSE(FileUtil::readFile(dir, out));
    EXPECT_EQ(out, "unchanged");
    // fileSize gives a false value for a folder and for a missing path alike.
    EXPECT_FALSE(FileUtil::fileSize(dir));
    EXPECT_FALSE(FileUtil::fileSize(dir + "/none"));
    EXPECT_FALSE(FileUtil::modificationTime(dir + "/none"));
}

TEST_F(FileUtilTest, MoveFailsWhenTheTargetExists) {
    const std::string a = dir + "/a", b = dir + "/b";
    ASSERT_TRUE(FileUtil::writeFileAtomically(a, "A"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(b, "B"));
    // moveItem never replaces an existing target, and b keeps its contents.
    EXPECT_FALSE(FileUtil::moveItem(a, b));
    std::string read;
    ASSERT_TRUE(FileUtil::readFile(b, read));
    EXPECT_EQ(read, "B");
    ASSERT_TRUE(FileUtil::removeItem(b));
    // Once the target has been removed, the same move succeeds and the source path is gone.
    EXPECT_TRUE(FileUtil::moveItem(a, b));
    EXPECT_FALSE(FileUtil::fileExists(a));
    ASSERT_TRUE(FileUtil::readFile(b, read));
    EXPECT_EQ(read, "A");
    // Moving a missing source fails.
    EXPECT_FALSE(FileUtil::moveItem(dir + "/none", dir + "/c"));
}

// A file goes onto a file or a link in one rename (a link is replaced, its target untouched),
// never onto a folder, and from another file system too (a copy beside the target, then the
// rename).
TEST_F(FileUtilTest, MovingAFileReplacesAFileOrALinkButNeverAFolder) {
    // /dev/shm is usually a separate in-memory file system; where it is missing, the
    // cross-file-system rows just repeat the same-file-system case.
    const std::string other = FileUtil::isDirectory("/dev/shm") ? "/dev/shm" : dir;
    struct Case {
        const char* name;
        std::string source;  // folder of the moved file
        std::function<void(const std::string& target)> plant;
        bool moves;
        // Checked only in rows where the move must fail.
        int expectedErrno;
    };
    // The link rows point at this file, and after every row it must still read "linked".
    const std::string linked = dir + "/linked.txt";
    ASSERT_TRUE(FileUtil::writeFileAtomically(linked, "linked"));
    const Case cases[] = {
        {"nothing there", dir, [](const std::string&) {}, true, 0},
        {"a file", dir, [](const std::string& t) { ASSERT_TRUE(FileUtil::writeFileAtomically(t, "old")); }, true, 0},
        {"a link", dir, [&](const std::string& t) { ASSERT_EQ(::symlink(linked.c_str(), t.c_str()), 0); }, true, 0},
        {"a file, from another file system", other,
         [](const std::string& t) { ASSERT_TRUE(FileUtil::writeFileAtomically(t, "old")); }, true, 0},
        {"a folder", dir,
         [](const std::string& t) {
             ASSERT_TRUE(FileUtil::createDirectory(t));
             ASSERT_TRUE(FileUtil::writeFileAtomically(t + "/inside", "kept"));
         },
         false, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id in the name keeps runs apart when the source lives in /dev/shm, which
        // other processes share.
        const std::string from = c.source + "/moved-" + std::to_string(::getpid());
        const std::string to = dir + "/target";
        // Clears the target before each row; a folder left by an earlier row is removed along with
        // its contents.
        FileUtil::removeItem(to);
        ASSERT_TRUE(FileUtil::writeFileAtomically(from, "new"));
        c.plant(to);
        // errno is cleared so that a value left over from an earlier call cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(FileUtil::moveFileReplacing(from, to), c.moves);
        if (!c.moves) EXPECT_EQ(errno, c.expectedErrno);
        std::string read;
        if (c.moves) {
            EXPECT_FALSE(FileUtil::fileExists(from));
            ASSERT_TRUE(FileUtil::readFile(to, read));
            EXPECT_EQ(read, "new");
        } else {
            EXPECT_TRUE(FileUtil::isDirectory(to));
            ASSERT_TRUE(FileUtil::readFile(to + "/inside", read));
            EXPECT_EQ(read, "kept");
            // A failed move leaves the source in place, so it is removed here to keep the listing
            // exact.
            EXPECT_TRUE(FileUtil::removeItem(from));
        }
        ASSERT_TRUE(FileUtil::readFile(linked, read));
        EXPECT_EQ(read, "linked");
        // After each row the folder holds only the link target and the target, with no temporary
        // copy from the cross-file-system move.
        EXPECT_EQ(FileUtil::listDirectory(dir), (std::vector<std::string>{"linked.txt", "target"}));
    }
    errno = 0;
    // A missing source fails with ENOENT.
    EXPECT_FALSE(FileUtil::moveFileReplacing(dir + "/missing", dir + "/absent"));
    EXPECT_EQ(errno, ENOENT);
}

// Opening a file to write refuses, at once and without touching it, whatever is not a regular
// file: a link (never written through), a FIFO (never waited on) and a folder.
TEST_F(FileUtilTest, OpeningToWriteTakesOnlyARegularFile) {
    // The link rows point here, and each row checks that it was never written through.
    const std::string named = dir + "/named.txt";
    struct Row {
        const char* name;
        std::function<void(const std::string& path)> plant;
        bool append;
        int expectedErrno;       // 0: opened
        std::string afterWrite;  // what the file holds after "new" is written
    };
    const Row rows[] = {
        {"nothing there", [](const std::string&) {}, false, 0, "new"},
        {"a file, emptied", [](const std::string& p) { ASSERT_TRUE(FileUtil::writeFileAtomically(p, "old ")); }, false,
         0, "new"},
        {"a file, appended to", [](const std::string& p) { ASSERT_TRUE(FileUtil::writeFileAtomically(p, "old ")); },
         true, 0, "old new"},
        {"a link", [&](const std::string& p) { ASSERT_EQ(::symlink(named.c_str(), p.c_str()), 0); }, false, ELOOP, ""},
        {"a link to nothing", [&](const std::string& p) { ASSERT_EQ(::symlink((dir + "/no").c_str(), p.c_str()), 0); },
         false, ELOOP, ""},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true, ENXIO, ""},
        {"a folder", [](const std::string& p) { ASSERT_TRUE(FileUtil::createDirectory(p)); }, false, EISDIR, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir + "/written";
        FileUtil::removeItem(path);
        ASSERT_TRUE(FileUtil::writeFileAtomically(named, "named"));
        row.plant(path);
        // Snapshot of the entry, compared after a refusal to show nothing was changed.
        const std::string before = tvapp::test::describeEntry(path);
        errno = 0;
        platform::UniqueFd fd = FileUtil::openRegularFileForWriting(path, row.append);
        // Zero on success, otherwise errno, so one comparison covers both outcomes.
        EXPECT_EQ(fd.valid() ? 0 : errno, row.expectedErrno);
        std::string read;
        EXPECT_TRUE(FileUtil::readFile(named, read));
        EXPECT_EQ(read, "named");
        if (!fd.valid()) {
            EXPECT_EQ(tvapp::test::describeEntry(path), before);
            continue;
        }
        EXPECT_TRUE(FileUtil::writeAll(fd.get(), "new"));
        // A file the call creates is owner read/write only.
        if (before == "nothing") EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_TRUE(FileUtil::readFile(path, read));
        EXPECT_EQ(read, row.afterWrite);
    }
}

// An open file is put in place as itself: whatever another process has put at its old path
// meanwhile (a link, another file, nothing) is never what lands at the target, and stays as
// it was put. A folder at the target is never replaced.
TEST_F(FileUtilTest, PlacingAnOpenFilePutsThatFileWhateverStandsAtItsPath) {
    // As in the move test, a second file system where one exists.
    const std::string other = FileUtil::isDirectory("/dev/shm") ? "/dev/shm" : dir;
    const std::string named = dir + "/named.txt";
    ASSERT_TRUE(FileUtil::writeFileAtomically(named, "named"));
    struct Row {
        const char* name;
        std::string folder;  // where the placed file was written
        std::function<void(const std::string& from)> meanwhile;
        std::function<void(const std::string& to)> atTarget;
        bool places;
        std::string fromAfter;  // what stands at the old path after
    };
    auto nothing = [](const std::string&) {};
    auto file = [](const std::string& p) { ASSERT_TRUE(FileUtil::writeFileAtomically(p, "old")); };
    // The link is made beside p and then renamed over it, so whatever stood at p is replaced in
    // one step.
    auto link = [&](const std::string& p) {
        const std::string planted = p + ".planted";
        ASSERT_EQ(::symlink(named.c_str(), planted.c_str()), 0);
        ASSERT_EQ(::rename(planted.c_str(), p.c_str()), 0);
    };
    const Row rows[] = {
        {"over nothing", dir, nothing, nothing, true, "nothing"},
        {"over a file", dir, nothing, file, true, "nothing"},
        {"over a link", dir, nothing, link, true, "nothing"},
        {"from another file system", other, nothing, file, true, "nothing"},
        {"a link put at the old path", dir, link, file, true, "a link to " + named},
        {"another file put at the old path", dir, file, file, true, "a file of old"},
        {"the old path removed", dir, [](const std::string& p) { ::unlink(p.c_str()); }, file, true, "nothing"},
        {"a link put at the old path, from another file system", other, link, file, true, "a link to " + named},
        {"onto a folder", dir, nothing,
         [](const std::string& p) {
             ASSERT_TRUE(FileUtil::createDirectory(p));
             ASSERT_TRUE(FileUtil::writeFileAtomically(p + "/inside", "kept"));
         },
         false, "a file of new"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string from = row.folder + "/placed-" + std::to_string(::getpid());
        const std::string to = dir + "/target";
        FileUtil::removeItem(to);
        row.atTarget(to);
        const std::string targetBefore = tvapp::test::describeEntry(to);
        // The file is opened and written first, then meanwhile changes what stands at its path, so
        // placeOpenFile has to place the open file itself rather than whatever the path now names.
        platform::UniqueFd fd = FileUtil::openRegularFileForWriting(from, false);
        EXPECT_TRUE(FileUtil::writeAll(fd.get(), "new"));
        row.meanwhile(from);
        errno = 0;
        EXPECT_EQ(FileUtil::placeOpenFile(fd.get(), from, to), row.places);
        // On success the target holds the open file's "new"; otherwise it is exactly as it was
        // before the call.
        EXPECT_EQ(tvapp::test::describeEntry(to), row.places ? "a file of new" : targetBefore);
        if (!row.places) EXPECT_EQ(errno, EISDIR);
        // Whatever another process put at the old path stays there as it was put.
        EXPECT_EQ(tvapp::test::describeEntry(from), row.fromAfter);
        std::string read;
        EXPECT_TRUE(FileUtil::readFile(named, read));
        EXPECT_EQ(read, "named");
        // Cleanup; for the cross-file-system rows the old path is in the other folder, so only
        // named.txt stays in dir.
        FileUtil::removeItem(from);
        FileUtil::removeItem(to);
        EXPECT_EQ(FileUtil::listDirectory(dir), std::vector<std::string>{"named.txt"});
    }
}

TEST_F(FileUtilTest, FailuresLeaveErrnoSayingWhy) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/kept", "old"));
    ASSERT_TRUE(FileUtil::createDirectory(dir + "/folder"));
    std::string out;
    struct Case {
        const char* name;
        std::function<bool()> call;
        int expectedErrno;
    };
    const Case cases[] = {
        {"read a missing file", [&] { return FileUtil::readFile(dir + "/missing", out); }, ENOENT},
        {"read a folder", [&] { return FileUtil::readFile(dir + "/folder", out); }, EISDIR},
        {"write into a missing folder", [&] { return FileUtil::writeFileAtomically(dir + "/none/f", "x"); }, ENOENT},
        {"write over a folder", [&] { return FileUtil::writeFileAtomically(dir + "/folder", "x"); }, EISDIR},
        {"move onto something", [&] { return FileUtil::moveItem(dir + "/folder", dir + "/kept"); }, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each call, so the check reads the errno that this call set.
        errno = 0;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(errno, c.expectedErrno);
    }
    // No temporary file stayed behind.
    EXPECT_EQ(FileUtil::listDirectory(dir), (std::vector<std::string>{"folder", "kept"}));
    // The folder that a write was tried over is still there and still empty.
    EXPECT_TRUE(FileUtil::listDirectory(dir + "/folder").empty());
}

TEST_F(FileUtilTest, FoldersAreCreatedListedAndRemovedWhole) {
    // createDirectory makes no missing parents.
    EXPECT_FALSE(FileUtil::createDirectory(dir + "/x/y"));  // no missing parents
    ASSERT_TRUE(FileUtil::createDirectories(dir + "/x/y/z", 0700));
    // A folder that already exists counts as success.
    EXPECT_TRUE(FileUtil::createDirectories(dir + "/x/y/z"));  // already there is fine
    EXPECT_EQ(modeOf(dir + "/x/y"), 0700u);
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/x/y/z/f", "1"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/x/b", "1"));
    // The listing holds names only, without the folder path.
    EXPECT_EQ(FileUtil::listDirectory(dir + "/x"), (std::vector<std::string>{"b", "y"}));
    EXPECT_FALSE(FileUtil::createDirectory(dir + "/x/b"));  // a file is in the way
    // Removes the folder along with everything inside it.
    EXPECT_TRUE(FileUtil::removeItem(dir + "/x"));
    EXPECT_FALSE(FileUtil::fileExists(dir + "/x"));
    // Removing something that is not there fails.
    EXPECT_FALSE(FileUtil::removeItem(dir + "/x"));
    // Listing a missing folder gives an empty list rather than an error.
    EXPECT_TRUE(FileUtil::listDirectory(dir + "/x").empty());
}

TEST(FileUtilPathTest, PathComponents) {
    // A slash at the end of the first part and at the start of the second collapse into one.
    EXPECT_EQ(FileUtil::join("/a/", "/b"), "/a/b");
    EXPECT_EQ(FileUtil::join("", "b"), "b");
    // A trailing slash is ignored when taking the last component.
    EXPECT_EQ(FileUtil::lastPathComponent("/a/b.png/"), "b.png");
    EXPECT_EQ(FileUtil::deletingLastPathComponent("/a/b.png"), "/a");
    // Removing the only component of an absolute path leaves "/", while a relative one leaves "".
    EXPECT_EQ(FileUtil::deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(FileUtil::deletingLastPathComponent("a"), "");
    // Only the part after the last dot of the last component counts; a dot in a folder name does
    // not make an extension.
    EXPECT_EQ(FileUtil::pathExtension("/x/y.tar.gz"), "gz");
    EXPECT_EQ(FileUtil::pathExtension("/x.d/y"), "");
}

}  // namespace
