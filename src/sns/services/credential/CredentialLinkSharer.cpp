/*
 * Implements the link sharer's overrides by reading the CredentialLinkService it holds, so one
 * class serves every such service. The base class runs the calls and applies the reply tables that
 * the service provides.
 */
#include "src/sns/services/credential/CredentialLinkSharer.h"

#include "platform/foundation/Check.h"

namespace sns::services {

bool CredentialLinkSharer::shouldAutoShare() const {
    // Either the service forces sending at once or the inherited decision applies.
    return service_.autoShare || CredentialWebSharer::shouldAutoShare();
}

std::vector<sharing::ShareFormFieldSettingsRef> CredentialLinkSharer::shareFormFieldsForType(int type) {
    // Only the URL type gets rows, and only when the service lists some; any other case returns an
    // empty list.
    if (type != sharing::ShareTypeURL || !service_.linkRows) return {};
    return bookmarkFormFields(item(), *service_.linkRows);
}

CredentialWebSharer::Call CredentialLinkSharer::loginCall(const std::string& user,
                                                          const platform::Secret& password) const {
    TVAPP_DCHECK(service_.loginCall);
    return service_.loginCall(user, password);
}

bool CredentialLinkSharer::sendConfirmed(const sharing::ShareRequest& request) const {
    // A service without a confirms function treats every successful reply as confirmed.
    return !service_.confirms || service_.confirms(request.data());
}

bool CredentialLinkSharer::send() {
    if (!validateItem()) return false;
    TVAPP_DCHECK(service_.saveCall);
    // The user name is revealed because the save call takes it as plain text, while the password
    // stays a Secret.
    startCall(service_.saveCall(*item(), storedValue(loginKey()).reveal(), storedValue("password")),
              sharing::ShareRequest::FinishSelector::of(&CredentialWebSharer::sendFinished));
    sendDidStart();
    return true;
}

}  // namespace sns::services
