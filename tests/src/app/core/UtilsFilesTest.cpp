// Files under the caches folder and the web cache, in a temporary application root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "src/app/core/Utils.h"
#include "tests/support/TestEnvironment.h"

namespace {

using app::core::Utils;
using platform::FileUtil;

class UtilsFilesTest : public testing::Test {
protected:
    // Declared before caches_ because members initialize in declaration order. The temporary root
    // must exist when the caches folder path is read.
    tvapp::test::TempAppRoot root_;
    std::string caches_ = platform::Paths::cachesDirectory();
};

// Names that climb out with "..", that are absolute, that are ".." itself, or that are empty. Each
// must be refused whether it is used as the file name or as the folder name.
const char* const kHostileNames[] = {"../escape", "a/../../escape", "/etc/passwd", "..", ""};

TEST_F(UtilsFilesTest, FilePathsStayInTheCachesFolder) {
    EXPECT_EQ(Utils::getFilePath("db.sqlite"), caches_ + "/db.sqlite");
    // The three-argument form joins name and extension with "." and creates the folder when it is
    // missing, as the next check shows.
    EXPECT_EQ(Utils::getFilePath("img", "png", "cache_image"), caches_ + "/cache_image/img.png");
    EXPECT_TRUE(FileUtil::isDirectory(caches_ + "/cache_image"));
    EXPECT_EQ(Utils::getFilePath("list", "queues"), caches_ + "/queues/list");
    for (const char* name : kHostileNames) {
        EXPECT_FALSE(Utils::getFilePath(name)) << name;
        EXPECT_FALSE(Utils::getFilePath(name, "dir")) << name;
        EXPECT_FALSE(Utils::getFilePath("file", name)) << name;
    }
}

TEST_F(UtilsFilesTest, FolderThatCannotBeMadeGivesNothing) {
    // No intermediate folders are made.
    EXPECT_FALSE(Utils::getFilePath("f", "missing/inner"));
    // A file where the folder must be.
    ASSERT_TRUE(FileUtil::writeFileAtomically(caches_ + "/taken", "x"));
    EXPECT_FALSE(Utils::getFilePath("f", "taken"));
}

TEST_F(UtilsFilesTest, CreateSizeAndMove) {
    const std::string path = caches_ + "/a.bin";
    ASSERT_TRUE(FileUtil::writeFileAtomically(path, "12345"));
    EXPECT_EQ(Utils::sizeOfFile(path), 5u);
    EXPECT_TRUE(Utils::createFileIfNotExist(path));
    EXPECT_EQ(Utils::sizeOfFile(path), 5u);  // kept
    // createNewFileAtPath truncates an existing file, unlike createFileIfNotExist, which left the
    // five bytes in place.
    EXPECT_TRUE(Utils::createNewFileAtPath(path));
    EXPECT_EQ(Utils::sizeOfFile(path), 0u);  // replaced by an empty file
    EXPECT_TRUE(FileUtil::isRegularFile(path));

    EXPECT_TRUE(Utils::createFileIfNotExist(caches_ + "/new.bin"));
    EXPECT_TRUE(FileUtil::isRegularFile(caches_ + "/new.bin"));
    EXPECT_FALSE(Utils::createNewFileAtPath(caches_ + "/no/such/folder/f"));
    // A missing file reports size 0, the same as an empty file.
    EXPECT_EQ(Utils::sizeOfFile(caches_ + "/missing"), 0u);

    EXPECT_TRUE(Utils::moveFile(path, caches_ + "/b.bin"));
    EXPECT_FALSE(FileUtil::fileExists(path));
    // The second move fails because its source was already moved away.
    EXPECT_FALSE(Utils::moveFile(path, caches_ + "/c.bin"));
}

TEST_F(UtilsFilesTest, WebCacheRoundTrip) {
    EXPECT_FALSE(Utils::getWebCache("page.html"));
    EXPECT_FALSE(Utils::getCacheFile("page.html"));
    EXPECT_FALSE(Utils::removeCacheFile("page.html"));

    // The text has 14 bytes including an embedded NUL. The round trip therefore shows that the
    // cache is written and read as bytes, not as a C string.
    auto path = Utils::saveWebCache("page.html", std::string("<html>\0</html>", 14));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, caches_ + "/web_cache/page.html");
    EXPECT_EQ(Utils::getWebCache("page.html"), std::string("<html>\0</html>", 14));
    EXPECT_EQ(Utils::getCacheFile("page.html"), path);
    // Saving under an existing name overwrites the file and answers the same path.
    EXPECT_EQ(Utils::saveWebCache("page.html", "second"), path);
    EXPECT_EQ(Utils::getWebCache("page.html"), "second");

    EXPECT_TRUE(Utils::removeCacheFile("page.html"));
    EXPECT_FALSE(Utils::removeCacheFile("page.html"));
    EXPECT_FALSE(Utils::getWebCache("page.html"));
}

// A file is written just outside the web cache and read back at the end. This proves that no
// hostile name reached or overwrote it.
TEST_F(UtilsFilesTest, WebCacheRefusesHostileNames) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(caches_ + "/outside", "secret"));
    ASSERT_TRUE(Utils::saveWebCache("inside", "x"));
    for (const char* name : {"../outside", "/etc/hostname", "a/../../outside", ".."}) {
        EXPECT_FALSE(Utils::saveWebCache(name, "overwritten")) << name;
        EXPECT_FALSE(Utils::getWebCache(name)) << name;
        EXPECT_FALSE(Utils::getCacheFile(name)) << name;
        EXPECT_FALSE(Utils::removeCacheFile(name)) << name;
    }
    std::string kept;
    ASSERT_TRUE(FileUtil::readFile(caches_ + "/outside", kept));
    EXPECT_EQ(kept, "secret");
}

// A plain file named web_cache where the folder belongs makes both saving and reading answer
// nothing.
TEST_F(UtilsFilesTest, WebCacheFolderBlockedByAFile) {
    ASSERT_TRUE(FileUtil::writeFileAtomically(caches_ + "/web_cache", "not a folder"));
    EXPECT_FALSE(Utils::saveWebCache("page.html", "x"));
    EXPECT_FALSE(Utils::getWebCache("page.html"));
}

// Files the application keeps may hold what the viewer read or sent: the owner's alone, whatever
// the process's umask lets through.
TEST_F(UtilsFilesTest, FilesAreMadeForTheOwnerAlone) {
    // With a umask of 0, every permission bit the code asks for is kept, so the 0600 result shows
    // that the mode is set by the code itself. The previous mask is restored before any assertion
    // can leave the test early.
    const mode_t previous = ::umask(0);
    const std::string created = caches_ + "/created";
    const bool made = Utils::createNewFileAtPath(created);
    const std::optional<std::string> page = Utils::saveWebCache("page.html", "<html></html>");
    ::umask(previous);
    ASSERT_TRUE(made);
    ASSERT_TRUE(page);
    for (const std::string& path : {created, *page}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
}

}  // namespace
