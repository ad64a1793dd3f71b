// The sharing framework: the progress box's completed state ("✓" over "Saved!") as a photo saved
// to the album shows it, over a screen in a navigation controller of its own window; then a
// bookmark service's login form, its share form with the auto-share switch, the form's option
// list, and the large text form with its counter and account badges; an OAuth service's
// authorise page (from the page table) while its spinner turns; the box after a logout; the
// action sheet of a link's favourites, the share menu while a service is switched off, the
// status service's large text form with a picture, and the reading-list service's login form.
#include <memory>
#include <string>

#include "platform/reachability/NetworkReachability.h"
#include "platform/reachability/ScriptedReachabilitySource.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/XUINavigationController.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/sharing/builtin/FrameworkSharers.h"
#include "src/sns/sharing/builtin/ShareLogout.h"
#include "src/sns/sharing/forms/ShareActionSheet.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/forms/ShareFormFieldCell.h"
#include "src/sns/sharing/forms/ShareFormOptionController.h"
#include "src/sns/sharing/forms/ShareMenu.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareOAuthSharer.h"
#include "src/sns/sharing/lifecycle/ShareOAuthView.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;

// A landscape photo: sky, hills and a sun.
UIImageRef sharePhoto(CGSize size) {
    // Draws into a fresh bitmap context exactly `size` points big; the image has to be taken
    // before UIGraphicsEndImageContext closes that context, so these steps keep their order.
    UIGraphicsBeginImageContext(size);
    auto* ctx = UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.55, 0.75, 0.95, 1);
    // The sky fills the whole frame first and the later fills paint over it, so changing the order
    // of the fills changes the picture.
    ctx->fillRect({{0, 0}, size});
    ctx->setRGBFillColor(0.35, 0.6, 0.3, 1);
    // The ground covers the bottom 40 percent: for a 320×240 photo it starts at y 144 and is 96
    // points tall.
    ctx->fillRect({{0, size.height * 0.6}, {size.width, size.height * 0.4}});
    ctx->setRGBFillColor(1, 0.85, 0.3, 1);
    // Both sides of the sun's box come from the width, so the circle stays round at any aspect
    // ratio; at 320×240 its corner is at (224, 28.8) and it is 44.8 points across.
    ctx->fillEllipseInRect({{size.width * 0.7, size.height * 0.12}, {size.width * 0.14, size.width * 0.14}});
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

using sns::sharing::ShareFormFieldSettings;
using sns::sharing::ShareFormFieldSettingsRef;
using sns::sharing::Sharer;
using sns::sharing::SharerRef;

// Class name under which the bookmark class is registered and by which Sharer::shareItem and
// Sharer::create find it; it is also the key the autoshare entry stores the user name under.
constexpr const char* kGalleryBookmarks = "ShareGalleryBookmarks";

// A bookmark service as the pictures show it: a login, and a share form with a visibility pick.
class GalleryBookmarkSharer : public Sharer {
public:
    // Starts from the base class's rows for this type and appends a text row preset with two
    // comma-separated tags, then an option picker. The option-list entry taps a fixed row index,
    // so changing the number or order of rows here changes which row it opens.
    std::vector<ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override {
        std::vector<ShareFormFieldSettingsRef> rows = Sharer::shareFormFieldsForType(type);
        rows.push_back(ShareFormFieldSettings::create(sns::sharing::ShareLocalizedFormat("Tags"), "tags",
                                                      sns::sharing::ShareFormFieldTypeText, std::string("交通,城建")));
        // Three choices; the current index "0" marks the first one as selected, which matches the
        // default value given to the row.
        auto choices = platform::Array::of({platform::Value("公开"), platform::Value("好友"), platform::Value("私密")});
        rows.push_back(ShareFormFieldSettings::create(
            "可见范围", "visibility", sns::sharing::ShareFormFieldTypeOptionPicker, std::string("公开"),
            platform::Dictionary::of({{sns::sharing::kShareOptionTitle, platform::Value("可见范围")},
                                      {sns::sharing::kShareOptionItemsList, platform::Value(choices)},
                                      {sns::sharing::kShareOptionCurIndexes, platform::Value("0")},
                                      {sns::sharing::kShareOptionStatic, platform::Value(true)}})));
        return rows;
    }
};

