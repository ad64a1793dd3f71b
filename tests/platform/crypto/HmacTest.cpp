/*
 * Checks hmacSha1 against a table of expected MACs that includes keys longer than a block, and
 * against an empty key and empty data. Each result is a 20-byte raw MAC, compared as text through
 * toHex.
 */
#include "platform/crypto/Hmac.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/crypto/Digest.h"

namespace {

// RFC 2202, section 3: all seven HMAC-SHA1 test cases.
TEST(HmacTest, Sha1MatchesRfc2202) {
    // key4 holds the bytes 1 through 25, which are built in a loop because they cannot be written
    // as a short literal.
    std::string key4;
    for (int i = 1; i <= 25; ++i) key4 += static_cast<char>(i);
    // Key and data are std::string so they carry arbitrary bytes. The last two rows use an 80-byte
    // key, longer than SHA-1's 64-byte block, which HMAC hashes down before use.
    struct Case {
        std::string key;
        std::string data;
        const char* hex;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Rows are counted from 1, so a failure names its row in the table.
        SCOPED_TRACE("RFC 2202 case " + std::to_string(++n));
        const std::string mac = platform::crypto::hmacSha1(c.key, c.data);
        EXPECT_EQ(mac.size(), 20u);
        EXPECT_EQ(platform::crypto::toHex(mac), c.hex);
    }
}

TEST(HmacTest, EmptyKeyAndEmptyData) {
    // OAuth signs with "consumerSecret&" and may have an empty secret; both must work.
    EXPECT_EQ(platform::crypto::toHex(platform::crypto::hmacSha1("", "")), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    EXPECT_EQ(platform::crypto::toHex(platform::crypto::hmacSha1("key", "")),
              "f42bb0eeb018ebbd4597ae7213711ec60760843f");
}

}  // namespace
