/*
 * The news article screen. Its layout is built in code and registered as a nib: a web view over a
 * bar of favourite, share and comment buttons. viewDidLoad wires the web view's delegates and
 * loads the page from page::articleHTML. Link taps reach webViewShouldStartLoadWithRequest, which
 * sends image links to a full-screen photo view, video links to a player, and other allowed links
 * to the in-app browser. The favourite button adds the item to, or removes it from, the favourite
 * group, and the share methods supply the texts used when sharing.
 */
#include "src/app/news/NewsDetailViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/network/Url.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/core/CacheURL.h"
#include "src/app/media/MediaResource.h"
#include "src/app/media/player/VideoPlayerController.h"
#include "src/app/news/NewsArticlePage.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/BrowserController.h"
#include "src/common/ext/UIWebViewAdditions.h"

namespace app::news {

using namespace platform::ui;
using platform::Value;
namespace cacheurl = core::cacheurl;

namespace {

// Fallback preview: a 64-point square lifted 10 points above the centre.
constexpr CGFloat kBarHeight = 44;
constexpr CGFloat kFallbackSide = 64;
constexpr CGFloat kFallbackLift = 10;

// The 30-point-high button at y 7 sits centred in the 44-point bar: (44 − 30) / 2 = 7.
std::shared_ptr<UIButton> barButton(CGFloat x, const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(x, 7, 90, 30));
    button->setTitle(title, UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::boldSystemFontOfSize(15));
    return button;
}

// The article over a bar holding the favourite, share and comment buttons.
std::shared_ptr<UIView> newsDetailLayout(NewsDetailViewController& owner) {
    // On a 416-point-high root, the web view takes the top 372 points and the bar sits at y 372.
    // The bar keeps a flexible top margin while the web view stretches, so the bar stays at the
    // bottom.
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setBackgroundColor(UIColor::whiteColor());
    auto web = common::ext::XUIWebView::create(CGRectMake(0, 0, 320, 416 - kBarHeight));
    web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    web->setScalesPageToFit(true);
    root->addSubview(web);
    auto bar = UIImageView::create(CGRectMake(0, 416 - kBarHeight, 320, kBarHeight));
    bar->setImage(UIImage::imageNamed("toolbar_bg"));
    bar->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    bar->setUserInteractionEnabled(true);
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(bar);

    // The buttons target the controller through its own shared pointer.
    auto self = owner.selfAs<NewsDetailViewController>();
    auto fav = UIButton::buttonWithType(UIButtonTypeCustom);
    fav->setFrame(CGRectMake(20, 7, 30, 30));
    fav->addTarget(TargetAction(self, &NewsDetailViewController::addFav), UIControlEventTouchUpInside);
    auto share = barButton(115, NSLocalizedString("Share"));
    share->addTarget(TargetAction(self, &NewsDetailViewController::share), UIControlEventTouchUpInside);
    // "Comment" in the navigation bar opens the list; this one opens the keyboard.
    auto comment = barButton(215, NSLocalizedString("Write"));
    comment->addTarget(TargetAction(self, &NewsDetailViewController::addComment), UIControlEventTouchUpInside);
    for (const auto& button : {fav, share, comment}) bar->addSubview(button);

    // Hands the built views to the owner; setup uses them after the view loads.
    owner.setWebView(web);
    owner.favButton = fav;
    owner.shareButton = share;
    owner.addCommentButton = comment;
    return root;
}

bool hasScheme(const std::string& url, const std::string& scheme) { return url.rfind(scheme + "://", 0) == 0; }

// The http address an "image://" or "video://" link carries, or none.
std::optional<std::string> carriedAddress(const std::string& url) {
    // An unparsable URL gives none, and an empty carried address is also treated as none.
    const std::optional<platform::net::Url> link = platform::net::Url::parse(url);
    std::optional<std::string> address = link ? cacheurl::httpURLString(*link) : std::nullopt;
    if (address && address->empty()) return std::nullopt;
    return address;
}

}  // namespace

// ---- creation ----

void NewsDetailViewController::registerNib() { UINib::registerScreenNib(kNewsDetailNib, &newsDetailLayout); }

// Registers the layout first when it is missing, so creation does not depend on
// registerNewsClasses having run.
std::shared_ptr<NewsDetailViewController> NewsDetailViewController::create() {
    UINib::registerIfMissing(kNewsDetailNib, &registerNib);
    return UIViewController::makeWithNib<NewsDetailViewController>(kNewsDetailNib);
}

void NewsDetailViewController::setMedia(media::MediaRef media) {
    media_ = std::move(media);
    setRecord(media_);
}

// ---- life cycle ----

