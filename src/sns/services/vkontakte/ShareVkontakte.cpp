/*
 * Posts an item to the service's wall through chained GET method calls, each one built by
 * methodAddress from the login that isAuthorized or storeGrant loaded into the members. Every call
 * goes through sendRequest, which parses the JSON reply. When the service asks for a captcha,
 * sendRequest parks the call and its handler in pendingCall_ instead of answering, and the alert's
 * OK sends it again with the answer. A picture takes three method calls plus a multipart upload,
 * with each step handing its reply to the next.
 */
#include "src/sns/services/vkontakte/ShareVkontakte.h"

#include <algorithm>

#include "platform/crypto/Uuid.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/sns/connectorkit/MultipartBodyBuilder.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/connectorkit/ServiceSessionStore.h"
#include "src/sns/services/vkontakte/ShareVkontakteOAuthView.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::services::vkontakte {

using platform::Value;
using sharing::oauth::URLEncodedString;

namespace {

// The number of seconds each request may take, including uploads and captcha pictures.
constexpr double kShareVkontakteCallTimeOut = 60;
// The service's error_msg text that marks a captcha request. It also becomes the domain of the
// failure reported while the alert is up.
constexpr const char* kShareVkontakteCaptchaNeeded = "Captcha needed";
// The platform's UITextAutocorrectionTypeNo and UITextAutocapitalizationTypeNone.
constexpr int kShareVkontakteNoAutocorrection = 1;
constexpr int kShareVkontakteNoAutocapitalization = 0;

ServiceSessionStore shareVkontakteStore() {
    // userId and expiryDate are kept as plain fields and accessToken as a secret.
    return {kShareVkontakteService, {"userId", "expiryDate"}, {"accessToken"}};
}

// reply[first][second], absent when any step is missing.
Value shareVkontakteMember(const Value& reply, std::string_view first, std::string_view second) {
    if (!reply.isDictionary()) return {};
    const Value inner = reply.dict()->get(first);
    return inner.isDictionary() ? inner.dict()->get(second) : Value();
}

// An absent value becomes empty, which the picture steps treat as nothing to go on with. Any other
// value is taken by its description, so a numeric id works too.
std::string shareVkontakteText(const Value& value) { return value.isAbsent() ? std::string() : value.description(); }

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareVkontakte::makeClass() {
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = kShareVkontakteService,
         .title = "Vkontakte",
         .url = true,
         .text = true,
         .image = true,
         .offline = false,
         .logout = [](const sharing::SharerClass&) { ShareVkontakte::flushAccessToken(); },
         .make = [] { return platform::ui::UIViewController::make<ShareVkontakte>(); }});
}

// ---- addresses ----

std::string ShareVkontakte::apiBase() { return sharing::settingText("vkontakteURL"); }

std::string ShareVkontakte::blankPage() { return apiBase() + "/blank.html"; }

std::string ShareVkontakte::authorizePage(const std::string& appID, const std::string& state) {
    // The state is the watcher's value, echoed back in the redirect. The redirect goes to
    // blankPage, which the login screen catches before it loads.
    return apiBase() + "/oauth/authorize?client_id=" + URLEncodedString(appID) +
           "&scope=wall,photos&redirect_uri=" + URLEncodedString(blankPage()) +
           "&display=touch&response_type=token&state=" + URLEncodedString(state);
}

std::string ShareVkontakte::methodAddress(std::string_view name, const std::string& more) const {
    // With no token loaded, access_token is sent empty, so isAuthorized or storeGrant must run
    // first to set the owner and the token.
    return apiBase() + "/method/" + std::string(name) + "?owner_id=" + URLEncodedString(accessUserId_) +
           "&access_token=" + URLEncodedString(accessToken_ ? accessToken_->reveal() : std::string()) + more;
}

// ---- login ----

bool ShareVkontakte::isAuthorized() {
    const ServiceSessionStore store = shareVkontakteStore();
    const Value userId = store.field("userId");
    accessUserId_ = userId.isString() ? userId.str() : std::string();
    accessToken_ = store.secret("accessToken");
    expirationDate_ = store.dateField("expiryDate");
    // An empty token, a missing expiry or an expiry at or before now counts as logged out. The
    // members are overwritten either way, so later calls use whatever was stored.
    return accessToken_ && !accessToken_->empty() && expirationDate_ && *expirationDate_ > platform::Clock::now();
}

void ShareVkontakte::promptAuthorization() {
    auto screen = ShareVkontakteOAuthView::create(sharing::settingText("vkontakteAppId"), selfAs<ShareVkontakte>());
    (void)screen->view();
    presentScreen(screen, BarTint::Configured, screen);
}

