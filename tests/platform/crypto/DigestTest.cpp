/*
 * Checks the MD5 and SHA-1 functions in platform::crypto against tables of expected hex digests.
 * It also checks that raw digests are 16 and 20 bytes long, and that input is digested as bytes
 * and not as C text. The incremental Digest object must match the one-shot functions wherever the
 * input is split, and it must start over after finish(). Finally, toHex and fromHex must convert
 * both ways and reject bad text.
 */
#include "platform/crypto/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::crypto::Digest;

// message is a std::string so it can hold NUL bytes or a million characters; hex is the expected
// lower-case digest, which is toHex's default case.
struct Vector {
    std::string message;
    const char* hex;
};

// RFC 1321, appendix A.5.
TEST(DigestTest, Md5MatchesRfc1321Suite) {
    const Vector cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string raw = platform::crypto::md5(c.message);
        // The raw digest is binary, so its length is checked apart from its hex form.
        EXPECT_EQ(raw.size(), 16u);
        EXPECT_EQ(platform::crypto::toHex(raw), c.hex);
        EXPECT_EQ(platform::crypto::md5Hex(c.message), c.hex);
    }
}

// FIPS 180 examples, plus the empty message.
TEST(DigestTest, Sha1MatchesFips180Examples) {
    const Vector cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        // Only the first 20 characters are traced, so the million-'a' case does not flood the
        // failure output.
        SCOPED_TRACE(c.message.substr(0, 20));
        const std::string raw = platform::crypto::sha1(c.message);
        EXPECT_EQ(raw.size(), 20u);
        EXPECT_EQ(platform::crypto::sha1Hex(c.message), c.hex);
    }
}

TEST(DigestTest, DigestsBytesNotText) {
    // Embedded NUL and high bytes are digested as they are.
    const std::string withNul("a\0b", 3);
    // If the length were lost at the NUL, only "a" would be digested and the two digests would be
    // equal.
    EXPECT_NE(platform::crypto::md5Hex(withNul), platform::crypto::md5Hex("a"));
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(platform::crypto::md5Hex(all), "e2c865db4162bed963bfaa9ef6ac18f0");
}

TEST(DigestTest, IncrementalDigestMatchesOneShotForAnySplit) {
    std::string message;
    // i * 7 is truncated to a char, so the 300 bytes wrap through byte values and span several
    // 64-byte blocks.
    for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7);
    for (auto algorithm : {Digest::Algorithm::MD5, Digest::Algorithm::SHA1}) {
        const std::string expected =
            algorithm == Digest::Algorithm::MD5 ? platform::crypto::md5(message) : platform::crypto::sha1(message);
        Digest d(algorithm);
        // Splits 0 and 300 leave one update empty; 63, 64 and 65 sit around the 64-byte block both
        // algorithms use. Reusing d across splits only works because finish() resets it.
        for (size_t split : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(299), size_t(300)}) {
            d.update(std::string_view(message).substr(0, split));
            d.update(std::string_view(message).substr(split));
            EXPECT_EQ(d.finish(), expected) << "split at " << split;  // finish() starts over
        }
    }
}

TEST(DigestTest, HexHelpers) {
    const std::string bytes("\x00\x0f\xa5\xff", 4);
    EXPECT_EQ(platform::crypto::toHex(bytes), "000fa5ff");
    EXPECT_EQ(platform::crypto::toHex(bytes, true), "000FA5FF");
    std::string out;
    // fromHex accepts upper, lower and mixed case.
    ASSERT_TRUE(platform::crypto::fromHex("000FA5ff", out));
    EXPECT_EQ(out, bytes);
    // Odd-length input fails and leaves out empty; a non-hex character fails as well.
    EXPECT_FALSE(platform::crypto::fromHex("abc", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(platform::crypto::fromHex("zz", out));
}

}  // namespace
