// The news screens against the fixture backend and a real store: the root list's addresses and
// selections, the article's link routing, the favourite toggle and the favourites list, the
// share texts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/security/Keychain.h"
#include "platform/security/MemoryKeychainForTesting.h"
#include "platform/ui/Automation.h"
#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WebResourceLoader.h"
#include "src/app/account/AccountClasses.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/AppShareConfigurator.h"
#include "src/app/core/BackendSettings.h"
#include "src/app/core/CacheURL.h"
#include "src/app/core/CacheURLProtocol.h"
#include "src/app/media/MediaApi.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/media/views/MediaHotView.h"
#include "src/app/news/NewsDetailViewController.h"
#include "src/app/news/NewsFavViewController.h"
#include "src/app/news/NewsRootViewController.h"
#include "src/app/weibo/WeiboClasses.h"
#include "src/app/weibo/WeiboShareViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/BrowserController.h"
#include "src/common/ext/HttpWebResourceLoader.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/UrlLoadingWebResourceLoader.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/common/http/HttpRequest.h"
#include "src/sns/clients/sina/SinaAuthorize.h"
#include "src/sns/clients/sina/SinaEngine.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/src/app/core/StoreFixture.h"
#include "tests/src/sns/sharing/TestSharer.h"
#include "tests/support/RunLoopPump.h"

namespace {

using app::core::AppConf;
using app::media::Media;
using app::media::MediaRef;
using app::news::NewsDetailViewController;
using app::news::NewsFavViewController;
using app::news::NewsRootViewController;
using namespace platform::ui;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using tvapp::test::pumpPending;
using tvapp::test::pumpUntil;
namespace cacheurl = app::core::cacheurl;

// Group the stored list items go into; tests count it to see whether a list row was kept.
constexpr const char* kListGroup = "news-list";

// Builds on StoreFixture, so screens read and write a real store that the fixture prepares and
// tears down.
class NewsScreensTest : public app::core::test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Keeps any earlier value of the base-address variable so TearDown can put it back or
        // unset it.
        oldBase_ = getenv(app::core::kApiBaseURLEnv) ? std::optional<std::string>(getenv(app::core::kApiBaseURLEnv))
                                                     : std::nullopt;
        // Any request a screen makes reaches the fixture backend and its log.
        setenv(app::core::kApiBaseURLEnv, backend_.apiBase().c_str(), 1);
        // As start-up does: article pictures come through the download cache.
        platform::net::UrlLoading::registerClass(app::core::CacheURLProtocol::protocolClass());
        common::ext::UrlLoadingWebResourceLoader::install(cacheurl::kCacheImageScheme);
    }
    // Undoes the global hooks that SetUp and the tests install: script handler, resource loaders,
    // the cache protocol and any scripted reachability source, then drops the window and
    // navigation before the store goes away.
    void TearDown() override {
        UIWebView::setScriptHandler(nullptr);
        WebResourceLoading::removeAllLoadersForTesting();
        platform::net::UrlLoading::unregisterClass(app::core::CacheURLProtocol::protocolClass()->name());
        platform::reachability::ReachabilitySource::setCurrent(nullptr);
        window_.reset();
        navigation_.reset();
        if (oldBase_) setenv(app::core::kApiBaseURLEnv, oldBase_->c_str(), 1);
        else unsetenv(app::core::kApiBaseURLEnv);
        StoreFixture::TearDown();
    }

    // An item with 2 images and 1 video, stored in a list group as a list page would be.
    MediaRef storedArticle(const std::optional<std::string>& sid = "n1") {
        const std::string origin = backend_.origin();
        auto images = Array::make();
        // The two image names differ in case, so a check that finds the exact path also shows case
        // was kept.
        for (const char* name : {"Img-A", "img-b"})
            images->add(Value(Dictionary::of({{"src", origin + "/pic/" + name + ".png"},
                                              {"thumbnail", origin + "/pic/" + name + "-t.png"},
                                              {"title", std::string("图 ") + name}})));
        auto videos = Array::make();
        // The video resource has no title.
        videos->add(
            Value(Dictionary::of({{"src", origin + "/video/Clip.mp4"}, {"thumbnail", origin + "/pic/clip-t.png"}})));
        auto item = Dictionary::of(
            {{"title", "大桥通车"},
             {"pubdate", "2026-12-12 08:00"},
             {"author", "林晓"},
             {"content", "<p>正文</p>"},
             {"url", origin + "/news/n1.html"},
             {"metadata", Value(Dictionary::of({{"images", Value(images)}, {"videos", Value(videos)}}))}});
        // Without a sid the stored item has no key to favourite by; see the test for a missing
        // sid.
        if (sid) item->set("sid", *sid);
        auto page = Array::make();
        page->add(Value(item));
        // addMedias returns how many items it stored, so 1 means the single page item went in.
        EXPECT_EQ(Media::addMedias(page, kListGroup), 1);
        // The new item is read back from the group's last index.
        return Media::getMediaAtIndex(Media::getMediaCount(kListGroup) - 1, kListGroup);
    }

    // The article screen as the root of a navigation controller in a window, its page loaded.
    std::shared_ptr<NewsDetailViewController> showDetail(const MediaRef& item) {
        auto detail = NewsDetailViewController::create();
        detail->setMedia(item);
        navigation_ = common::ext::XUINavigationController::create(detail);
        window_ = Automation::showRootViewController(navigation_);
        EXPECT_TRUE(detail->webView());
        // Waits, with 10 as the pumpUntil limit, until the web view has stopped loading and holds
        // page HTML.
        EXPECT_TRUE(
            pumpUntil([&] { return !detail->webView()->isLoading() && !detail->webView()->pageHTML().empty(); }, 10))
            << "the article did not load";
        return detail;
    }

    std::string link(const std::string& scheme, const std::string& path) {
        // Wraps an absolute backend address in a scheme link such as image or video, as the
        // article page writes them.
        return cacheurl::URLStringWithScheme(scheme, backend_.origin() + path);
    }

    bool tapped(NewsDetailViewController& detail, const std::string& url,
                UIWebViewNavigationType type = UIWebViewNavigationTypeLinkClicked) {
        // Asks the screen's web view delegate directly, as for a link click; the return value says
        // whether the web view may load the address itself.
        return detail.webViewShouldStartLoadWithRequest(*detail.webView(), WebRequest{url}, type);
    }

    // Waits for the full picture, then closes the photo view with a tap beside it.
    static void closePhoto(const std::shared_ptr<common::ext::BPhotoScrollView>& photo) {
        // The photo view's indicator stops animating once the full picture has arrived.
        ASSERT_TRUE(pumpUntil([&] { return photo->indicator() && !photo->indicator()->isAnimating(); }, 10))
            << "the full picture did not arrive";
        ASSERT_TRUE(Automation::tapPoint(CGPointMake(5, 240)));
        ASSERT_TRUE(pumpUntil([&] { return !photo->superview(); }, 5)) << "removes itself when closed";
    }

    static bool screenShows(const std::string& text) {
        // Searches the whole screen dump, so alerts and overlays count as well as the screen's own
        // views.
        return Automation::dumpScreen().find(text) != std::string::npos;
    }

    // The fixture backend supplies the origin and API base, and keeps a log of the requests it
    // received.
    tvapp::test::FixtureBackendProcess backend_;
    std::optional<std::string> oldBase_;
    std::shared_ptr<UINavigationController> navigation_;
    std::shared_ptr<UIWindow> window_;
};

