#include "platform/network/Url.h"

#include <gtest/gtest.h>

using platform::net::Url;
using namespace platform::net;

TEST(Url, ParsesPartsAndKeepsTheTextExactly) {
    auto u = Url::parse("HTTP://User:P%40ss@Host.Example:8080/a/b%20c/file.Tar.GZ?q=1&r=%2F#Frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->absoluteString(), "HTTP://User:P%40ss@Host.Example:8080/a/b%20c/file.Tar.GZ?q=1&r=%2F#Frag");
    EXPECT_EQ(u->scheme(), "HTTP");
    EXPECT_EQ(u->schemeLower(), "http");
    EXPECT_EQ(u->user(), "User");
    EXPECT_EQ(u->password(), "P@ss");
    EXPECT_EQ(u->host(), "Host.Example");
    EXPECT_EQ(u->port(), 8080);
    EXPECT_EQ(u->path(), "/a/b c/file.Tar.GZ");
    EXPECT_EQ(u->encodedPath(), "/a/b%20c/file.Tar.GZ");
    EXPECT_EQ(u->lastPathComponent(), "file.Tar.GZ");
    EXPECT_EQ(u->pathExtension(), "GZ");
    EXPECT_EQ(u->query(), "q=1&r=%2F");
    EXPECT_EQ(u->fragment(), "Frag");
    EXPECT_EQ(u->pathAndQuery(), "/a/b%20c/file.Tar.GZ?q=1&r=%2F");

    // A host made of web-safe Base64 keeps its case.
    auto b = Url::parse("cache-image://aHR0cDovL2V4YW1wbGUuY29tL0EuUE5H");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->host(), "aHR0cDovL2V4YW1wbGUuY29tL0EuUE5H");
    EXPECT_EQ(b->absoluteString(), "cache-image://aHR0cDovL2V4YW1wbGUuY29tL0EuUE5H");
}

TEST(Url, PartsTable) {
    struct Case {
        const char* text;
        const char* host;  // nullptr: none
        int port;          // -1: none
        const char* path;
        const char* query;  // nullptr: none
        const char* ext;
    };
    const Case cases[] = {
        {"http://a", "a", -1, "", nullptr, ""},
        {"http://a/", "a", -1, "/", nullptr, ""},
        {"http://a:/x/", "a", -1, "/x", nullptr, ""},
        {"http://a:0/x.mp4", "a", 0, "/x.mp4", nullptr, "mp4"},
        {"http://a:65535/", "a", 65535, "/", nullptr, ""},
        {"http://a:00080/", "a", 80, "/", nullptr, ""},
        {"https://[::1]:443/v.m3u8?", "::1", 443, "/v.m3u8", "", "m3u8"},
        {"file:///tmp/x.txt", "", -1, "/tmp/x.txt", nullptr, "txt"},
        {"mailto:someone@example.com", nullptr, -1, "someone@example.com", nullptr, "com"},
        {"/relative/only?x", nullptr, -1, "/relative/only", "x", ""},
        {"http://a/.hidden", "a", -1, "/.hidden", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto u = Url::parse(c.text);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->absoluteString(), c.text);
        if (c.host) EXPECT_EQ(u->host(), c.host);
        else EXPECT_FALSE(u->host());
        if (c.port < 0) EXPECT_FALSE(u->port());
        else EXPECT_EQ(u->port(), c.port);
        EXPECT_EQ(u->path(), c.path);
        if (c.query) EXPECT_EQ(u->query(), c.query);
        else EXPECT_FALSE(u->query());
        EXPECT_EQ(u->pathExtension(), c.ext);
    }
}

TEST(Url, RejectsInvalidText) {
    for (const char* bad : {"http://a b/", "http://a/b c", "http://a/%zz", "http://a/%4", "http://a:99999/",
                            "http://a:65536/", "http://a:12x/", "http://[::1/", "1http://a/", "http://a/\"q\"",
                            "http://a/x#y#z", "http://a/{x}", "http://a/\xe4\xb8\xad",
                            // Address literals that are no IPv6 address.
                            "http://[1:2:3:4:5:6:7:8:9]/", "http://[1::2::3]/", "http://[12345::1]/",
                            "http://[1.2.3.4]/", "http://[::1.2.3]/", "http://[:]/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Url::parse(bad));
    }
    EXPECT_TRUE(Url::parse(""));
}

TEST(Url, ResolvesTheRfc3986Examples) {
    auto base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        // Normal examples (section 5.4.1).
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples (section 5.4.2).
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [ref, expected] : cases) {
        SCOPED_TRACE(ref);
        auto r = base->resolve(ref);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->absoluteString(), expected);
    }
    // Long runs of dot segments resolve like short ones.
    std::string deep;
    for (int i = 0; i < 200000; ++i) deep += "x/../";
    for (int i = 0; i < 200000; ++i) deep += "../";
    EXPECT_EQ(base->resolve(deep + "g")->absoluteString(), "http://a/g");
    // A base without a path.
    EXPECT_EQ(Url::parse("x/y", *Url::parse("http://Host.Example"))->absoluteString(), "http://Host.Example/x/y");
    EXPECT_FALSE(base->resolve("http://bad host/"));
}

TEST(Url, PercentEscapesWithExtraSets) {
    struct Case {
        const char* text;
        const char* extra;
        const char* leave;
        const char* expected;
    };
    const Case cases[] = {
        {"a b&c=d/e?f", "", "", "a%20b&c=d/e?f"},
        {"a b&c=d/e?f", "!*'();:@&=+$,/?%#[]", "", "a%20b%26c%3Dd%2Fe%3Ff"},
        {"中文", "", "", "%E4%B8%AD%E6%96%87"},
        {"100%", "", "", "100%"},
        {"100%", "%", "", "100%25"},
        {"a b", "", " ", "a b"},
        {"\"<>\\^`{|}", "", "", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"~-._", "", "", "~-._"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(addPercentEscapes(c.text, c.extra, c.leave), c.expected);
    }
    EXPECT_EQ(replacePercentEscapes("%E4%B8%AD%20x%2F"), "中 x/");
    EXPECT_EQ(replacePercentEscapes("a%2Fb%20c", "/"), "a%2Fb c");
    EXPECT_FALSE(replacePercentEscapes("bad%2"));
    EXPECT_FALSE(replacePercentEscapes("bad%g0"));
    EXPECT_FALSE(replacePercentEscapes("%FF"));  // not UTF-8
    EXPECT_EQ(percentDecodeBytes("%FF"), std::string("\xff"));
    // Escaping then unescaping gives the text back.
    const char* text = "key=värde & ünïcode/?#[]%";
    EXPECT_EQ(replacePercentEscapes(addPercentEscapes(text, "!*'();:@&=+$,/?%#[]")), text);
}

TEST(Url, FileUrlsEscapeThePath) {
    Url f = Url::fileUrl("/tmp/a b/c#d.txt");
    EXPECT_EQ(f.absoluteString(), "file:///tmp/a%20b/c%23d.txt");
    EXPECT_EQ(f.path(), "/tmp/a b/c#d.txt");
    EXPECT_TRUE(f.isFileUrl());
    EXPECT_EQ(f.pathExtension(), "txt");
}
