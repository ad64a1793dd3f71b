// The news screens: the list with its type bar and carousel, the empty favourites, the article
// and the article with a picture opened full screen. The article's filled page is written
// beside its picture as news-detail.html.
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/core/CacheURL.h"
#include "src/app/media/views/HTabBarView.h"
#include "src/app/media/views/MediaHotView.h"
#include "src/app/media/views/MediaTypeView.h"
#include "src/app/news/NewsDetailViewController.h"
#include "src/app/news/NewsFavViewController.h"
#include "src/app/news/NewsRootViewController.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUINavigationController.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using platform::ui::Automation;

// How long the article is left to draw its pictures once the backend has sent them.
constexpr double kNewsPictureSettleSeconds = 0.5;

// The folder the gallery writes to: its first argument, as main.cpp reads it.
std::string newsGalleryFolder() {
    // The program reads its own arguments from /proc/self/cmdline, where they are separated by NUL
    // characters.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string program, folder;
    // The first field is the program name and the second is the first argument.
    std::getline(in, program, '\0');
    std::getline(in, folder, '\0');
    // With no argument the folder falls back to "gallery".
    return folder.empty() ? "gallery" : folder;
}

bool newsBackendAsked(tools::fixture::FixtureBackend& backend, const std::string& path) {
    // The path is searched for wrapped in quotes, so it matches only where the request log holds
    // it as a whole JSON string.
    return backend.requestLogJson().find("\"" + path + "\"") != std::string::npos;
}

bool newsHotViewFilled(const std::shared_ptr<app::media::MediaHotView>& hot) {
    // The carousel counts as filled only with exactly two pages, each of whose image views already
    // holds an image.
    if (!hot || hot->pageCount() != 2) return false;
    for (const auto& picture : hot->imgViews())
        if (!picture->image()) return false;
    return true;
}

}  // namespace

