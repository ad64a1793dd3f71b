/*
 * Checks how Set-Cookie values are parsed against the URL that set them, the matching that decides
 * whether a cookie is sent, the splitting of joined Set-Cookie fields, and HttpCookieStorage's
 * storing, replacing, ordering, limits and file persistence. Parsing and matching take an explicit
 * time, so expiry results here never depend on the clock, while storage tests use Clock::now
 * because storage judges expiry itself. Persistence tests write Cookies.txt under a temporary
 * folder, destroy the storage, open a new one on the same folder and compare what survives. One
 * test runs a child process that changes the shared storage and exits at once, then reads the file
 * it left.
 */
#include "platform/network/HttpCookie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"
#include "platform/network/HttpCookieFile.h"
#include "platform/network/HttpCookieStorage.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;
using namespace platform::net;

namespace {
// A fixed time passed to parsing and matching; Max-Age is counted from it and Expires dates are
// compared with it.
const double kNow = 1700000000.0;
// Parses and dereferences; every literal passed here is a valid URL.
Url url(const char* s) { return *Url::parse(s); }
}  // namespace

TEST(HttpCookie, SetAndSendMatching) {
    struct Case {
        const char* setCookie;
        const char* from;
        const char* to;
        bool sent;
    };
    // Default path worked through: from "/a/b/c" it is "/a/b", so "/a/b/other" matches and "/a/"
    // does not; "Path=relative" from "/a/b" falls back to "/a". A path match needs a "/" boundary,
    // so "/docs" does not cover "/docsets", and "/docs/" does not cover "/docs".
    const Case cases[] = {
        // Host-only cookies go back to their host only.
        {"a=1", "http://www.example.com/", "http://www.example.com/x", true},
        {"a=1", "http://www.example.com/", "http://sub.www.example.com/", false},
        {"a=1", "http://www.example.com/", "http://example.com/", false},
        // Domain cookies go to the domain and below, not to look-alikes.
        {"a=1; Domain=example.com", "http://www.example.com/", "http://example.com/", true},
        {"a=1; Domain=.example.com", "http://www.example.com/", "http://deep.sub.example.com/", true},
        {"a=1; Domain=example.com", "http://www.example.com/", "http://badexample.com/", false},
        {"a=1; Domain=EXAMPLE.com", "http://WWW.example.com/", "http://www.example.COM/", true},
        // A domain the host does not belong to, and a bare top-level domain, are refused.
        {"a=1; Domain=other.com", "http://www.example.com/", "http://other.com/", false},
        {"a=1; Domain=com", "http://www.example.com/", "http://www.example.com/", false},
        // IP hosts: exact only.
        {"a=1", "http://127.0.0.1/", "http://127.0.0.1:8080/", true},
        {"a=1; Domain=0.0.1", "http://127.0.0.1/", "http://127.0.0.1/", false},
        // Paths: the attribute, else the default path of the request.
        {"a=1; Path=/docs", "http://h.com/", "http://h.com/docs", true},
        {"a=1; Path=/docs", "http://h.com/", "http://h.com/docs/web", true},
        {"a=1; Path=/docs", "http://h.com/", "http://h.com/docsets", false},
        {"a=1; Path=/docs/", "http://h.com/", "http://h.com/docs", false},
        {"a=1", "http://h.com/a/b/c", "http://h.com/a/b/other", true},
        {"a=1", "http://h.com/a/b/c", "http://h.com/a/", false},
        {"a=1; Path=relative", "http://h.com/a/b", "http://h.com/a/x", true},
        // Secure cookies only over https.
        {"a=1; Secure", "https://h.com/", "http://h.com/", false},
        {"a=1; Secure", "https://h.com/", "https://h.com/", true},
        // Expiry: Max-Age wins over Expires; past dates are not sent.
        {"a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "http://h.com/", "http://h.com/", false},
        {"a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "http://h.com/", "http://h.com/", true},
        {"a=1; Max-Age=100; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "http://h.com/", "http://h.com/", true},
        {"a=1; Max-Age=0", "http://h.com/", "http://h.com/", false},
        {"a=1; Max-Age=-5", "http://h.com/", "http://h.com/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setCookie) + " from " + c.from + " to " + c.to);
        auto cookie = HttpCookie::parseSetCookie(c.setCookie, url(c.from), kNow);
        // A cookie refused by parsing counts as not sent, so the refused-domain cases expect
        // false.
        bool sent = cookie && cookie->matches(url(c.to), kNow);
        EXPECT_EQ(sent, c.sent);
    }
}

TEST(HttpCookie, ParsesAttributesAndRefusesBrokenOnes) {
    // Name and value are trimmed but the value keeps its inner '='; attribute names are
    // case-insensitive; the domain is lowercased and keeps its leading dot.
    auto c = HttpCookie::parseSetCookie(" sid = abc=def ; path=/p; domain=.Example.com; HttpOnly; secure; max-age=60",
                                        url("https://www.example.com/x"), kNow);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "sid");
    EXPECT_EQ(c->value(), "abc=def");
    EXPECT_EQ(c->domain(), ".example.com");
    EXPECT_EQ(c->path(), "/p");
    EXPECT_TRUE(c->isHttpOnly());
    EXPECT_TRUE(c->isSecure());
    EXPECT_FALSE(c->isSessionOnly());
    // Max-Age=60 gives an expiry of kNow + 60.
    EXPECT_EQ(*c->expiresDate(), kNow + 60);
    // The description leaves out the cookie's value.
    EXPECT_EQ(c->description().find("abc=def"), std::string::npos);

    // With no Domain the cookie is host-only: domain is the lowercased host without a dot, and the
    // path defaults to "/a" from "/a/b".
    auto host = HttpCookie::parseSetCookie("k=v", url("http://Www.Example.com/a/b"), kNow);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->domain(), "www.example.com");
    EXPECT_EQ(host->path(), "/a");
    EXPECT_TRUE(host->isSessionOnly());

    // No '=' at all, an empty name, and an empty pair before the attributes are each refused.
    for (const char* bad : {"novalue", "=value", " ; path=/"})
        EXPECT_FALSE(HttpCookie::parseSetCookie(bad, url("http://h/"), kNow)) << bad;
    // An unparseable expiry leaves a session cookie.
    EXPECT_TRUE(HttpCookie::parseSetCookie("a=1; Expires=someday", url("http://h/"), kNow)->isSessionOnly());
}

TEST(HttpCookie, JoinedSetCookieFieldsSplitAgain) {
    // The commas inside "Expires=Wed, 09 ..." and "Sunday, 06-..." belong to dates; only the
    // commas before "b=2" and "c=3" start new cookies.
    auto parts = HttpCookie::splitSetCookieValue(
        "a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/, b=2, c=3; expires=Sunday, 06-Nov-2099 08:49:37 GMT");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/");
    EXPECT_EQ(parts[1], "b=2");
    EXPECT_EQ(parts[2], "c=3; expires=Sunday, 06-Nov-2099 08:49:37 GMT");

    // The comma after a week day, short or long, belongs to the date.
    for (const char* day : {"Mon", "Wed", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}) {
        const std::string dated = std::string("d=4; expires=") + day + ", 06-Nov-2099 08:49:37 GMT";
        const auto split = HttpCookie::splitSetCookieValue(dated + ", e=5");
        ASSERT_EQ(split.size(), 2u) << day;
        EXPECT_EQ(split[0], dated);
        EXPECT_EQ(split[1], "e=5");
    }

    // A response dictionary with two cookies joined in one Set-Cookie field;
    // cookiesWithResponseHeaderFields must split it the same way.
    auto headers = Dictionary::of({{"Content-Type", "text/html"}, {"Set-Cookie", parts[0] + ", " + parts[1]}});
    auto cookies = HttpCookie::cookiesWithResponseHeaderFields(headers, url("http://h.com/"), kNow);
    ASSERT_EQ(cookies.size(), 2u);
    // The first cookie has a future Expires, so it is persistent.
    EXPECT_FALSE(cookies[0]->isSessionOnly());
    // requestHeaderValue joins name=value pairs with "; " in the given order.
    EXPECT_EQ(HttpCookie::requestHeaderValue(cookies), "a=1; b=2");
}

TEST(HttpCookieStorage, StoresReplacesOrdersAndDeletes) {
    HttpCookieStorage storage("");
    double now = Clock::now();
    Url from = url("http://h.com/a/b/page");
    storage.setCookies(
        HttpCookie::cookiesFromSetCookieLines({"short=1; Path=/", "long=2; Path=/a/b", "mid=3; Path=/a"}, from, now),
        from);
    auto sent = storage.cookiesForUrl(url("http://h.com/a/b/c"));
    ASSERT_EQ(sent.size(), 3u);
    // Longer paths come first: "/a/b", then "/a", then "/".
    EXPECT_EQ(HttpCookie::requestHeaderValue(sent), "long=2; mid=3; short=1");

    // Same name, domain and path replaces; Max-Age=0 deletes.
    storage.setCookie(HttpCookie::parseSetCookie("short=new; Path=/", from, now));
    EXPECT_EQ(storage.cookiesForUrl(url("http://h.com/")).at(0)->value(), "new");
    storage.setCookie(HttpCookie::parseSetCookie("mid=x; Path=/a; Max-Age=0", from, now));
    // Max-Age=0 on a stored cookie deletes it, leaving "short" and "long".
    EXPECT_EQ(storage.cookies().size(), 2u);

    // A cookie for another host is not taken from this URL.
    HttpCookie::Properties p;
    p.name = "evil";
    p.value = "1";
    p.domain = "other.com";
    // setCookies drops cookies whose domain the source URL's host does not belong to, so the count
    // stays at 2.
    storage.setCookies({HttpCookie::make(p)}, from);
    EXPECT_EQ(storage.cookies().size(), 2u);

    storage.deleteCookie(*storage.cookies().at(0));
    EXPECT_EQ(storage.cookies().size(), 1u);
    storage.removeAll();
    EXPECT_TRUE(storage.cookies().empty());
}

TEST(HttpCookieStorage, PersistentCookiesSurviveAReopen) {
    std::string folder = tvapp::test::makeTempDir("cookies") + "/store";
    double now = Clock::now();
    Url from = url("https://h.com/");
    {
        // The inner scope destroys this storage before the folder is checked and reopened.
        HttpCookieStorage storage(folder);
        storage.setCookies(
            HttpCookie::cookiesFromSetCookieLines(
                {"session=s", "kept=tab\tand%; Max-Age=3600; Secure; HttpOnly", "gone=1; Max-Age=3600"}, from, now),
            from);
        storage.setCookie(HttpCookie::parseSetCookie("gone=1; Max-Age=0", from, now));
        ASSERT_EQ(storage.cookies().size(), 2u);
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/Cookies.txt").c_str(), &st), 0);
    // The cookie file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    HttpCookieStorage reopened(folder);
    auto all = reopened.cookies();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "kept");
    EXPECT_EQ(all[0]->value(), "tab\tand%");
    EXPECT_TRUE(all[0]->isSecure());
    EXPECT_TRUE(all[0]->isHttpOnly());
    // The cookie is Secure, so it is not sent over http.
    EXPECT_EQ(reopened.cookiesForUrl(url("http://h.com/")).size(), 0u);
    EXPECT_EQ(reopened.cookiesForUrl(from).size(), 1u);

    // A damaged file loses what cannot be read, nothing else, and no error escapes.
    std::string text;
    ASSERT_TRUE(FileUtil::readFile(folder + "/Cookies.txt", text));
    // The appended line does not parse and is dropped; the valid cookie before it stays.
    ASSERT_TRUE(FileUtil::writeFileAtomically(folder + "/Cookies.txt", text + "broken\tline\n", 0600));
    EXPECT_EQ(HttpCookieStorage(folder).cookies().size(), 1u);
    // A file that is all garbage gives an empty storage and no error.
    ASSERT_TRUE(FileUtil::writeFileAtomically(folder + "/Cookies.txt", "garbage", 0600));
    EXPECT_EQ(HttpCookieStorage(folder).cookies().size(), 0u);
}

TEST(HttpCookie, PublicSuffixesAreRefusedAsDomains) {
    struct Case {
        const char* setCookie;
        const char* from;
        const char* domain;  // the stored domain; nullptr: refused
    };
    // A public suffix as Domain is refused from a host under it; one label more is accepted and
    // stored with a leading dot.
    const Case cases[] = {
        {"a=1; Domain=co.uk", "http://www.example.co.uk/", nullptr},
        {"a=1; Domain=com", "http://www.example.com/", nullptr},
        {"a=1; Domain=github.io", "http://me.github.io/", nullptr},
        {"a=1; Domain=example.co.uk", "http://www.example.co.uk/", ".example.co.uk"},
        {"a=1; Domain=me.github.io", "http://x.me.github.io/", ".me.github.io"},
        // The suffix itself as host: kept, but only for that host.
        {"a=1; Domain=co.uk", "http://co.uk/", "co.uk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setCookie) + " from " + c.from);
        auto cookie = HttpCookie::parseSetCookie(c.setCookie, url(c.from), kNow);
        if (!c.domain) {
            EXPECT_EQ(cookie, nullptr);
            continue;
        }
        ASSERT_NE(cookie, nullptr);
        EXPECT_EQ(cookie->domain(), c.domain);
    }
}

namespace {
// Builds n Set-Cookie lines named prefix0 to prefix(n-1), each with value "v" and the given
// attribute text appended.
std::vector<std::string> numberedCookies(const std::string& prefix, int n, const std::string& attributes) {
    std::vector<std::string> lines;
    lines.reserve(size_t(n));
    for (int i = 0; i < n; ++i) lines.push_back(prefix + std::to_string(i) + "=v" + attributes);
    return lines;
}
}  // namespace

TEST(HttpCookieStorage, KeepsTheLimitsBrowsersApply) {
    HttpCookieStorage storage("");
    double now = Clock::now();
    Url from = url("http://www.h.com/");

    // Name and value over 4,096 bytes: refused; at the limit: kept.
    storage.setCookie(HttpCookie::parseSetCookie("big=" + std::string(size_t(90) * 1024, 'x'), from, now));
    // Name "edge" is 4 bytes and the value 4092, so 4 + 4092 = 4096, exactly the limit, and the
    // cookie is kept.
    storage.setCookie(HttpCookie::parseSetCookie("edge=" + std::string(4096 - 4, 'x'), from, now));
    ASSERT_EQ(storage.cookies().size(), 1u);
    EXPECT_EQ(storage.cookies()[0]->name(), "edge");

    // 50 per domain: the oldest of that domain go.
    std::vector<HttpCookieRef> batch;
    batch.reserve(60);
    for (int i = 0; i < 60; ++i)
        batch.push_back(HttpCookie::parseSetCookie("d" + std::to_string(i) + "=v", from, now + 1 + i));
    storage.setCookies(batch, from);
    auto kept = storage.cookiesForUrl(from);
    ASSERT_EQ(kept.size(), HttpCookieStorage::kMaxCookiesPerDomain);
    // With equal paths the order follows creation time, oldest first, so d10 leads and d59 ends.
    EXPECT_EQ(kept.front()->name(), "d10");
    EXPECT_EQ(kept.back()->name(), "d59");

    // 3,000 in all: the oldest anywhere go.
    storage.removeAll();
    // 70 hosts times 50 cookies is 3500, 500 over the limit; each host's batch is one second
    // newer, so the 500 dropped are all of h0 to h9.
    for (int host = 0; host < 70; ++host) {
        Url h = url(("http://h" + std::to_string(host) + ".example.com/").c_str());
        storage.setCookies(HttpCookie::cookiesFromSetCookieLines(numberedCookies("c", 50, ""), h, now + host), h);
    }
    EXPECT_EQ(storage.cookies().size(), HttpCookieStorage::kMaxCookies);
    EXPECT_TRUE(storage.cookiesForUrl(url("http://h0.example.com/")).empty());
    EXPECT_EQ(storage.cookiesForUrl(url("http://h69.example.com/")).size(), 50u);
}

TEST(HttpCookieStorage, AResponseFullOfCookiesIsSavedOnce) {
    std::string folder = tvapp::test::makeTempDir("cookies-burst") + "/store";
    double now = Clock::now();
    Url from = url("https://h.com/");
    {
        HttpCookieStorage storage(folder);
        for (int host = 0; host < 60; ++host) {
            Url h = url(("http://h" + std::to_string(host) + ".example.com/").c_str());
            storage.setCookies(
                HttpCookie::cookiesFromSetCookieLines(numberedCookies("p", 50, "; Max-Age=3600"), h, now), h);
            // flush waits, up to the given limit, for the background writer to finish the file.
            ASSERT_TRUE(storage.flush(30)) << "the cookie file writer did not finish in time";
        }
        // One write per setCookies call: each batch of 50 costs one file write, not fifty.
        EXPECT_EQ(storage.fileWriteCountForTesting(), 60u);
        // Past the limit, the newest replace the oldest, and the file follows.
        storage.setCookies(
            HttpCookie::cookiesFromSetCookieLines(numberedCookies("x", 10, "; Max-Age=60"), from, now + 1), from);
        EXPECT_EQ(storage.cookies().size(), HttpCookieStorage::kMaxCookies);
    }
    HttpCookieStorage reopened(folder);
    EXPECT_EQ(reopened.cookies().size(), HttpCookieStorage::kMaxCookies);
    EXPECT_EQ(reopened.cookiesForUrl(from).size(), 10u);
}

TEST(HttpCookieStorage, ASharedChangeMadeJustBeforeExitIsSaved) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    platform::ScopeExit restoreStyle([&] { GTEST_FLAG_SET(death_test_style, style); });
    // A threadsafe death test re-runs the test binary in a fresh child from this test's start; the
    // previous style is restored on leaving.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, with no shared jar yet
    // The child runs this test again from the start: it takes the parent's folder from the
    // environment it inherits.
    const char* inherited = std::getenv("TVAPP_TEST_COOKIE_EXIT_ROOT");
    // The parent makes the folder; the child inherits its path through the environment, so both
    // use the same root.
    const std::string root = inherited ? inherited : tvapp::test::makeTempDir("cookies-exit");
    ::setenv("TVAPP_TEST_COOKIE_EXIT_ROOT", root.c_str(), 1);
    platform::ScopeExit unset([] { ::unsetenv("TVAPP_TEST_COOKIE_EXIT_ROOT"); });
    // The child slows the file writer and exits right after one change to the shared storage; the
    // change must still reach Cookies.txt for the parent to find it.
    EXPECT_EXIT(
        {
            platform::Paths::setRoot(root);
            HttpCookieFileWriter::setWriteDelayForTesting(0.5);  // the disk is slower than the exit
            HttpCookieStorage::shared().setCookie(
                HttpCookie::parseSetCookie("late=1; Max-Age=3600", url("http://h.com/"), Clock::now()));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string file;
    // The file's folder under the root is not fixed here, so the parent searches for Cookies.txt
    // by name.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().filename() == "Cookies.txt") file = e.path().string();
    ASSERT_FALSE(file.empty()) << "no cookie file under " << root;
    auto kept = HttpCookieStorage(std::filesystem::path(file).parent_path().string()).cookies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->name(), "late");
}