// ---- the article: links ----

TEST_F(NewsScreensTest, TheArticleLoadsItsOwnPageOnceAndRefusesEveryOtherNavigation) {
    auto detail = showDetail(storedArticle());
    const std::string page = detail->webView()->pageURL();
    // The detail screen loads the item's url field as its page, not a page built from the item
    // locally.
    EXPECT_EQ(page, backend_.origin() + "/news/n1.html") << "the item's address names the page";
    EXPECT_EQ(detail->mod(), "news");
    // The page holds the image link for the full picture, an image-scheme wrap of its http
    // address.
    EXPECT_NE(detail->webView()->pageHTML().find(link("image", "/pic/Img-A.png")), std::string::npos);
    // The thumbnails are "cache-image" pictures, fetched through the download cache.
    const auto asked = [&](const std::string& path) {
        // Scans the backend's request log for an exact path; each entry is a dictionary with a
        // "path" field.
        const platform::ArrayRef log = backend_.requests();
        for (const Value& entry : *log)
            if (entry["path"].str() == path) return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(
        [&] { return asked("/pic/Img-A-t.png") && asked("/pic/img-b-t.png") && asked("/pic/clip-t.png"); }, 10))
        << Value(backend_.requests()).description();
    EXPECT_FALSE(asked("/pic/Img-A.png")) << "the full picture waits for a tap";

    // Collects log lines written while it lives, checked for a "refused" entry at the end.
    platform::LogCapture log;
    // A scripted load, a form post and a reload must all be refused, leaving the first page in
    // place.
    detail->webView()->loadRequest(backend_.origin() + "/news/elsewhere.html");  // what a script would do
    detail->webView()->submitForm(backend_.origin() + "/form", "a=1");
    detail->webView()->reload();
    // The cache-image scheme is refused as a navigation too; it serves only as a picture source
    // inside the page.
    for (const char* other : {"javascript:alert(1)", "tel:12345", "file:///etc/passwd", "cache-image://QUJD"})
        EXPECT_FALSE(tapped(*detail, other)) << other;
    // Lets any load that had been started run, so isLoading and pageURL show the final state.
    pumpPending();
    EXPECT_FALSE(detail->webView()->isLoading());
    EXPECT_EQ(detail->webView()->pageURL(), page);
    EXPECT_FALSE(navigation_->presentedViewController()) << "nothing opened for other schemes";
    EXPECT_TRUE(log.contains("refused")) << log.joined();
}

