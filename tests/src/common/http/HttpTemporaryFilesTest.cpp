// Temporary files of downloads and cache stores: owner-only, held while written, and removed
// when a process that was killed left them behind.
#include "src/common/http/HttpTemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpFileWriter.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpFileWriter;
using common::http::HttpTemporaryFiles;
using platform::FileUtil;

// Writes fixed text with mode 0644, standing for a file that an earlier process left behind; a
// failed write is recorded as a fatal failure inside this helper.
void makeFile(const std::string& path) { ASSERT_TRUE(FileUtil::writeFileAtomically(path, "left behind", 0644)); }

// The expected values show that a download name is a full UUID in either case followed by
// .download, optionally with .copy- and six characters. A cache store name is a non-empty name
// followed by .tmp- or .download- and six characters. A UUID one character short, a missing
// .download, an empty base or a four-character suffix matches neither.
TEST(HttpTemporaryFiles, NamesTable) {
    struct Case {
        const char* name;
        bool download, cacheStore;
    } cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e.download", true, false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E.download", true, false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", false, false},
        {"0f8fad5b-d9cb-469f-a165-70867728950.download", false, false},
        {"notes.download", false, false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e.download.copy-a1B2c3", true, false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e.download.copy-a1B2", false, false},
        {"notes.download.copy-a1B2c3", false, false},
        {"4E3A1B.jpg.tmp-a1B2c3", false, true},
        {"4E3A1B.jpg.download-a1B2c3", false, true},
        {".tmp-a1B2c3", false, false},
        {"4E3A1B.jpg.tmp-a1B2", false, false},
        {"4E3A1B.jpg", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HttpTemporaryFiles::isDownloadName(c.name), c.download);
        EXPECT_EQ(HttpTemporaryFiles::isCacheStoreName(c.name), c.cacheStore);
    }
}

TEST(HttpTemporaryFiles, DownloadsAreOwnerOnlyAndHeldWhileWritten) {
    const std::string dir = tvapp::test::makeTempDir("tmpfiles");
    const std::string held = dir + "/0f8fad5b-d9cb-469f-a165-70867728950e.download";
    const std::string left = dir + "/1f8fad5b-d9cb-469f-a165-70867728950e.download";
    const std::string users = dir + "/notes.txt";
    makeFile(left);
    makeFile(users);
    ::umask(022);
    auto writer = HttpFileWriter::open(held, false, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->write("half a body"));
    struct stat st {};
    ASSERT_EQ(::stat(held.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A process starting now removes only what nobody writes.
    EXPECT_EQ(HttpTemporaryFiles::removeLeftoverDownloads(dir), 1u);
    EXPECT_TRUE(FileUtil::fileExists(held));
    EXPECT_FALSE(FileUtil::fileExists(left));
    EXPECT_TRUE(FileUtil::fileExists(users));

    // Once the writer is gone (closed, or its process killed) the file is a leftover.
    ASSERT_TRUE(writer->close());
    // After the close nothing holds the file, so the same sweep now removes it.
    EXPECT_EQ(HttpTemporaryFiles::removeLeftoverDownloads(dir), 1u);
    EXPECT_FALSE(FileUtil::fileExists(held));
    // A directory that does not exist removes nothing and returns 0.
    EXPECT_EQ(HttpTemporaryFiles::removeLeftoverDownloads(dir + "/missing"), 0u);
}

TEST(HttpTemporaryFiles, HalfWrittenCacheStoresGoWhenTheCacheOpens) {
    const std::string root = tvapp::test::makeTempDir("tmpstores") + "/root";
    auto cache = common::http::HttpDownloadCache::create();
    cache->setStoragePath(root);
    const std::string store = root + "/PermanentStore";
    const std::string body = store + "/4E3A1B.jpg";
    makeFile(body);
    // Two half-written store files beside a finished body, each using one of the suffixes that the
    // table accepts as cache store names.
    makeFile(body + ".tmp-a1B2c3");
    makeFile(body + ".download-Zz9yY8");

    // Setting the same storage path on a new cache sweeps the half-written files and leaves only
    // the finished body.
    auto restarted = common::http::HttpDownloadCache::create();
    restarted->setStoragePath(root);
    EXPECT_EQ(FileUtil::listDirectory(store), std::vector<std::string>{"4E3A1B.jpg"});
}

}  // namespace
