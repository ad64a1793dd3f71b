// Web views loading pages and pictures over the HTTP client from a loopback server.
#include "src/common/ext/HttpWebResourceLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/network/Charset.h"
#include "platform/network/Url.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/http/HttpDownloadCache.h"
#include "tests/platform/ui/WebPageProbes.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;
using namespace tvapp::test;
using common::http::HttpDownloadCache;
using common::http::HttpWebResourceLoader;

namespace {

// Loads pages and pictures into a UIWebView through HttpWebResourceLoader, which is registered for
// the "http" scheme behind CountingLoader, with a loopback server answering. Journal, as the web
// view's delegate, records every navigation question and how each page ends. Tests wait on its
// `ended` flag, then for the loader's count of answers to reach the number of loads. Only then are
// the rendered window, the server's request log, the download cache or the page address checked.
// SetUp registers the loader before any page loads; TearDown removes every loader and restores the
// global maximum page size, which one test changes.
class Journal : public platform::Object, public UIWebViewDelegate {
public:
    // One entry per ended page, in order: "finish <page title>" or "fail <error code>".
    std::vector<std::string> seen;
    // Every navigation put to shouldStart: "TYPE METHOD URL"; those whose address holds
    // `refuse` are refused.
    std::vector<std::string> asked;
    // Empty refuses nothing; otherwise it is matched as a plain substring of each asked URL.
    std::string refuse;
    // Set by either end callback; tests clear it before each load they wait on.
    bool ended = false;
    // Records every question before deciding. With refuse "/callback", for example, a hop to
    // ".../callback?code=abc" is answered false, so the view must stop there.
    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& r, UIWebViewNavigationType type) override {
        asked.push_back(std::to_string(type) + " " + r.method + " " + r.url);
        return refuse.empty() || r.url.find(refuse) == std::string::npos;
    }
    void webViewDidFinishLoad(UIWebView& w) override {
        // Uses the page title, so tests can tell which page, and which text encoding, was read.
        seen.push_back("finish " + w.pageTitle());
        ended = true;
    }
    void webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& e) override {
        // Only the code is kept; tests compare it, or just the "fail" prefix.
        seen.push_back("fail " + std::to_string(e->code()));
        ended = true;
    }
};

// The real loader, counting its answers so that a test knows when every picture has come or
// failed.
class CountingLoader : public WebResourceLoader {
public:
    // Forwards every call unchanged to the real loader and only wraps the completion.
    explicit CountingLoader(std::shared_ptr<WebResourceLoader> inner) : inner_(std::move(inner)) {}
    // Pictures and style sheets come through here, each counted once its completion runs.
    void load(const std::string& url, size_t maxBytes, Completion done) override {
        inner_->load(url, maxBytes, counted(std::move(done)));
    }
    // The page itself is counted too, which is why a page with two pictures waits for three
    // answers.
    void loadPage(const WebRequest& page, size_t maxBytes, const RedirectHandler& redirect, Completion done) override {
        inner_->loadPage(page, maxBytes, redirect, counted(std::move(done)));
    }
    // An atomic load, so the test can poll it while answers are still coming.
    int answers() const { return count_->load(); }

private:
    // The count goes up before `done` runs. The lambda holds the shared counter rather than this
    // loader, so it may still run after the loader is gone.
    Completion counted(Completion done) const {
        return [count = count_, done = std::move(done)](WebResource r, platform::ErrorRef e) {
            ++*count;
            done(std::move(r), std::move(e));
        };
    }
    std::shared_ptr<WebResourceLoader> inner_;
    std::shared_ptr<std::atomic<int>> count_ = std::make_shared<std::atomic<int>>(0);  // outlives late answers
};

const std::string kArticle = article("/img/red.png", "green.png");

class HttpWebResourceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache = HttpDownloadCache::create();
        // A fresh temporary folder for each test, so no picture is found in the cache from an
        // earlier run.
        cache->setStoragePath(makeTempDir("webcache") + "/root");
        loader = std::make_shared<CountingLoader>(HttpWebResourceLoader::create(cache));
        // Registering before any page loads makes every http fetch of the web view go through the
        // counting wrapper.
        WebResourceLoading::registerLoader("http", loader);
        server.route("/news/1.html", TestResponse::text(kArticle, 200, "text/html; charset=utf-8"));
        // Both pictures are 60×40 solid colours, one red and one green, so pixel counts can tell
        // them apart.
        server.route("/img/red.png", TestResponse::text(solidPNG(60, 40, 255, 0, 0), 200, "image/png"));
        server.route("/news/green.png", TestResponse::text(solidPNG(60, 40, 0, 255, 0), 200, "image/png"));
        window = UIWindow::create(CGRectMake(0, 0, 320, 480));
        web = UIWebView::create(CGRectMake(0, 0, 320, 480));
        // Window and view are both 320×480; the view must sit in a visible window to be rendered.
        web->setDelegate(journal);
        window->addSubview(web);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window->setHidden(true);
        WebResourceLoading::removeAllLoadersForTesting();
        // setMaximumPageBytes is set on the class, so the default is restored here for the tests
        // that follow.
        UIWebView::setMaximumPageBytes(UIWebView::kDefaultMaximumPageBytes);
        pumpPending();
    }
    // Waits for the page's end and then for every load through the network to answer.
    void waitForPage(int loads) {
        // First the page itself ends. Pictures can still be on their way after that, so the count
        // of answers is polled separately; `>=` lets extra answers through.
        ASSERT_TRUE(pumpUntil([&] { return journal->ended; })) << "the page never ended";
        ASSERT_TRUE(pumpUntil([&] { return loader->answers() >= loads; })) << "pictures still loading";
        pumpPending();
    }

    HttpTestServer server;
    std::shared_ptr<HttpDownloadCache> cache;
    std::shared_ptr<CountingLoader> loader;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIWebView> web;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(HttpWebResourceLoaderTest, AnArticleFromTheServerDrawsWithItsPictures) {
    web->loadRequest(server.url("/news/1.html"));
    waitForPage(3);  // the page and two pictures
    ASSERT_EQ(journal->seen, (std::vector<std::string>{"finish 晚间新闻"}));
    auto img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(Snapshot::writePNG(*window, snapshotPath("web-article-from-server.png")));
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 40), isDark), 200);
    // 120 * 80 * 4 * 9 / 10 works out to 34560 pixels that must be red, and the same threshold
    // applies to green below.
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 480), isRed), 120 * 80 * 4 * 9 / 10);
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 480), isGreen), 120 * 80 * 4 * 9 / 10);
    auto link = web->frameOfLinkWithText("播放视频 Play video");
    ASSERT_TRUE(link.has_value());
    // The link's own frame must hold link-coloured pixels, which shows the text was laid out as a
    // link.
    EXPECT_GT(countPixels(*img, *link, isLinkBlue), 50);
    // The pictures went through the download cache.
    EXPECT_TRUE(cache->cachedResponseDataForURL(*platform::net::Url::parse(server.url("/img/red.png"))).has_value());
    EXPECT_TRUE(cache->cachedResponseDataForURL(*platform::net::Url::parse(server.url("/news/green.png"))).has_value());
}

TEST_F(HttpWebResourceLoaderTest, WithTheServerStoppedTheTextDrawsAndThePictureBoxesStayEmpty) {
    std::string base = server.url("/news/1.html");
    // With the server gone, the page comes from loadHTMLString, so only the two pictures go
    // through the loader. Both fail, and two answers are awaited.
    server.stop();
    web->loadHTMLString(kArticle, base);
    waitForPage(2);
    ASSERT_EQ(journal->seen, (std::vector<std::string>{"finish 晚间新闻"}));
    auto img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(Snapshot::writePNG(*window, snapshotPath("web-article-server-stopped.png")));
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 40), isDark), 200);
    EXPECT_GT(countPixels(*img, CGRectMake(0, 40, 320, 60), isDark), 200);
    // No picture colour may appear at all: failed pictures draw nothing.
    EXPECT_EQ(countPixels(*img, CGRectMake(0, 0, 320, 480), isRed), 0);
    EXPECT_EQ(countPixels(*img, CGRectMake(0, 0, 320, 480), isGreen), 0);
    auto link = web->frameOfLinkWithText("播放视频 Play video");
    ASSERT_TRUE(link.has_value());
    EXPECT_GT(link->origin.y, 2 * 80);  // below both empty boxes
}

