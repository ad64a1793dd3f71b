// Reading a response as text: the character set named by "Content-Type" (through ICU), the
// fallback when it names none or one nobody knows, and bytes that are not valid text.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/network/Charset.h"
#include "src/common/http/HttpRequest.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"

namespace {

using common::http::HttpRequest;
using common::http::HttpRequestRef;
using tvapp::test::HttpTestServer;
using tvapp::test::TestResponse;

const char* const kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const char* const kChineseGbk = "\xD6\xD0\xCE\xC4";

struct CharsetCase {
    const char* name;
    const char* contentType;  // nullptr: no "Content-Type" at all
    std::string body;
    std::optional<std::string> defaultEncoding;  // set on the request; else its own default
    const char* encoding;                        // names responseEncoding afterwards
    std::optional<std::string> text;             // responseString
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, ResponseStringDecodesWithTheNamedCharset) {
    const CharsetCase& c = GetParam();
    HttpTestServer server;
    TestResponse resp = TestResponse::text(c.body);
    resp.headers.clear();  // no Content-Type unless the case gives one
    if (c.contentType) resp.header("Content-Type", c.contentType);
    server.route("/t", resp);

    HttpRequestRef r = HttpRequest::requestWithURL(tvapp::test::url(server.url("/t")));
    if (c.defaultEncoding) r->setDefaultResponseEncoding(*c.defaultEncoding);
    r->startSynchronous();
    ASSERT_EQ(r->error(), nullptr);
    EXPECT_EQ(r->responseHeaders()->has("Content-Type"), c.contentType != nullptr);
    // The same converter as the name the case gives (ICU may call it by another of its names).
    EXPECT_EQ(platform::net::Charset::named(r->responseEncoding()), platform::net::Charset::named(c.encoding))
        << r->responseEncoding();
    EXPECT_EQ(r->responseString(), c.text);
    EXPECT_EQ(r->responseData(), c.body);  // the bytes stay as they came, whatever the text
}

INSTANTIATE_TEST_SUITE_P(
    ContentTypes, CharsetTest,
    ::testing::Values(
        CharsetCase{"Utf8", "text/html; charset=utf-8", kChineseUtf8, std::nullopt, "UTF-8", kChineseUtf8},
        CharsetCase{"Utf8UpperCaseNoSpace", "application/json;charset=UTF-8", "{\"a\":\"\xC3\xA9\"}", std::nullopt,
                    "UTF-8", "{\"a\":\"\xC3\xA9\"}"},
        CharsetCase{"Utf8FollowedByAParameter", "text/plain; charset=utf-8; format=flowed", kChineseUtf8, std::nullopt,
                    "UTF-8", kChineseUtf8},
        CharsetCase{"Gbk", "text/html; charset=gbk", kChineseGbk, std::nullopt, "GBK", kChineseUtf8},
        CharsetCase{"Latin1Named", "text/plain; charset=iso-8859-1", "\xE9t\xE9", std::nullopt, "ISO-8859-1",
                    "\xC3\xA9t\xC3\xA9"},
        // A name ICU does not know, no charset, no Content-Type: the request's default.
        CharsetCase{"UnknownName", "text/html; charset=no-such-set", "\xE9t\xE9", std::nullopt, "ISO-8859-1",
                    "\xC3\xA9t\xC3\xA9"},
        CharsetCase{"NoCharset", "text/plain", "\xE9t\xE9", std::nullopt, "ISO-8859-1", "\xC3\xA9t\xC3\xA9"},
        CharsetCase{"NoContentType", nullptr, "\xE9t\xE9", std::nullopt, "ISO-8859-1", "\xC3\xA9t\xC3\xA9"},
        CharsetCase{"UnknownNameWithUtf8Default", "text/plain; charset=no-such-set", kChineseUtf8, "UTF-8", "UTF-8",
                    kChineseUtf8},
        // Bytes that are not text in the named set give no string.
        CharsetCase{"InvalidUtf8", "text/plain; charset=utf-8", "ok \xC3\x28 \xFF", std::nullopt, "UTF-8",
                    std::nullopt},
        CharsetCase{"TruncatedUtf8", "text/plain; charset=utf-8", "\xE4\xB8", std::nullopt, "UTF-8", std::nullopt},
        CharsetCase{"EmptyBody", "text/plain; charset=utf-8", "", std::nullopt, "UTF-8", std::string()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestCharset, ParsingTheContentType) {
    struct Case {
        const char* contentType;
        const char* mimeType;
        const char* charset;
    };
    for (const Case& c :
         {Case{"text/html; charset=utf-8", "text/html", "utf-8"}, Case{"  text/plain  ", "text/plain", ""},
          Case{"text/plain;", "text/plain;", ""}, Case{"text/html; level=1; charset=gbk; q=0.5", "text/html", "gbk"},
          Case{"text/html; name=x", "text/html", ""}, Case{"", "", ""}}) {
        SCOPED_TRACE(c.contentType);
        std::string mime = "left over", charset = "left over";
        HttpRequest::parseMimeType(&mime, &charset, c.contentType);
        EXPECT_EQ(mime, c.mimeType);
        EXPECT_EQ(charset, c.charset);
    }
}

}  // namespace
