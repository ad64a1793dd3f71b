// The web view's drawn pages: what a person sees and taps, and pages that try to break it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CGImage.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WebResourceLoader.h"
#include "tests/platform/ui/HeapUse.h"
#include "tests/platform/ui/ScreenTestSupport.h"
#include "tests/platform/ui/WebPageProbes.h"
#include "tests/support/TestEnvironment.h"

using namespace platform::ui;

namespace {

// Records each delegate callback as one line of text so tests can compare the whole sequence as
// strings; `allow` is the answer to every navigation request, and `error` keeps the last failure.
class Journal : public platform::Object, public UIWebViewDelegate {
public:
    std::vector<std::string> seen;
    bool allow = true;
    platform::ErrorRef error;
    // Logs "link <url>" for a clicked link and "other <url>" for any other navigation type, before
    // returning `allow`, so a refused request still appears in `seen`.
    bool webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& r, UIWebViewNavigationType t) override {
        seen.push_back((t == UIWebViewNavigationTypeLinkClicked ? "link " : "other ") + r.url);
        return allow;
    }
    // Tests compare the last entry with "finish " plus the address they loaded under, so this line
    // marks a successful load.
    void webViewDidFinishLoad(UIWebView& w) override { seen.push_back("finish " + w.pageURL()); }
    // The error object is kept so a test can read its description; only its numeric code is
    // logged, e.g. "fail -1103".
    void webViewDidFailLoadWithError(UIWebView&, const platform::ErrorRef& e) override {
        error = e;
        seen.push_back("fail " + std::to_string(e->code()));
    }
};

using namespace tvapp::test;

class WebPageRenderingTest : public tvapp::test::ScreenTest {
protected:
    // Loaders registered by earlier tests are removed first, so picture schemes without a loader
    // really have none. The delegate is set before the view is added and shown, so the first load
    // is already journaled.
    void SetUp() override {
        ScreenTest::SetUp();
        WebResourceLoading::removeAllLoadersForTesting();
        window = UIWindow::create(CGRectMake(0, 0, 320, 480));
        web = UIWebView::create(CGRectMake(0, 0, 320, 480));
        web->setDelegate(journal);
        window->addSubview(web);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The page byte limit is set through a static call and outlives a test, so it is restored
        // here; otherwise a test that lowers it would make later pages fail.
        UIWebView::setMaximumPageBytes(UIWebView::kDefaultMaximumPageBytes);
        window->setHidden(true);
        ScreenTest::TearDown();
    }
    // Tests read the journal right after this returns, so they depend on turn() letting the load
    // reach its finish or fail callback.
    void show(const std::string& html, const std::string& base = "http://tv.example/news/1.html") {
        web->loadHTMLString(html, base);
        turn();
    }
    // The PNG is written only when rendering produced an image; the image, possibly null, is
    // returned either way and callers assert it is not null.
    CGImageRef snapshot(const std::string& name) {
        auto img = Snapshot::render(*window);
        if (img) {
            EXPECT_TRUE(Snapshot::writePNG(*window, snapshotPath(name)));
        }
        return img;
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIWebView> web;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(WebPageRenderingTest, AnArticleDrawsItsTitleTextPicturesAndLink) {
    show(article(pngDataURL(solidPNG(60, 40, 255, 0, 0)), pngDataURL(solidPNG(60, 40, 0, 255, 0))));
    ASSERT_EQ(journal->seen.back(), "finish http://tv.example/news/1.html");
    auto img = snapshot("web-article.png");
    ASSERT_NE(img, nullptr);
    // The title on the first line, the body text below it.
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 40), isDark), 200);
    EXPECT_GT(countPixels(*img, CGRectMake(0, 40, 320, 60), isDark), 200);
    // Each picture fills its 120 x 80 box (drawn at twice the size).
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 480), isRed), 120 * 80 * 4 * 9 / 10);
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 480), isGreen), 120 * 80 * 4 * 9 / 10);
    // The link in its colour, where the page says it is.
    auto link = web->frameOfLinkWithText("播放视频 Play video");
    ASSERT_TRUE(link.has_value());
    EXPECT_GT(countPixels(*img, *link, isLinkBlue), 50);
    // A 40-point band starting 4 points below the link must hold no dark pixels, so nothing of the
    // article is drawn under the link.
    EXPECT_EQ(countPixels(*img, CGRectMake(0, CGRectGetMaxY(*link) + 4, 320, 40), isDark), 0);
}