bool ShareVkontakte::storeGrant(const ImplicitGrant& grant) {
    const Value userId = grant.parameters ? grant.parameters->get("user_id") : Value();
    if (!userId.isString() || userId.str().empty()) {
        platform::log("Vkontakte login gave no user id");
        return false;
    }
    const double dayAhead = platform::Clock::now() + kShareVkontakteTokenLifetime;
    // For example, a grant that expires in one hour stores now plus 3600. A grant with no expiry,
    // or with one longer than a day, stores now plus 86400.
    const double expiry = std::min(dayAhead, grant.expiresAt.value_or(dayAhead));
    ServiceSessionStore store = shareVkontakteStore();
    // The token is written first; if it cannot be saved, nothing else is written and the members
    // stay as they were.
    if (!store.setSecret("accessToken", grant.accessToken)) return false;
    store.setField("userId", userId);
    store.setField("expiryDate", Value::date(expiry));
    accessUserId_ = userId.str();
    accessToken_ = grant.accessToken;
    expirationDate_ = expiry;
    return true;
}

void ShareVkontakte::authComplete() {
    // With no item the login ends here; otherwise sharing starts over with the new login.
    if (item()) share();
}

void ShareVkontakte::flushAccessToken() { (void)shareVkontakteStore().clear(); }

// ---- sharing ----

void ShareVkontakte::show() {
    // Only text gets a form to edit; links and pictures are sent at once.
    if (item()->shareType() == sharing::ShareTypeText) showVkontakteForm();
    else (void)tryToSend();
}

void ShareVkontakte::showVkontakteForm() {
    auto form = sharing::ShareCustomFormControllerLargeTextField::create(shared_from_this());
    form->setText(item()->text());
    presentScreen(form, BarTint::Configured);
}

void ShareVkontakte::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    item()->setText(form.textView()->text());
    (void)tryToSend();
}

bool ShareVkontakte::send() {
    // True means a request has started and the result comes later through the handlers. False
    // means the item lacks what its type needs.
    if (!validateItem()) return false;
    setQuiet(false);
    const auto& shared = item();
    switch (shared->shareType()) {
        case sharing::ShareTypeURL:
            if (!shared->url()) return false;
            sendTextAndLink();
            return true;
        case sharing::ShareTypeText:
            if (!shared->text()) return false;
            sendText();
            return true;
        case sharing::ShareTypeImage:
            if (!shared->image()) return false;
            sendImageAction();
            return true;
        default: return false;
    }
}

void ShareVkontakte::sendText() { postToWall(item()->text().value_or(""), std::nullopt); }

void ShareVkontakte::sendTextAndLink() {
    const std::string link = item()->url()->absoluteString();
    // A link item without text uses the link itself as the message, so the message repeats the
    // attachment.
    postToWall(item()->text().value_or(link), link);
}

void ShareVkontakte::postToWall(const std::string& message, const std::optional<std::string>& attachment) {
    std::string more = "&message=" + URLEncodedString(message);
    if (attachment) more += "&attachment=" + URLEncodedString(*attachment);
    const auto self = selfAs<ShareVkontakte>();
    // The handler holds the sharer strongly, so the sharer lives until the reply comes.
    sendRequest(methodAddress("wall.post", more), false,
                [self](const Value& reply, const platform::ErrorRef& error) { self->reportOutcome(reply, error); });
}

void ShareVkontakte::sendImageAction() {
    const auto self = selfAs<ShareVkontakte>();
    sendRequest(methodAddress("photos.getWallUploadServer", ""), false,
                [self](const Value& reply, const platform::ErrorRef& error) { self->uploadPhoto(reply, error); });
}

// A step that brings nothing to go on with ends the chain: a wall post without the picture
// would be a different post from the one the person sent.
void ShareVkontakte::uploadPhoto(const Value& serverReply, const platform::ErrorRef& error) {
    // The upload address sits at response.upload_url in the first reply.
    const std::string address = shareVkontakteText(shareVkontakteMember(serverReply, "response", "upload_url"));
    if (address.empty()) {
        failWith(serverReply, error);
        return;
    }
    const auto self = selfAs<ShareVkontakte>();
    const std::string jpeg = platform::ui::UIImageJPEGRepresentation(item()->image(), 1.0);
    sendPOSTRequest(address, jpeg, [self](const Value& reply, const platform::ErrorRef& uploadError) {
        self->savePhoto(reply, uploadError);
    });
}

