#pragma once
// NewsDetailViewController: the article screen; by name (class registry, layout, className,
// log) it stays "NewsDetailViewControll". It fills the article template with the item and
// shows it in a web view, with comments, sharing and the favourite toggle of a detail screen
// under the module word "news".
//
// The page is ours: the web view loads it once, and nothing else. A tapped "image://" link
// previews the picture (the photo view grows from the link's place), a tapped "video://" link
// plays the address it carries, a tapped http(s) link opens the in-app browser; every other
// navigation (script, form, other schemes, later loads) is refused.
//
// The favourite: a row of "favorite" with the item's sid. Adding copies the item's row; when
// that row is gone (the item was opened from the favourites and removed there), the item is
// added from its own fields. An item without sid has no favourite button.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIWebView.h"
#include "src/app/media/Media.h"
#include "src/app/media/screens/AddActionViewController.h"
#include "src/common/ext/XUIWebView.h"

namespace common::ext {
class BPhotoScrollView;
}

namespace app::news {

inline constexpr const char* kNewsDetailNib = "NewsDetailViewControll";
inline constexpr const char* kNewsMod = "news";

class NewsDetailViewController : public media::AddActionViewController,
                                 public platform::ui::UIWebViewDelegate,
                                 public common::ext::XUIWebViewShareDelegate {
public:
    // init: the base's with the layout "NewsDetailViewControll" (registered when missing).
    static std::shared_ptr<NewsDetailViewController> create();
    // Registers the layout: the article's web view over a bar with the favourite, share and
    // comment buttons.
    static void registerNib();

    // Keeps the item and makes it the record.
    void setMedia(media::MediaRef media);
    const media::MediaRef& media() const noexcept { return media_; }
    const std::shared_ptr<common::ext::XUIWebView>& webView() const noexcept { return webView_; }
    void setWebView(std::shared_ptr<common::ext::XUIWebView> webView) { webView_ = std::move(webView); }

    void viewDidLoad() override;
    void reset() override;
    // No shadow; the screen drags the comment keyboard away with the page.
    void setup();
    // The filled article page.
    std::string createHTML();

    // ---- links ----
    bool webViewShouldStartLoadWithRequest(platform::ui::UIWebView& webView, const platform::ui::WebRequest& request,
                                           platform::ui::UIWebViewNavigationType type) override;
    void openLink(const std::string& url);
    // The item's resource whose scheme link is `url` ("image": images, else videos), or none.
    media::MediaResourceRef mediaResourceForURL(const std::string& url, const std::string& scheme);
    void playVideoWithThumbnailURL(const std::string& url);
    void preViewImageWithThumbnailURL(const std::string& url);
    // The photo view the last preview opened.
    std::shared_ptr<common::ext::BPhotoScrollView> photoView() const { return photoView_.lock(); }

    // ---- detail hooks ----
    bool isFavorite() override;
    void addFav(platform::Object* sender) override;
    std::optional<std::string> shareContent() override;
    std::optional<std::string> shareEmailTitle() override;
    std::optional<std::string> shareEmailContent() override;
    // The selection menu's "Share": the article's usual share sheet.
    void shareWithText(const std::string& text) override;

    std::string className() const override { return "NewsDetailViewControll"; }

private:
    void loadArticle();
    // The favourite row's toggles; each answers whether the store changed.
    bool removeFavorite();
    bool addFavorite();
    // Reads the item's lazy fields (content, address, metadata) so they outlive its row.
    void holdOwnFields();
    platform::ui::CGRect previewFrame(const std::string& url);

    media::MediaRef media_;
    std::shared_ptr<common::ext::XUIWebView> webView_;
    std::weak_ptr<common::ext::BPhotoScrollView> photoView_;
    // True only while the screen hands the web view its own page.
    bool loadingArticle_ = false;
};

}  // namespace app::news
