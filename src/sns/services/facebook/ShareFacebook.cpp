/*
 * Shares to Facebook through one process-wide client, with this sharer as its session, request and
 * dialog delegate. A share that needs a login first saves the item, and a picture as a file, to
 * user defaults. After login, fbDidLogin brings the item back and resumes the pending action.
 * handleOpenURL makes a sharer for the login answer when no delegate is waiting. send picks a
 * dialog or a request by share type. The request and dialog callbacks release the self-reference
 * set by keepAlive and report the outcome.
 */
#include "src/sns/services/facebook/ShareFacebook.h"

#include <cstdio>

#include "platform/crypto/Random.h"
#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "src/common/json/JSONSerializing.h"
#include "src/sns/connectorkit/ServiceSessionStore.h"
#include "src/sns/sharing/forms/ShareFormControllerLargeTextField.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/plumbing/ShareAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::facebook {

using clients::facebook::Facebook;
using clients::facebook::FacebookRef;
using platform::Value;
using sharing::ShareLocalizedFormat;

namespace {

constexpr const char* kShareFacebookImageFolder = "ShareImage";

ServiceSessionStore shareFacebookStore() {
    // The session store keeps "expiryDate" and "userInfo" as plain fields and "accessToken" as a
    // secret, all under the service name.
    return {kShareFacebookService, {"expiryDate", "userInfo"}, {"accessToken"}};
}

// The process's one client. Like the client itself and every sharer, it is touched on the main
// thread only (the offline replay, too, shares on the main loop), so it takes no lock.
FacebookRef& shareFacebookClient() {
    // The static lives for the whole process. It is empty until facebook() makes it, and
    // resetFacebookForTesting empties it again.
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    static FacebookRef client;
    return client;
}

// The configured base address of a key followed by the path, or the client's own address when
// the configuration names none.
void shareFacebookAddress(std::string& address, std::string_view key, std::string_view path) {
    const Value configured = sharing::setting(key);
    if (configured.isString() && !configured.str().empty()) address = configured.str() + std::string(path);
}

std::string shareFacebookImageFolder() {
    return platform::FileUtil::join(platform::Paths::cachesDirectory(), kShareFacebookImageFolder);
}

// Only a file this sharer wrote: "img-..." directly in its folder.
bool shareFacebookIsStoredImagePath(const std::string& path) {
    const std::string name = platform::FileUtil::lastPathComponent(path);
    // rfind from position 0 tests for the "img-" prefix. The parent must equal the folder exactly,
    // and names containing "/" or ".." are refused, so only files directly inside the folder can
    // be read or deleted.
    return platform::FileUtil::deletingLastPathComponent(path) == shareFacebookImageFolder() &&
           name.rfind("img-", 0) == 0 && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

std::vector<std::string> shareFacebookPermissions() {
    std::vector<std::string> permissions;
    // Anything that is not an array gives no permissions, and non-string entries are skipped.
    const Value list = sharing::setting("facebookListOfPermissions");
    if (list.isArray())
        for (const Value& item : *list.array())
            if (item.isString()) permissions.push_back(item.str());
    return permissions;
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareFacebook::makeClass() {
    // Declares URL, text, image and user-info sharing, no offline queue, and a logout that goes
    // through ShareFacebook::logout.
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = kShareFacebookService,
         .title = "Facebook",
         .url = true,
         .text = true,
         .image = true,
         .userInfo = true,
         .offline = false,
         .logout = [](const sharing::SharerClass&) { ShareFacebook::logout(); },
         .make = [] { return platform::ui::UIViewController::make<ShareFacebook>(); }});
}

// ---- the client ----

FacebookRef ShareFacebook::facebook() {
    FacebookRef& client = shareFacebookClient();
    // The client is made only once, with the local app id passed only when it is a non-empty
    // string. The endpoints are rebuilt on every call, so configuration changes apply on the next
    // use.
    if (!client) {
        const Value local = sharing::setting("facebookLocalAppId");
        client = Facebook::create(sharing::settingText("facebookAppId"),
                                  local.isString() && !local.str().empty() ? std::optional(local.str()) : std::nullopt,
                                  nullptr);
    }
    clients::facebook::FacebookEndpoints endpoints;
    shareFacebookAddress(endpoints.dialogBase, "facebookDialogURL", "/dialog/");
    shareFacebookAddress(endpoints.graphBase, "facebookGraphURL", "/");
    shareFacebookAddress(endpoints.restBase, "facebookRestURL", "/method/");
    shareFacebookAddress(endpoints.loginSite, "facebookLoginURL", "");
    client->setEndpoints(std::move(endpoints));
    return client;
}

void ShareFacebook::resetFacebookForTesting() { shareFacebookClient().reset(); }

void ShareFacebook::flushAccessToken() {
    const FacebookRef client = facebook();
    // Clears the token and expiry both in the client and in the session store, so isAuthorized
    // cannot reload them.
    client->setAccessToken(std::nullopt);
    client->setExpirationDate(std::nullopt);
    (void)shareFacebookStore().clear();
}

void ShareFacebook::logout() {
    // The saved item and its picture file are removed before the token, so a later login does not
    // resume a share after logout.
    discardStoredItem();
    flushAccessToken();
    facebook()->logout();
}

Value ShareFacebook::storedUserInfo() { return shareFacebookStore().field("userInfo"); }

bool ShareFacebook::handleOpenURL(const std::string& url) {
    const FacebookRef client = facebook();
    std::shared_ptr<ShareFacebook> created;
    // Without a waiting delegate, for example when the login answer arrives after the original
    // sharer is gone, a fresh sharer takes the login. If an item was saved, that sharer gets a
    // pending share.
    if (!client->sessionDelegate()) {
        created =
            std::dynamic_pointer_cast<ShareFacebook>(sharing::SharerClass::named(kShareFacebookService)->create());
        if (!platform::UserDefaults::standardUserDefaults()->objectForKey(kShareStoredItem).isAbsent())
            created->setPendingAction(sharing::SharePendingShare);
        client->setSessionDelegate(created);
        created->keepAlive(Wait::Login);
    }
    const bool handled = client->handleOpenURL(url);
    // The new sharer is released if the client did not take the URL, because no login callback
    // will come to release it.
    if (!handled && created) created->letGo(Wait::Login);
    return handled;
}

// ---- stored pictures ----

std::string ShareFacebook::storedImagePath(const platform::ui::UIImageRef& image) {
    const std::string folder = shareFacebookImageFolder();
    // The folder is owner-only (0700). If it cannot be made, the empty path tells
    // storeItemForLogin to drop the picture.
    if (!platform::FileUtil::createDirectories(folder, 0700)) return {};
    char name[64];
    // The name is "img-", the clock value and a random number. This matches the prefix that
    // shareFacebookIsStoredImagePath accepts.
    std::snprintf(name, sizeof name, "img-%lld-%d", static_cast<long long>(platform::Clock::now()),
                  static_cast<int>(platform::crypto::Random::next32()));
    std::string path = platform::FileUtil::join(folder, name);
    if (!platform::FileUtil::writeFileAtomically(path, platform::ui::UIImagePNGRepresentation(image), 0600)) return {};
    return path;
}

platform::ui::UIImageRef ShareFacebook::storedImage(const std::string& path) {
    if (!shareFacebookIsStoredImagePath(path)) {
        platform::log("Facebook: a stored picture path outside its folder is ignored");
        return nullptr;
    }
    std::string bytes;
    const bool read = platform::FileUtil::readFile(path, bytes);
    (void)platform::FileUtil::removeItem(path);
    return read ? platform::ui::UIImage::imageWithData(bytes) : nullptr;
}

void ShareFacebook::storeItemForLogin() {
    if (!item()) return;
    platform::DictRef stored = item()->dictionaryRepresentation()->mutableCopy();
    if (item()->image()) {
        // The image cannot go into user defaults, so it is replaced by "imagePath". If writing
        // fails, the item is saved without a picture.
        stored->remove("image");
        const std::string path = storedImagePath(item()->image());
        if (!path.empty()) stored->set("imagePath", path);
    }
    platform::UserDefaults::standardUserDefaults()->setObject(kShareStoredItem, Value(stored));
}

void ShareFacebook::restoreStoredItem() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const Value stored = defaults->objectForKey(kShareStoredItem);
    // A missing or non-dictionary entry leaves the current item alone and the entry in place.
    if (!stored.isDictionary()) return;
    sharing::ShareItemRef restored = sharing::ShareItem::itemFromDictionary(stored.dict());
    const Value path = stored.dict()->get("imagePath");
    if (path.isString()) restored->setImage(storedImage(path.str()));
    setItem(restored);
    // The entry is removed only after the item is rebuilt, so a second call finds nothing.
    defaults->removeObject(kShareStoredItem);
}

