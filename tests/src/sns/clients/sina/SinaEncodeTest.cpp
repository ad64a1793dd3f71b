// The client's digest, Base64, escape and id helpers against known values: digests from the
// published test vectors and python3's hashlib/hmac, escapes written out by hand from the
// escape's rule, and the text encodings through ICU.
#include <gtest/gtest.h>

#include <set>

#include "platform/crypto/Digest.h"
#include "src/sns/clients/sina/SinaEncode.h"
#include "src/sns/clients/sina/SinaUtil.h"

namespace {

using sns::clients::sina::SinaEncode;
using sns::clients::sina::SinaUtil;

// Each digest is compared as uppercase hex text, and each case's input is streamed so a failure
// names the case.
TEST(SinaEncode, DigestsAndBase64OfKnownValues) {
    const struct {
        const char* bytes;
        const char* md5;
    } digests[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"新浪微博", "8FBD3FAF3D7CC79ADCCF266502819263"},
    };
    // The empty input is included so a digest of zero bytes is checked too, not skipped or
    // reported as absent.
    for (const auto& d : digests) EXPECT_EQ(SinaEncode::MD5EncodedString(d.bytes), d.md5) << d.bytes;

    const struct {
        const char* key;
        const char* bytes;
        const char* hmacHex;
    } macs[] = {
        {"key", "The quick brown fox jumps over the lazy dog", "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},  // RFC 2202
        {"密钥", "新浪", "3221a8352f857a8a38432896c567262fcb1a3771"},
    };
    for (const auto& m : macs) {
        // The key goes second here, after the message, so swapping the two would fail the first
        // and third cases, whose keys and messages differ in length.
        const std::string mac = SinaEncode::HMACSHA1EncodedDataWithKey(m.bytes, m.key);
        // The raw 20-byte SHA-1 output is returned rather than hex, so its size is checked before
        // it is turned into hex.
        EXPECT_EQ(mac.size(), 20u) << m.bytes;
        EXPECT_EQ(platform::crypto::toHex(mac), m.hmacHex) << m.bytes;
    }

    // The expected value is optional because empty input yields no encoding at all, rather than an
    // empty string.
    const struct {
        std::string bytes;
        std::optional<std::string> base64;
    } encodings[] = {
        {"", std::nullopt},   {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\xfe\x00", 3), "//4A"},
        {"新浪", "5paw5rWq"},
    };
    // The cases cover each padding width: one byte gives two characters and "==", two give three
    // and "=", three give four with none. The bytes 0xff, 0xfe and 0x00 show that a NUL inside the
    // string is encoded, not treated as its end.
    for (const auto& e : encodings) EXPECT_EQ(SinaEncode::base64EncodedString(e.bytes), e.base64) << e.bytes;
}

// Each case pairs a text with the charset its bytes are escaped from; the expected value is absent
// when the text cannot be expressed in that charset.
TEST(SinaUtil, EscapesInTheGivenEncoding) {
    const auto utf8 = platform::net::Charset::utf8();
    const auto gbk = platform::net::Charset::named("gbk");
    const auto latin1 = platform::net::Charset::isoLatin1();
    // The Gbk case dereferences this optional, so the test stops here if the platform has no
    // charset by that name.
    ASSERT_TRUE(gbk);
    const struct {
        const char* name;
        std::string text;
        platform::net::Charset encoding;
        std::optional<std::string> escaped;
    } cases[] = {
        {"ListedCharacters", "=,!$&'()*+;@?", utf8, "%3D%2C%21%24%26%27%28%29%2A%2B%3B%40%3F"},
        {"BlanksAndMarks", "\n\"<>#\t :/", utf8, "%0A%22%3C%3E%23%09%20%3A%2F"},
        {"UnreservedStay", "AZaz09-._~", utf8, "AZaz09-._~"},
        // URL-legal and not on the list: the platform's escaping leaves them.
        {"UrlLegalStay", "%[]", utf8, "%[]"},
        {"OtherAsciiEscaped", "\\^`{|}", utf8, "%5C%5E%60%7B%7C%7D"},
        {"ObjectReplacementCharacter", "a\uFFFCb", utf8, "a%EF%BF%BCb"},
        {"Utf8", "新浪 é", utf8, "%E6%96%B0%E6%B5%AA%20%C3%A9"},
        {"Gbk", "新浪", *gbk, "%D0%C2%C0%CB"},
        {"Latin1", "é", latin1, "%E9"},
        {"NotExpressible", "新", latin1, std::nullopt},
    };
    // The UTF-8 shorthand is checked only on the UTF-8 cases, where it must give the same result
    // as the form that takes a charset.
    for (const auto& c : cases) {
        EXPECT_EQ(SinaUtil::URLEncodedStringWithCFStringEncoding(c.text, c.encoding), c.escaped) << c.name;
        if (c.encoding == utf8) EXPECT_EQ(SinaUtil::URLEncodedString(c.text), c.escaped) << c.name;
    }
}

// Three calls must each give canonical UUID text with distinct values.
TEST(SinaUtil, GUIDStringsAreNewUuidTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        const std::string guid = SinaUtil::GUIDString();
        ASSERT_EQ(guid.size(), 36u) << guid;
        // Dashes at these offsets give the 8-4-4-4-12 grouping of 36 characters.
        for (size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(guid[dash], '-') << guid;
        // insert returns false in second when the text was already seen, so any repeat among the
        // three fails.
        EXPECT_TRUE(seen.insert(guid).second) << guid;
    }
}

}  // namespace