TEST_F(WebPageRenderingTest, PicturesThatCannotBeHadLeaveEmptyBoxes) {
    // Broken bytes, a scheme nobody loads and an address without a loader.
    show(article("data:image/png;base64,iVBORw0KGgoAAAA", "cache-image://aHR0cDovL3gueS9hLnBuZw"));
    ASSERT_EQ(journal->seen.back(), "finish http://tv.example/news/1.html");
    auto img = snapshot("web-article-no-pictures.png");
    ASSERT_NE(img, nullptr);
    // No red pixel anywhere: a picture whose bytes are broken draws nothing, not even part of an
    // image.
    EXPECT_EQ(countPixels(*img, CGRectMake(0, 0, 320, 480), isRed), 0);
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 40), isDark), 200);
    // The boxes keep their room: the link sits below both.
    auto link = web->frameOfLinkWithText("播放视频 Play video");
    ASSERT_TRUE(link.has_value());
    // The link's top must lie below 160 points, two 80-point boxes, so both empty boxes still took
    // their full height.
    EXPECT_GT(link->origin.y, 2 * 80);
}

TEST_F(WebPageRenderingTest, ATapOnADrawnLinkAsksTheDelegateWithItsAbsoluteAddress) {
    // A link followed by plain text, a 1000-point spacer that pushes the second link below the
    // 480-point window, and a picture inside a link with the application's own scheme.
    show(
        "<body style='margin:0'><p><a href='2.html'>Next story</a> and plain text</p>"
        "<div style='height:1000px'></div><p><a href='/live?ch=1'>Live</a></p>"
        "<p><a href='image://aHR0cDovL3R2LmV4YW1wbGUvYS5qcGc'><img src='x.png' width=40 height=40></a></p></body>");
    // Entries from loading the page itself are dropped, so only the taps' requests are compared.
    journal->seen.clear();
    // With every request refused, the view stays on this page, so the link frames measured below
    // remain valid.
    journal->allow = false;  // the application handles its own schemes in place

    auto next = web->frameOfLinkWithText("Next story");
    ASSERT_TRUE(next.has_value());
    ASSERT_TRUE(Automation::tapPoint(CGPointMake(CGRectGetMidX(*next), CGRectGetMidY(*next))));
    EXPECT_EQ(journal->seen, (std::vector<std::string>{"link http://tv.example/news/2.html"}));

    // Plain text is no link.
    journal->seen.clear();
    // Thirty points right of the link's end lands on the trailing plain text of the same line; the
    // tap itself succeeds but no request reaches the delegate.
    EXPECT_TRUE(Automation::tapPoint(CGPointMake(CGRectGetMaxX(*next) + 30, CGRectGetMidY(*next))));
    EXPECT_TRUE(journal->seen.empty());

    // Below the fold: scrolled into view, then tapped where it is drawn now.
    web->scrollView()->setContentOffset(CGPointMake(0, 900));
    auto live = web->frameOfLinkWithText("Live");
    ASSERT_TRUE(live.has_value());
    EXPECT_LT(live->origin.y, 480);
    ASSERT_TRUE(Automation::tapPoint(CGPointMake(CGRectGetMidX(*live), CGRectGetMidY(*live))));
    // A root-relative '/live?ch=1' keeps only the scheme and host of the base, dropping its whole
    // path.
    EXPECT_EQ(journal->seen, (std::vector<std::string>{"link http://tv.example/live?ch=1"}));

    // A picture inside a link is the link.
    journal->seen.clear();
    // The 40 x 40 picture is in the paragraph below the Live link, so x 20 and 40 points under
    // that link's bottom is expected to hit it.
    ASSERT_TRUE(Automation::tapPoint(CGPointMake(20, CGRectGetMaxY(*live) + 40)));
    // An address with the application's own scheme reaches the delegate exactly as written, not
    // resolved against the base.
    EXPECT_EQ(journal->seen, (std::vector<std::string>{"link image://aHR0cDovL3R2LmV4YW1wbGUvYS5qcGc"}));

    // A <base> element moves where relative links point.
    journal->allow = true;
    // Requests are allowed again before this load, so the tapped link below may start a new load.
    show("<head><base href='http://other.example/dir/'></head><a href='x.html'>Based</a>");
    journal->seen.clear();
    // The expected address joins 'x.html' to the <base> href, not to the document's base address
    // passed to show().
    EXPECT_TRUE(web->tapLinkWithText("Based"));
    EXPECT_EQ(journal->seen, (std::vector<std::string>{"link http://other.example/dir/x.html"}));

    // Allowed, a tapped link loads like any page.
    EXPECT_TRUE(web->isLoading());
    EXPECT_FALSE(web->tapLinkWithText("No such link"));
}