void ShareFacebook::discardStoredItem() {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    const Value stored = defaults->objectForKey(kShareStoredItem);
    const Value path = stored.isDictionary() ? stored.dict()->get("imagePath") : Value();
    // Only a path that passes the folder check is deleted. The defaults entry goes either way.
    if (path.isString() && shareFacebookIsStoredImagePath(path.str())) (void)platform::FileUtil::removeItem(path.str());
    defaults->removeObject(kShareStoredItem);
}

// ---- login ----

bool ShareFacebook::isAuthorized() {
    const FacebookRef client = facebook();
    // The client's session is checked first. If it is invalid, the token and expiry are reloaded
    // from the store and checked once more.
    if (client->isSessionValid()) return true;
    const ServiceSessionStore store = shareFacebookStore();
    client->setAccessToken(store.secret("accessToken"));
    client->setExpirationDate(store.dateField("expiryDate"));
    return client->isSessionValid();
}

void ShareFacebook::promptAuthorization() {
    // The item is saved before authorize, because the login may finish in a different sharer made
    // by handleOpenURL.
    storeItemForLogin();
    const FacebookRef client = facebook();
    client->setSessionDelegate(shared_from_this());
    // The client holds its delegate weakly, so the sharer keeps itself until fbDidLogin or
    // fbDidNotLogin.
    keepAlive(Wait::Login);
    client->authorize(shareFacebookPermissions());
}

