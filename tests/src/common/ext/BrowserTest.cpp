// The in-app browser over scripted pages: opening, history buttons, the two title lines,
// failures, closing, and which schemes it lets load.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BrowserController.h"
#include "src/common/ext/XUINavigationController.h"
#include "tests/src/common/ext/ExtSnapshots.h"
#include "tests/support/RunLoopPump.h"

namespace {

using namespace platform::ui;
using namespace common::ext;
using tvapp::test::pumpUntil;

// The three scripted addresses. The home page links to the story and broken pages and to two links
// that use non-web schemes.
const std::string kHome = "http://news.example/home";
const std::string kStory = "http://news.example/story";
const std::string kBroken = "http://news.example/broken";

// Builds a scripted page that loads with the given title and markup.
WebPage titledPage(std::string title, std::string html) {
    WebPage page;
    page.title = std::move(title);
    page.html = std::move(html);
    return page;
}

class BrowserTest : public ::testing::Test {
protected:
    // Scripted pages are cleared before and after each test so none carry over. The broken page
    // holds an error instead of markup, so loading it fails.
    void SetUp() override {
        UIWebView::clearPagesForTesting();
        UIWebView::setPage(kHome, titledPage("城市新闻",
                                             "<html><head><title>城市新闻</title></head><body>"
                                             "<a href=\"/story\">story</a> <a href=\"tel:10086\">call</a> "
                                             "<a href=\"tvapp://open/5\">app</a> "
                                             "<a href=\"/broken\">broken</a></body></html>"));
        // An empty title is used to check that the browser keeps "Loading..." on its title line.
        UIWebView::setPage(kStory, titledPage("", "<html><body>No title here</body></html>"));
        WebPage broken;
        broken.error = platform::Error::make("NSURLErrorDomain", -1003,
                                             "A server with the specified hostname could not be found.");
        UIWebView::setPage(kBroken, broken);
        root = UIViewController::create();
        window = Automation::showRootViewController(root);
    }
    void TearDown() override { UIWebView::clearPagesForTesting(); }

    // Opens the home page and waits until it has loaded.
    void openHome() {
        // open takes a generic value; only an address string that parses yields a browser.
        browser = BrowserController::open(platform::Value(kHome), root);
        ASSERT_TRUE(browser);
        waitForPage();
    }
    void waitForPage() {
        // Loading is asynchronous, so the run loop is pumped until the web view stops loading, for
        // at most 5 seconds.
        ASSERT_TRUE(pumpUntil([&] { return !browser->webView()->isLoading(); }, 5)) << "the page never ended loading";
    }
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<BrowserController> browser;
};

TEST_F(BrowserTest, OpensOnlyForAnAddress) {
    // No value, a number and an unparseable string must all be refused, and nothing may be
    // presented.
    const platform::Value refused[] = {platform::Value(), platform::Value(42), platform::Value("http://[broken")};
    for (const platform::Value& address : refused) {
        SCOPED_TRACE(address.description());
        EXPECT_FALSE(BrowserController::open(address, root));
        EXPECT_FALSE(root->presentedViewController()) << "something was presented";
    }
    openHome();
    const auto presented = std::dynamic_pointer_cast<XUINavigationController>(root->presentedViewController());
    ASSERT_TRUE(presented) << "the browser is not in its own navigation controller";
    EXPECT_EQ(presented->topViewController(), browser);
    EXPECT_EQ(browser->url()->absoluteString(), kHome);
}

TEST_F(BrowserTest, HistoryButtonsAndTitleLinesFollowThePages) {
    openHome();
    EXPECT_FALSE(browser->backBtn()->isEnabled());
    EXPECT_FALSE(browser->forwardBtn()->isEnabled());
    EXPECT_EQ(browser->urlLabel()->text(), kHome);
    EXPECT_EQ(browser->titleLabel()->text(), "城市新闻");
    // There are three left items: back at index 0 and forward at index 2. The middle one is not
    // checked.
    const auto& left = browser->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], browser->backBtn());
    EXPECT_EQ(left[2], browser->forwardBtn());

    ASSERT_TRUE(Automation::tapLink(browser->webView(), "story"));
    waitForPage();
    EXPECT_TRUE(browser->backBtn()->isEnabled());
    EXPECT_FALSE(browser->forwardBtn()->isEnabled());
    EXPECT_EQ(browser->urlLabel()->text(), kStory);
    EXPECT_EQ(browser->curUrl()->absoluteString(), kStory);
    EXPECT_EQ(browser->titleLabel()->text(), "Loading...") << "an untitled page keeps the loading line";

    browser->goBack();
    waitForPage();
    EXPECT_FALSE(browser->backBtn()->isEnabled());
    EXPECT_TRUE(browser->forwardBtn()->isEnabled());
    EXPECT_EQ(browser->titleLabel()->text(), "城市新闻");
    // The home page has nothing behind it, so goBack must start no load.
    browser->goBack();
    EXPECT_FALSE(browser->webView()->isLoading()) << "going back from the first page loaded something";
    browser->goForward();
    waitForPage();
    EXPECT_EQ(browser->urlLabel()->text(), kStory);
}

