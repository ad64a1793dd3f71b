/*
 * Drives UIWebView through a table of scripted pages registered with the static setPage and
 * records each delegate callback as one line in WebLog. Tests compare the exact sequence of
 * questions, starts, finishes and failures. A load asks the delegate and starts at once, but
 * finishing or failing waits for the next run-loop turn, so each test calls turn() before checking
 * results. SetUp registers three pages; single tests add error entries, redirects, a script
 * handler or local files. Together they cover history, links, forms, cancellation and URL
 * resolution.
 */
#include "platform/ui/UIWebView.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/Automation.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;

namespace {

// Delegate that records each callback as a string in seen. It refuses should-start questions for
// URLs beginning with refusePrefix and keeps the last error so a test can read its description.
class WebLog : public platform::Object, public UIWebViewDelegate {
public:
    std::vector<std::string> seen;
    std::string refusePrefix;
    platform::ErrorRef lastError;

    // Maps navigation types to the short words used in the expected log lines. A type not listed,
    // as a plain loadRequest gives, logs as other.
    static const char* type(UIWebViewNavigationType t) {
        switch (t) {
            case UIWebViewNavigationTypeLinkClicked: return "link";
            case UIWebViewNavigationTypeFormSubmitted: return "form";
            case UIWebViewNavigationTypeBackForward: return "backforward";
            case UIWebViewNavigationTypeReload: return "reload";
            case UIWebViewNavigationTypeFormResubmitted: return "resubmit";
            default: return "other";
        }
    }
    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& r, UIWebViewNavigationType t) override {
        seen.push_back(std::string("should ") + type(t) + " " + r.url);
        return refusePrefix.empty() || r.url.rfind(refusePrefix, 0) != 0;
    }
    void webViewDidStartLoad(UIWebView& w) override { seen.push_back("start " + w.request().url); }
    void webViewDidFinishLoad(UIWebView& w) override {
        seen.push_back("finish " + w.pageURL() + " \"" + w.stringByEvaluatingJavaScriptFromString("document.title") +
                       "\"");
    }
    void webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& e) override {
        lastError = e;
        // Logs domain and numeric code, e.g. fail NSURLErrorDomain -1001 for the timed-out table
        // entry.
        seen.push_back("fail " + e->domain() + " " + std::to_string(e->code()));
    }
};

using Lines = std::vector<std::string>;

class WebViewTest : public tvapp::test::ScreenTest {
protected:
    // As member initialisers, each test gets a fresh 320 x 416 view and a fresh log; the log is
    // attached in SetUp after the base fixture has run.
    std::shared_ptr<UIWebView> web = UIWebView::create(CGRectMake(0, 0, 320, 416));
    std::shared_ptr<WebLog> log = std::make_shared<WebLog>();
    void SetUp() override {
        ScreenTest::SetUp();
        web->setDelegate(log);
        // As these tests use them, the entry fields are title, markup, error to fail with, and
        // redirect target. Page A has a same-page #top link and a relative /b link. Page B leaves
        // the title field empty, so its title comes from <title> with &amp; decoded. Page C has a
        // title but no markup.
        UIWebView::setPage("http://tv.example/a",
                           {"Page A", "<p>A <a href=\"/b\">to b</a> <a href=\"#top\">top</a></p>", nullptr, ""});
        UIWebView::setPage("http://tv.example/b",
                           {"", "<html><head><title>Page &amp; B</title></head></html>", nullptr, ""});
        UIWebView::setPage("http://tv.example/c", {"Page C", "", nullptr, ""});
    }
};

TEST_F(WebViewTest, AScriptedPageStartsNowAndFinishesOnTheNextTurn) {
    web->loadRequest("http://tv.example/a");
    EXPECT_EQ(log->seen, (Lines{"should other http://tv.example/a", "start http://tv.example/a"}));
    EXPECT_TRUE(web->isLoading());
    // While the load is still pending the title reads empty; it appears only after the finish.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    turn();
    EXPECT_EQ(log->seen.back(), "finish http://tv.example/a \"Page A\"");
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
    // The title can also come from the page's own <title>.
    web->loadRequest("http://tv.example/b");
    turn();
    EXPECT_EQ(web->pageTitle(), "Page & B");
}