// Registered class for the bookmark service: it can share URLs, gives the login form a caption,
// and builds each GalleryBookmarkSharer through make().
class GalleryBookmarkClass : public sns::sharing::SharerClass {
public:
    GalleryBookmarkClass() : SharerClass(kGalleryBookmarks) {}
    std::string sharerTitle() const override { return "书签"; }
    bool canShareURL() const override { return true; }
    std::optional<std::string> authorizationFormCaption() const override { return std::string("您的书签帐号"); }

protected:
    SharerRef make() const override { return UIViewController::make<GalleryBookmarkSharer>(); }
};

// The microblog account the badges show as bound (no login needed).
class GalleryBoundMicroblogClass : public sns::sharing::SharerClass {
public:
    // Registers under the framework's Sina Weibo class name and asks for no authentication, so
    // that account can appear as bound without a login.
    GalleryBoundMicroblogClass() : SharerClass(sns::sharing::kShareSinaWeiboClass) {}
    bool requiresAuthentication() const override { return false; }

protected:
    // Builds the same bookmark sharer, so this class only lends its name and its no-login answer.
    SharerRef make() const override { return UIViewController::make<GalleryBookmarkSharer>(); }
};

// Address the OAuth view opens; the share-oauth-page entry registers kGalleryOAuthHtml in the web
// view's page table under this same string, so the two have to match character for character.
constexpr const char* kGalleryOAuthPage = "https://photos.example.org/oauth/authorize?oauth_token=gallery";

// A photo service's consent page, as its authorise address shows it.
constexpr const char* kGalleryOAuthHtml =
    "<html><head><title>Authorize</title></head><body style='font-family:sans-serif'>"
    "<h2>Photos</h2><p><b>TV App</b> would like to post photos for you.</p>"
    "<p>Email</p><div style='border:1px solid #999;padding:6px'>viewer@example.org</div>"
    "<p>Password</p><div style='border:1px solid #999;padding:6px'>&#8226;&#8226;&#8226;&#8226;&#8226;&#8226;</div>"
    "<p><span style='background:#1a7fd4;color:white;padding:6px 18px'>Allow</span> "
    "<span style='background:#ddd;padding:6px 18px'>Deny</span></p></body></html>";

class GalleryOAuthSharer : public sns::sharing::ShareOAuthSharer {
public:
    // Runs the base set-up before setting the callback address, so the address set here is the one
    // left in place after set-up.
    void setUp() override {
        ShareOAuthSharer::setUp();
        setAuthorizeCallbackURL(platform::net::Url::parse("tvapp-share://photos-auth"));
    }
};

// OAuth class registered as "ShareGalleryPhotos"; the logout entry sends that same name, so
// renaming it means changing both places.
class GalleryOAuthClass : public sns::sharing::ShareOAuthSharerClass {
public:
    GalleryOAuthClass() : ShareOAuthSharerClass("ShareGalleryPhotos") {}
    std::string sharerTitle() const override { return "Photos"; }

protected:
    SharerRef make() const override { return UIViewController::make<GalleryOAuthSharer>(); }
};

// Returns the OAuth view only when it is the top screen of the navigation controller the share
// center is showing and its view is loaded and in a window. Null in every other case, which the
// logged-out check uses to confirm that the page has gone.
std::shared_ptr<sns::sharing::ShareOAuthView> shownOAuthPage() {
    auto nav =
        std::dynamic_pointer_cast<UINavigationController>(sns::sharing::ShareCenter::currentHelper()->currentView());
    auto page = nav ? std::dynamic_pointer_cast<sns::sharing::ShareOAuthView>(nav->topViewController()) : nullptr;
    return page && page->isViewLoaded() && page->view()->window() ? page : nullptr;
}

// A sharer keeps its own stack of screens, so the shown view itself is cast; the result is null
// when the share center shows something other than a sharer.
SharerRef shownSharer() {
    return std::dynamic_pointer_cast<Sharer>(sns::sharing::ShareCenter::currentHelper()->currentView());
}