TEST_F(NewsScreensTest, TappedLinksOpenThePlayerTheBrowserOrThePhotoView) {
    auto detail = showDetail(storedArticle());
    // A video link: the player, with the address the link carries.
    EXPECT_FALSE(tapped(*detail, link("video", "/video/Clip.mp4")));
    auto player = std::dynamic_pointer_cast<app::media::VideoPlayerController>(navigation_->presentedViewController());
    ASSERT_TRUE(player) << Automation::dumpScreen();
    ASSERT_TRUE(player->videoURL());
    EXPECT_EQ(player->videoURL()->absoluteString(), backend_.origin() + "/video/Clip.mp4");
    // Quitting dismisses the player; the wait confirms nothing stays presented before the next
    // link is tapped.
    player->quit();
    ASSERT_TRUE(pumpUntil([&] { return !navigation_->presentedViewController(); }, 5));

    // An http link: the in-app browser; the article stays.
    EXPECT_FALSE(tapped(*detail, backend_.origin() + "/news/bridge.html"));
    ASSERT_TRUE(pumpUntil([&] { return navigation_->presentedViewController() != nullptr; }, 5));
    // The browser is presented inside its own navigation controller, modally over the article's.
    auto browserNav = std::dynamic_pointer_cast<UINavigationController>(navigation_->presentedViewController());
    ASSERT_TRUE(browserNav);
    auto browser = std::dynamic_pointer_cast<common::ext::BrowserController>(browserNav->topViewController());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->url());
    EXPECT_EQ(browser->url()->absoluteString(), backend_.origin() + "/news/bridge.html");
    EXPECT_EQ(detail->webView()->pageURL(), backend_.origin() + "/news/n1.html");
}

TEST_F(NewsScreensTest, AnImageLinkGrowsThePhotoViewFromTheLinksPlace) {
    std::vector<std::string> scripts;
    std::string answer;
    // Every script the web view evaluates is recorded, and the current answer stands in for the
    // page's reply to getLinkPosition.
    UIWebView::setScriptHandler([&](UIWebView&, const std::string& script) {
        scripts.push_back(script);
        return answer;
    });
    auto detail = showDetail(storedArticle());
    const std::string imageLink = link("image", "/pic/Img-A.png");
    struct Case {
        const char* name;
        std::string answer;
        CGRect expected;
    };
    // The centre and bar height give the fallback frame used when the page gives no usable
    // position.
    const CGPoint centre = detail->view()->center();
    const CGFloat bar = navigation_->navigationBar()->frame().size.height;
    // With the scroll offset of 120, the rectangle at y 300 lands at 300 - 120 = 180. No answer,
    // or a rectangle at x 0, gives a 64 by 64 square centred horizontally, with y = centre.y -
    // bar/2 - 10 - 32.
    const Case cases[] = {
        {"the page's rectangle, less the scrolling", "{{10, 300}, {100, 80}}", CGRectMake(10, 180, 100, 80)},
        {"no answer", "", CGRectMake(centre.x - 32, centre.y - bar / 2 - 10 - 32, 64, 64)},
        {"a rectangle at the left edge", "{{0, 300}, {100, 80}}",
         CGRectMake(centre.x - 32, centre.y - bar / 2 - 10 - 32, 64, 64)},
    };
    // The offset is set before the taps so the first case can show it subtracted.
    detail->webView()->scrollView()->setContentOffset(CGPointMake(0, 120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        scripts.clear();
        EXPECT_FALSE(tapped(*detail, imageLink));
        ASSERT_EQ(scripts.size(), 1u);
        // The link goes into the script as a single-quoted string argument, one evaluation per
        // tap.
        EXPECT_EQ(scripts[0], "getLinkPosition('" + imageLink + "')");
        auto photo = detail->photoView();
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->frame(), c.expected) << NSStringFromCGRect(photo->frame());
        // Both the small and big pictures are the http address the image link decodes to.
        EXPECT_EQ(photo->smallPic(), backend_.origin() + "/pic/Img-A.png");
        EXPECT_EQ(photo->bigPic(), backend_.origin() + "/pic/Img-A.png");
        EXPECT_EQ(photo->title(), std::optional<std::string>("图 Img-A")) << "the resource's title";
        EXPECT_TRUE(photo->container()) << "opened full screen at once";
        closePhoto(photo);
    }

    // A link no resource matches still previews the address it carries, without a title.
    answer = "{{10, 300}, {100, 80}}";
    EXPECT_FALSE(tapped(*detail, link("image", "/pic/other.png")));
    ASSERT_TRUE(detail->photoView());
    EXPECT_EQ(detail->photoView()->bigPic(), backend_.origin() + "/pic/other.png");
    // No resource matches this address, so there is no title to show.
    EXPECT_FALSE(detail->photoView()->title());
    closePhoto(detail->photoView());
}