TEST_F(WebViewTest, FailuresFromTheTableUnknownHostsAndOtherSchemes) {
    UIWebView::setPage("http://tv.example/down",
                       {"", "", platform::Error::make(platform::kURLErrorDomain, -1001, "timed out"), ""});
    web->loadRequest("http://tv.example/down");
    turn();
    EXPECT_EQ(log->seen.back(), "fail NSURLErrorDomain -1001");
    // A host absent from the page table still fails on the next turn, here with -1003, instead of
    // loading anything.
    web->loadRequest("http://nowhere.example/");
    turn();
    EXPECT_EQ(log->seen.back(), "fail NSURLErrorDomain -1003");
    // A custom scheme is put to the delegate; refused, nothing else happens.
    log->seen.clear();
    log->refusePrefix = "tvapp:";
    // When the delegate refuses, only the question is logged: no start and no failure follow.
    web->loadRequest("tvapp://callback?code=42");
    turn();
    EXPECT_EQ(log->seen, (Lines{"should other tvapp://callback?code=42"}));
    // Allowed, it cannot load.
    log->refusePrefix.clear();
    web->loadRequest("tvapp://callback?code=42");
    turn();
    EXPECT_EQ(log->seen.back(), "fail NSURLErrorDomain -1002");
    // None of the failed or refused loads entered history.
    EXPECT_TRUE(web->historyURLs().empty());
}

TEST_F(WebViewTest, HistoryGoesBackAndForward) {
    for (const char* u : {"http://tv.example/a", "http://tv.example/b", "http://tv.example/c"}) {
        web->loadRequest(u);
        turn();
    }
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
    log->seen.clear();
    // goBack asks the delegate with the backforward type, then loads b through the full start and
    // finish sequence.
    web->goBack();
    turn();
    EXPECT_EQ(log->seen, (Lines{"should backforward http://tv.example/b", "start http://tv.example/b",
                                "finish http://tv.example/b \"Page & B\""}));
    EXPECT_TRUE(web->canGoForward());
    web->goBack();
    turn();
    EXPECT_FALSE(web->canGoBack());
    web->goForward();
    turn();
    EXPECT_EQ(web->pageURL(), "http://tv.example/b");
    // After back, back, forward, the 0-based index points at b, the middle of the three entries.
    EXPECT_EQ(web->historyIndex(), 1);
    // A new page drops the forward history.
    web->loadRequest("http://tv.example/a");
    turn();
    EXPECT_EQ(web->historyURLs(), (Lines{"http://tv.example/a", "http://tv.example/b", "http://tv.example/a"}));
    EXPECT_FALSE(web->canGoForward());
    log->seen.clear();
    web->reload();
    turn();
    EXPECT_EQ(log->seen.front(), "should reload http://tv.example/a");
    // reload asks with the reload type and reloads the current entry without appending, so the
    // count stays 3.
    EXPECT_EQ(web->historyURLs().size(), 3u);
}

TEST_F(WebViewTest, LinksFragmentsAndForms) {
    web->loadRequest("http://tv.example/a");
    turn();
    log->seen.clear();
    // A jump within the page is only a question.
    EXPECT_TRUE(Automation::tapLink(web, "top"));
    EXPECT_EQ(log->seen, (Lines{"should link http://tv.example/a#top"}));
    EXPECT_EQ(web->pageURL(), "http://tv.example/a#top");
    EXPECT_FALSE(web->isLoading());
    // A link resolves against the page.
    EXPECT_TRUE(Automation::tapLink(web, "to b"));
    EXPECT_EQ(log->seen.back(), "start http://tv.example/b");
    turn();
    // tapLink reports false when no link carries the given text.
    EXPECT_FALSE(Automation::tapLink(web, "missing"));
    // The action resolves like a link and goes out as a POST with the given body. The question is
    // second-last because the start line follows it at once.
    web->submitForm("/c", "user=a");
    EXPECT_EQ(log->seen[log->seen.size() - 2], "should form http://tv.example/c");
    EXPECT_EQ(web->request().method, "POST");
    EXPECT_EQ(web->request().body, "user=a");
}