TEST_F(WebPageRenderingTest, ThePageHeightDrivesTheScrollViewContentSize) {
    // A 1500-point block with zero body margin gives a document exactly 1500 tall, which the
    // scroll view takes as its content height; the width follows the 320-point view.
    show("<body style='margin:0'><div style='height:1500px; background:#00ff00'></div></body>");
    EXPECT_EQ(web->scrollView()->contentSize().height, 1500);
    EXPECT_EQ(web->scrollView()->contentSize().width, 320);
    EXPECT_EQ(web->documentSize().height, 1500);
    // Scrolled to the end, the page still draws its bottom.
    web->scrollView()->setContentOffset(CGPointMake(0, 1020));
    auto img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    EXPECT_GT(countPixels(*img, CGRectMake(0, 470, 320, 10), isGreen), 320 * 10 * 4 * 9 / 10);

    // Text wraps again when the view gets narrower, so the page grows.
    std::string words;
    // Two hundred repetitions make a long run of breakable text whose height depends on the view's
    // width.
    for (int i = 0; i < 200; ++i) words += "新闻 news ";
    show("<body style='margin:0'>" + words + "</body>");
    double wide = web->scrollView()->contentSize().height;
    // Halving the width to 160 must grow the content height by more than 1.5 times; layoutIfNeeded
    // makes the new frame take effect before the sizes are read.
    web->setFrame(CGRectMake(0, 0, 160, 480));
    window->layoutIfNeeded();
    EXPECT_EQ(web->scrollView()->contentSize().width, 160);
    EXPECT_GT(web->scrollView()->contentSize().height, wide * 1.5);
    // A new page starts at its top.
    EXPECT_EQ(web->scrollView()->contentOffset().y, 0);
}

TEST_F(WebPageRenderingTest, ChineseTextWrapsBetweenCharacters) {
    std::string text;
    // A hundred pairs of Chinese characters with no space between them, so any wrapping has to
    // break between characters.
    for (int i = 0; i < 100; ++i) text += "灯会";
    show("<body style='margin:0'><p id='p'>" + text + "</p></body>");
    auto img = snapshot("web-chinese-wrap.png");
    ASSERT_NE(img, nullptr);
    // Many lines, none drawn past the right edge.
    EXPECT_GT(web->documentSize().height, 5 * 16);
    EXPECT_EQ(web->documentSize().width, 320);
}

// ---- hostile pages ----

std::string nested(int depth) {
    // Builds `depth` opening divs, the word, then the same number of closing divs, so the nesting
    // is balanced with 'deep' at the bottom.
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<div>";
    s += "deep";
    for (int i = 0; i < depth; ++i) s += "</div>";
    return s;
}