void NewsDetailViewController::viewDidLoad() {
    // setup runs before loadArticle so the web view's delegate is in place when the page load asks
    // about navigations.
    AddActionViewController::viewDidLoad();
    setTitle(NSLocalizedString("Detail"));
    addViewCommentButton();
    setup();
    setMod(kNewsMod);
    loadArticle();
}

void NewsDetailViewController::setup() {
    // Hidden without a sid, because addFav and the favourite lookups work by sid.
    if (favButton) favButton->setHidden(!media_ || !media_->sid());
    if (!webView_) return;
    common::ext::removeShadow(*webView_);
    webView_->setDelegate(selfAs<NewsDetailViewController>());
    if (auto scroll = common::ext::contentScrollView(*webView_))
        scroll->setDelegate(selfAs<NewsDetailViewController>());
}

void NewsDetailViewController::reset() {
    // The delegate is cleared first so the web view no longer calls back into this controller.
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
    webView_.reset();
    AddActionViewController::reset();
}

std::string NewsDetailViewController::createHTML() { return media_ ? page::articleHTML(*media_) : std::string(); }

// While loadingArticle_ is set, webViewShouldStartLoadWithRequest allows navigations, so the
// page's own load goes through. The item's url serves as the base, or empty without an item.
void NewsDetailViewController::loadArticle() {
    if (!webView_) return;
    const std::string html = createHTML();
    const std::string base = media_ ? media_->url().value_or("") : "";
    loadingArticle_ = true;
    webView_->loadHTMLString(html, base);
    loadingArticle_ = false;
}

// ---- links ----

bool NewsDetailViewController::webViewShouldStartLoadWithRequest(UIWebView&, const WebRequest& request,
                                                                 UIWebViewNavigationType type) {
    if (loadingArticle_) return true;
    // Only user link taps are handled; every other navigation after the article load is refused.
    if (type != UIWebViewNavigationTypeLinkClicked) {
        platform::logf("[NewsDetailViewControll] refused a navigation (%d) to %@", static_cast<int>(type), request.url);
        return false;
    }
    // By the text's scheme: an address a URL parser would refuse is still ours to handle.
    if (hasScheme(request.url, cacheurl::imageScheme())) preViewImageWithThumbnailURL(request.url);
    else if (hasScheme(request.url, cacheurl::videoScheme())) playVideoWithThumbnailURL(request.url);
    else if (common::ext::BrowserController::allowsNavigationTo(request.url)) openLink(request.url);
    else platform::logf("[NewsDetailViewControll] refused a link to %@", request.url);
    // Always false: the web view itself never follows a tapped link.
    return false;
}

void NewsDetailViewController::openLink(const std::string& url) {
    // An empty address opens nothing.
    if (url.empty()) return;
    common::ext::BrowserController::open(Value(url), selfAs<NewsDetailViewController>());
}

media::MediaResourceRef NewsDetailViewController::mediaResourceForURL(const std::string& url,
                                                                      const std::string& scheme) {
    // Matches by rebuilding each resource's address in the given scheme and comparing it with the
    // exact link text. The first match wins; the result is null without an item or a match.
    if (!media_) return nullptr;
    const auto resources = scheme == cacheurl::imageScheme() ? media_->images() : media_->videos();
    for (const media::MediaResourceRef& resource : resources)
        if (resource->src() && cacheurl::URLStringWithScheme(scheme, *resource->src()) == url) return resource;
    return nullptr;
}

void NewsDetailViewController::playVideoWithThumbnailURL(const std::string& url) {
    // The matched resource is only logged; the player is built from the address the link carries.
    if (auto resource = mediaResourceForURL(url, cacheurl::videoScheme()))
        platform::logf("media resource:%@", Value(resource->dict()));
    const std::optional<std::string> address = carriedAddress(url);
    platform::logf("play:%@", address ? Value(*address) : Value());
    if (!address) return;
    auto player = media::VideoPlayerController::createWithVideoURL(platform::net::Url::parse(*address));
    // Presented from the navigation controller when there is one, otherwise from this screen.
    if (auto navigation = navigationController()) navigation->presentViewController(player, true);
    else presentViewController(player, true);
}

