/*
 * Shares links to a reading service through the credential web sharer: an email and password
 * login, then signed calls. The URL share form adds a note and a public switch, and the switch's
 * value is also stored per sharer for later automatic shares. send logs in first when there is no
 * session with an "Auth" value, marking the send as pending so that authFinished can resume it.
 * With a session, it fetches a token and posts the item with it. Every signed call carries an
 * Authorization header built from "Auth" and a Cookie header made from every session entry.
 * Failures are mapped through the reply tables.
 */
#include "src/sns/services/googlereader/ShareGoogleReader.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf.h"
#include "src/sns/connectorkit/ServiceParameters.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::googlereader {

using platform::Value;
using sharing::ShareFormFieldSettings;
using sharing::ShareLocalizedFormat;
using sharing::SharePercentEscapeString;
using sharing::ShareRequest;

namespace {

// The session's cookies live as long as the service lets them (about fifty years).
constexpr double kGoogleReaderCookieLifetime = 1600000000;

// No separator is added, so each path must start with "/".
std::string googleReaderAddress(std::string_view path) {
    return sharing::settingText("googleReaderURL") + std::string(path);
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareGoogleReader::makeClass() {
    // The traits are built once and shared by every class object this makes.
    static const CredentialSharerTraits traits{.name = "ShareGoogleReader",
                                               .title = "Google Reader",
                                               .url = true,
                                               .webAddress = "https://www.google.com/reader",
                                               .emailLogin = true};
    // Each use of the factory makes a fresh sharer view controller.
    return std::make_shared<CredentialSharerClass>(
        traits, [] { return platform::ui::UIViewController::make<ShareGoogleReader>(); });
}

// ---- the share form ----

std::vector<sharing::ShareFormFieldSettingsRef> ShareGoogleReader::shareFormFieldsForType(int type) {
    // Only URL shares get fields; every other type gets an empty form.
    if (type != sharing::ShareTypeURL) return {};
    const auto& shared = item();
    // The note starts with the item's text, and the public switch starts off as "0".
    return {ShareFormFieldSettings::create(ShareLocalizedFormat("Note"), "text", sharing::ShareFormFieldTypeText,
                                           shared ? shared->text() : std::nullopt),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Public"), "share", sharing::ShareFormFieldTypeSwitch,
                                           "0")};
}

void ShareGoogleReader::shareFormSave(sharing::ShareFormController& form) {
    const platform::DictRef values = form.formValues();
    CredentialWebSharer::shareFormSave(form);
    const Value share = values ? values->get("share") : Value();
    // The choice is stored only when the form has a "share" value. sendWithToken reads it back for
    // automatic shares.
    if (share.present())
        platform::UserDefaults::standardUserDefaults()->setObject(
            sharerId() + "_isPublic", Value(sharing::ShareFormController::textOf(share) == "1"));
}

// ---- the session ----

CredentialWebSharer::Call ShareGoogleReader::loginCall(const std::string& user,
                                                       const platform::Secret& password) const {
    // The source name carries the escaped application name from settings.
    const std::string source = "ShareFramework-" + SharePercentEscapeString(sharing::settingText("appName")) + "-2.1";
    // Each "%@" is filled in order, and user and password are escaped before they enter the form
    // body.
    return {.address = sharing::settingText("googleReaderAccountsURL") + "/accounts/ClientLogin",
            .body = platform::format("service=reader&source=%@&Email=%@&Passwd=%@&accountType=GOOGLE",
                                     {Value(source), Value(SharePercentEscapeString(user)),
                                      Value(SharePercentEscapeString(password.reveal()))})};
}

const CredentialReplyTable& ShareGoogleReader::loginReplies() const {
    // An empty table: login replies are handled by authFinished and failLogin, not by rules.
    static const CredentialReplyTable table;
    return table;
}

const CredentialReplyTable& ShareGoogleReader::sendReplies() const {
    // A 401 on sending asks for a new login, with no pending action.
    static const CredentialReplyTable table{
        .rules = {{401, CredentialReplyRule::Action::Relogin, "", sharing::SharePendingNone}},
        .serviceErrorFirst = true,
        .otherMessage = "The service encountered an error. Please try again later."};
    return table;
}

void ShareGoogleReader::authFinished(ShareRequest& request) {
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    // An unparsable reply becomes an empty dictionary, so the "Auth" check below fails. session_
    // is replaced even when the login fails.
    session_ = parseServiceParameters(request.data(), {.separator = '\n'}).value_or(platform::Dictionary::make());
    // Without an "Auth" string the login failed, and the reply's "Error" value, if any, explains
    // why.
    if (!session_->get("Auth").isString()) {
        failLogin(session_->get("Error"));
        return;
    }
    // A form waiting on the login is saved, or else the action that waited on it is tried, before
    // the login is reported as done.
    if (pendingForm()) pendingForm()->saveForm();
    else tryPendingAction();
    authDidFinish(true);
}

void ShareGoogleReader::failLogin(const Value& errorCode) {
    const bool badLogin = errorCode.isString() && errorCode.str() == "BadAuthentication";
    // Bad credentials during a pending send ask for a new login instead of an alert, and return
    // without reporting the login as finished.
    if (badLogin && pendingAction() == sharing::SharePendingSend) {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
        return;
    }
    std::string message;
    if (badLogin) message = ShareLocalizedFormat("Incorrect username and password");
    else if (errorCode.isString()) message = ShareLocalizedFormat(errorCode.str());
    else message = ShareLocalizedFormat("There was an error logging into Google Reader");
    alertLoginError(message);
    authDidFinish(false);
}

std::vector<platform::net::HttpCookieRef> ShareGoogleReader::sessionCookies() const {
    std::vector<platform::net::HttpCookieRef> cookies;
    // No session means no cookies, so the Cookie header is built from an empty list.
    if (!session_) return cookies;
    const auto service = platform::net::Url::parse(sharing::settingText("googleReaderURL"));
    // The domain is the lowercased host of the service address, or empty when that address does
    // not parse.
    const std::string domain = service ? platform::utf::asciiLower(service->host().value_or("")) : std::string();
    const double now = platform::Clock::now();
    // Every session entry, "Auth" included, becomes a cookie named by its key, with the value's
    // description as its text.
    for (const auto& entry : *session_) {
        auto cookie = platform::net::HttpCookie::make({.name = entry.key,
                                                       .value = entry.value.description(),
                                                       .domain = domain,
                                                       .path = "/",
                                                       .expires = now + kGoogleReaderCookieLifetime,
                                                       .hostOnly = false,
                                                       .created = now});
        // An entry whose cookie cannot be made is skipped, not sent.
        if (cookie) cookies.push_back(std::move(cookie));
    }
    return cookies;
}

platform::DictRef ShareGoogleReader::signedHeaderFields() const {
    platform::DictRef fields = platform::Dictionary::make();
    fields->set("Cookie", Value(platform::net::HttpCookie::requestHeaderValue(sessionCookies())));
    // The Authorization value is "GoogleLogin auth=" followed by the session's "Auth" value.
    fields->set("Authorization", Value("GoogleLogin auth=" + session_->get("Auth").description()));
    return fields;
}

// ---- sending ----

bool ShareGoogleReader::send() {
    if (!validateItem()) return false;
    // Sending while logged out records a pending send and starts a login with the stored
    // credentials. It returns true because authFinished resumes the send.
    if (!session_ || !session_->get("Auth").isString()) {
        setPendingAction(sharing::SharePendingSend);
        startLogin(storedValue("email").reveal(), storedValue("password"));
        return true;
    }
    // The whole seconds of the clock go in the "ck" parameter, so each token request has a
    // different address.
    const auto seconds = static_cast<long long>(platform::Clock::now());
    startCall({.method = "GET",
               .address = googleReaderAddress("/reader/api/0/token?ck=" + std::to_string(seconds)),
               .headerFields = signedHeaderFields()},
              ShareRequest::FinishSelector::of(&ShareGoogleReader::tokenFinished));
    sendDidStart();
    return true;
}

void ShareGoogleReader::tokenFinished(ShareRequest& request) {
    // The token reply's whole body is used as the token; a failure is mapped through the send
    // table.
    if (request.success()) sendWithToken(request.data());
    else failWithTable(sendReplies(), request);
}

void ShareGoogleReader::sendWithToken(const std::string& token) {
    const auto& shared = item();
    // The switch from the share form decides, unless this is an automatic share, which uses the
    // stored choice instead.
    bool isPublic = shared->customBoolForSwitchKey("share");
    if (shouldAutoShare())
        isPublic = platform::UserDefaults::standardUserDefaults()->boolForKey(sharerId() + "_isPublic");
    // "share" is "true" for a public item and empty otherwise. The URL has its own escaping, and
    // every other value goes through SharePercentEscapeString.
    const std::string body =
        platform::format("T=%@&linkify=false&snippet=%@&srcTitle=%@&srcUrl=%@&title=%@&url=%@&share=%@",
                         {Value(SharePercentEscapeString(token)), Value(SharePercentEscapeString(shared->text())),
                          Value(SharePercentEscapeString(sharing::settingText("appName"))),
                          Value(SharePercentEscapeString(sharing::settingText("appURL"))),
                          Value(SharePercentEscapeString(shared->title())),
                          Value(sharing::SharePercentEscapeURL(shared->url())), Value(isPublic ? "true" : "")});
    // The finish goes to the base sharer's sendFinished, which maps the reply through its own
    // handling.
    startCall(
        {.address = googleReaderAddress("/reader/api/0/item/edit"), .body = body, .headerFields = signedHeaderFields()},
        ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
}

}  // namespace sns::services::googlereader