TEST_F(NewsScreensTest, AQuoteInATappedAddressStaysInsideTheScriptString) {
    std::vector<std::string> scripts;
    UIWebView::setScriptHandler([&](UIWebView&, const std::string& script) {
        scripts.push_back(script);
        return std::string();
    });
    auto detail = showDetail(storedArticle());
    // The address ends with a quote followed by a call, trying to close the string argument early.
    const std::string hostile = link("image", "/pic/a.png") + "');alert(1);('";
    EXPECT_FALSE(tapped(*detail, hostile));
    ASSERT_EQ(scripts.size(), 1u);
    const std::string& script = scripts[0];
    ASSERT_EQ(script.rfind("getLinkPosition('", 0), 0u);
    ASSERT_GE(script.size(), 19u);
    EXPECT_EQ(script.substr(script.size() - 2), "')");
    // "getLinkPosition('" is 17 characters and "')" is 2, so the body is everything between them.
    const std::string body = script.substr(17, script.size() - 19);
    for (size_t i = 0; i < body.size(); ++i) {
        // A backslash skips the character after it, so only quotes with no escape before them fail
        // the check.
        if (body[i] == '\\') ++i;
        else EXPECT_NE(body[i], '\'') << "an unescaped quote ends the string: " << script;
    }
}

// ---- favourites ----