// Each case must either finish and draw, when failCode is 0, or end with exactly that failure
// code; either way at least one callback must arrive.
TEST_F(WebPageRenderingTest, HostilePagesEndInADrawnPageOrACleanError) {
    struct Case {
        const char* name;
        std::function<std::string()> html;
        long failCode;  // 0: the page finishes and draws
    } cases[] = {
        {"unclosed tags",
         [] { return std::string("<html><body><div><p><b><i><table><tr><td>cell<ul><li>item<a href='x'>link"); }, 0},
        {"stray end tags and broken attributes",
         [] {
             return std::string(
                 "</div></p><p class=\"a b c d=><img src==>text</td></tr><a href='>x</body></html></html>");
         },
         0},
        {"10,000 nested divs", [] { return nested(10000); }, 0},
        {"200,000 unclosed divs",
         [] {
             std::string s;
             // Two hundred thousand opening divs and no closing tag, twenty times the depth of the
             // balanced case above.
             for (int i = 0; i < 200000; ++i) s += "<div>";
             return s + "deep";
         },
         0},
        {"2,000 nested tables",
         [] {
             std::string s;
             // Each repeat opens a table, a row and a cell without closing them, so the tables
             // nest 2,000 deep.
             for (int i = 0; i < 2000; ++i) s += "<table><tr><td>";
             return s + "cell";
         },
         0},
        {"tables nested by style sheets",
         [] {
             std::string s;
             // Forty divs made table cells by a style sheet are expected to fail with -1017, while
             // 2,000 nested HTML tables are expected to finish.
             for (int i = 0; i < 40; ++i) s += "<div style='display:table-cell'>";
             return s + "cell";
         },
         -1017},
        {"invalid UTF-8",
         [] { return std::string("<p>ok \xff\xfe\xc3\x28 \xe6\x96 end</p><title>\xed\xa0\x80</title>"); }, 0},
        {"NUL bytes", [] { return std::string("<p>before\0after</p>", 20); }, 0},
        {"unterminated comment and script",
         [] { return std::string("<p>text</p><!-- never closed <script>while(true){}"); }, 0},
        {"absurd sizes",
         [] {
             // Widths, margins and a font size far beyond the screen, and an image sized 999,999
             // points square with empty data; the page must still finish and draw.
             return std::string(
                 "<div style='width:99999999px;height:99999999px;margin:-99999999px;font-size:99999px'>"
                 "big</div><img width=999999 height=999999 src='data:,'>");
         },
         0},
        {"a 20 MB page", [] { return "<p>" + std::string(20u << 20, 'a') + "</p>"; },
         platform::ui::kURLErrorDataLengthExceedsMaximum},
    };
    for (auto& c : cases) {
        // All cases share one test, so the trace names the case in any failure.
        SCOPED_TRACE(c.name);
        // Cleared so that back() and the emptiness check see only this case's callbacks.
        journal->seen.clear();
        show(c.html());
        ASSERT_FALSE(journal->seen.empty());
        // The style-sheet tables and the 20 MB page, 20u << 20 = 20,971,520 bytes of 'a', carry a
        // failure code, so for them only the failure line is checked and nothing is drawn.
        if (c.failCode) {
            EXPECT_EQ(journal->seen.back(), "fail " + std::to_string(c.failCode));
            continue;
        }
        EXPECT_EQ(journal->seen.back(), "finish http://tv.example/news/1.html");
        EXPECT_NE(Snapshot::render(*window), nullptr);
        // The offset is the document height minus the 480-point window, clamped at 0 for pages
        // shorter than the window, so the far end of a deep or huge page is drawn too.
        web->scrollView()->setContentOffset(CGPointMake(0, std::max(0.0, web->documentSize().height - 480)));
        EXPECT_NE(Snapshot::render(*window), nullptr);
        // Hit-testing walks the same tree.
        Automation::tapPoint(CGPointMake(160, 240));
    }
}