EntryList newsEntries(tools::fixture::FixtureBackend& backend) {
    // These references are taken once, on the first call, and outlive each entry, so later
    // pictures reuse the screen the first one built; main releases them.
    static auto& root = galleryKeep<std::shared_ptr<app::news::NewsRootViewController>>();
    static auto& navigation = galleryKeep<std::shared_ptr<common::ext::XUINavigationController>>();
    static auto& window = galleryKeep<std::shared_ptr<platform::ui::UIWindow>>();
    // Zero means the article's settling wait has not started. The prepare step of news-detail
    // resets it to zero.
    static double settledSince = 0;
    auto detail = [] {
        // This yields null whenever the navigation's top screen is not the article.
        return std::dynamic_pointer_cast<app::news::NewsDetailViewController>(navigation->topViewController());
    };
    EntryList entries;
    entries.push_back(
        {"news-root-carousel",
         [&backend] {
             // Any fault left set by an earlier list is cleared so that the list, categories and
             // carousel load normally.
             backend.setFault(tools::fixture::Fault::None);
             for (const auto& alert : platform::ui::UIAlertView::visibleAlertViews())
                 alert->dismissWithClickedButtonIndex(0, false);
             const std::string base = backend.baseUrl();
             // Every API address is built on the backend's base URL, so all of the screen's
             // requests reach the fixture backend.
             root = app::news::NewsRootViewController::create();
             root->setConfig(app::core::AppConf::create(platform::Value(platform::Dictionary::of(
                 {{"id", "news"},
                  {"title", "新闻"},
                  {"color", "#b45a9b"},
                  {"api",
                   platform::Value(platform::Dictionary::of({{"type", base + "/mod/news/category.php?type"},
                                                             {"list", base + "/mod/news/query.php"},
                                                             {"hot", base + "/mod/news/query.php?hot=1"}}))}}))));
             // Titled and coloured from its entry, as the home grid opens it.
             navigation = common::ext::XUINavigationController::create(root);
             navigation->setNavBgColor(root->config()->color());
             // A config with no title leaves the title empty.
             root->setTitle(root->config()->title().value_or(""));
             window = Automation::showRootViewController(navigation);
         },
         [] {
             auto bar = std::dynamic_pointer_cast<app::media::MediaTypeView>(root->topTabbar());
             // The ready check is polled repeatedly and fails until the type bar has a first row
             // with a button in it.
             if (!bar || bar->rows().empty() || bar->rows()[0]->btns().empty()) return false;
             // The first tab's entry names a carousel; choosing it shows one.
             if (!root->hasHotMedia()) {
                 (void)Automation::tapView(bar->rows()[0]->btns()[0]);
                 // After the tap the check fails once, so that the next poll sees the carousel the
                 // tab brings.
                 return false;
             }
             // Ready means twelve rows, a filled carousel, and neither the overlay nor the root's
             // own indicator left up.
             return root->tableView()->numberOfRowsInSection(0) == 12 && newsHotViewFilled(root->hotView()) &&
                    !common::ext::BIndicator::currentOverlay() && !root->indicatorView();
         }});
    entries.push_back({"news-favorites-empty", [] { root->viewFav(nullptr); },
                       [] {
                           auto favourites = std::dynamic_pointer_cast<app::news::NewsFavViewController>(
                               navigation->topViewController());
                           // The favourites screen must be in a window and must show its indicator
                           // view.
                           return favourites && favourites->view()->window() && favourites->indicatorView();
                       }});
    entries.push_back({"news-detail",
                       [] {
                           // Popping to the root first drops the favourites screen, so the row tap
                           // lands on the root's table.
                           navigation->popToRootViewControllerAnimated(false);
                           (void)Automation::tapRow(root->tableView(), 1);  // "新闻 1", the whole article
                           // Resetting this makes the settling wait start afresh for this picture.
                           settledSince = 0;
                       },
                       [&backend, detail] {
                           auto screen = detail();
                           // Settling begins only after the page has loaded and the backend has
                           // been asked for the video thumbnail.
                           if (!screen || !screen->webView() || screen->webView()->isLoading() ||
                               !newsBackendAsked(backend, "/pic/article-video1-thumb.png"))
                               return false;
                           if (settledSince == 0) settledSince = platform::Clock::now();
                           // For example, if the first passing poll comes at 10.0 s, every poll
                           // fails until the clock reaches 10.5 s.
                           if (platform::Clock::now() - settledSince < kNewsPictureSettleSeconds) return false;
                           // The page is written out only on the poll that returns true, so the
                           // file holds the settled page.
                           std::ofstream(newsGalleryFolder() + "/news-detail.html") << screen->webView()->pageHTML();
                           return true;
                       }});
    entries.push_back({"news-detail-photo",
                       [&backend, detail] {
                           // Page scripts do not run here: the link's place is answered for them.
                           platform::ui::UIWebView::setScriptHandler([](platform::ui::UIWebView&, const std::string&) {
                               // Every script call gets the same rectangle back, origin (20, 140)
                               // and size 280 by 120.
                               return std::string("{{20, 140}, {280, 120}}");
                           });
                           // The link wraps the backend's picture address in the cache image
                           // scheme.
                           const std::string link = app::core::cacheurl::URLStringWithScheme(
                               app::core::cacheurl::imageScheme(),
                               "http://127.0.0.1:" + std::to_string(backend.port()) + "/pic/article-img1.png");
                           // This relies on the article from the previous entry still being on
                           // top, because detail() would be null otherwise.
                           detail()->webView()->tapLink(link);
                       },
                       [detail] {
                           auto photo = detail()->photoView();
                           const bool open = photo && photo->fullScreenImgView() &&
                                             photo->fullScreenImgView()->image() &&
                                             platform::ui::AnimationLog::pending().empty();
                           // The handler is removed only once the photo is open, so that later
                           // screens' scripts get no canned answer.
                           if (open) platform::ui::UIWebView::setScriptHandler(nullptr);
                           return open;
                       }});
    return entries;
}

}  // namespace tools::gallery