TEST_F(NewsScreensTest, TheFavouriteButtonAlternatesAddAndRemove) {
    auto detail = showDetail(storedArticle());
    ASSERT_TRUE(detail->favButton);
    EXPECT_FALSE(detail->favButton->isHidden());
    // An item not yet favourited shows the "fav_0" image.
    EXPECT_EQ(detail->favButton->imageForState(UIControlStateNormal), UIImage::imageNamed("fav_0"));
    struct Step {
        const char* message;
        const char* image;
        int rows;
    };
    // Each tap flips the state: rows is the expected size of the favourite group after that tap.
    const Step steps[] = {
        {"Added to favorite!", "fav", 1}, {"Removed from favorite!", "fav_0", 0}, {"Added to favorite!", "fav", 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        ASSERT_TRUE(Automation::tapView(detail->favButton));
        EXPECT_TRUE(screenShows(s.message)) << Automation::dumpScreen();
        EXPECT_EQ(detail->favButton->imageForState(UIControlStateNormal), UIImage::imageNamed(s.image));
        EXPECT_EQ(detail->isFavorite(), s.rows == 1);
        EXPECT_EQ(Media::getMediaCount(app::media::kFavoriteGroup), s.rows);
        // Pumping lets the previous notice run its course before the next tap.
        pumpPending();
    }
    // Favourites are separate copies, so toggling never touches the list row.
    EXPECT_EQ(Media::getMediaCount(kListGroup), 1) << "the list row stays";
}

TEST_F(NewsScreensTest, RemovedThenAddedAgainFromTheFavouritesReallyAdds) {
    const MediaRef listed = storedArticle();
    // The favourite is a copy; removing the whole list group afterwards leaves it with no list
    // counterpart.
    ASSERT_TRUE(Media::copyMedia(listed->mediaId(), app::media::kFavoriteGroup));
    ASSERT_TRUE(Media::removeMediaByGid(kListGroup)) << "the list was refreshed since";

    auto favourites = NewsFavViewController::create();
    navigation_ = common::ext::XUINavigationController::create(favourites);
    window_ = Automation::showRootViewController(navigation_);
    ASSERT_EQ(favourites->tableView()->numberOfRowsInSection(0), 1);
    ASSERT_TRUE(Automation::tapRow(favourites->tableView(), 0));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return std::dynamic_pointer_cast<NewsDetailViewController>(navigation_->topViewController()) != nullptr;
        },
        5));
    auto detail = std::dynamic_pointer_cast<NewsDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(pumpUntil([&] { return !detail->webView()->pageHTML().empty(); }, 10));
    EXPECT_TRUE(detail->isFavorite());

    // The first call removes, since the item is a favourite; the second must add it again from the
    // detail's own fields, because no list row remains to copy from.
    detail->addFav(nullptr);
    EXPECT_EQ(Media::getMediaCount(app::media::kFavoriteGroup), 0);
    detail->addFav(nullptr);
    EXPECT_TRUE(screenShows("Added to favorite!"));
    ASSERT_EQ(Media::getMediaCount(app::media::kFavoriteGroup), 1) << "added from the item's own fields";
    EXPECT_TRUE(detail->isFavorite());
    const MediaRef stored = Media::getMediaAtIndex(0, app::media::kFavoriteGroup);
    EXPECT_EQ(stored->title(), std::optional<std::string>("大桥通车"));
    EXPECT_EQ(stored->content(), std::optional<std::string>("<p>正文</p>"));
    // Two images show the metadata was stored along with the item.
    EXPECT_EQ(stored->images().size(), 2u) << "with its metadata";

    // Back on the list, the row is read again.
    navigation_->popViewControllerAnimated(false);
    pumpPending();
    EXPECT_EQ(favourites->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(NewsScreensTest, TheFavouritesAreReadAgainOnEveryDisplay) {
    for (const char* sid : {"a", "b"})
        ASSERT_TRUE(Media::copyMedia(storedArticle(sid)->mediaId(), app::media::kFavoriteGroup));
    auto favourites = NewsFavViewController::create();
    navigation_ = common::ext::XUINavigationController::create(favourites);
    window_ = Automation::showRootViewController(navigation_);
    EXPECT_FALSE(screenShows("You have no favorites yet!"));
    ASSERT_EQ(favourites->tableView()->numberOfRowsInSection(0), 2);
    ASSERT_TRUE(Automation::tapRow(favourites->tableView(), 1));
    auto detail = std::dynamic_pointer_cast<NewsDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(detail);
    // Row 1 opens the second copy, whose sid is "b".
    EXPECT_EQ(detail->media()->sid(), std::optional<std::string>("b"));
    EXPECT_FALSE(detail->actions()) << "no actions handed over";
    // The item is a favourite, so this call removes it.
    detail->addFav(nullptr);
    EXPECT_TRUE(screenShows("Removed from favorite!"));
    navigation_->popViewControllerAnimated(false);
    pumpPending();
    EXPECT_EQ(favourites->tableView()->numberOfRowsInSection(0), 1) << "the removed row is gone";
}

TEST_F(NewsScreensTest, AnItemWithoutSidHasNoFavouriteButton) {
    auto detail = showDetail(storedArticle(std::nullopt));
    ASSERT_TRUE(detail->favButton);
    EXPECT_TRUE(detail->favButton->isHidden());
    EXPECT_FALSE(detail->isFavorite());
    detail->addFav(nullptr);
    EXPECT_EQ(Media::getMediaCount(app::media::kFavoriteGroup), 0);
}

TEST_F(NewsScreensTest, AnEmptyFavouritesListSaysSoAndAsksNoBackend) {
    // Clearing first means the log then holds only requests made by this test.
    backend_.clearRequests();
    auto favourites = NewsFavViewController::create();
    navigation_ = common::ext::XUINavigationController::create(favourites);
    window_ = Automation::showRootViewController(navigation_);
    EXPECT_TRUE(screenShows("You have no favorites yet!"));
    EXPECT_EQ(favourites->title(), "My Favorite");
    EXPECT_EQ(favourites->tableView()->numberOfRowsInSection(0), 0);
    // Neither a refresh nor a load-more may start a request when the list is empty.
    favourites->update();
    favourites->loadMore();
    pumpPending();
    EXPECT_TRUE(favourites->requestPool().empty()) << "nothing started";
    EXPECT_FALSE(favourites->hotView());
    EXPECT_EQ(backend_.requests()->count(), 0u) << "no request at all";
}

// ---- share texts ----

TEST_F(NewsScreensTest, ShareTextsNameTheArticle) {
    auto detail = showDetail(storedArticle());
    // The share text puts the title in square brackets.
    EXPECT_EQ(detail->shareContent(),
              std::optional<std::string>("//I am reading news [大桥通车]  [via VardaForiPhone]"));
    EXPECT_EQ(detail->shareEmailTitle(), std::optional<std::string>("Share via Bromwell - 大桥通车"));
    const std::optional<std::string> body = detail->shareEmailContent();
    ASSERT_TRUE(body);
    // The e-mail body holds the title, bold in its own paragraph, followed by the content markup.
    EXPECT_NE(body->find("<p><b>大桥通车</b></p><p>正文</p>"), std::string::npos) << *body;

    // "Share" in the selection menu: the selection goes to the pasteboard, the sheet offers the
    // article's usual texts.
    platform::LogCapture log;
    // With text selected, the menu's "share:" action copies the selection to the pasteboard and
    // opens the share sheet.
    detail->webView()->selectText("大桥");
    ASSERT_TRUE(detail->webView()->performMenuAction("share:", nullptr));
    EXPECT_TRUE(log.contains("UIPasteboard:大桥")) << log.joined();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::optional<std::string>("大桥"));
    ASSERT_FALSE(Automation::visibleAlerts().empty()) << "the share sheet";
    ASSERT_TRUE(Automation::tapAlertButton("Share via email"));
    pumpPending();
    auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(navigation_->presentedViewController());
    // The mail screen may be presented by the navigation controller or by the detail itself, so
    // both are checked.
    if (!mail) mail = std::dynamic_pointer_cast<MFMailComposeViewController>(detail->presentedViewController());
    ASSERT_TRUE(mail) << Automation::dumpScreen();
    EXPECT_EQ(mail->subject(), "Share via Bromwell - 大桥通车");
    EXPECT_EQ(mail->messageBody(), *body);
}

