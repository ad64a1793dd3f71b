#pragma once
// CredentialLinkSharer: a credential sharer that saves links, told as data
// (CredentialLinkService): its class's traits, the login call with the typed values, the save
// call with the stored login, the two reply tables, the share form's rows for a link, whether a
// successful reply confirms the save and whether it sends at once. The services differ only in
// these, so each is a constant of its own and a thin subclass that names it.
//
//   send -> validateItem -> the save call with the stored login (under the class's login key,
//           "username" or "email") and "password"
//        -> sendDidStart; the reply goes to sendFinished (the send table)
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"
#include "src/sns/connectorkit/BookmarkFormFields.h"
#include "src/sns/services/credential/CredentialWebSharer.h"

namespace sns::services {

struct CredentialLinkService {
    CredentialSharerTraits traits{};
    // The login check with the values typed into the login form.
    CredentialWebSharer::Call (*loginCall)(const std::string& user, const platform::Secret& password) = nullptr;
    // The save of the item with the stored login.
    CredentialWebSharer::Call (*saveCall)(const sharing::ShareItem& item, const std::string& user,
                                          const platform::Secret& password) = nullptr;
    CredentialReplyTable loginReplies{};
    CredentialReplyTable sendReplies{};
    // The share form's rows for a link; none: no rows (nor for any other type).
    std::optional<BookmarkRows> linkRows{};
    // Whether a 200/201 reply's body confirms the save; none: every one does.
    bool (*confirms)(const std::string& reply) = nullptr;
    // Sends at once whenever it can; else the inherited user default decides.
    bool autoShare = false;
};

class CredentialLinkSharer : public CredentialWebSharer {
public:
    // The class of the sharer Self, from the service's traits.
    template <class Self>
    static std::shared_ptr<sharing::SharerClass> describedClass(const CredentialLinkService& service) {
        return std::make_shared<CredentialSharerClass>(service.traits,
                                                       [] { return platform::ui::UIViewController::make<Self>(); });
    }

    bool shouldAutoShare() const override;
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    bool send() override;

protected:
    // The service outlives the sharer (a constant of the service).
    explicit CredentialLinkSharer(const CredentialLinkService& service) : service_(service) {}

    Call loginCall(const std::string& user, const platform::Secret& password) const override;
    const CredentialReplyTable& loginReplies() const override { return service_.loginReplies; }
    const CredentialReplyTable& sendReplies() const override { return service_.sendReplies; }
    bool sendConfirmed(const sharing::ShareRequest& request) const override;

private:
    const CredentialLinkService& service_;
};

}  // namespace sns::services