void ShareFacebook::fbDidLogin() {
    const FacebookRef client = facebook();
    ServiceSessionStore store = shareFacebookStore();
    // The expiry is written only when a token exists and was stored as a secret.
    const bool stored = client->accessToken() && store.setSecret("accessToken", *client->accessToken());
    if (stored && client->expirationDate()) store.setField("expiryDate", Value::date(*client->expirationDate()));
    // The item is restored before letGo and tryPendingAction, so the resumed action has an item to
    // send.
    restoreStoredItem();
    (void)platform::UserDefaults::standardUserDefaults()->synchronize();
    letGo(Wait::Login);
    authDidFinish(true);
    if (item()) tryPendingAction();
}

void ShareFacebook::fbDidNotLogin(bool cancelled) {
    discardStoredItem();
    // A cancelled login ends silently, and any other failure shows an alert. Either way, the saved
    // item is discarded first.
    if (!cancelled)
        platform::ui::UIAlertView::create(ShareLocalizedFormat("Authorize Error"),
                                          ShareLocalizedFormat("There was an error while authorizing"), nullptr,
                                          ShareLocalizedFormat("Close"))
            ->show();
    letGo(Wait::Login);
    authDidFinish(false);
}

void ShareFacebook::keepAlive(Wait wait) {
    (wait == Wait::Login ? waitingForLogin_ : waitingForSend_) = selfAs<ShareFacebook>();
}

void ShareFacebook::letGo(Wait wait) { (wait == Wait::Login ? waitingForLogin_ : waitingForSend_).reset(); }

// ---- editing ----

void ShareFacebook::show() {
    const auto& shared = item();
    // Only text and image shares get the edit form. Link and user-info shares go straight to
    // tryToSend.
    if (shared->shareType() != sharing::ShareTypeText && shared->shareType() != sharing::ShareTypeImage) {
        (void)tryToSend();
        return;
    }
    auto form = sharing::ShareCustomFormControllerLargeTextField::create(shared_from_this());
    // For an image, the editable text is the title, which send later posts as the caption. For
    // text, it is the message.
    if (shared->shareType() == sharing::ShareTypeImage) {
        form->setImage(shared->image());
        form->setText(shared->title());
    } else {
        form->setText(shared->text());
    }
    presentScreen(form, BarTint::Configured);
}

void ShareFacebook::sendForm(sharing::ShareFormControllerLargeTextField& form) {
    const std::string text = form.textView()->text();
    if (item()->shareType() == sharing::ShareTypeImage) item()->setTitle(text);
    else item()->setText(text);
    (void)tryToSend();
}

// ---- sending ----

std::string ShareFacebook::actionsJSON() {
    // The action's name and link come from the "appName" and "appURL" settings via description().
    // If the serializer does not return a string, "{}" is used.
    const auto action = platform::Dictionary::of(
        {{"name", Value(ShareLocalizedFormat("Get") + " " + sharing::setting("appName").description())},
         {"link", Value(sharing::setting("appURL").description())}});
    const Value json = common::json::serializing::JSONString(Value(action));
    return json.isString() ? json.str() : std::string("{}");
}