// End to end: sharing to Sina before the account is bound opens the settings screen; once
// the person has logged in through the provider's page, the compose screen opens instead.
TEST_F(NewsScreensTest, ShareToSinaBindsFirstThenComposes) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Both the SNS and Sina API addresses point at the fixture backend, so binding and posting
    // never leave the test.
    defaults->setObject(app::core::kSnsApiBaseURLKey, backend_.apiBase());
    defaults->setObject(app::core::kSinaApiBaseURLKey, backend_.origin() + "/sina");
    // The HTTP resource loader lets the provider's consent page load from the fixture backend.
    common::http::HttpWebResourceLoader::install();
    app::account::registerAccountClasses();
    app::weibo::registerWeiboClasses();
    auto detail = showDetail(storedArticle());
    const auto shareToSina = [&] {
        detail->share(nullptr);
        ASSERT_TRUE(Automation::tapAlertButton("Share to sina"));
        pumpPending();
    };

    shareToSina();
    // With no bound account, the first share pushes the settings screen instead of composing.
    EXPECT_EQ(navigation_->topViewController()->className(), "SettingRootViewController");
    navigation_->popViewControllerAnimated(false);
    pumpPending();

    auto engine = detail->sinaEngine();
    // Logging in opens the provider's consent page; tapping its link completes the log-in, and the
    // wait ends once the engine reports logged in and the page has been dismissed.
    engine->logIn();
    auto page = engine->authorize()->webView()->webView();
    ASSERT_TRUE(pumpUntil([&] { return !page->isLoading() && !page->pageURL().empty(); }, 10)) << "the consent page";
    ASSERT_TRUE(page->tapLinkWithText("授权")) << Automation::dumpScreen();
    ASSERT_TRUE(pumpUntil([&] { return engine->isLoggedIn() && !detail->presentedViewController(); }, 10))
        << "the log-in";

    shareToSina();
    auto nav = std::dynamic_pointer_cast<UINavigationController>(detail->presentedViewController());
    if (!nav) nav = std::dynamic_pointer_cast<UINavigationController>(navigation_->presentedViewController());
    ASSERT_TRUE(nav) << Automation::dumpScreen();
    auto compose = std::dynamic_pointer_cast<app::weibo::WeiboShareViewController>(nav->topViewController());
    ASSERT_TRUE(compose);
    // Once bound, the compose screen opens with post type 0 and the article's share text.
    EXPECT_EQ(compose->postType(), 0);
    EXPECT_EQ(compose->content(), detail->shareContent().value_or("?"));
}

// ---- sharing to a service ----

