/*
 * Checks HttpMessage's canonical header names and field order, the rules for creating requests,
 * parsing of response heads fed as wire bytes in small pieces, refusal of malformed heads and of
 * any bytes after one, and masking of credentials in descriptions.
 */
#include "platform/network/HttpMessage.h"

#include <gtest/gtest.h>

using namespace platform::net;

TEST(HttpMessage, HeaderNamesAreCanonical) {
    const std::pair<const char*, const char*> cases[] = {
        {"etag", "Etag"},
        {"ETag", "Etag"},
        {"x-cdn-management-url", "X-Cdn-Management-Url"},
        {"CONTENT-TYPE", "Content-Type"},
        {"www-authenticate", "Www-Authenticate"},
        {"a--b", "A--B"},
        {"", ""},
    };
    // The first letter and each letter after '-' are uppercased and the rest lowercased, so "ETag"
    // becomes "Etag"; an empty name stays empty.
    for (const auto& [in, out] : cases) EXPECT_EQ(canonicalHeaderName(in), out) << in;

    auto m = HttpMessage::createRequest("GET", *Url::parse("http://h/p?q"));
    ASSERT_TRUE(m);
    m->setHeaderField("ETag", "1");
    m->setHeaderField("x-a", "2");
    m->setHeaderField("etag", "3");  // replaces, keeps its place
    EXPECT_EQ(m->headerField("ETAG"), "3");
    ASSERT_EQ(m->headerFields().size(), 2u);
    EXPECT_EQ(m->headerFields()[0].first, "Etag");
    // Keys come back in first-insertion order, in canonical form.
    EXPECT_EQ(m->headerFieldsDictionary()->keys(), (std::vector<std::string>{"Etag", "X-A"}));
    m->removeHeaderField("X-A");
    EXPECT_FALSE(m->headerField("x-a"));
    // The request line carries only path and query, not scheme or host.
    EXPECT_EQ(m->requestLine(), "GET /p?q HTTP/1.1");
}

TEST(HttpMessage, RequestsNeedAHostAndAValidMethod) {
    // A URL without a host, a method with a space, an empty method and an unsupported version are
    // each refused.
    EXPECT_FALSE(HttpMessage::createRequest("GET", *Url::parse("/relative")));
    EXPECT_FALSE(HttpMessage::createRequest("BAD METHOD", *Url::parse("http://h/")));
    EXPECT_FALSE(HttpMessage::createRequest("", *Url::parse("http://h/")));
    EXPECT_FALSE(HttpMessage::createRequest("GET", *Url::parse("http://h/"), "HTTP/2"));
    auto m = HttpMessage::createRequest("GET", *Url::parse("http://h/"), kHttpVersion1_0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version(), "HTTP/1.0");
}

TEST(HttpMessage, ParsesResponsesFromWireBytes) {
    auto m = HttpMessage::createEmptyResponse();
    // The interim 100 head is passed over so the final 404 is kept; two Set-Cookie fields are
    // joined with ", " by headerField but stay apart in rawHeaderValues; the folded line continues
    // X-Folded with one space.
    const std::string wire =
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 404 Not Found\r\n"
        "content-type: text/html; charset=gbk\r\n"
        "Set-Cookie: a=1\r\n"
        "Set-Cookie: b=2; Expires=Wed, 09 Jun 2021 10:18:14 GMT\r\n"
        "X-Folded: one\r\n"
        "  two\r\n"
        "\r\n"
        "body bytes";
    // Fed in awkward pieces.
    for (size_t i = 0; i < wire.size(); i += 7) ASSERT_TRUE(m->appendBytes(wire.substr(i, 7)));
    EXPECT_TRUE(m->isHeaderComplete());
    EXPECT_EQ(m->statusCode(), 404);
    EXPECT_EQ(m->statusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(m->headerField("Content-Type"), "text/html; charset=gbk");
    EXPECT_EQ(m->headerField("set-cookie"), "a=1, b=2; Expires=Wed, 09 Jun 2021 10:18:14 GMT");
    EXPECT_EQ(m->rawHeaderValues("Set-Cookie").size(), 2u);
    EXPECT_EQ(m->headerField("X-Folded"), "one two");
    EXPECT_EQ(m->body(), "body bytes");
}

TEST(HttpMessage, MalformedHeadsAreRefused) {
    for (const char* bad : {"HTTP/1.1 2x0 OK\r\n\r\n", "NOTHTTP 200 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nno colon\r\n\r\n",
                            "HTTP/1.1 200 OK\r\n: empty\r\n\r\n", "HTTP/1.1 200 OK\r\nbad name: x\r\n\r\n"}) {
        SCOPED_TRACE(bad);
        auto m = HttpMessage::createEmptyResponse();
        // Once a head fails, the message stays failed and refuses any further bytes.
        EXPECT_FALSE(m->appendBytes(bad));
        EXPECT_FALSE(m->appendBytes("more"));
    }
    auto ok = HttpMessage::createEmptyResponse();
    // Bare LF line ends are accepted, and the reason phrase may be missing.
    EXPECT_TRUE(ok->appendBytes("HTTP/1.0 200\n\n"));
    EXPECT_EQ(ok->statusCode(), 200);
    EXPECT_EQ(ok->version(), "HTTP/1.0");
}

TEST(HttpMessage, DescriptionsHideCredentials) {
    auto m = HttpMessage::createRequest("GET", *Url::parse("http://h/"));
    m->setHeaderField("Authorization", "Basic c2VjcmV0");
    m->setHeaderField("Cookie", "session=abc");
    m->setHeaderField("Accept", "*/*");
    // The description masks the Authorization and Cookie values but shows other fields as they
    // are.
    std::string d = m->description();
    EXPECT_EQ(d.find("c2VjcmV0"), std::string::npos);
    EXPECT_EQ(d.find("abc"), std::string::npos);
    EXPECT_NE(d.find("Accept: */*"), std::string::npos);
}