template <class Screen>
std::shared_ptr<Screen> shownOnSharer() {
    auto sharer = shownSharer();
    auto screen = sharer ? std::dynamic_pointer_cast<Screen>(sharer->topViewController()) : nullptr;
    return screen && screen->isViewLoaded() && screen->view()->window() ? screen : nullptr;
}

// The same article the login and autoshare entries build inline: one URL with a title.
sns::sharing::ShareItemRef galleryArticle() {
    return sns::sharing::ShareItem::URL(platform::net::Url::parse("http://news.example.org/a/1"),
                                        std::string("市区新增三条公交线路"));
}

// Hides without animation, so the next entry's screen is not raced by a dismissal still running.
void hideShownSharer() { sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false); }

}  // namespace

// Builds the ordered list of gallery entries, each a set-up lambda and a readiness check. Later
// entries use state left by earlier ones: the registered classes, the stored user name, the shown
// share form and the window. The list therefore has to run in order.
EntryList shareEntries(tools::fixture::FixtureBackend&) {
    // A static reference lets the capture-less lambdas share the window; the first entry stores it
    // and the action-sheet entry shows its sheet in it.
    static auto& window = galleryKeep<std::shared_ptr<UIWindow>>();
    EntryList entries;
    entries.push_back({"share-progress-saved",
                       [] {
                           auto screen = UIViewController::create();
                           screen->setTitle("照片");
                           // The photo screen becomes the root of a new navigation controller in a
                           // window of its own.
                           window =
                               Automation::showRootViewController(common::ext::XUINavigationController::create(screen));
                           const CGRect area = screen->view()->bounds();
                           screen->view()->setBackgroundColor(UIColor::blackColor());
                           // Placed 60 points down with a 4:3 height: for bounds 320 wide the
                           // photo is 320×240.
                           auto photo = UIImageView::create(CGRectMake(0, 60, area.size.width, area.size.width * 0.75));
                           photo->setImage(sharePhoto(photo->bounds().size));
                           screen->view()->addSubview(photo);
                           sns::sharing::ShareActivityIndicator::currentIndicator()->displayCompleted(
                               sns::sharing::ShareLocalizedFormat("Saved!"));
                       },
                       [] {
                           auto box = sns::sharing::ShareActivityIndicator::currentIndicator();
                           // Ready only once the progress box sits in the key window and is fully
                           // opaque.
                           return box->window() == UIWindow::keyWindow() && box->alpha() == 1;
                       }});
    entries.push_back({"share-login-form",
                       [] {
                           // The pictures do not depend on this machine's network.
                           auto network = platform::reachability::ScriptedReachabilitySource::create();
                           // Scripted reachability reports the network as reachable and is
                           // installed before any sharer is made.
                           network->setDefaultFlags(platform::reachability::kFlagReachable);
                           platform::reachability::ReachabilitySource::setCurrent(network);
                           // Both classes are registered here and nowhere else; every later entry
                           // that uses kGalleryBookmarks depends on this entry having run.
                           sns::sharing::SharerClass::registerClass(std::make_shared<GalleryBookmarkClass>());
                           sns::sharing::SharerClass::registerClass(std::make_shared<GalleryBoundMicroblogClass>());
                           // Hides the completed box left by the previous entry so it does not
                           // cover the form.
                           sns::sharing::ShareActivityIndicator::currentIndicator()->hide();
                           (void)Sharer::shareItem(
                               kGalleryBookmarks,
                               sns::sharing::ShareItem::URL(platform::net::Url::parse("http://news.example.org/a/1"),
                                                            std::string("市区新增三条公交线路")));
                           // The form found here is the login form this entry is named for; its
                           // first two rows get a user name and a password.
                           if (auto form = shownOnSharer<sns::sharing::ShareFormController>()) {
                               // Yields null for a row that has no cell or a cell that is not a
                               // field cell, and each typeText is guarded by that.
                               auto cell = [&](int row) {
                                   return std::dynamic_pointer_cast<sns::sharing::ShareFormFieldCell>(
                                       form->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                               };
                               if (auto user = cell(0)) (void)Automation::typeText(user->textField(), "viewer");
                               if (auto password = cell(1)) (void)Automation::typeText(password->textField(), "secret");
                           }
                       },
                       [] { return shownOnSharer<sns::sharing::ShareFormController>() != nullptr; }});
    entries.push_back(
        {"share-form-autoshare",
         [] {
             // The login form is hidden first; once a user name is stored for kGalleryBookmarks,
             // sharing the same item again opens the share form.
             hideShownSharer();
             (void)sns::sharing::ShareCenter::setAuthValue(platform::Secret("viewer"), "username", kGalleryBookmarks);
             (void)Sharer::shareItem(kGalleryBookmarks, sns::sharing::ShareItem::URL(
                                                            platform::net::Url::parse("http://news.example.org/a/1"),
                                                            std::string("市区新增三条公交线路")));
         },
         [] {
             auto form = shownOnSharer<sns::sharing::ShareFormController>();
             // Ready only for a form with exactly two sections.
             return form && form->sections().size() == 2;
         }});
    entries.push_back({"share-option-list",
                       [] {
                           // Acts on the share form the autoshare entry left shown; the check
                           // passes only if the tapped row opened a ShareFormOptionController.
                           if (auto form = shownOnSharer<sns::sharing::ShareFormController>())
                               (void)Automation::tapRow(form->tableView(), 2);
                       },
                       [] { return shownOnSharer<sns::sharing::ShareFormOptionController>() != nullptr; }});
    entries.push_back({"share-large-text-badges",
                       [] {
                           hideShownSharer();
                           // The sharer is created directly and the large text form is pushed onto
                           // it without animation before the share center shows it, so it appears
                           // with the form already on top.
                           SharerRef sharer = Sharer::create(kGalleryBookmarks);
                           auto form = sns::sharing::ShareCustomFormControllerLargeTextField::create(sharer);
                           form->setMaxTextLength(140);
                           form->setImageTextLength(20);
                           form->setImage(sharePhoto({320, 240}));
                           form->setText(std::string("市区新增三条公交线路, 连接火车东站、滨江和西溪湿地。"));
                           sharer->pushViewController(form, false);
                           sns::sharing::ShareCenter::currentHelper()->showViewController(sharer);
                       },
                       [] {
                           auto form = shownOnSharer<sns::sharing::ShareCustomFormControllerLargeTextField>();
                           // Ready once the form has its counter and the text view holds focus.
                           return form && form->counter() && form->textView()->isFirstResponder();
                       }});
    entries.push_back({"share-oauth-page",
                       [] {
                           hideShownSharer();
                           // Registers the consent page in the web view's page table, so opening
                           // kGalleryOAuthPage loads this HTML with the title "Authorize".
                           UIWebView::setPage(kGalleryOAuthPage, WebPage{"Authorize", kGalleryOAuthHtml, nullptr, ""});
                           // create() on the class returns a plain sharer, which is cast to the
                           // OAuth sharer the view needs.
                           auto sharer = std::dynamic_pointer_cast<sns::sharing::ShareOAuthSharer>(
                               std::make_shared<GalleryOAuthClass>()->create());
                           sns::sharing::ShareCenter::currentHelper()->showViewController(
                               sns::sharing::ShareOAuthView::create(kGalleryOAuthPage, sharer));
                       },
                       [] {
                           auto page = shownOAuthPage();
                           // Waits until the page has finished loading and shows the registered
                           // title.
                           if (!page || page->webView()->isLoading() || page->webView()->pageTitle() != "Authorize")
                               return false;
                           // The check itself starts the spinner, and it reports ready only once
                           // the spinner is animating over the loaded page.
                           page->startSpinner();  // as while the next page loads
                           return page->spinner()->isAnimating();
                       }});
    entries.push_back({"share-progress-logged-out",
                       [] {
                           hideShownSharer();
                           // The logout sharer is created by class name; if that yields no
                           // ShareLogout, nothing is sent.
                           auto logout =
                               std::dynamic_pointer_cast<sns::sharing::ShareLogout>(Sharer::create("ShareLogout"));
                           if (logout) (void)logout->send("ShareGalleryPhotos");
                       },
                       [] {
                           auto box = sns::sharing::ShareActivityIndicator::currentIndicator();
                           // Ready once the OAuth page is no longer shown and the box sits in the
                           // key window, fully opaque.
                           return !shownOAuthPage() && box->window() == UIWindow::keyWindow() && box->alpha() == 1;
                       }});
    entries.push_back({"share-action-sheet",
                       [] {
                           hideShownSharer();
                           // Hides the box left by the logout entry before the sheet is shown.
                           sns::sharing::ShareActivityIndicator::currentIndicator()->hide();
                           // Registers the framework and service sharers, so the favourite class
                           // names below, and the sharers later entries create by name, can be
                           // found.
                           sns::sharing::registerFrameworkSharers();
                           sns::services::registerServiceSharers();
                           // Favourites for URL items, in this order.
                           sns::sharing::ShareCenter::setFavorites(
                               platform::Array::of({platform::Value("ShareDouban"), platform::Value("ShareDiigo"),
                                                    platform::Value("ShareSafari")}),
                               sns::sharing::ShareTypeURL);
                           auto sheet = sns::sharing::ShareActionSheet::actionSheetForItem(galleryArticle());
                           // Shown in the window the first entry stored.
                           sheet->showInView(window);
                       },
                       [] { return !UIActionSheet::visibleActionSheets().empty(); }});
    entries.push_back(
        {"share-menu-editing",
         [] {
             // Every visible sheet is dismissed through its cancel button without animation before
             // the menu is shown.
             for (const auto& sheet : UIActionSheet::visibleActionSheets())
                 sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
             auto menu = sns::sharing::ShareMenu::create<sns::sharing::ShareCustomShareMenu>(UITableViewStyleGrouped);
             menu->setItem(galleryArticle());
             sns::sharing::ShareCenter::currentHelper()->showViewController(menu);
             // edit() comes before the tap, so the tap acts on the table in editing mode, which
             // the check also requires.
             menu->edit();
             (void)Automation::tapRow(menu->tableView(), 0, 1);  // the first service switched off
         },
         [] {
             // Ready once the menu is the top of the shown navigation controller, on screen and
             // editing.
             auto nav = std::dynamic_pointer_cast<UINavigationController>(
                 sns::sharing::ShareCenter::currentHelper()->currentView());
             auto menu = nav ? std::dynamic_pointer_cast<sns::sharing::ShareMenu>(nav->topViewController()) : nullptr;
             return menu && menu->view()->window() && menu->tableView()->isEditing();
         }});
    entries.push_back(
        {"douban-large-text-form",
         [] {
             hideShownSharer();
             // Needs the class registered by the action-sheet entry; if none is found, the entry
             // shows nothing and its check never passes.
             auto sharer = Sharer::create("ShareDouban");
             if (!sharer) return;
             // An image item with a caption, shown through the sharer's own show().
             sharer->setItem(sns::sharing::ShareItem::image(sharePhoto({320, 240}), std::string("滨江夜景: 新桥亮灯")));
             sharer->show();
         },
         [] {
             auto form = shownOnSharer<sns::sharing::ShareCustomFormControllerLargeTextField>();
             return form && form->counter() && form->textView()->isFirstResponder();
         }});
    entries.push_back({"readability-login-form",
                       [] {
                           hideShownSharer();
                           (void)Sharer::shareItem("ShareReadability", galleryArticle());
                           // The first row of this sharer's form gets an email address as the user
                           // name.
                           if (auto form = shownOnSharer<sns::sharing::ShareFormController>()) {
                               auto user = std::dynamic_pointer_cast<sns::sharing::ShareFormFieldCell>(
                                   form->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
                               if (user) (void)Automation::typeText(user->textField(), "viewer@example.org");
                           }
                       },
                       [] {
                           auto sharer = shownSharer();
                           // The class name check makes sure the form belongs to this sharer and
                           // not to one left from an earlier entry.
                           return sharer && sharer->className() == "ShareReadability" &&
                                  shownOnSharer<sns::sharing::ShareFormController>() != nullptr;
                       }});
    return entries;
}

}  // namespace tools::gallery