TEST_F(NewsScreensTest, ShareToQQHandsTheShareTextToTheTencentSharer) {
    // The sharing setup uses the app's configurator, an in-memory keychain and a reachable
    // scripted network; the ScopeExit below resets keychain, share center and configuration when
    // the test ends, failed assertion or not.
    sns::sharing::ShareConfiguration::resetForTesting();
    sns::sharing::ShareConfiguration::sharedInstanceWithConfigurator(app::core::AppShareConfigurator::create());
    auto keychain = std::make_shared<platform::security::MemoryKeychainForTesting>();
    platform::security::Keychain::setStorageForTesting(keychain);
    auto network = platform::reachability::ScriptedReachabilitySource::create();
    network->setDefaultFlags(platform::reachability::kFlagReachable);
    platform::reachability::ReachabilitySource::setCurrent(network);
    const platform::ScopeExit restore([] {
        platform::security::Keychain::setStorageForTesting(nullptr);
        sns::sharing::ShareCenter::resetForTesting();
        sns::sharing::ShareConfiguration::resetForTesting();
    });
    // A recording test sharer stands in under the class name "ShareTencentWeibo", keeping its
    // calls and shared items.
    sns::sharing::test::ScopedTestSharerClass tencent("ShareTencentWeibo");
    // With auto-share set, a logged-in share goes straight to send without a further screen.
    platform::UserDefaults::standardUserDefaults()->setObject("ShareTencentWeibo_shouldAutoShare", Value(true));
    const auto item = storedArticle();
    const struct {
        const char* name;
        bool loggedIn;
        std::vector<std::string> calls;
        int pending;
        bool loginShown;
    } cases[] = {
        {"logged in", true, {"share", "send"}, 0, false},
        {"not logged in", false, {"share", "promptAuthorization"}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tencent->calls.clear();
        tencent->sharedItems.clear();
        // Resetting the share center each round keeps the first case's state out of the second.
        sns::sharing::ShareCenter::resetForTesting();
        if (c.loggedIn)
            ASSERT_TRUE(
                sns::sharing::ShareCenter::setAuthValue(platform::Secret("pw"), "password", "ShareTencentWeibo"));
        else sns::sharing::ShareCenter::removeAuthValueForKey("password", "ShareTencentWeibo");
        auto detail = showDetail(item);
        detail->share(nullptr);
        ASSERT_TRUE(Automation::tapAlertButton("Share to QQ"));
        pumpPending();

        EXPECT_EQ(tencent->calls, c.calls);
        ASSERT_EQ(tencent->sharedItems.size(), 1u);
        EXPECT_EQ(tencent->sharedItems[0]->shareType(), sns::sharing::ShareTypeURL);
        EXPECT_EQ(tencent->sharedItems[0]->title(), detail->shareContent());
        // The first entry of the stored sharer list is the service just used.
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->arrayForKey("SHARE_FAVS_1")->at(0).str(),
                  "ShareTencentWeibo");
        std::shared_ptr<sns::sharing::Sharer> sharer;
        // Takes the last Sharer found among the presented controllers, if any.
        for (const auto& shown : Automation::presentationStack())
            if (auto found = std::dynamic_pointer_cast<sns::sharing::Sharer>(shown)) sharer = found;
        EXPECT_EQ(sharer != nullptr, c.loginShown);
        if (sharer) {
            EXPECT_EQ(sharer->pendingAction(), c.pending);
            EXPECT_EQ(sharer->topViewController()->title(), "Login");
            sharer->dismissViewControllerAnimated(false);
        }
    }
}

// ---- the root list ----

TEST_F(NewsScreensTest, TheRootUsesTheModulesAddressesOrTheNewsDefaults) {
    auto bare = NewsRootViewController::create();
    // Without a configuration the root falls back to the news module's default addresses under the
    // API base, and has no carousel address.
    EXPECT_EQ(bare->listApi(), backend_.apiBase() + "/mod/news/query.php");
    EXPECT_EQ(bare->typeApi(), backend_.apiBase() + "/mod/news/category.php?type");
    EXPECT_FALSE(bare->hotApi());

    auto configured = NewsRootViewController::create();
    auto conf = AppConf::create(Value(
        Dictionary::of({{"api", Value(Dictionary::of({{"list", "http://h/list"}, {"type", "http://h/type"}}))}})));
    configured->setConfig(conf);
    // Configured addresses are used exactly as given.
    EXPECT_EQ(configured->listApi(), std::optional<std::string>("http://h/list"));
    EXPECT_EQ(configured->typeApi(), std::optional<std::string>("http://h/type"));
}

