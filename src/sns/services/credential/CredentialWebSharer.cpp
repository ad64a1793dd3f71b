/*
 * Implements the credential sharer in three parts: the reply table that maps a status to an
 * outcome, the class side that supplies caption and login rows, and the sharer side that runs
 * calls. A login keeps the form pending, startLogin sends the service's login call, and
 * authFinished saves the form or alerts. A send's reply goes to sendFinished, which either
 * finishes or hands the reply to failWithTable for the send table's outcome. Every call passes
 * through startCall, which applies the transport policy first.
 */
#include "src/sns/services/credential/CredentialWebSharer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/UIAlertView.h"
#include "src/sns/connectorkit/ServiceTransportPolicy.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services {

using platform::Value;
using sharing::ShareFormFieldSettings;
using sharing::ShareLocalizedFormat;
using sharing::ShareRequest;

// ---- the reply tables ----

CredentialReplyOutcome CredentialReplyTable::outcomeFor(int status, const platform::DictRef& replyHeaders,
                                                        const std::string& title) const {
    // The first rule with the status wins, so the order of rules decides between duplicates; e.g.
    // Diigo's send table turns 401 into Relogin with an empty message and a pending send.
    for (const CredentialReplyRule& rule : rules)
        if (rule.status == status)
            return {rule.action, ShareLocalizedFormat(rule.message, {Value(title)}), rule.pendingAction};
    // Reached only when no rule matched, which includes status 0 for a call that got no reply.
    if (serviceErrorFirst && replyHeaders) {
        // The service's own text, shown as it is; field names in any letter case.
        for (const auto& field : *replyHeaders)
            if (platform::utf::asciiLower(field.key) == "x-error" && field.value.isString() &&
                !field.value.str().empty())
                return {CredentialReplyRule::Action::Fail, field.value.str()};
    }
    // otherMessage must not be null; an empty one yields an empty message rather than a localised
    // text.
    return {CredentialReplyRule::Action::Fail,
            *otherMessage ? ShareLocalizedFormat(otherMessage, {Value(title)}) : std::string()};
}

// ---- the class side ----

CredentialSharerClass::CredentialSharerClass(const CredentialSharerTraits& traits,
                                             std::function<sharing::SharerRef()> make)
    : SharerClass(traits.name), traits_(traits), make_(std::move(make)) {}

std::optional<std::string> CredentialSharerClass::authorizationFormCaption() const {
    return ShareLocalizedFormat(traits_.captionFormat, {Value(traits_.webAddress)});
}

std::vector<sharing::ShareFormFieldSettingsRef> CredentialSharerClass::authorizationFormFields() const {
    // Classes without an e-mail login keep the framework's own rows.
    if (!traits_.emailLogin) return SharerClass::authorizationFormFields();
    return {ShareFormFieldSettings::create(ShareLocalizedFormat("Email"), "email", sharing::ShareFormFieldTypeUsername),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Password"), "password",
                                           sharing::ShareFormFieldTypePassword)};
}

// ---- the sharer ----

const char* CredentialWebSharer::loginKey() const {
    // A sharer registered under a class of another kind falls back to "username".
    const auto* own = dynamic_cast<const CredentialSharerClass*>(&sharerClass());
    return own ? own->loginKey() : "username";
}

platform::Secret CredentialWebSharer::storedValue(std::string_view key) const {
    // Nothing stored yields an empty Secret, so the caller never handles a missing value.
    return getAuthValueForKey(key).value_or(platform::Secret());
}

int CredentialWebSharer::statusCodeOf(const ShareRequest& request) {
    // Status 0 matches a rule only when a table lists 0; otherwise it falls through to the
    // other-status outcome.
    return request.response() ? request.response()->statusCode() : 0;
}

sharing::ShareRequestRef CredentialWebSharer::startCall(const Call& call, ShareRequest::FinishSelector finished) {
    std::optional<platform::net::Url> url = platform::net::Url::parse(call.address);
    // An address that does not parse already has no URL; a refused one is reset to match, so both
    // are created as requests without an address.
    if (url && !ServiceTransportPolicy::maySendSecretsTo(*url)) {
        // A password never goes over plain http to the outside: the call fails unsent.
        platform::logf("%@: not sent, credentials over plain http to %@", sharerId(),
                       ServiceTransportPolicy::loggableURL(call.address));
        url.reset();
    }
    auto request =
        ShareRequest::create(std::move(url), call.body, shared_from_this(), std::move(finished), call.method, false);
    if (call.headerFields) request->setHeaderFields(call.headerFields);
    if (call.basicCredentials)
        request->setBasicCredentials(call.basicCredentials->first, call.basicCredentials->second);
    // The request becomes the sharer's current one before it starts, so it is already in place
    // when its outcome arrives.
    setRequest(request);
    request->start();
    return request;
}

void CredentialWebSharer::authorizationFormValidate(sharing::ShareFormController& form) {
    const std::string user = form.textValue(loginKey());
    const platform::Secret password = form.secretValue("password");
    // The form is kept pending so authFinished can save it once the service accepts the login.
    setPendingForm(form.selfAs<sharing::ShareFormController>());
    startLogin(user, password);
}

void CredentialWebSharer::startLogin(const std::string& user, const platform::Secret& password) {
    if (!quiet())
        sharing::ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Logging In..."));
    startCall(loginCall(user, password), ShareRequest::FinishSelector::of(&CredentialWebSharer::authFinished));
}

void CredentialWebSharer::authFinished(ShareRequest& request) {
    // The indicator is hidden on every outcome, even when quiet kept it from being shown.
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    if (request.success()) {
        if (pendingForm()) pendingForm()->saveForm();
    } else {
        // Only the message of the login table is used; its action plays no part in a login.
        alertLoginError(loginReplies().outcomeFor(statusCodeOf(request), request.headers(), sharerTitle()).message);
    }
    // authDidFinish runs after the form is saved or the alert shown.
    authDidFinish(request.success());
}

void CredentialWebSharer::alertLoginError(const std::string& message) {
    platform::ui::UIAlertView::create(ShareLocalizedFormat("Login Error"), message, nullptr,
                                      ShareLocalizedFormat("Close"))
        ->show();
}

void CredentialWebSharer::sendFinished(ShareRequest& request) {
    // A successful but unconfirmed reply also goes to the table: a Diigo 200 whose body lacks
    // "bookmark" matches no rule and fails with "There was a problem saving to Diigo."
    if (request.success() && sendConfirmed(request)) {
        sendDidFinish();
        return;
    }
    failWithTable(sendReplies(), request);
}

void CredentialWebSharer::failWithTable(const CredentialReplyTable& table, const ShareRequest& request) {
    const CredentialReplyOutcome outcome = table.outcomeFor(statusCodeOf(request), request.headers(), sharerTitle());
    // The text is filled already: "%@" keeps a service text with placeholders as it is.
    const platform::ErrorRef error = sharing::ShareCenter::error("%@", {Value(outcome.message)});
    switch (outcome.action) {
        // A relogin ignores the built error; every action of the enum has its own case.
        case CredentialReplyRule::Action::Relogin: shouldReloginWithPendingAction(outcome.pendingAction); return;
        case CredentialReplyRule::Action::FailWithRelogin: sendDidFailWithError(error, true); return;
        case CredentialReplyRule::Action::Fail: sendDidFailWithError(error); return;
    }
}

}  // namespace sns::services
