/*
 * Tests HttpDataCompressor and HttpDataDecompressor, the gzip deflate and inflate helpers. They
 * are exercised on whole buffers, block by block through compressor() and decompressor() objects,
 * and on files. Local helpers make repeatable sample text and check output with zlib itself and
 * the gzip command. Block tests cover every small split size, one-byte feeding, truncated,
 * corrupt, concatenated and empty input, and stream state after close. File tests each get a fresh
 * temporary folder and check error messages, that a failed copy leaves the destination and its
 * mode as they were, and that FIFOs and symbolic links are refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "src/common/utils/GzipCompressor.h"
#include "src/common/utils/GzipDecompressor.h"
#include "tests/support/BoundedWait.h"
#include "tests/support/FolderEntry.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::utils::HttpDataCompressor;
using common::utils::HttpDataDecompressor;
using platform::ErrorRef;

// Text with some repetition, so it compresses but not to nothing.
std::string sampleText(size_t n, unsigned seed = 1) {
    std::string s;
    s.reserve(n);
    // A linear congruential step gives the same text for the same seed and size, so a failing case
    // can be rerun exactly.
    unsigned x = seed;
    const char* words[] = {"news ", "live ", "weather ", "report ", "video ", "\n", "channel ", "12345 "};
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        // Bits 16 and up pick one of eight words, giving the repetition that lets the text
        // compress.
        s += words[(x >> 16) % 8];
        // Now and then a raw byte from the top bits is appended, so non-ASCII and zero bytes occur
        // too.
        if ((x >> 8) % 7 == 0) s += static_cast<char>(x >> 24);
    }
    // Word lengths overshoot n, so the text is cut back to exactly n bytes.
    s.resize(n);
    return s;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

// The gzip stream inflated by zlib itself; empty unless the stream is whole.
std::string gunzipWithZlib(const std::string& gz) {
    // Zero-initialising leaves zalloc, zfree and opaque null, which tells zlib to use its default
    // allocators.
    z_stream z{};
    // Window bits 15 plus 16 make zlib accept only a gzip wrapper with the largest window, so a
    // zlib-wrapped or raw stream fails here.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    int status = Z_OK;
    char buf[65536];
    // inflate returns Z_OK while it makes progress. It stops at Z_STREAM_END, at an error, or at
    // Z_BUF_ERROR once the input runs out.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        status = inflate(&z, Z_NO_FLUSH);
        // Only the part of buf that inflate filled is appended.
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    // Any ending other than Z_STREAM_END, such as a cut stream, gives an empty string.
    return status == Z_STREAM_END ? out : "";
}

std::string zlibWrapped(const std::string& data) {
    // compressBound is the largest size compress2 can produce, so the buffer is always big enough;
    // len then becomes the real size.
    uLongf len = compressBound(data.size());
    std::string out(len, '\0');
    // compress2 at level 6 writes a zlib wrapper, not gzip, to test that the decompressor accepts
    // both.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                        data.size(), 6),
              Z_OK);
    out.resize(len);
    return out;
}

TEST(Gzip, InflatingInEverySplitSizeEqualsOneShot) {
    const std::string plain = sampleText(5000);
    ErrorRef error;
    auto gz = HttpDataCompressor::compressData(plain, &error);
    ASSERT_TRUE(gz) << error->localizedDescription();
    auto whole = HttpDataDecompressor::uncompressData(*gz, &error);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, plain);

    for (size_t split = 1; split <= 17; ++split) {
        auto d = HttpDataDecompressor::decompressor();
        std::string got;
        // The last block is shorter when the size is not a multiple of split, for example 5 bytes
        // out of 17.
        for (size_t off = 0; off < gz->size(); off += split) {
            size_t n = std::min(split, gz->size() - off);
            ErrorRef e;
            auto part = d->uncompressBytes(gz->data() + off, n, &e);
            // e is read only when part is empty, the case where the decompressor set it.
            ASSERT_TRUE(part) << "split " << split << ": " << e->localizedDescription();
            got += *part;
        }
        // After the final block the decompressor must report that it reached the stream end.
        EXPECT_TRUE(d->streamEnded());
        EXPECT_EQ(got, plain) << "split " << split;
    }
}

TEST(Gzip, OneByteBlocksCompressAndHighRatioDataInflates) {
    // Compression fed one byte at a time (output larger than half a byte per call).
    const std::string plain = sampleText(3000, 7);
    auto c = HttpDataCompressor::compressor();
    std::string gz;
    for (size_t i = 0; i < plain.size(); ++i) {
        ErrorRef e;
        // The finish flag is set only on the last byte, so earlier calls may return little or
        // nothing.
        auto part = c->compressBytes(&plain[i], 1, &e, i + 1 == plain.size());
        ASSERT_TRUE(part) << e->localizedDescription();
        gz += *part;
    }
    EXPECT_EQ(HttpDataDecompressor::uncompressData(gz, nullptr), plain);

    // A megabyte of zeros inflates from about a kilobyte: the buffer keeps growing.
    std::string zeros(1 << 20, '\0');
    auto small = HttpDataCompressor::compressData(zeros, nullptr);
    ASSERT_TRUE(small);
    // The limit shows a very high compression ratio, so inflating must grow its output well past
    // the input size.
    EXPECT_LT(small->size(), 5000u);
    EXPECT_EQ(HttpDataDecompressor::uncompressData(*small, nullptr), zeros);
}

TEST(Gzip, ZlibWrappedDataInflates) {
    const std::string plain = sampleText(2000, 3);
    auto z = zlibWrapped(plain);
    ErrorRef e;
    EXPECT_EQ(HttpDataDecompressor::uncompressData(z, &e), plain);
    EXPECT_FALSE(e);
}

TEST(Gzip, CorruptDataFailsAndTruncatedDataInflatesAsFarAsItGoes) {
    auto gz = *HttpDataCompressor::compressData(sampleText(1000), nullptr);
    std::string corrupt = gz;
    // Replacing the first byte breaks the magic of both gzip and zlib headers.
    corrupt[0] = 'x';  // no gzip or zlib header
    ErrorRef e;
    EXPECT_FALSE(HttpDataDecompressor::uncompressData(corrupt, &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->domain(), "HttpRequestErrorDomain");
    EXPECT_EQ(e->code(), 11);
    // -3 is zlib's Z_DATA_ERROR.
    EXPECT_EQ(e->localizedDescription(), "Decompression of data failed with code -3");

    // Damage inside the deflate body is a data error too.
    corrupt = gz;
    // Overwriting bytes 12 to 39 with 0xFF damages the deflate body after the header.
    for (size_t i = 12; i < 40; ++i) corrupt[i] = static_cast<char>(0xff);
    e.reset();
    EXPECT_FALSE(HttpDataDecompressor::uncompressData(corrupt, &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->localizedDescription(), "Decompression of data failed with code -3");

    // A body still arriving inflates as far as it goes, and the stream says it has not ended.
    e.reset();
    auto d = HttpDataDecompressor::decompressor();
    // Leaving off the last 6 bytes cuts into the gzip trailer.
    auto part = d->uncompressBytes(gz.data(), gz.size() - 6, &e);
    ASSERT_TRUE(part);
    EXPECT_FALSE(e);
    EXPECT_FALSE(d->streamEnded());
    // Whatever came out must be an exact prefix of the plain text.
    EXPECT_EQ(*part, sampleText(1000).substr(0, part->size()));
}

TEST(Gzip, EmptyBlocksGiveNothingWithoutError) {
    auto c = HttpDataCompressor::compressor();
    auto d = HttpDataDecompressor::decompressor();
    ErrorRef e;
    EXPECT_FALSE(c->compressBytes("", 0, &e, true));
    // Zero-length input gives nothing, and neither call sets e.
    EXPECT_FALSE(d->uncompressBytes("", 0, &e));
    EXPECT_FALSE(e);
    // A closed stream is not set up again by the block operations.
    EXPECT_TRUE(c->streamReady());
    EXPECT_TRUE(c->compressBytes("x", 1, &e, false));
    // Closing before any finishing call leaves the deflate stream unfinished, reported as -3.
    auto closeError = c->closeStream();  // an unfinished stream reports its data error
    ASSERT_TRUE(closeError);
    EXPECT_EQ(closeError->localizedDescription(), "Compression of data failed with code -3");
    EXPECT_FALSE(c->streamReady());
    EXPECT_FALSE(c->compressBytes("x", 1, &e, true));
    ASSERT_TRUE(e);
    // -2 is zlib's Z_STREAM_ERROR: the closed stream is used again without being set up.
    EXPECT_EQ(e->localizedDescription(), "Compression of data failed with code -2");
    // Closing the unused decompressor reports no error.
    EXPECT_FALSE(d->closeStream());
}

TEST(Gzip, ConcatenatedMembersInflateAndTrailingBytesAreNoted) {
    auto a = *HttpDataCompressor::compressData("first member ", nullptr);
    auto b = *HttpDataCompressor::compressData("second member", nullptr);
    std::string both = a + b;
    EXPECT_EQ(HttpDataDecompressor::uncompressData(both, nullptr), "first member second member");
    // Split across the member boundary byte by byte.
    auto d = HttpDataDecompressor::decompressor();
    std::string got;
    // value_or puts "<fail>" into the text if any one-byte call fails, so the comparison shows it.
    for (char ch : both) got += d->uncompressBytes(&ch, 1, nullptr).value_or("<fail>");
    EXPECT_EQ(got, "first member second member");

    platform::LogCapture log;
    // The seven bytes of "garbage" after a complete member are dropped and logged, not treated as
    // a failure.
    EXPECT_EQ(HttpDataDecompressor::uncompressData(a + "garbage", nullptr), "first member ");
    EXPECT_TRUE(log.contains("Ignoring 7 bytes after the end of the compressed data"));
}

class GzipFiles : public ::testing::Test {
protected:
    // Every test gets its own fresh temporary folder, so files from one test cannot affect
    // another.
    std::string dir = tvapp::test::makeTempDir("gzip");
    std::string path(const char* name) { return dir + "/" + name; }
};

TEST_F(GzipFiles, RoundTripsAtChunkMultiplesAndOtherSizesAndGzipAcceptsThem) {
    // Sizes include empty input and lie just below, at and above 262144 and at twice it.
    for (size_t size : {size_t(0), size_t(1), size_t(262143), size_t(262144), size_t(262145), size_t(524288)}) {
        std::string plain = sampleText(size, static_cast<unsigned>(size));
        writeFile(path("plain"), plain);
        ErrorRef e;
        ASSERT_TRUE(HttpDataCompressor::compressDataFromFile(path("plain"), path("plain.gz"), &e))
            << size << ": " << e->localizedDescription();
        std::string cmd = "gzip -t " + path("plain.gz");
        // Running gzip -t checks the output with an independent tool; this needs the gzip command
        // on the path.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << size;
        ASSERT_TRUE(HttpDataDecompressor::uncompressDataFromFile(path("plain.gz"), path("back"), &e))
            << size << ": " << e->localizedDescription();
        EXPECT_EQ(readFile(path("back")), plain) << size;
    }
}

TEST_F(GzipFiles, InflatesWhatGzipWrote) {
    std::string plain = sampleText(700000, 9);
    writeFile(path("g"), plain);
    // -k keeps the original file and -f overwrites a .gz left from an earlier run.
    ASSERT_EQ(std::system(("gzip -k -f " + path("g")).c_str()), 0);
    ErrorRef e;
    ASSERT_TRUE(HttpDataDecompressor::uncompressDataFromFile(path("g.gz"), path("out"), &e));
    EXPECT_EQ(readFile(path("out")), plain);
}

TEST_F(GzipFiles, MissingSourceSaysSoAndCreatesNoDestination) {
    ErrorRef e;
    EXPECT_FALSE(HttpDataCompressor::compressDataFromFile(path("none"), path("dest"), &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), 11);
    EXPECT_EQ(e->localizedDescription(), "Compression of " + path("none") + " failed the file does not exist");
    // Failing on the source happens before anything is created at the destination.
    EXPECT_EQ(tvapp::test::describeEntry(path("dest")), "nothing");
    EXPECT_FALSE(HttpDataDecompressor::uncompressDataFromFile(path("none"), path("dest2"), &e));
    EXPECT_EQ(e->localizedDescription(), "Decompression of " + path("none") + " failed the file does not exist");
    EXPECT_EQ(tvapp::test::describeEntry(path("dest2")), "nothing");
}

// A copy that fails, at its source or part way, leaves a destination already there as it was
// and nothing beside it; a good copy still replaces it.
TEST_F(GzipFiles, AFailedCopyKeepsTheDestination) {
    const std::string plain = sampleText(300000, 4);  // more than one chunk
    const std::string gz = *HttpDataCompressor::compressData(plain, nullptr);
    writeFile(path("plain"), plain);
    writeFile(path("plain.gz"), gz);
    writeFile(path("cut.gz"), gz.substr(0, gz.size() / 2));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(platform::FileUtil::createDirectory(path("folder")));
    struct Row {
        const char* name;
        bool inflate;
        std::string source;
        bool copies;
    };
    const Row rows[] = {
        {"deflating a missing file", false, path("none"), false},
        {"inflating a missing file", true, path("none"), false},
        {"deflating a FIFO", false, path("fifo"), false},
        {"inflating a FIFO", true, path("fifo"), false},
        {"deflating a folder", false, path("folder"), false},
        {"inflating a folder", true, path("folder"), false},
        {"inflating a cut stream", true, path("cut.gz"), false},
        {"inflating plain text", true, path("plain"), false},
        {"deflating a file", false, path("plain"), true},
        {"inflating a file", true, path("plain.gz"), true},
    };
    const std::string old = "the file the copy would replace";
    const std::string destination = path("out");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(destination, old);
        // The mode is set before each row so the check after it can tell whether the file was
        // replaced with other permissions.
        ASSERT_EQ(::chmod(destination.c_str(), 0640), 0);
        struct Outcome {
            bool copied = false;
            ErrorRef error;
        };
        // The outcome is shared and captured by value, so a worker still blocked on the FIFO after
        // the wait gives up writes into memory it owns.
        auto outcome = std::make_shared<Outcome>();
        const bool ended = tvapp::test::finishesWithin(
            [outcome, row, destination] {
                outcome->copied =
                    row.inflate ? HttpDataDecompressor::uncompressDataFromFile(row.source, destination, &outcome->error)
                                : HttpDataCompressor::compressDataFromFile(row.source, destination, &outcome->error);
            },
            30);
        // Opening a FIFO for reading blocks until a writer appears, so a run that does not end
        // shows the FIFO was opened.
        EXPECT_TRUE(ended) << "waits on the FIFO";
        if (!ended) continue;
        EXPECT_EQ(outcome->copied, row.copies);
        // A successful copy must set no error, and a failed one must set one.
        EXPECT_EQ(outcome->error == nullptr, row.copies);
        if (!row.copies) {
            EXPECT_EQ(tvapp::test::describeEntry(destination), "a file of " + old);
        } else if (row.inflate) {
            EXPECT_EQ(readFile(destination), plain);
        } else {
            // The deflated file is checked with zlib directly, not with the code under test.
            EXPECT_EQ(gunzipWithZlib(readFile(destination)), plain);
        }
        struct stat st {};
        ASSERT_EQ(::stat(destination.c_str(), &st), 0);
        // Both kept and replaced destinations must keep mode 0640.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(platform::FileUtil::listDirectory(dir),
                  (std::vector<std::string>{"cut.gz", "fifo", "folder", "out", "plain", "plain.gz"}));
    }
}

TEST_F(GzipFiles, UnwritableDestinationAndCorruptOrTruncatedSource) {
    writeFile(path("src"), "abc");
    ErrorRef e;
    EXPECT_FALSE(HttpDataCompressor::compressDataFromFile(path("src"), path("no/such/dir"), &e));
    // The destination's parent folders do not exist, so the file cannot be created.
    EXPECT_EQ(e->localizedDescription(),
              "Compression of " + path("src") + " failed because we were to create a file at " + path("no/such/dir"));

    EXPECT_FALSE(HttpDataDecompressor::uncompressDataFromFile(path("src"), path("out"), &e));
    // Plain text is not gzip, so inflating it fails with a data error.
    EXPECT_EQ(e->localizedDescription(), "Decompression of data failed with code -3");

    auto gz = *HttpDataCompressor::compressData(sampleText(10000), nullptr);
    writeFile(path("cut.gz"), gz.substr(0, gz.size() / 2));
    e.reset();
    EXPECT_FALSE(HttpDataDecompressor::uncompressDataFromFile(path("cut.gz"), path("out"), &e));
    ASSERT_TRUE(e);
    // -5 is zlib's Z_BUF_ERROR: the input ended before the stream was complete.
    EXPECT_EQ(e->localizedDescription(), "Decompression of data failed with code -5");

    // A source that cannot be read (a folder) reports the read message with the cause beneath.
    e.reset();
    EXPECT_FALSE(HttpDataCompressor::compressDataFromFile(dir, path("out2"), &e));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->localizedDescription(),
              "Compression of " + dir + " failed because we were unable to read from the source data file");
    ASSERT_TRUE(e->underlyingError());
    // The read failure carries the underlying POSIX error beneath the top-level message.
    EXPECT_EQ(e->underlyingError()->domain(), platform::kPosixErrorDomain);
}

// What stands at either path and is not a regular file is refused at once and left as it
// was: a FIFO is never waited on, a link never written through into the file it names.
TEST_F(GzipFiles, AFifoOrALinkIsRefusedAndKept) {
    writeFile(path("plain"), "abc");
    writeFile(path("plain.gz"), *HttpDataCompressor::compressData("abc", nullptr));
    writeFile(path("named"), "not to be written");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(path("named").c_str(), path("link").c_str()), 0);
    struct Row {
        const char* name;
        bool inflate;
        std::string source, destination, message;
    };
    // The wording is compared exactly as the code produces it.
    const std::string cannotCreate = " failed because we were to create a file at ";
    const std::string cannotRead = " failed because we were unable to read from the source data file";
    const Row rows[] = {
        {"deflating a FIFO", false, path("fifo"), path("out"), "Compression of " + path("fifo") + cannotRead},
        {"inflating a FIFO", true, path("fifo"), path("out"), "Decompression of " + path("fifo") + cannotRead},
        {"deflating into a FIFO", false, path("plain"), path("fifo"),
         "Compression of " + path("plain") + cannotCreate + path("fifo")},
        {"inflating into a FIFO", true, path("plain.gz"), path("fifo"),
         "Decompression of " + path("plain.gz") + cannotCreate + path("fifo")},
        {"deflating into a link", false, path("plain"), path("link"),
         "Compression of " + path("plain") + cannotCreate + path("link")},
        {"inflating into a link", true, path("plain.gz"), path("link"),
         "Decompression of " + path("plain.gz") + cannotCreate + path("link")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Owned by the worker: one stuck on the FIFO (a fault) is left behind holding it.
        struct Outcome {
            // true at the start, so the check below fails if the worker ends without writing a
            // result.
            bool copied = true;
            ErrorRef error;
        };
        auto outcome = std::make_shared<Outcome>();
        const bool ended = tvapp::test::finishesWithin(
            [outcome, row] {
                outcome->copied =
                    row.inflate
                        ? HttpDataDecompressor::uncompressDataFromFile(row.source, row.destination, &outcome->error)
                        : HttpDataCompressor::compressDataFromFile(row.source, row.destination, &outcome->error);
            },
            30);
        EXPECT_TRUE(ended) << "waits on the FIFO";
        if (!ended) continue;
        EXPECT_FALSE(outcome->copied);
        EXPECT_EQ(outcome->error ? outcome->error->localizedDescription() : "", row.message);
        // After every row the FIFO is still a FIFO, the link still points at the same file, and
        // that file is unchanged.
        EXPECT_EQ(tvapp::test::describeEntry(path("fifo")), "a fifo");
        EXPECT_EQ(tvapp::test::describeEntry(path("link")), "a link to " + path("named"));
        EXPECT_EQ(readFile(path("named")), "not to be written");
    }
}

}  // namespace