CGRect NewsDetailViewController::previewFrame(const std::string& url) {
    // Asks the page's getLinkPosition for the link's rect, then subtracts the scroll offset to get
    // view coordinates. An x or width of 0 or less, which includes an unparsable reply, uses the
    // fallback. With the centre at (160, 208) and a 44-point bar, that fallback is (128, 144, 64,
    // 64).
    const std::string script = platform::fmt("getLinkPosition('%@')", page::scriptStringEscape(url));
    CGRect rect = CGRectFromString(webView_ ? webView_->stringByEvaluatingJavaScriptFromString(script) : "");
    if (webView_) rect.origin.y -= webView_->scrollView()->contentOffset().y;
    if (rect.origin.x > 0 && rect.size.width > 0) return rect;
    const CGPoint centre = view()->center();
    const auto navigation = navigationController();
    const CGFloat barHeight = navigation ? navigation->navigationBar()->frame().size.height : 0;
    return CGRectMake(centre.x - kFallbackSide / 2, centre.y - barHeight / 2 - kFallbackLift - kFallbackSide / 2,
                      kFallbackSide, kFallbackSide);
}

void NewsDetailViewController::preViewImageWithThumbnailURL(const std::string& url) {
    const CGRect frame = previewFrame(url);
    const std::optional<std::string> address = carriedAddress(url);
    if (!address) return;
    const media::MediaResourceRef resource = mediaResourceForURL(url, cacheurl::imageScheme());
    // The photo view starts hidden at the link's rect and shows itself through viewFullScreen. The
    // same address serves as both small and big picture.
    auto photo = common::ext::BPhotoScrollView::create(frame);
    photo->setAutoRemove(true);
    photo->setSmallPic(*address);
    photo->setBigPic(*address);
    if (resource) photo->setTitle(resource->title());
    photo->setHidden(true);
    view()->addSubview(photo);
    photoView_ = photo;
    photo->viewFullScreen(nullptr);
}

// ---- favourite ----

bool NewsDetailViewController::isFavorite() {
    // Favourite when a row with the item's sid exists in the favourite group.
    return media_ && media_->sid() && media::Media::getMediaBySid(*media_->sid(), media::kFavoriteGroup);
}

// Toggles the item's favourite state. The button is refreshed even when the add or remove fails.
void NewsDetailViewController::addFav(platform::Object*) {
    if (!media_ || !media_->sid()) return;
    if (isFavorite()) {
        if (removeFavorite()) showMessageAndFadeOut(NSLocalizedString("Removed from favorite!"));
    } else if (addFavorite()) {
        showMessageAndFadeOut(NSLocalizedString("Added to favorite!"));
    }
    updateFavButton();
}

// Requires media_ to be set; both callers return earlier when it is not.
void NewsDetailViewController::holdOwnFields() {
    // The lazy fields are read from the item's row while it is there.
    (void)media_->content();
    (void)media_->url();
    (void)media_->metadata();
}

// The fields are read before the removal so that the item, if it is the removed row, still has
// them.
bool NewsDetailViewController::removeFavorite() {
    const media::MediaRef found = media::Media::getMediaBySid(*media_->sid(), media::kFavoriteGroup);
    // The item may be that row: it keeps its fields for a later add.
    holdOwnFields();
    if (found && media::Media::removeMedia(found->mediaId())) return true;
    platform::logf("[NewsDetailViewControll] could not remove the favourite %@", Value(*media_->sid()));
    return false;
}

// Copying the item's row is tried first. Adding from its dictionary counts as success only when
// exactly one item was added.
bool NewsDetailViewController::addFavorite() {
    if (media::Media::copyMedia(media_->mediaId(), media::kFavoriteGroup)) return true;
    // The item's own row is gone: add it from its fields.
    holdOwnFields();
    auto items = platform::Array::make();
    items->add(Value(media_->dict()));
    if (media::Media::addMedias(items, media::kFavoriteGroup) == 1) return true;
    platform::logf("[NewsDetailViewControll] could not add the favourite %@", Value(*media_->sid()));
    return false;
}

// ---- share ----

std::optional<std::string> NewsDetailViewController::shareContent() {
    // The title is wrapped in its own brackets and placed between two localised phrases.
    return platform::fmt("//%@ %@  [%@]", NSLocalizedString("I am reading news"),
                         platform::fmt("[%@]", media_ ? media_->title().value_or("") : ""),
                         NSLocalizedString("via VardaForiPhone"));
}

std::optional<std::string> NewsDetailViewController::shareEmailTitle() {
    return platform::fmt("%@ - %@", NSLocalizedString("Share via Bromwell"),
                         media_ ? media_->title().value_or("") : "");
}

std::optional<std::string> NewsDetailViewController::shareEmailContent() {
    // No item gives no e-mail body.
    if (!media_) return std::nullopt;
    return page::emailBody(*media_);
}

// The text is only logged, and the normal share action then runs without a sender.
void NewsDetailViewController::shareWithText(const std::string& text) {
    platform::logf("UIPasteboard:%@", text);
    share(nullptr);
}

}  // namespace app::news