TEST_F(BrowserTest, AFailedLoadRefreshesTheTitle) {
    openHome();
    browser->titleLabel()->setText("stale");
    ASSERT_TRUE(Automation::tapLink(browser->webView(), "broken"));
    waitForPage();
    // After the failure, the label must match whatever title the web view reports, or "Loading..."
    // when that title is empty.
    const std::string shown = browser->webView()->stringByEvaluatingJavaScriptFromString("document.title");
    EXPECT_EQ(browser->titleLabel()->text(), shown.empty() ? "Loading..." : shown);
    EXPECT_TRUE(Automation::visibleAlerts().empty()) << "a failure showed a message";
}

TEST_F(BrowserTest, OnlyWebAddressesLoad) {
    struct Case {
        const char* address;
        bool allowed;
    };
    // Web schemes match regardless of case. Every other scheme, and the empty string, is refused.
    const Case cases[] = {
        {"http://news.example/a", true},
        {"HTTPS://news.example/a", true},
        {"tel:10086", false},
        {"javascript:alert(1)", false},
        {"tvapp://open/5", false},
        {"file:///etc/passwd", false},
        {"ftp://news.example/a", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(BrowserController::allowsNavigationTo(c.address), c.allowed);
    }
    openHome();
    platform::LogCapture log;
    // Tapping a refused link must keep the home page and log the refused address.
    for (const char* text : {"call", "app"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Automation::tapLink(browser->webView(), text));
        // Waits in case a load did start, then confirms the page and its address line did not
        // change.
        waitForPage();
        EXPECT_EQ(browser->webView()->pageURL(), kHome) << "a refused link left the page";
        EXPECT_EQ(browser->urlLabel()->text(), kHome);
    }
    EXPECT_TRUE(log.contains("refused url:tel:10086"));
    EXPECT_TRUE(log.contains("refused url:tvapp://open/5"));
}

TEST_F(BrowserTest, DoneClosesAndTheBrowserStopsLoadingWhenItGoes) {
    openHome();
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("browser")));
    const auto done = browser->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(done && done->customView());
    ASSERT_TRUE(Automation::tapView(done->customView()));
    EXPECT_FALSE(root->presentedViewController()) << "Done did not close the browser";

    openHome();
    const std::shared_ptr<UIWebView> page = browser->webView();
    // Starts a load that is still running when the browser goes away, so the last check can see
    // whether it was stopped.
    page->loadRequest(kStory);
    ASSERT_TRUE(page->isLoading());
    root->dismissViewControllerAnimated(false);
    // The weak reference confirms that dropping the last strong one destroys the browser.
    const std::weak_ptr<BrowserController> gone = browser;
    browser.reset();
    ASSERT_TRUE(gone.expired()) << "the browser outlived its screen";
    // page keeps the web view alive after the browser is gone, so its loading flag can still be
    // read.
    EXPECT_FALSE(page->isLoading()) << "the page kept loading after the browser went";
}

}  // namespace
