/*
 * The client for this social service. It logs in through an OAuth dialog or a password grant, then
 * exchanges the access token for a session key and secret. It keeps the session in a store, signs
 * REST calls and opens widget dialogs. A dialog login runs showLoginDialog, then
 * authDialogWithOperateType, then exchangeToken, then finishLogin, which saves the session and
 * fetches the user id. isSessionValid reloads the members from the store on each call. Outcomes go
 * to renrenDelegate_, cast to RenrenDelegate. Each call that takes a delegate and gets past its
 * checks replaces it, so the latest such caller hears about later results.
 */
#include "src/sns/clients/renren/Renren.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/Url.h"
#include "platform/security/CredentialText.h"
#include "platform/ui/UIAlertView.h"
#include "src/common/json/StrictJSON.h"
#include "src/sns/clients/renren/RenrenApiParams.h"
#include "src/sns/clients/renren/RenrenDialog.h"
#include "src/sns/clients/renren/RenrenError.h"
#include "src/sns/clients/renren/RenrenPublishPhoto.h"
#include "src/sns/clients/renren/RenrenUtility.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/connectorkit/ServiceJsonReply.h"
#include "src/sns/connectorkit/ServiceSessionStore.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareAdditions.h"

namespace sns::clients::renren {

using platform::Secret;
using platform::Value;

namespace {

constexpr const char* kRenrenTokenName = "access_Token";
constexpr const char* kRenrenSessionKeyName = "session_Key";
constexpr const char* kRenrenSecretName = "secret_Key";
constexpr const char* kRenrenExpiryName = "expiration_Date";
constexpr const char* kRenrenUserIdName = "session_UserId";

services::ServiceSessionStore renrenSessionStore() {
    // Expiry and user id are kept through field and dateField, while the token, session key and
    // secret go through the secret calls.
    return services::ServiceSessionStore("renren", {kRenrenExpiryName, kRenrenUserIdName},
                                         {kRenrenTokenName, kRenrenSessionKeyName, kRenrenSecretName});
}

std::string renrenSetting(std::string_view key) {
    const Value value = sharing::setting(key);
    // A nil setting gives an empty string; any other value is turned into text by its description.
    return value.isNil() ? std::string() : value.description();
}

// The provider's cookies: those sent to the graph and the widget addresses.
void renrenDeleteCookies() {
    // A "/" is added to each base. A base that does not parse, such as an empty setting, is
    // skipped.
    for (const std::string& base : {Renren::graphURL(), Renren::widgetURL()})
        if (auto url = platform::net::Url::parse(base + "/")) sharing::cookies::deleteCookiesForURL(*url);
}

// The session secret and key of an exchange reply: {"renren_token": {"session_key", "session_secret"}}.
std::optional<std::pair<Secret, Secret>> renrenExchangeKeys(const Value& reply) {
    const Value token = reply.isDictionary() ? reply["renren_token"] : Value();
    if (!token.isDictionary()) return std::nullopt;
    const Value key = token["session_key"];
    const Value secret = token["session_secret"];
    const auto usable = [](const Value& v) {
        return v.isString() && !v.str().empty() && platform::security::isCredentialText(v.str());
    };
    // The key and the secret must each be a non-empty string that passes the credential check; if
    // either fails, the whole reply counts as having no keys.
    if (!usable(key) || !usable(secret)) return std::nullopt;
    return std::make_pair(Secret(key.str()), Secret(secret.str()));
}

}  // namespace

// ---- creation and the stored session ----

std::shared_ptr<Renren> Renren::makeConfigured() {
    auto renren = std::make_shared<Renren>();
    renren->appKey_ = renrenSetting("renrenConsumerKey");
    renren->appId_ = renrenSetting("renrenAppId");
    (void)renren->isSessionValid();
    return renren;
}

namespace {
// Main thread only, like everything of the facade.
std::shared_ptr<Renren>& renrenShared() {
    // Made on the first sharedRenren call and kept until resetSharedForTesting.
    static std::shared_ptr<Renren> shared;
    return shared;
}
}  // namespace

std::shared_ptr<Renren> Renren::sharedRenren() {
    if (!renrenShared()) renrenShared() = makeConfigured();
    return renrenShared();
}

void Renren::resetSharedForTesting() {
    if (auto& shared = renrenShared()) {
        // What it retained may hold it in turn.
        shared->renrenDelegate_.reset();
        shared->rrDialog_.reset();
        shared->request_.reset();
    }
    renrenShared().reset();
}

// A new instance, separate from the shared one, that reads and writes the same session store.
std::shared_ptr<Renren> Renren::newRenRen() { return makeConfigured(); }

std::string Renren::graphURL() { return renrenSetting("renrenGraphURL"); }
std::string Renren::widgetURL() { return renrenSetting("renrenWidgetURL"); }
std::string Renren::apiURL() { return renrenSetting("renrenApiURL"); }

void Renren::loadSession() {
    const auto store = renrenSessionStore();
    accessToken_ = store.secret(kRenrenTokenName);
    sessionKey_ = store.secret(kRenrenSessionKeyName);
    secret_ = store.secret(kRenrenSecretName);
    expirationDate_ = store.dateField(kRenrenExpiryName);
}

bool Renren::isSessionValid() {
    // An expiry exactly at or before now fails: the comparison is strict.
    loadSession();
    // Without its secret a session would sign with nothing: it does not count.
    return accessToken_ && sessionKey_ && secret_ && !secret_->empty() && expirationDate_ &&
           *expirationDate_ > platform::Clock::now();
}

bool Renren::saveUserSessionInfo() {
    auto store = renrenSessionStore();
    // Each secret write is ANDed in, so one failed write makes the result false while the other
    // writes are still tried. The expiry field write is not counted.
    bool saved = true;
    if (accessToken_) saved = store.setSecret(kRenrenTokenName, *accessToken_) && saved;
    if (expirationDate_) store.setField(kRenrenExpiryName, Value::date(*expirationDate_));
    if (sessionKey_) {
        saved = store.setSecret(kRenrenSessionKeyName, *sessionKey_) && saved;
        // The secret is written only together with a session key.
        if (secret_) saved = store.setSecret(kRenrenSecretName, *secret_) && saved;
    }
    (void)platform::UserDefaults::standardUserDefaults()->synchronize();
    return saved;
}

void Renren::delUserSessionInfo() {
    (void)renrenSessionStore().clear();
    // The web login's cookies go too, so the next login dialog cannot quietly reuse it.
    renrenDeleteCookies();
    (void)platform::UserDefaults::standardUserDefaults()->synchronize();
}

// ---- login ----

void Renren::authorizationWithPermisson(const std::vector<std::string>& permissions,
                                        const platform::ObjectRef& delegate) {
    // Cookies are deleted even when a valid session makes this return early. In that case the
    // delegate is neither stored nor told.
    renrenDeleteCookies();
    if (isSessionValid()) return;
    renrenDelegate_ = delegate;
    permissions_ = permissions;
    showLoginDialog();
}

// Both flags are ignored; this always opens the dialog.
void Renren::authorizeWithRRAppAuth(bool /*appAuth*/, bool /*safariAuth*/) { showLoginDialog(); }

void Renren::showLoginDialog() {
    auto params = platform::Dictionary::make();
    params->set("client_id", appKey_);
    params->set("redirect_uri", widgetURL() + "/callback.html");
    params->set("response_type", "token");
    params->set("display", "touch");
    if (!permissions_.empty()) {
        std::string scope;
        // Permissions are joined with commas: {"read","publish"} gives "read,publish".
        for (const std::string& permission : permissions_) scope += (scope.empty() ? "" : ",") + permission;
        params->set("scope", scope);
    }
    platform::log("正在通过OAuth 2.0请求认证授权......");
    // Replacing rrDialog_ makes an older dialog's callbacks fail the identity check in
    // authDialogWithOperateType and widgetDialogWithOperateType.
    rrDialog_ = RenrenDialog::create(graphURL() + "/oauth/authorize", params, selfAs<Renren>());
    rrDialog_->show();
}

void Renren::authDialogWithOperateType(RenrenDialog& dialog, int operateType) {
    if (&dialog != rrDialog_.get()) return;
    const auto keep = selfAs<Renren>();
    const RenrenResponseRef response = dialog.response();
    // 0 means success and 1 failure; any other value is treated as a cancel.
    if (operateType == 0) {
        const Value root = response ? response->rootObject : Value();
        const Value token = root.isDictionary() ? root["token"] : Value();
        const Value expiry = root.isDictionary() ? root["expirationDate"] : Value();
        // A token that fails the check still goes to the exchange, as an empty Secret.
        const bool usable = token.isString() && platform::security::credentialText(token.str(), "access_token");
        exchangeToken(Secret(usable ? token.str() : std::string()),
                      expiry.isDate() ? std::optional<double>(expiry.dateValue()) : std::nullopt);
        return;
    }
    if (operateType == 1) {
        tellLoginFailed(response ? response->error : nullptr);
        return;
    }
    if (auto* d = delegateRole()) d->renrenDialogDidCancel(*this);
}

void Renren::exchangeToken(const Secret& token, std::optional<double> expiry) {
    auto params = platform::Dictionary::make();
    params->set("oauth_token", token.reveal());
    services::ServiceCall call;
    call.url = RenrenUtility::serializeURL(graphURL() + "/renren_api/session_key", params);
    auto self = selfAs<Renren>();
    (void)services::ServiceConnection::start(call, [self, token, expiry](const services::ServiceExchange& exchange) {
        if (exchange.error) {
            self->tellLoginFailed(RenrenError::errorWithNSError(exchange.error));
            return;
        }
        common::json::StrictJSON json;
        // A body that does not parse into the expected shape yields no keys, and finishLogin
        // reports the generic error.
        self->finishLogin(token, expiry, json.objectWithString(exchange.body));
    });
}

void Renren::finishLogin(const Secret& token, std::optional<double> expiry, const Value& exchange) {
    const auto keys = renrenExchangeKeys(exchange);
    if (!keys) {
        // Nothing is stored: a session without its key and secret could not call anything.
        tellLoginFailed(RenrenError::errorWithCode(services::kServiceJsonGenericErrorCode, std::nullopt));
        return;
    }
    // The members are set before the save, because saveUserSessionInfo writes from them.
    accessToken_ = token;
    expirationDate_ = expiry;
    sessionKey_ = keys->first;
    secret_ = keys->second;
    if (!saveUserSessionInfo()) {
        // Clearing a partial save means the next isSessionValid, which reloads from the store,
        // finds no session even though the members still hold values.
        delUserSessionInfo();
        tellLoginFailed(RenrenError::errorWithCode(services::kServiceJsonGenericErrorCode, std::nullopt));
        return;
    }
    // The session is saved before this call, because getLoggedInUserId goes through
    // requestWithParam, which needs a valid session.
    getLoggedInUserId();
    if (auto* d = delegateRole()) d->renrenDidLogin(*this);
}

void Renren::tellLoginFailed(const platform::ErrorRef& error) {
    if (auto* d = delegateRole()) d->renrenLoginFailWithError(*this, error);
}

void Renren::passwordFlowAuthorizationWithParam(const std::shared_ptr<RenrenPasswordFlowRequestParam>& param,
                                                const platform::ObjectRef& delegate) {
    // Unlike the dialog login, the delegate is stored even when a valid session returns early.
    renrenDelegate_ = delegate;
    param->apiKey = appKey_;
    if (isSessionValid()) return;
    // The reply comes back to requestDidLoad, which sees isPasswordGrant and runs the token
    // exchange.
    request_ = RenrenRequest::getRequestWithParam(param, "POST", selfAs<Renren>(), graphURL() + "/oauth/token");
    request_->connect();
}

void Renren::getLoggedInUserId() {
    if (renrenSessionStore().field(kRenrenUserIdName).present()) return;
    // The receiver is this object, so requestDidLoad stores the id instead of passing it to the
    // delegate.
    requestWithParam(RenrenRequestParam::create("users.getLoggedInUser"), selfAs<Renren>());
}

void Renren::storeLoggedInUserId(const Value& result) {
    const Value uid = result.isDictionary() ? result["uid"] : Value();
    // A uid that fails the credential check is dropped silently: nothing is stored and no
    // notification is posted.
    if (uid.isNil() || !platform::security::credentialText(uid.description(), "uid")) return;
    renrenSessionStore().setField(kRenrenUserIdName, Value(uid.description()));
    (void)platform::UserDefaults::standardUserDefaults()->synchronize();
    platform::NotificationCenter::defaultCenter().post(kNotificationDidGetLoggedInUserId);
}

void Renren::logout(const platform::ObjectRef& delegate) {
    renrenDelegate_ = delegate;
    accessToken_.reset();
    expirationDate_.reset();
    secret_.reset();
    sessionKey_.reset();
    delUserSessionInfo();
    if (auto* d = delegateRole()) d->renrenDidLogout(*this);
}

// ---- REST calls ----

RenrenRequestRef Renren::requestWithParams(const platform::DictRef& params, const platform::ObjectRef& delegate) {
    // The caller's dictionary is filled in place with the signing fields.
    if (!params || !params->has("method")) {
        platform::log("API Method must be specified");
        return nullptr;
    }
    if (!isSessionValid()) {
        platform::log("Session is not valid! Request abort!!");
        return nullptr;
    }
    // The dereferences rely on isSessionValid, which returned true only with the token, session
    // key, non-empty secret and expiry all present.
    params->set("session_key", sessionKey_->reveal());
    params->set("call_id", RenrenUtility::generateCallId());
    params->set("api_key", appKey_);
    params->set("v", "2.0");
    params->set("format", "json");
    params->set("xn_ss", "1");
    // The signature comes last because it covers every parameter set before it.
    params->set("sig", RenrenUtility::generateSig(params, secret_->reveal()));
    // A rejected call returns before this line, so the previous delegate stays.
    renrenDelegate_ = delegate;
    request_ = RenrenRequest::getRequestWithParams(params, "POST", selfAs<Renren>(), apiURL() + "/restserver.do");
    request_->connect();
    return request_;
}

void Renren::setGeneralRequestArgs(RenrenRequestParam& param) const {
    // The caller must check the session first: the session key and secret are dereferenced without
    // a check.
    param.sessionKey = sessionKey_->reveal();
    param.apiKey = appKey_;
    param.callID = RenrenUtility::generateCallId();
    param.xn_ss = "1";
    param.format = "json";
    param.apiVersion = "2.0";
    // Clearing the old signature first keeps it out of the dictionary being signed, for example
    // when a parameter object is sent a second time.
    param.sig.reset();
    param.sig = RenrenUtility::generateSig(param.requestParamToDictionary(), secret_->reveal());
}

void Renren::requestWithParam(const RenrenRequestParamRef& param, const platform::ObjectRef& receiver) {
    if (!param || !param->method || param->method->empty()) {
        platform::log("API Method must be specified");
        return;
    }
    if (!isSessionValid()) {
        platform::log("Session is not valid! Request abort!!");
        return;
    }
    setGeneralRequestArgs(*param);
    // A null receiver falls back to this object.
    request_ = RenrenRequest::getRequestWithParam(param, "POST", receiver ? receiver : selfAs<Renren>(),
                                                  apiURL() + "/restserver.do");
    request_->connect();
}

bool Renren::acceptsTypedCall(const RenrenRequestParam& param, const char* method) const {
    // An empty method never matches.
    if (param.method == method) return true;
    platform::log("API Method Error!");
    return false;
}

void Renren::sendTypedCall(const RenrenRequestParamRef& param, const char* method,
                           const platform::ObjectRef& delegate) {
    // A wrong method returns before the delegate is replaced.
    if (!param || !acceptsTypedCall(*param, method)) return;
    renrenDelegate_ = delegate;
    // Replies reach this object first, and requestDidLoad passes them on to the delegate.
    requestWithParam(param, selfAs<Renren>());
}

void Renren::getUsersInfo(const std::shared_ptr<RenrenUserInfoRequestParam>& param,
                          const platform::ObjectRef& delegate) {
    sendTypedCall(param, "users.getInfo", delegate);
}

void Renren::publishPhoto(const std::shared_ptr<RenrenPublishPhotoRequestParam>& param,
                          const platform::ObjectRef& delegate) {
    sendTypedCall(param, "photos.upload", delegate);
}

void Renren::createAlbum(const std::shared_ptr<RenrenCreateAlbumRequestParam>& param,
                         const platform::ObjectRef& delegate) {
    sendTypedCall(param, "photos.createAlbum", delegate);
}

void Renren::getAlbums(const std::shared_ptr<RenrenAlbumsInfoRequestParam>& param,
                       const platform::ObjectRef& delegate) {
    sendTypedCall(param, "photos.getAlbums", delegate);
}

void Renren::getFriends(const std::shared_ptr<RenrenGetFriendsRequestParam>& param,
                        const platform::ObjectRef& delegate) {
    sendTypedCall(param, "friends.get", delegate);
}

void Renren::getFriendsInfo(const std::shared_ptr<RenrenGetFriendsInfoRequestParam>& param,
                            const platform::ObjectRef& delegate) {
    // This early refusal only changes the log text; requestWithParam would refuse an invalid
    // session anyway.
    if (param && param->method == "friends.getFriends" && !isSessionValid()) {
        platform::log("Session not valid!! Request abort!");
        return;
    }
    sendTypedCall(param, "friends.getFriends", delegate);
}

// ---- widget dialogs ----

void Renren::dialog(const std::string& name, const platform::DictRef& params, const platform::ObjectRef& delegate) {
    // A given dictionary is changed in place; a null one is replaced by a new dictionary.
    auto query = params ? params : platform::Dictionary::make();
    const std::string widget = widgetURL();
    query->set("app_id", appId_);
    query->set("display", "touch");
    // A redirect_uri supplied by the caller is kept.
    if (!query->has("redirect_uri")) query->set("redirect_uri", widget + "/callback.html");
    // The token rides in the page's address: only where secrets may go.
    if (isSessionValid() && services::ServiceTransportPolicy::maySendSecretsTo(widget)) {
        const std::string token = accessToken_->reveal();
        // The token is percent-unescaped; when that fails, the raw token is used.
        query->set("access_token", platform::net::replacePercentEscapes(token).value_or(token));
    }
    renrenDelegate_ = delegate;
    rrDialog_ = RenrenDialog::create(widget + "/dialog/" + name, query, selfAs<Renren>());
    rrDialog_->show();
}

void Renren::widgetDialogWithOperateType(RenrenDialog& dialog, int operateType) {
    // Only the current dialog is handled, and nothing happens without a delegate.
    if (&dialog != rrDialog_.get()) return;
    const auto keep = selfAs<Renren>();
    auto* d = delegateRole();
    if (!d) return;
    const RenrenResponseRef response = dialog.response();
    if (operateType == 0) d->renrenRequestDidReturnResponse(*this, response);
    else if (operateType == 1) d->renrenRequestFailWithError(*this, response ? response->error : nullptr);
    else d->renrenDialogDidCancel(*this);
}

void Renren::publishPhotoSimplyWithImage(const platform::ui::UIImageRef& image, const std::string& caption) {
    RenrenPublishPhotoDialogModel::open(selfAs<Renren>(), image, caption);
}

// ---- outcomes ----

RenrenDelegate* Renren::delegateRole() const { return dynamic_cast<RenrenDelegate*>(renrenDelegate_.get()); }

void Renren::requestDidLoad(RenrenRequest& request, const Value& result) {
    const auto keep = selfAs<Renren>();
    const RenrenRequestParamRef& param = request.requestParamObject();
    // A password-grant reply starts the token exchange; the delegate is not told until
    // finishLogin.
    if (param && param->isPasswordGrant()) {
        const Value root = request.responseObject() ? request.responseObject()->rootObject : Value();
        const Value token = root.isDictionary() ? root["access_token"] : Value();
        exchangeToken(Secret(token.isString() ? token.str() : std::string()),
                      RenrenUtility::getDateFromString(root.isDictionary() ? root["expires_in"] : Value()));
        return;
    }
    // The user id reply is stored here and never reaches the delegate.
    if (request.params()->get("method") == Value("users.getLoggedInUser")) {
        storeLoggedInUserId(result);
        return;
    }
    if (auto* d = delegateRole()) d->renrenRequestDidReturnResponse(*this, request.responseObject());
}

void Renren::requestDidFailWithROError(RenrenRequest& request, const platform::ErrorRef& error) {
    const auto keep = selfAs<Renren>();
    if (auto* d = delegateRole()) {
        const RenrenRequestParamRef& param = request.requestParamObject();
        // A failed password grant is reported as a login failure rather than a request failure.
        if (param && param->isPasswordGrant()) d->renrenLoginFailWithError(*this, error);
        else d->renrenRequestFailWithError(*this, error);
        return;
    }
    // Without a delegate an alert is shown instead; a null error shows code 0.
    const long code = error ? error->code() : 0;
    platform::ui::UIAlertView::create(platform::format("Error code:%d", {Value(code)}),
                                      platform::format("%@", {Value(RenrenError::localizedDescription(error))}),
                                      nullptr, "ok")
        ->show();
}

}  // namespace sns::clients::renren
