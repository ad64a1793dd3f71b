#pragma once
// CredentialWebSharer: the shape the sharers of the plain web services share, whose login is a
// user name (or e-mail) and password kept in the sharing credential store and whose calls are
// plain form-encoded requests (ShareRequest). What differs between the services is data: the
// class's traits (title, capabilities, login rows, caption), the login call and two tables that
// turn a reply's status into an outcome.
//
//   login form Done -> "Logging In..." (unless quiet) -> the service's login call
//        -> 200/201: the form saved (credentials stored, the pending action resumed)
//        -> else "Login Error" with the login table's message; then authDidFinish either way
//   a send's reply -> 200/201 that the service confirms (sendConfirmed): finished; else the
//        send table: a new login with the send pending, or a failure with the table's text (or
//        the service's "X-Error" first)
//
// A table's texts are localised, and a "%@" in them is the sharer's title.
//
// Passwords go only over https or to this machine (ServiceTransportPolicy): a call to any other
// address is not sent and fails as an unanswered one. Logs show no credentials (ShareRequest
// shows scheme, host and path). Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/plumbing/ShareRequest.h"

namespace sns::services {

// What a finished call's status makes of it.
struct CredentialReplyRule {
    enum class Action {
        Fail,             // a failure with the message
        Relogin,          // shouldReloginWithPendingAction(pendingAction)
        FailWithRelogin,  // a failure with the message that asks for a new login
    };
    int status = 0;
    Action action = Action::Fail;
    const char* message = "";
    int pendingAction = sharing::SharePendingSend;
};

struct CredentialReplyOutcome {
    CredentialReplyRule::Action action = CredentialReplyRule::Action::Fail;
    std::string message;
    int pendingAction = sharing::SharePendingSend;
};

struct CredentialReplyTable {
    std::vector<CredentialReplyRule> rules{};
    // Any other status, or no reply: the reply's "X-Error" text when asked for and present,
    // else this text (localised; empty for none).
    bool serviceErrorFirst = false;
    const char* otherMessage = "";

    // What a status comes to: the table's rule (its text localised, a "%@" the title) or the
    // other-status failure.
    CredentialReplyOutcome outcomeFor(int status, const platform::DictRef& replyHeaders,
                                      const std::string& title = {}) const;
};

// The class side of a credential sharer.
struct CredentialSharerTraits {
    const char* name = "";
    const char* title = "";
    bool url = false, text = false, image = false;
    // The caption's format ("Create a free account at %@") and the service's web address.
    const char* captionFormat = "Create a free account at %@";
    const char* webAddress = "";
    // "Email" ("email") instead of the framework's "Username" ("username").
    bool emailLogin = false;
};

class CredentialSharerClass final : public sharing::SharerClass {
public:
    CredentialSharerClass(const CredentialSharerTraits& traits, std::function<sharing::SharerRef()> make);

    std::string sharerTitle() const override { return traits_.title; }
    bool canShareURL() const override { return traits_.url; }
    bool canShareText() const override { return traits_.text; }
    bool canShareImage() const override { return traits_.image; }
    std::optional<std::string> authorizationFormCaption() const override;
    std::vector<sharing::ShareFormFieldSettingsRef> authorizationFormFields() const override;
    // The key of the login's first row: "email" or "username".
    const char* loginKey() const { return traits_.emailLogin ? "email" : "username"; }

protected:
    sharing::SharerRef make() const override { return make_(); }

private:
    CredentialSharerTraits traits_;
    std::function<sharing::SharerRef()> make_;
};

class CredentialWebSharer : public sharing::Sharer {
public:
    // One call to the service.
    struct Call {
        std::string method = "POST";
        std::string address{};
        std::optional<std::string> body{};
        platform::DictRef headerFields{};
        // Sent in a Basic "Authorization" header, as typed.
        std::optional<std::pair<std::string, platform::Secret>> basicCredentials{};
    };

    // The common login: the service's login call with the form's values.
    void authorizationFormValidate(sharing::ShareFormController& form) override;
    // The login call's reply: the login table applied to it.
    virtual void authFinished(sharing::ShareRequest& request);
    // The send table applied to the reply.
    void sendFinished(sharing::ShareRequest& request);

protected:
    CredentialWebSharer() = default;

    // The class's login key ("username" for a class of another kind).
    const char* loginKey() const;
    virtual Call loginCall(const std::string& user, const platform::Secret& password) const = 0;
    virtual const CredentialReplyTable& loginReplies() const = 0;
    virtual const CredentialReplyTable& sendReplies() const = 0;
    // Whether a successful send's reply confirms the save (YES; a service whose 200 may still
    // refuse says otherwise).
    virtual bool sendConfirmed(const sharing::ShareRequest&) const { return true; }

    // The stored login value of the key ("" when none).
    platform::Secret storedValue(std::string_view key) const;
    // "Logging In..." (unless quiet), then the service's login call; the reply goes to
    // authFinished.
    void startLogin(const std::string& user, const platform::Secret& password);
    // Starts the call as the sharer's current request; the outcome goes to `finished`.
    sharing::ShareRequestRef startCall(const Call& call, sharing::ShareRequest::FinishSelector finished);
    // Applies the rule of the table to a reply that was not a success.
    void failWithTable(const CredentialReplyTable& table, const sharing::ShareRequest& request);
    // The alert "Login Error" with the message, button "Close".
    static void alertLoginError(const std::string& message);
    // The status of the request's reply (0 when none came).
    static int statusCodeOf(const sharing::ShareRequest& request);
};

}  // namespace sns::services
