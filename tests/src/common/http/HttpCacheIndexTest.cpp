// The download cache's in-memory index of its store folders, against real folders and real
// inotify: it must answer as the file system would after any change, by anyone, and be built
// from the files a folder already holds.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/FileUtil.h"
#include "src/common/http/HttpCacheIndex.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpCacheIndex;
using platform::FileUtil;

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What the file system says of a name: its size, or -1 when there is no regular file.
long long truth(const std::string& folder, const std::string& name) {
    struct stat st {};
    const std::string path = FileUtil::join(folder, name);
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

long long indexed(HttpCacheIndex& index, size_t folder, const std::string& name) {
    index.refresh();
    auto facts = index.find(folder, name);
    return facts && facts->regular ? static_cast<long long>(facts->size) : -1;
}

class CacheIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tvapp::test::makeTempDir("cache-index");
        a = FileUtil::join(root, "a");
        b = FileUtil::join(root, "b");
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
    }
    std::string root, a, b;
};

// Files already in the folders are found from the first look-up, in the folder that holds them.
TEST_F(CacheIndexTest, BuiltFromTheFilesAlreadyThere) {
    writeBytes(FileUtil::join(a, "one.jpg"), "12345");
    writeBytes(FileUtil::join(b, "two.cachedheaders"), "xy");
    HttpCacheIndex index;
    index.reset({a, b});
    ASSERT_TRUE(index.watching(0));
    ASSERT_TRUE(index.watching(1));
    EXPECT_EQ(indexed(index, 0, "one.jpg"), 5);
    EXPECT_EQ(indexed(index, 1, "two.cachedheaders"), 2);
    EXPECT_EQ(indexed(index, 1, "one.jpg"), -1);
    EXPECT_EQ(indexed(index, 0, "never.jpg"), -1);
}

// Every way a file can change after the index was built, each checked against the file system
// after the change and again after a second look-up (the facts kept from the first must not
// outlive the file). Each change moves the version, on which answers worked out from the index
// are kept; look-ups alone leave it.
TEST_F(CacheIndexTest, KeptTrueWithEveryChangeToTheFiles) {
    const std::string name = "k.jpg";
    const std::string path = FileUtil::join(a, name);
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"created", [&] { writeBytes(path, "abc"); }},
        {"replaced by rename", [&] { ASSERT_TRUE(FileUtil::writeFileAtomically(path, "abcdefg")); }},
        {"grown in place", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "hij"; }},
        {"cut short in place", [&] { std::filesystem::resize_file(path, 2); }},
        {"removed", [&] { ASSERT_EQ(::unlink(path.c_str()), 0); }},
        {"made again", [&] { writeBytes(path, "again"); }},
        {"moved away", [&] { std::filesystem::rename(path, FileUtil::join(b, name)); }},
        {"moved back", [&] { std::filesystem::rename(FileUtil::join(b, name), path); }},
        {"a folder in its place",
         [&] {
             ASSERT_EQ(::unlink(path.c_str()), 0);
             std::filesystem::create_directory(path);
         }},
    };
    HttpCacheIndex index;
    index.reset({a, b});
    EXPECT_EQ(indexed(index, 0, name), -1);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        index.refresh();
        const uint64_t before = index.version();
        change.apply();
        EXPECT_EQ(indexed(index, 0, name), truth(a, name));
        const uint64_t after = index.version();
        EXPECT_NE(after, before);
        EXPECT_EQ(indexed(index, 0, name), truth(a, name));
        EXPECT_EQ(indexed(index, 1, name), truth(b, name));
        EXPECT_EQ(index.version(), after);
    }
    EXPECT_TRUE(index.watchingAll());
}

// A file replaced keeps no facts of the file it replaced: its identity is the new file's.
TEST_F(CacheIndexTest, AReplacedFileHasTheNewFilesIdentity) {
    const std::string path = FileUtil::join(a, "h.cachedheaders");
    writeBytes(path, "same");
    HttpCacheIndex index;
    index.reset({a});
    index.refresh();
    const auto before = index.find(0, "h.cachedheaders");
    ASSERT_TRUE(before);
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, "same"));
    index.refresh();
    const auto after = index.find(0, "h.cachedheaders");
    ASSERT_TRUE(after);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_NE(after->inode, before->inode);
    EXPECT_EQ(after->inode, static_cast<uint64_t>(st.st_ino));
}

// More changes than the kernel queues for one reader: events are lost, and the index lists the
// folder again instead of missing the files.
TEST_F(CacheIndexTest, LostEventsListTheFolderAgain) {
    long long limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 100000) GTEST_SKIP() << "the event queue holds " << limit;
    HttpCacheIndex index;
    index.reset({a});
    const long long files = limit + 64;
    for (long long i = 0; i < files; ++i) writeBytes(FileUtil::join(a, std::to_string(i)), "x");
    for (long long i : {0LL, files / 2, files - 1}) EXPECT_EQ(indexed(index, 0, std::to_string(i)), 1) << i;
    ASSERT_EQ(::unlink(FileUtil::join(a, "0").c_str()), 0);
    EXPECT_EQ(indexed(index, 0, "0"), -1);
}

// Indexed again for other folders, and back (a cache whose root changes): each listing holds,
// and changes made meanwhile to a folder no longer indexed are never taken for the new ones.
TEST_F(CacheIndexTest, IndexedAgainForOtherFoldersAndBack) {
    HttpCacheIndex index;
    index.reset({a});
    writeBytes(FileUtil::join(a, "x"), "1");
    EXPECT_EQ(indexed(index, 0, "x"), 1);
    index.reset({b});
    writeBytes(FileUtil::join(a, "y"), "22");
    writeBytes(FileUtil::join(b, "x"), "333");
    EXPECT_EQ(indexed(index, 0, "x"), 3);
    EXPECT_EQ(indexed(index, 0, "y"), -1);
    index.reset({a, b});
    EXPECT_EQ(indexed(index, 0, "y"), 2);
    ASSERT_EQ(::unlink(FileUtil::join(a, "x").c_str()), 0);
    EXPECT_EQ(indexed(index, 0, "x"), -1);
    EXPECT_EQ(indexed(index, 1, "x"), 3);
}

// A folder the index cannot watch (missing when indexed, or removed later) is asked directly,
// so its answers stay true.
TEST_F(CacheIndexTest, AFolderItCannotWatchIsAskedDirectly) {
    const std::string later = FileUtil::join(root, "later");
    HttpCacheIndex index;
    index.reset({later, a});
    EXPECT_FALSE(index.watching(0));
    EXPECT_EQ(indexed(index, 0, "x"), -1);
    std::filesystem::create_directories(later);
    writeBytes(FileUtil::join(later, "x"), "1234");
    EXPECT_EQ(indexed(index, 0, "x"), 4);

    writeBytes(FileUtil::join(a, "y"), "12");
    EXPECT_EQ(indexed(index, 1, "y"), 2);
    std::filesystem::remove_all(a);
    EXPECT_EQ(indexed(index, 1, "y"), -1);
    EXPECT_FALSE(index.watching(1));
    EXPECT_FALSE(index.watchingAll());
    std::filesystem::create_directories(a);
    writeBytes(FileUtil::join(a, "y"), "123");
    EXPECT_EQ(indexed(index, 1, "y"), 3);
}

}  // namespace