TEST_F(WebPageRenderingTest, HostileTablesRenderInBoundedMemory) {
    // The engine keeps each table as a full grid: a few bytes of spans or rows once asked it
    // for gigabytes. Each page here is shown and drawn within 64 MB of heap.
    ASSERT_TRUE(heapUseMeasurable()) << "the test build measures heap use through the sanitizer";
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        {"a thousand cells over a thousand rows", "<table><tr>" + repeat("<td>a", 1000) + repeat("<tr><td>b", 1000)},
        {"wide cells over many rows", "<table><tr>" + repeat("<td colspan=1000>a", 256) + repeat("<tr><td>b", 256)},
        {"a hundred cells spanning 100,000 columns", "<table><tr>" + repeat("<td colspan=100000>a", 100)},
        {"a table at the cell budget, tall", "<table><tr>" + repeat("<td>a", 100) + repeat("<tr><td>b", 999)},
        {"a table at the cell budget, wide", "<table><tr>" + repeat("<td colspan=1000>a", 100)},
        {"a style sheet's cell spanning 2^31 columns",
         "<div style=\"display:table\"><div style=\"display:table-cell\" colspan=\"2147483647\">x</div></div>"},
        {"the 56-byte page", "<table><tr><td colspan=\"2147483647\">x</td></tr></table>"},
        {"a cell spanning rows to the end of its group",
         "<table><td rowspan=0><td rowspan=7><b style=\"display:table\">x"},
    };
    // 64u << 20 = 67,108,864 bytes.
    constexpr size_t kBudget = 64u << 20;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p>before</p>");  // the page before goes outside the measurement
        journal->seen.clear();
        // Loading and one draw both run inside the measured block, so memory spent at either step
        // counts toward the peak.
        HeapUse use = heapUseOf([&] {
            show(c.html);
            EXPECT_NE(Snapshot::render(*window), nullptr);
        });
        // The page must also finish rather than fail, so staying within the budget cannot come
        // from refusing the page.
        EXPECT_LT(use.peak, kBudget);
        ASSERT_FALSE(journal->seen.empty());
        EXPECT_EQ(journal->seen.back(), "finish http://tv.example/news/1.html");
    }
}

TEST_F(WebPageRenderingTest, APageThatFailsLeavesThePageShownBefore) {
    // The page that must survive; its link is looked up again after each failed load.
    show("<p><a href='/kept'>Kept</a></p>");
    std::string tables;
    // The same 40 style-sheet table cells that fail in the hostile-pages test, and 9u << 20 =
    // 9,437,184 bytes of 'x'; both loads are expected to fail.
    for (int i = 0; i < 40; ++i) tables += "<div style='display:table-cell'>";
    for (const std::string& html : {tables, std::string(9u << 20, 'x')}) {
        journal->seen.clear();
        show(html, "http://tv.example/other.html");
        // Two entries, the second a failure; rfind with position 0 returns 0 only when the entry
        // starts with "fail ".
        ASSERT_EQ(journal->seen.size(), 2u);
        EXPECT_EQ(journal->seen[1].rfind("fail ", 0), 0u);
        EXPECT_FALSE(web->isLoading());
        // The address is still the earlier page's, not other.html, and that page's link is still
        // laid out.
        EXPECT_EQ(web->pageURL(), "http://tv.example/news/1.html");
        EXPECT_TRUE(web->frameOfLinkWithText("Kept").has_value());
    }
    // The limit is a setting.
    UIWebView::setMaximumPageBytes(64);
    show("<p>" + std::string(100, 'y') + "</p>");
    EXPECT_EQ(journal->seen.back(), "fail -1103");
    EXPECT_EQ(journal->error->localizedDescription(), "resource exceeds maximum size");
    // Restored inside the test so the same 107-byte page now finishes; TearDown restores the limit
    // as well.
    UIWebView::setMaximumPageBytes(UIWebView::kDefaultMaximumPageBytes);
    show("<p>" + std::string(100, 'y') + "</p>");
    EXPECT_EQ(journal->seen.back(), "finish http://tv.example/news/1.html");
}