TEST_F(HttpWebResourceLoaderTest, PagesByAddress) {
    // The page is encoded as GBK and declared so in Content-Type; its title reads back correctly
    // only if the declared charset is honoured.
    std::string gbk = *platform::net::Charset::named("gbk")->encode("<title>新闻中心</title><p>正文</p>");
    server.route("/gbk", TestResponse::text(gbk, 200, "text/html; charset=GBK"));
    server.route("/missing", TestResponse::text("<title>Not here</title>", 404, "text/html"));
    // 9u << 20 is 9437184 bytes of 'a', sent with its length announced. With the default limit
    // this page is expected to fail, so the default lies below that size.
    TestResponse big = TestResponse::text(std::string(9u << 20, 'a'), 200, "text/html");
    server.route("/big", big);
    TestResponse chunked = TestResponse::text(std::string(5000, 'b'), 200, "text/html");
    // The chunked body of 5000 bytes carries no length, so the 1000-byte limit of its case can
    // only be caught while the body arrives.
    chunked.chunked = true;
    server.route("/chunked", chunked);
    server.route("/moved", TestResponse::text("", 302).header("Location", "/gbk"));

    struct Case {
        std::string url;
        // A limit of 0 here means the view's default, not a limit of zero bytes.
        size_t limit;  // 0: the default
        std::string want;
    } cases[] = {
        {server.url("/gbk"), 0, "finish 新闻中心"},
        {server.url("/missing"), 0, "finish Not here"},  // error pages show, as in a browser
        {server.url("/moved"), 0, "finish 新闻中心"},
        {server.url("/big"), 0, "fail -1103"},         // announced length past the limit
        {server.url("/chunked"), 1000, "fail -1103"},  // no length: counted on arrival
        {"http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/", 0, "fail"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Set before every case, so one case's limit never lingers into the next.
        UIWebView::setMaximumPageBytes(c.limit ? c.limit : UIWebView::kDefaultMaximumPageBytes);
        journal->seen.clear();
        journal->ended = false;
        web->loadRequest(c.url);
        ASSERT_TRUE(pumpUntil([&] { return journal->ended; })) << "the page never ended";
        ASSERT_EQ(journal->seen.size(), 1u);
        // Only a prefix is compared, so the closed-port case passes with any "fail" code.
        EXPECT_EQ(journal->seen[0].substr(0, c.want.size()), c.want);
    }
    // The redirect's target is the page's address.
    web->loadRequest(server.url("/moved"));
    journal->ended = false;
    ASSERT_TRUE(pumpUntil([&] { return journal->ended; }));
    // After a redirect, pageURL reports the redirect's target, not the address that was asked for.
    EXPECT_EQ(web->pageURL(), server.url("/gbk"));
}

// Each hop of a redirect chain is put to the delegate before it is fetched: a refused one never
// reaches the server and ends the load with "Frame load interrupted" (102); a hop to a scheme
// no loader serves is asked about first too. The page keeps the fragment it was asked with.
TEST_F(HttpWebResourceLoaderTest, EveryRedirectHopIsOfferedBeforeItIsFetched) {
    // Two hops lead from /start to /callback, whose query carries code=abc. /away redirects to a
    // scheme that no loader serves.
    server.route("/start", TestResponse::text("", 302).header("Location", "/next"));
    server.route("/next", TestResponse::text("", 302).header("Location", "/callback?code=abc"));
    server.route("/callback", TestResponse::text("<title>到达</title>", 200, "text/html; charset=utf-8"));
    server.route("/away", TestResponse::text("", 302).header("Location", "tvapp-test://done?code=abc"));
    const std::string start = server.url("/start"), next = server.url("/next"), callback = server.url("/callback");
    // Redirect hops are asked about as type Other with GET; every expected entry begins with this
    // text.
    const std::string other = std::to_string(UIWebViewNavigationTypeOther) + " GET ";
    struct Case {
        const char* name;
        std::string url, refuse;
        std::vector<std::string> asked;
        std::string outcome;
        std::vector<std::string> fetched;
        std::string pageURL;
    } cases[] = {
        {"all allowed",
         start,
         "",
         {other + start, other + next, other + callback + "?code=abc"},
         "finish 到达",
         {"/start", "/next", "/callback"},
         callback + "?code=abc"},
        {"the last refused",
         start,
         "/callback",
         {other + start, other + next, other + callback + "?code=abc"},
         "fail 102",
         {"/start", "/next"},
         ""},
        {"the fragment kept",
         start + "#top",
         "",
         {other + start + "#top", other + next + "#top", other + callback + "?code=abc#top"},
         "finish 到达",
         {"/start", "/next", "/callback"},
         callback + "?code=abc#top"},
        {"another scheme refused",
         server.url("/away"),
         "tvapp-test:",
         {other + server.url("/away"), other + "tvapp-test://done?code=abc"},
         "fail 102",
         {"/away"},
         ""},
        {"another scheme allowed",
         server.url("/away"),
         "",
         {other + server.url("/away"), other + "tvapp-test://done?code=abc"},
         "fail -1002",
         {"/away"},
         ""},
    };
    // Each case starts with an empty server log, empty journal lists and its own refuse text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        journal->seen.clear();
        journal->asked.clear();
        journal->ended = false;
        journal->refuse = c.refuse;
        web->loadRequest(c.url);
        ASSERT_TRUE(pumpUntil([&] { return journal->ended; })) << "the page never ended";
        // Lets any work queued after the end run before the lists are compared.
        pumpPending();
        EXPECT_EQ(journal->asked, c.asked);
        EXPECT_EQ(journal->seen, std::vector<std::string>{c.outcome});
        std::vector<std::string> fetched;
        // path() drops the query, so the fetch of /callback?code=abc is listed as "/callback".
        for (const auto& r : server.requests()) fetched.push_back(r.path());
        EXPECT_EQ(fetched, c.fetched);
        // Failed cases leave the page address unchecked.
        if (!c.pageURL.empty()) {
            EXPECT_EQ(web->pageURL(), c.pageURL);
        }
    }
}