bool ShareFacebook::send() {
    if (!validateItem()) return false;
    const auto& shared = item();
    const FacebookRef client = facebook();
    platform::DictRef params = platform::Dictionary::of({{"actions", Value(actionsJSON())}});
    // Each case returns false without calling the client if its required value is missing.
    // keepAlive(Wait::Send) comes before the call, so an early answer can still release it.
    switch (shared->shareType()) {
        case sharing::ShareTypeURL: {
            if (!shared->url()) return false;
            const std::string link = shared->url()->absoluteString();
            params->set("link", link);
            // When the item has no title, the link itself is used as the post's name.
            params->set("name", shared->title().value_or(link));
            if (shared->text()) params->set("message", *shared->text());
            if (auto picture = shared->customValueForKey("picture")) params->set("picture", *picture);
            keepAlive(Wait::Send);
            client->dialog("feed", params, shared_from_this());
            return true;
        }
        case sharing::ShareTypeText:
            if (!shared->text()) return false;
            params->set("message", *shared->text());
            keepAlive(Wait::Send);
            client->requestWithGraphPath("me/feed", params, "POST", shared_from_this());
            return true;
        case sharing::ShareTypeImage:
            if (!shared->image()) return false;
            if (shared->title()) params->set("caption", *shared->title());
            if (shared->text()) params->set("message", *shared->text());
            params->set("picture", Value(shared->image()));
            keepAlive(Wait::Send);
            client->requestWithGraphPath("me/photos", params, "POST", shared_from_this());
            return true;
        case sharing::ShareTypeUserInfo:
            setQuiet(true);
            keepAlive(Wait::Send);
            // The user-info read is a plain GET of "me" with no parameters. requestDidLoad
            // recognises it by the URL.
            client->requestWithGraphPath("me", platform::Dictionary::make(), shared_from_this());
            return true;
        default: return false;
    }
}

void ShareFacebook::requestLoading(clients::facebook::FacebookRequest&) { sendDidStart(); }

void ShareFacebook::requestDidLoad(clients::facebook::FacebookRequest& request, const Value& result) {
    const std::string& url = request.url();
    // The URL must end in "/me", so "me/feed" and "me/photos" answers are not saved. The profile
    // is stored only when it has an "id".
    if (url.size() >= 3 && url.compare(url.size() - 3, 3, "/me") == 0 && result.isDictionary() &&
        result.dict()->has("id")) {
        platform::DictRef profile = result.dict()->mutableCopy();
        // Null values become empty strings before the profile is written to the store.
        sharing::nulls::convertNSNullsToEmptyStrings(profile);
        shareFacebookStore().setField("userInfo", Value(profile));
    }
    letGo(Wait::Send);
    sendDidFinish();
}

void ShareFacebook::requestDidFailWithError(clients::facebook::FacebookRequest&, const platform::ErrorRef& error) {
    letGo(Wait::Send);
    // The send is released first. An expired token then starts a new login with the send pending
    // instead of reporting a failure.
    if (Facebook::isExpiredTokenError(error)) {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    sendDidFailWithError(error);
}

// ---- dialog answers ----

void ShareFacebook::dialogCompleteWithUrl(const std::string& url) {
    // Both checks run on every redirect. An "error_code=190" in the URL clears the token and
    // starts a new authorization.
    if (url == clients::facebook::kFacebookRedirectURL) setQuiet(true);
    if (url.find("error_code=190") != std::string::npos) {
        flushAccessToken();
        (void)authorize();
    }
}

void ShareFacebook::dialogDidComplete(clients::facebook::FacebookDialog&) {
    letGo(Wait::Send);
    sendDidFinish();
}

void ShareFacebook::dialogDidNotComplete(clients::facebook::FacebookDialog&) {
    letGo(Wait::Send);
    sendDidCancel();
}

void ShareFacebook::dialogDidFailWithError(clients::facebook::FacebookDialog&, const platform::ErrorRef& error) {
    letGo(Wait::Send);
    // A cancelled URL load ends the send silently, but only after the self-reference is released.
    if (error && error->code() == platform::ui::kURLErrorCancelled) return;
    sendDidFailWithError(error);
}

bool ShareFacebook::dialogShouldOpenURLInExternalBrowser(clients::facebook::FacebookDialog&, const std::string&) {
    // Every URL the dialog asks about is opened in the external browser.
    return true;
}

}  // namespace sns::services::facebook