TEST_F(NewsScreensTest, TheRootOpensArticlesFromRowsAndTheCarouselAndTheFavourites) {
    auto root = NewsRootViewController::create();
    // The configuration sets a title, a comment action and the list address; the actions reach
    // each article opened from the list.
    auto conf = AppConf::create(Value(
        Dictionary::of({{"title", "新闻"},
                        {"actions", Value(Dictionary::of({{"comment", 1}}))},
                        {"api", Value(Dictionary::of({{"list", backend_.apiBase() + "/mod/news/query.php"}}))}})));
    root->setConfig(conf);
    navigation_ = common::ext::XUINavigationController::create(root);
    window_ = Automation::showRootViewController(navigation_);
    EXPECT_TRUE(root->navigationItem()->rightBarButtonItem()) << "the favourites button";
    // The type bar picks its first level, and the list follows it.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto page = root->requestForKey(app::media::kLoadMediasKey);
            // The wait ends once the type bar has chosen a category, which adds "cateid=" to the
            // list address, and the first page has loaded 10 items plus the load-more row.
            return root->listApi()->find("cateid=") != std::string::npos && page && page->isFinished() &&
                   root->tableView()->numberOfRowsInSection(0) == 11;
        },
        10))
        << "10 items and the load-more row";
    pumpPending();

    // Row 0 is the first item: the fixture's whole article.
    ASSERT_TRUE(Automation::tapRow(root->tableView(), 0));
    ASSERT_TRUE(pumpUntil(
        [&] {
            return std::dynamic_pointer_cast<NewsDetailViewController>(navigation_->topViewController()) != nullptr;
        },
        5));
    auto detail = std::dynamic_pointer_cast<NewsDetailViewController>(navigation_->topViewController());
    EXPECT_EQ(detail->media()->title(), std::optional<std::string>("新闻 1"));
    ASSERT_TRUE(detail->actions());
    EXPECT_EQ(detail->actions()->get("comment").intValue(), 1) << "the module's actions";
    ASSERT_TRUE(pumpUntil([&] { return !detail->webView()->pageHTML().empty(); }, 10));
    const std::string& html = detail->webView()->pageHTML();
    EXPECT_NE(html.find("本台记者 林晓"), std::string::npos);
    EXPECT_NE(html.find(cacheurl::URLStringWithScheme("video", backend_.origin() + "/video/article-video1.mp4")),
              std::string::npos);
    navigation_->popViewControllerAnimated(false);
    pumpPending();

    // The load-more row opens nothing.
    root->didSelectRowAtIndexPath(*root->tableView(), NSIndexPath::indexPathForRow(10, 0));
    EXPECT_EQ(navigation_->topViewController(), root);

    // A carousel item.
    auto carousel = app::media::MediaHotView::create(CGRectMake(0, 0, 290, 160));
    root->mediaHotViewDidSelectedItem(*carousel,
                                      Media::initWithDictionary(Dictionary::of({{"sid", "h1"}, {"title", "头条 1"}})));
    auto hotDetail = std::dynamic_pointer_cast<NewsDetailViewController>(navigation_->topViewController());
    ASSERT_TRUE(hotDetail);
    EXPECT_EQ(hotDetail->media()->title(), std::optional<std::string>("头条 1"));
    navigation_->popViewControllerAnimated(false);
    pumpPending();

    // The favourites button pushes the favourites list.
    root->viewFav(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<NewsFavViewController>(navigation_->topViewController()));
}

TEST_F(NewsScreensTest, WithoutANetworkTheRootSaysSoAndKeepsTheStoredRows) {
    auto root = NewsRootViewController::create();
    const std::optional<std::string> gid = root->gid();
    ASSERT_TRUE(gid);
    auto page = Array::make();
    // Three rows are stored under the root's own group before the screen opens.
    for (const char* title : {"一", "二", "三"}) page->add(Value(Dictionary::of({{"sid", title}, {"title", title}})));
    ASSERT_EQ(Media::addMedias(page, *gid), 3);

    // The scripted source gets no reachable flag here, unlike in the QQ test.
    auto offline = platform::reachability::ScriptedReachabilitySource::create();
    platform::reachability::ReachabilitySource::setCurrent(offline);
    // The "close" fault makes the backend's connections fail, so any request the list makes fails.
    backend_.setFault("close");
    // Opened from the home screen, as the grid does.
    auto home = UIViewController::create();
    window_ = Automation::showRootViewController(home);
    navigation_ = common::ext::XUINavigationController::create(root);
    home->presentViewController(navigation_, false);
    // The no-network notice appears as soon as the root is presented.
    EXPECT_TRUE(common::ext::BIndicator::currentOverlay());
    EXPECT_TRUE(screenShows("There is no available network connection!")) << Automation::dumpScreen();
    // Over the list, not under it: the list came into the window after the root spoke.
    pumpPending();
    ASSERT_TRUE(common::ext::BIndicator::currentOverlay());
    // The overlay is the window's last subview, so it draws in front of the list.
    EXPECT_EQ(window_->subviews().back(), common::ext::BIndicator::currentOverlay()) << "the notice is in front";
    // Whatever the list tries fails; the rows stay.
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto page = root->requestForKey(app::media::kLoadMediasKey);
            return !page || page->isFinished();
        },
        10));
    pumpPending();
    EXPECT_EQ(root->tableView()->numberOfRowsInSection(0), 3) << "the stored rows show";
    // The fault is reset so later tests reach a working backend.
    backend_.setFault("none");
}

}  // namespace