void ShareVkontakte::savePhoto(const Value& uploadReply, const platform::ErrorRef& error) {
    const auto part = [&](std::string_view key) {
        // Missing fields become empty strings. Only photo is required; server and hash are sent
        // even when they are empty.
        return uploadReply.isDictionary() ? shareVkontakteText(uploadReply.dict()->get(key)) : std::string();
    };
    if (part("photo").empty()) {
        failWith(uploadReply, error);
        return;
    }
    const auto self = selfAs<ShareVkontakte>();
    sendRequest(methodAddress("photos.saveWallPhoto", "&server=" + URLEncodedString(part("server")) +
                                                          "&photo=" + URLEncodedString(part("photo")) +
                                                          "&hash=" + URLEncodedString(part("hash"))),
                false,
                [self](const Value& reply, const platform::ErrorRef& saveError) { self->postPhoto(reply, saveError); });
}

void ShareVkontakte::postPhoto(const Value& saveReply, const platform::ErrorRef& error) {
    const Value photos = saveReply.isDictionary() ? saveReply.dict()->get("response") : Value();
    // The id of the last saved photo is the one attached. An empty response, or one that is not an
    // array, ends the chain.
    const Value last =
        photos.isArray() && !photos.array()->empty() ? photos.array()->at(photos.array()->count() - 1) : Value();
    const std::string id = last.isDictionary() ? shareVkontakteText(last.dict()->get("id")) : std::string();
    if (id.empty()) {
        failWith(saveReply, error);
        return;
    }
    postToWall(item()->title().value_or(""), id);
}

// A reply carrying error.error_msg fails with that text. Any other parsed reply counts as success,
// even one with no response member.
void ShareVkontakte::reportOutcome(const Value& reply, const platform::ErrorRef& error) {
    // No reply, or one that is not JSON: the post did not happen as far as anyone knows.
    if (reply.isAbsent() || shareVkontakteMember(reply, "error", "error_msg").isString()) failWith(reply, error);
    else sendDidFinish();
}

void ShareVkontakte::failWith(const Value& reply, const platform::ErrorRef& error) {
    const Value message = shareVkontakteMember(reply, "error", "error_msg");
    // Code 1 is used in both cases. When there is neither service text nor a transport error, a
    // generic error is made.
    if (message.isString()) sendDidFailWithError(platform::Error::make(message.str(), 1));
    else sendDidFailWithError(error ? error : platform::Error::make("Vkontakte", 1, "The service gave no answer."));
}

// ---- requests ----

void ShareVkontakte::sendRequest(const std::string& address, bool withCaptcha, ReplyHandler then) {
    // The captcha parameters are appended to a copy, and the closure keeps the bare address. A
    // resend therefore adds fresh parameters instead of stacking a second pair.
    std::string sent = address;
    if (withCaptcha)
        sent += "&captcha_sid=" + URLEncodedString(captchaSid_) + "&captcha_key=" + URLEncodedString(captchaUser_);
    const auto self = selfAs<ShareVkontakte>();
    ServiceConnection::start(
        {.url = sent, .headers = {}, .timeOutSeconds = kShareVkontakteCallTimeOut},
        [self, address, then = std::move(then)](const ServiceExchange& exchange) mutable {
            const Value reply =
                exchange.body.empty() ? Value() : common::json::deserializing::objectFromJSONData(exchange.body);
            if (self->asksForCaptcha(reply)) {
                // then is not called now. It moves into the pending call and runs only after the
                // captcha is answered and the call is sent again.
                self->holdForCaptcha(reply, {address, std::move(then)});
                return;
            }
            then(reply, exchange.error);
        });
}

void ShareVkontakte::sendPOSTRequest(const std::string& uploadAddress, const std::string& jpeg, ReplyHandler then) {
    // A fresh UUID in the boundary makes each request's boundary different.
    MultipartBodyBuilder body("0xPtKtFaMjSsUcF-" + platform::crypto::Uuid::create());
    body.addPart(
        "Content-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\nContent-Type: image/jpg\r\n", jpeg);
    const std::string contentType = "multipart/form-data;  boundary=" + body.boundary();
    // The upload address is the service's answer; the body is the picture alone, no token.
    ServiceConnection::start({.method = "POST",
                              .url = uploadAddress,
                              .headers = {{"Content-Transfer-Encoding", "8bit"}, {"Content-Type", contentType}},
                              .body = body.finish(MultipartBodyBuilder::Closing::WithDashes),
                              .timeOutSeconds = kShareVkontakteCallTimeOut,
                              .carriesSecrets = false},
                             [then = std::move(then)](const ServiceExchange& exchange) {
                                 // This reply is not checked for a captcha. Any service error text
                                 // is logged, and then the reply goes on to savePhoto.
                                 const Value reply = common::json::deserializing::objectFromJSONData(exchange.body);
                                 const Value message = shareVkontakteMember(reply, "error", "error_msg");
                                 if (message.isString()) platform::logf("Vkontakte upload: %@", message.str());
                                 then(reply, exchange.error);
                             });
}