TEST_F(WebPageRenderingTest, DataInATextEncodingAndPlainText) {
    // "<title>新闻</title><p>正文</p>" in GBK.
    web->loadData("<title>\xD0\xC2\xCE\xC5</title><p><a href='x'>\xD5\xFD\xCE\xC4</a></p>", "text/html", "GBK",
                  "http://tv.example/gbk.html");
    // loadData does not go through show(), so the load is turned here.
    turn();
    EXPECT_EQ(journal->seen.back(), "finish http://tv.example/gbk.html");
    // Title and link text are read back as UTF-8 after decoding from GBK.
    EXPECT_EQ(web->pageTitle(), "新闻");
    EXPECT_TRUE(web->frameOfLinkWithText("正文").has_value());

    // Plain text shows as it is, markup and all, and keeps its line ends.
    web->loadData("<a href='x'>not a link</a>\nline two\nline three", "text/plain", "utf-8", "");
    turn();
    EXPECT_EQ(journal->seen.back(), "finish about:blank");
    // The markup is shown as text, so there is no link with that text.
    EXPECT_FALSE(web->frameOfLinkWithText("not a link").has_value());
    auto img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    // More than 3 * 14 = 42 points tall: the newlines kept the three lines apart.
    EXPECT_GT(web->documentSize().height, 3 * 14);

    // A data: address loads like any page.
    web->loadRequest("data:text/html;charset=utf-8,%3Ctitle%3EInline%3C%2Ftitle%3E");
    turn();
    // The percent escapes decode to a title element, so the page's title is 'Inline'.
    EXPECT_EQ(web->pageTitle(), "Inline");
    // '*' is not a Base64 digit, so the address does not decode and the load fails with -1002.
    web->loadRequest("data:text/html;base64,***");
    turn();
    EXPECT_EQ(journal->seen.back(), "fail -1002");
}

TEST_F(WebPageRenderingTest, ALocalPageReadsItsOwnStyleSheetsAndPictures) {
    std::string dir = makeTempDir("webfiles");
    // style.css imports more.css, so a file page must follow an @import relative to the sheet's
    // own address.
    std::ofstream(dir + "/style.css")
        << "@import url(more.css); body { margin: 0 } .box { height: 100px; background: #00ff00 }";
    std::ofstream(dir + "/more.css") << "img { display: block; }";
    // Binary mode writes the PNG bytes unchanged.
    std::ofstream(dir + "/red.png", std::ios::binary) << solidPNG(10, 10, 255, 0, 0);
    const std::string page =
        "<html><head><link rel='stylesheet' href='style.css'></head>"
        "<body><img src='red.png' width=100 height=50><div class=box></div></body></html>";
    std::ofstream(dir + "/page.html") << page;

    web->loadRequest("file://" + dir + "/page.html");
    turn();
    ASSERT_EQ(journal->seen.back(), "finish file://" + dir + "/page.html");
    auto img = snapshot("web-local-page.png");
    ASSERT_NE(img, nullptr);
    // 100 * 50 * 4 * 9 / 10 = 18,000: the 10 x 10 red picture stretched to 100 x 50 points at
    // twice the size.
    EXPECT_GT(countPixels(*img, CGRectMake(0, 0, 320, 480), isRed), 100 * 50 * 4 * 9 / 10);
    // The box fills points 50 to 150. Its first point row is 640 pixels wide and 2 pixels tall, so
    // 320 * 2 * 2 = 1,280 green pixels there means the whole row is green.
    EXPECT_GT(countPixels(*img, CGRectMake(0, 50, 320, 100), isGreen), 320 * 100 * 4 * 9 / 10);
    // The imported sheet made the picture a block: the box starts right below it.
    EXPECT_EQ(countPixels(*img, CGRectMake(0, 50, 320, 1), isGreen), 320 * 2 * 2);

    // A page from the network may not read local files, not even through a <base>.
    show("<head><base href='file://" + dir +
         "/'></head><link rel='stylesheet' href='style.css'>"
         "<img src='red.png' width=100 height=50><div class=box></div>");
    // With the local sheet and picture refused, neither red nor green appears anywhere in the
    // window.
    img = Snapshot::render(*window);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(countPixels(*img, CGRectMake(0, 0, 320, 480), isRed), 0);
    EXPECT_EQ(countPixels(*img, CGRectMake(0, 0, 320, 480), isGreen), 0);
}

}  // namespace
