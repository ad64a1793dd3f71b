#include <gtest/gtest.h>

#include "platform/foundation/FileUtil.h"
#include "platform/network/Charset.h"
#include "platform/network/HttpDate.h"
#include "platform/network/MimeTypes.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;
using namespace platform::net;

TEST(Charset, IanaNamesFindIcuConverters) {
    const std::pair<const char*, const char*> known[] = {
        {"utf-8", "UTF-8"},       {"UTF8", "UTF-8"},      {"iso-8859-1", "ISO-8859-1"},
        {"latin1", "ISO-8859-1"}, {"\"gbk\"", "GBK"},     {"gb2312", nullptr},
        {"big5", nullptr},        {"shift_jis", nullptr}, {"windows-1252", nullptr},
    };
    for (const auto& [name, canonical] : known) {
        auto c = Charset::named(name);
        ASSERT_TRUE(c) << name;
        if (canonical) {
            EXPECT_EQ(c->ianaName(), canonical) << name;
        }
    }
    for (const char* unknown : {"", "no-such-charset", "utf-99"}) EXPECT_FALSE(Charset::named(unknown)) << unknown;
    EXPECT_EQ(Charset::named("utf-8"), Charset::utf8());
    EXPECT_EQ(Charset::utf8().ianaName(), "UTF-8");
}

TEST(Charset, DecodesToUtf8OrNothing) {
    EXPECT_EQ(Charset::named("gbk")->decode("\xd6\xd0\xce\xc4"), "中文");
    EXPECT_EQ(Charset::named("big5")->decode("\xa4\xa4\xa4\xe5"), "中文");
    EXPECT_EQ(Charset::isoLatin1().decode("caf\xe9"), "café");
    EXPECT_EQ(Charset::utf8().decode("caf\xc3\xa9"), "café");
    EXPECT_FALSE(Charset::utf8().decode("caf\xe9"));
    EXPECT_FALSE(Charset::named("gbk")->decode("\xd6"));  // cut in the middle of a character
    EXPECT_EQ(Charset::named("gbk")->encode("中文"), "\xd6\xd0\xce\xc4");
    EXPECT_FALSE(Charset::isoLatin1().encode("中"));
    EXPECT_EQ(Charset::isoLatin1().encode("café"), "caf\xe9");
    EXPECT_EQ(Charset::utf8().decode(""), "");
}

TEST(HttpDate, FormatsAndParsesTheThreeForms) {
    EXPECT_EQ(formatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    for (const char* text :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"})
        EXPECT_EQ(parseHttpDate(text), 784111777.0) << text;
    for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 31 Feb 1994 08:49:37 GMT",
                            "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT", "yesterday"})
        EXPECT_FALSE(parseHttpDate(bad)) << bad;
    // Cookie dates are read leniently.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "06 Nov 1994 08:49:37",
                             "Nov 6 08:49:37 1994 GMT", "Sun,06-Nov-1994 08:49:37 UTC"})
        EXPECT_EQ(parseCookieDate(text), 784111777.0) << text;
    EXPECT_FALSE(parseCookieDate("Sun, 06 Nov 1994"));
    EXPECT_FALSE(parseCookieDate("Sun, 32 Nov 1994 08:49:37 GMT"));
    EXPECT_EQ(parseCookieDate("Wed, 09 Jun 2021 10:18:14 GMT"), 1623233894.0);
}

TEST(MimeTypes, ByExtensionFromTheSystemTable) {
    EXPECT_EQ(mimeTypeForExtension("png"), "image/png");
    EXPECT_EQ(mimeTypeForExtension("JPG"), "image/jpeg");
    EXPECT_EQ(mimeTypeForPath("/tmp/movie.mp4"), "video/mp4");
    EXPECT_EQ(mimeTypeForPath("/tmp/page.html"), "text/html");
    EXPECT_FALSE(mimeTypeForExtension("no-such-extension"));
    EXPECT_FALSE(mimeTypeForPath("/tmp/noextension"));

    std::string table = tvapp::test::makeTempDir("mime") + "/mime.types";
    ASSERT_TRUE(FileUtil::writeFileAtomically(table, "# comment\ntext/x-first  abc\ntext/x-second abc def\n\n"));
    setMimeTypesFile(table);
    EXPECT_EQ(mimeTypeForExtension("abc"), "text/x-first");
    EXPECT_EQ(mimeTypeForExtension("DEF"), "text/x-second");
    EXPECT_FALSE(mimeTypeForExtension("png"));
    setMimeTypesFile("");
    EXPECT_EQ(mimeTypeForExtension("png"), "image/png");
}