TEST_F(WebViewTest, RedirectsArePutToTheDelegate) {
    // The authorize page redirects to the callback. The delegate is asked about the target with
    // the other type, and only one start line appears because the redirect continues the same
    // load.
    UIWebView::setPage("https://api.example/oauth2/authorize",
                       {"", "", nullptr, "http://tv.example/callback?code=abc"});
    UIWebView::setPage("http://tv.example/callback?code=abc", {"done", "", nullptr, ""});
    web->loadRequest("https://api.example/oauth2/authorize");
    turn();
    EXPECT_EQ(log->seen,
              (Lines{"should other https://api.example/oauth2/authorize", "start https://api.example/oauth2/authorize",
                     "should other http://tv.example/callback?code=abc",
                     "finish http://tv.example/callback?code=abc \"done\""}));
    // Refusing the redirect interrupts the load.
    log->seen.clear();
    // Refusing the callback URL stops the load part-way. The failure comes in WebKitErrorDomain
    // with code 102, apart from the network codes.
    log->refusePrefix = "http://tv.example/callback";
    web->loadRequest("https://api.example/oauth2/authorize");
    turn();
    EXPECT_EQ(log->seen.back(), "fail WebKitErrorDomain 102");
    EXPECT_EQ(log->lastError->localizedDescription(), "Frame load interrupted");
    // A page that redirects to itself ends at the redirect limit.
    log->seen.clear();
    log->refusePrefix.clear();
    // /loop resolves to the page itself, so the load keeps redirecting until the view gives up
    // with -1007.
    UIWebView::setPage("http://tv.example/loop", {"", "", nullptr, "/loop"});
    web->loadRequest("http://tv.example/loop");
    turn();
    EXPECT_EQ(log->seen.back(), "fail NSURLErrorDomain -1007");
}

TEST_F(WebViewTest, ANewLoadCancelsThePendingOne) {
    web->loadRequest("http://tv.example/a");
    // The new load is put to the delegate before the first is dropped. The log shows the question
    // for c, then a's cancellation as -999, then c's own start and finish.
    web->loadRequest("http://tv.example/c");
    turn();
    EXPECT_EQ(log->seen, (Lines{"should other http://tv.example/a", "start http://tv.example/a",
                                "should other http://tv.example/c", "fail NSURLErrorDomain -999",
                                "start http://tv.example/c", "finish http://tv.example/c \"Page C\""}));
    web->loadRequest("http://tv.example/a");
    // stopLoading fails the pending load with the same -999, and pageURL stays at c because a
    // never finished.
    web->stopLoading();
    turn();
    EXPECT_EQ(log->seen.back(), "fail NSURLErrorDomain -999");
    EXPECT_EQ(web->pageURL(), "http://tv.example/c");
}

TEST_F(WebViewTest, HtmlStringsAndLocalFiles) {
    // With an empty base URL the page reports about:blank as its address.
    web->loadHTMLString("<title>本地</title><body>你好</body>", "");
    turn();
    EXPECT_EQ(log->seen.back(), "finish about:blank \"本地\"");
    EXPECT_EQ(htmlText(web->pageHTML()), "你好");

    std::string dir = tvapp::test::makeTempDir("web");
    std::ofstream(dir + "/page.html") << "<html><title>File page</title><p>text</p></html>";
    web->loadRequest("file://" + dir + "/page.html");
    turn();
    EXPECT_EQ(web->pageTitle(), "File page");
    // A file path that does not exist fails with -1100.
    web->loadRequest("file://" + dir + "/missing.html");
    turn();
    EXPECT_EQ(log->seen.back(), "fail NSURLErrorDomain -1100");
    // Going back to a string page loads the string again.
    web->goBack();
    turn();
    web->goBack();
    turn();
    EXPECT_EQ(web->pageTitle(), "本地");
}

