// The wall sharers' own screens: the VKontakte captcha alert (the service's picture and the
// answer typed), and the Facebook login dialog over a screen, its page from the page table.
#include <memory>
#include <string>

#include "platform/ui/CGContext.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWebView.h"
#include "src/sns/clients/facebook/Facebook.h"
#include "src/sns/services/ServiceSharers.h"
#include "src/sns/services/vkontakte/ShareVkontakte.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;

// Exact title galleryCaptchaAlert matches to pick the captcha alert out of the visible alerts.
constexpr const char* kGalleryCaptchaTitle = "Введите код:\n\n\n\n\n";
// Base of the dialog addresses: the client's endpoints, the dialog's server URL and the page
// registered for it all start from it.
constexpr const char* kGalleryFacebookDialogBase = "https://m.facebook.example/dialog/";

// A captcha as the service draws one: grey letters over wavy lines.
UIImageRef galleryCaptchaPicture() {
    // A 130×50 picture on an off-white ground.
    const CGSize size{130, 50};
    UIGraphicsBeginImageContext(size);
    auto* ctx = UIGraphicsGetCurrentContext();
    ctx->setRGBFillColor(0.96, 0.96, 0.93, 1);
    ctx->fillRect({{0, 0}, size});
    ctx->setRGBStrokeColor(0.55, 0.6, 0.7, 1);
    ctx->setLineWidth(1.5);
    // Three curves, each starting 13 points lower than the one before (y 12, 25, 38) and ending at
    // y 10, 24 and 38 on the right edge.
    for (int line = 0; line < 3; ++line) {
        ctx->beginPath();
        ctx->moveToPoint(0, 12 + line * 13);
        ctx->addCurveToPoint(40, line * 13, 90, 30 + line * 9, 130, 10 + line * 14);
        ctx->strokePath();
    }
    ctx->setRGBFillColor(0.25, 0.28, 0.35, 1);
    // The letters are drawn after the lines so they sit on top; the same letters are typed as the
    // answer.
    string_drawing::drawAtPoint("x7kq5", CGPointMake(22, 10), UIFont::boldSystemFontOfSize(26));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

std::shared_ptr<UIAlertView> galleryCaptchaAlert() {
    // The first visible alert with the captcha title, or null when none is shown.
    for (const auto& alert : UIAlertView::visibleAlertViews())
        if (alert->title() == kGalleryCaptchaTitle) return alert;
    return nullptr;
}

constexpr const char* kGalleryFacebookLoginHtml =
    "<html><head><title>Log In</title></head><body style='font-family:sans-serif;margin:0'>"
    "<div style='background:#3b5998;color:white;padding:8px 10px 8px 36px;font-weight:bold'>facebook</div>"
    "<div style='padding:10px'><p><b>TV App</b> would like to post to your wall.</p>"
    "<p>Email or Phone</p><div style='border:1px solid #bdc7d8;padding:6px'>viewer@example.org</div>"
    "<p>Password</p><div style='border:1px solid #bdc7d8;padding:6px'>&#8226;&#8226;&#8226;&#8226;&#8226;&#8226;</div>"
    "<p><span style='background:#5b74a8;color:white;padding:6px 18px'>Log In</span></p></div></body></html>";

std::shared_ptr<sns::clients::facebook::Facebook>& galleryFacebook() {
    // A function-static reference shared by the set-up and check lambdas, so the client stays
    // reachable after set-up returns.
    static auto& client = galleryKeep<std::shared_ptr<sns::clients::facebook::Facebook>>();
    return client;
}

std::shared_ptr<sns::clients::facebook::FacebookLoginDialog>& galleryFacebookDialog() {
    // Holds the dialog the readiness check inspects; it stays null until set-up has shown a
    // dialog.
    static auto& dialog = galleryKeep<std::shared_ptr<sns::clients::facebook::FacebookLoginDialog>>();
    return dialog;
}

}  // namespace

EntryList socialSharerEntries(tools::fixture::FixtureBackend&) {
    EntryList entries;
    entries.push_back({"vkontakte-captcha-alert",
                       [] {
                           sns::sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(false);
                           for (const auto& alert : UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
                           // Registers the service sharers so the VKontakte class name resolves; a
                           // null result ends the entry with nothing shown.
                           sns::services::registerServiceSharers();
                           auto sharer = std::dynamic_pointer_cast<sns::services::vkontakte::ShareVkontakte>(
                               sns::sharing::Sharer::create(sns::services::vkontakte::kShareVkontakteService));
                           if (!sharer) return;
                           // After getCaptcha, the alert is looked up by title; if it is not
                           // found, the picture and answer are left alone.
                           sharer->getCaptcha();
                           auto alert = galleryCaptchaAlert();
                           if (!alert) return;
                           // Every image view in the alert's box gets the drawn picture.
                           for (const auto& view : alert->boxView()->subviews())
                               if (auto picture = std::dynamic_pointer_cast<UIImageView>(view))
                                   picture->setImage(galleryCaptchaPicture());
                           // The answer field is found by its tag and receives the same letters
                           // the picture shows.
                           auto field = std::dynamic_pointer_cast<UITextField>(
                               alert->viewWithTag(sns::services::vkontakte::kShareVkontakteCaptchaFieldTag));
                           if (field) field->setText("x7kq5");
                       },
                       [] { return galleryCaptchaAlert() != nullptr; }});
    entries.push_back({"facebook-login-dialog",
                       [] {
                           for (const auto& alert : UIAlertView::visibleAlertViews())
                               alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
                           auto& client = galleryFacebook();
                           // The client gets its endpoints before the dialog is built, so the
                           // dialog's addresses start from kGalleryFacebookDialogBase.
                           client = sns::clients::facebook::Facebook::create("1044", std::nullopt, nullptr);
                           client->setEndpoints({.dialogBase = kGalleryFacebookDialogBase});
                           // The page the dialog will ask for, state and all, answered by the table.
                           auto params =
                               platform::Dictionary::of({{"client_id", platform::Value("1044")},
                                                         {"type", platform::Value("user_agent")},
                                                         {"redirect_uri", platform::Value("fbconnect://success")},
                                                         {"display", platform::Value("touch")},
                                                         {"sdk", platform::Value("ios")},
                                                         {"scope", platform::Value("publish_stream")}});
                           auto dialog = sns::clients::facebook::FacebookLoginDialog::create(
                               std::string(kGalleryFacebookDialogBase) + "oauth", params, client);
                           // The address comes from the dialog's own server URL and parameters, so
                           // it is the one the dialog will request, and it is registered before
                           // show() loads it.
                           UIWebView::setPage(sns::clients::facebook::FacebookDialog::generateURL(dialog->serverURL(),
                                                                                                  dialog->params()),
                                              WebPage{"Log In", kGalleryFacebookLoginHtml, nullptr, ""});
                           dialog->show();
                           // Stored only after show(), so the check sees no dialog until it has
                           // been shown.
                           galleryFacebookDialog() = dialog;
                       },
                       [] {
                           auto dialog = galleryFacebookDialog();
                           // Shown once the pop-in's bounce has settled.
                           return dialog && dialog->window() && CGAffineTransformIsIdentity(dialog->transform()) &&
                                  !dialog->webView()->isLoading() && dialog->webView()->pageTitle() == "Log In" &&
                                  !dialog->spinner()->isAnimating();
                       }});
    return entries;
}

}  // namespace tools::gallery
