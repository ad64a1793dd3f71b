// Loaders by scheme, "data:" addresses and text in other encodings.
#include "platform/ui/WebResourceLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform::ui;

namespace {

// Ignores every request and never calls its completion; it is only registered and compared.
class NoLoader : public WebResourceLoader {
public:
    void load(const std::string&, size_t, Completion) override {}
};

TEST(WebResourceLoading, LoadersAreFoundByTheAddressScheme) {
    auto loader = std::make_shared<NoLoader>();
    // Registered as "HTTP", it is found for "http" and "Http", so schemes match without regard to
    // case; "https" is another scheme, and the relative path only contains "http:" later, so it
    // has no scheme.
    WebResourceLoading::registerLoader("HTTP", loader);
    EXPECT_EQ(WebResourceLoading::loaderForURL("http://tv.example/a"), loader);
    EXPECT_EQ(WebResourceLoading::loaderForURL("Http://tv.example/a"), loader);
    EXPECT_EQ(WebResourceLoading::loaderForURL("https://tv.example/a"), nullptr);
    EXPECT_EQ(WebResourceLoading::loaderForURL("/relative/http:x"), nullptr);
    EXPECT_EQ(WebResourceLoading::loaderForURL(""), nullptr);
    // Registering null for a scheme removes its loader.
    WebResourceLoading::registerLoader("http", nullptr);
    EXPECT_EQ(WebResourceLoading::loaderForURL("http://tv.example/a"), nullptr);
    WebResourceLoading::registerLoader("http", loader);
    // Drops the loader that was registered again just above.
    WebResourceLoading::removeAllLoadersForTesting();
    EXPECT_EQ(WebResourceLoading::loaderForURL("http://tv.example/a"), nullptr);
}

TEST(WebResourceLoading, DataAddresses) {
    struct Case {
        const char* url;
        std::optional<std::string> data;  // nothing: not a data address
        const char* mimeType;
        const char* charset;
    } cases[] = {
        {"data:image/png;base64,iVBORw0K", std::string("\x89PNG\r\n", 6), "image/png", ""},
        {"data:text/html;charset=GBK,%C4%E3%BA%C3", std::string("\xC4\xE3\xBA\xC3"), "text/html", "GBK"},
        {"data:,Hello%2C%20World", std::string("Hello, World"), "text/plain", "US-ASCII"},
        {"DATA:Text/HTML;BASE64,PGI+", std::string("<b>"), "text/html", ""},
        {"data:;base64,aGk", std::string("hi"), "text/plain", "US-ASCII"},        // padding optional
        {"data:text/plain;base64,aG k=\n", std::string("hi"), "text/plain", ""},  // white space skipped
        {"data:text/plain,100%", std::string("100%"), "text/plain", ""},          // a bare % stays
        {"data:image/png;base64,a$b=", std::nullopt, "", ""},                     // not Base64
        {"data:image/png;base64,abcde", std::nullopt, "", ""},                    // one digit too many
        {"data:image/png;base64,ab=c", std::nullopt, "", ""},                     // data after padding
        {"data:no-comma", std::nullopt, "", ""},
        {"http://tv.example/a,b", std::nullopt, "", ""},
    };
    // A valid address gives its bytes, its MIME type lowercased and the address itself. With no
    // type, text/plain and US-ASCII apply; a type given without a charset leaves the charset
    // empty.
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = WebResourceLoading::decodeDataURL(c.url);
        ASSERT_EQ(r.has_value(), c.data.has_value());
        if (!r) continue;
        EXPECT_EQ(r->data, *c.data);
        EXPECT_EQ(r->mimeType, c.mimeType);
        EXPECT_EQ(r->textEncodingName, c.charset);
        EXPECT_EQ(r->url, c.url);
    }
}

TEST(WebResourceLoading, TextInItsEncoding) {
    struct Case {
        std::string bytes;
        const char* encoding;
        std::string want;
    } cases[] = {
        {"\xC4\xE3\xBA\xC3", "GBK", "你好"},
        {"\xC4\xE3\xBA\xC3", "gb2312", "你好"},
        {"caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "", "你好"},                 // no name: UTF-8
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "no-such-charset", "你好"},  // unknown: UTF-8
        {"ok \xFF end", "utf-8", "ok \xEF\xBF\xBD end"},          // broken UTF-8 repaired
        {"\xC4", "GBK", "\xEF\xBF\xBD"},                          // a cut-off character
    };
    // Named encodings are decoded to UTF-8, and an empty or unknown name is read as UTF-8. Broken
    // or cut-off bytes become U+FFFD (EF BF BD); the single GBK lead byte 0xC4 gives exactly one
    // of them.
    for (auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(WebResourceLoading::decodeText(c.bytes, c.encoding), c.want);
    }
}

}  // namespace