TEST_F(WebViewTest, ScriptsBeyondTheTitleGoToTheHook) {
    web->loadRequest("http://tv.example/a");
    turn();
    // Without a handler the view answers location.href with the page address, accepting the
    // trailing semicolon. A script it does not know gives an empty string.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.location.href;"), "http://tv.example/a");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.innerHTML"), "");
    // The handler is installed through the class, not through this view. From then on, scripts the
    // view does not answer itself go to it.
    UIWebView::setScriptHandler([](UIWebView& w, const std::string& script) {
        return script == "document.body.innerHTML" ? w.pageHTML() : std::string("?");
    });
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.body.innerHTML"), web->pageHTML());
}

// "document.getElementById('x').innerHTML" reads the element's content from the parsed page:
// what the parser makes of the markup (entities, implied ends), not the text as written.
TEST_F(WebViewTest, AnElementsInnerHTMLComesFromTheParsedPage) {
    // The markup mixes an escaped entity, a <br>, a <p> closed only by the next <p>, padded text
    // in a div, an unquoted id and an empty element.
    web->loadHTMLString(
        "<html><body><div id=\"note\">核对码 <b>A&amp;B</b><br>末行</div>"
        "<p id='open'>未闭合<p>下一段<div id=\"oauth_pin\">  4821 </div><pre id=empty></pre></body></html>",
        "http://tv.example/page");
    turn();
    const struct {
        const char* script;
        const char* want;
    } cases[] = {
        {"document.getElementById('note').innerHTML", "核对码 <b>A&amp;B</b><br>末行"},
        {"document.getElementById(\"open\").innerHTML;", "未闭合"},
        {"document.getElementById('oauth_pin').innerHTML", "  4821 "},
        {"document.getElementById('empty').innerHTML", ""},
        {"document.getElementById('missing').innerHTML", ""},
        {"document.getElementById('note\").innerHTML", ""},  // not a script we read: the hook's
    };
    // Each script is compared exactly and printed on failure. For open, the implied end limits the
    // result to the first paragraph's text. Single or double quotes and a trailing semicolon are
    // all read, but mismatched quotes are not.
    for (const auto& c : cases) EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(c.script), c.want) << c.script;
}

// A relative path replaces the last segment and drops query and fragment (a/b + c gives a/c). A
// leading slash replaces the whole path, and ?q or #frag replaces only that part. // keeps the
// base scheme, a bare host gains a slash, another scheme passes through unchanged, and an empty
// href returns the base.
TEST(WebViewURLs, ResolveAgainstThePage) {
    struct Case {
        const char *base, *href, *want;
    } cases[] = {
        {"http://h.example/a/b?x=1#f", "c", "http://h.example/a/c"},
        {"http://h.example/a/b", "/root", "http://h.example/root"},
        {"http://h.example/a/b", "?q=2", "http://h.example/a/b?q=2"},
        {"http://h.example/a/b#old", "#new", "http://h.example/a/b#new"},
        {"https://h.example/a", "//cdn.example/x", "https://cdn.example/x"},
        {"http://h.example", "page", "http://h.example/page"},
        {"http://h.example/a", "sinaweibo://x", "sinaweibo://x"},
        {"http://h.example/a", "", "http://h.example/a"},
    };
    for (auto& c : cases) EXPECT_EQ(UIWebView::resolveURL(c.base, c.href), c.want) << c.base << " + " << c.href;
}

}  // namespace