// ---- captcha ----

bool ShareVkontakte::asksForCaptcha(const Value& reply) const {
    const Value message = shareVkontakteMember(reply, "error", "error_msg");
    // Only this exact message counts; any other error text reaches the handler as a failure.
    return message.isString() && message.str() == kShareVkontakteCaptchaNeeded;
}

void ShareVkontakte::holdForCaptcha(const Value& reply, PendingCall call) {
    // The sid goes back with the answer when the call is sent again. isCaptcha_ lets only this
    // alert's OK trigger a resend.
    isCaptcha_ = true;
    captchaImg_ = shareVkontakteText(shareVkontakteMember(reply, "error", "captcha_img"));
    captchaSid_ = shareVkontakteText(shareVkontakteMember(reply, "error", "captcha_sid"));
    pendingCall_ = std::move(call);
    getCaptcha();
    // The share is reported as failed right away. A resend from the alert can still finish it
    // later through the parked handler.
    sendDidFailWithError(platform::Error::make(kShareVkontakteCaptchaNeeded, 1));
}

void ShareVkontakte::getCaptcha() {
    using namespace platform::ui;
    auto alert = UIAlertView::create("Введите код:\n\n\n\n\n", "\n", selfAs<ShareVkontakte>(), "Cancel", {"OK"});
    auto picture = UIImageView::create(CGRectMake(12, 45, 130, 50));
    auto field = UITextField::create(CGRectMake(12, 110, 260, 25));
    field->setBackgroundColor(UIColor::whiteColor());
    field->setAutocorrectionType(kShareVkontakteNoAutocorrection);
    field->setAutocapitalizationType(kShareVkontakteNoAutocapitalization);
    // The click handler uses this tag to find the field again inside the alert.
    field->setTag(kShareVkontakteCaptchaFieldTag);
    alert->boxView()->addSubview(picture);
    alert->boxView()->addSubview(field);
    keepAliveForCaptcha_ = selfAs<ShareVkontakte>();
    loadCaptchaPicture(picture);
    alert->show();
}

// The picture comes on its own; the alert is usable before it arrives.
void ShareVkontakte::loadCaptchaPicture(const std::shared_ptr<platform::ui::UIImageView>& view) const {
    if (captchaImg_.empty()) return;
    const std::weak_ptr<platform::ui::UIImageView> weak = view;
    ServiceConnection::start(
        {.url = captchaImg_, .headers = {}, .timeOutSeconds = kShareVkontakteCallTimeOut, .carriesSecrets = false},
        [weak](const ServiceExchange& exchange) {
            const auto picture = weak.lock();
            // The weak pointer lets a closed alert go. The picture is set only on status 200 and
            // only while the view still exists.
            if (picture && exchange.status == 200)
                picture->setImage(platform::ui::UIImage::imageWithData(exchange.body));
        });
}

void ShareVkontakte::alertViewClickedButtonAtIndex(platform::ui::UIAlertView& alert, int buttonIndex) {
    // Index 0 is Cancel and index 1 is OK, in the order the alert was built with. Clearing
    // isCaptcha_ stops a second OK from sending the call twice.
    if (!isCaptcha_ || buttonIndex != 1) return;
    isCaptcha_ = false;
    const auto field =
        std::dynamic_pointer_cast<platform::ui::UITextField>(alert.viewWithTag(kShareVkontakteCaptchaFieldTag));
    captchaUser_ = field ? field->text() : std::string();
    if (!pendingCall_) return;
    PendingCall call = std::move(*pendingCall_);
    pendingCall_.reset();
    // The resent call captures the sharer itself, so the sharer outlives the keep-alive dropped on
    // dismissal.
    sendRequest(call.address, true, std::move(call.then));
}

void ShareVkontakte::alertViewDidDismissWithButtonIndex(platform::ui::UIAlertView&, int) {
    isCaptcha_ = false;
    // This runs after the click. After OK the call has already been taken; after Cancel the parked
    // call and its handler are dropped here.
    pendingCall_.reset();
    keepAliveForCaptcha_.reset();
}

}  // namespace sns::services::vkontakte