// A form's POST goes out with its body; the 303 after it is fetched as a GET, offered first.
TEST_F(HttpWebResourceLoaderTest, AFormPostKeepsItsBody) {
    server.route("/form", TestResponse::text("", 303).header("Location", "/thanks"));
    server.route("/thanks", TestResponse::text("<title>谢谢</title>", 200, "text/html; charset=utf-8"));
    // The body arrives as form data that is already percent-escaped, and it is sent unchanged.
    web->submitForm(server.url("/form"), "name=%E5%BC%A0%E4%B8%89&agree=1");
    ASSERT_TRUE(pumpUntil([&] { return journal->ended; })) << "the page never ended";
    EXPECT_EQ(journal->seen, std::vector<std::string>{"finish 谢谢"});
    // The POST is asked about as a form submission. The GET that follows the 303 is asked about as
    // Other, before it is fetched.
    EXPECT_EQ(journal->asked, (std::vector<std::string>{
                                  std::to_string(UIWebViewNavigationTypeFormSubmitted) + " POST " + server.url("/form"),
                                  std::to_string(UIWebViewNavigationTypeOther) + " GET " + server.url("/thanks")}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "name=%E5%BC%A0%E4%B8%89&agree=1");
    // A missing header reads as an empty text, so the comparison fails instead of throwing.
    EXPECT_EQ(requests[0].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].method, "GET");
    // The 303 turns the POST into a bodiless GET.
    EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(HttpWebResourceLoaderTest, StyleSheetsFromTheServerApplyOnceTheyArrive) {
    server.route("/css/site.css", TestResponse::text("@import '/css/colors.css'; body { margin: 0 }", 200, "text/css"));
    server.route("/css/colors.css", TestResponse::text(".box { height: 200px; background: #00ff00 }", 200, "text/css"));
    // The relative href resolves to /css/site.css, whose @import pulls in /css/colors.css; the box
    // gets its height and colour only from that second sheet.
    server.route("/styled.html", TestResponse::text("<link rel=stylesheet href='css/site.css'><div class=box></div>",
                                                    200, "text/html"));
    web->loadRequest(server.url("/styled.html"));
    waitForPage(3);  // the page, its sheet and the sheet that one imports
    auto img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    // 320 * 200 * 4 * 9 / 10 works out to 230400 green pixels over the box's area.
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 200), isGreen), 320 * 200 * 4 * 9 / 10);
    // site.css sets a zero body margin, so the document is exactly as tall as the 200-pixel box.
    EXPECT_EQ(web->documentSize().height, 200);
}

}  // namespace
