#pragma once
// ShareRenRen ("Share to Renren"): posts a status to the Renren network through the session
// facade, whose login dialog replaces the framework's login form. A link (its text, unescaped)
// or a text is edited in the large text form (140 characters, a picture costs 25) and sent as
// "status.set"; a picture goes to the publish-photo dialog instead, never to "status.set".
//
//   share -> not authorised: the facade's login dialog -> renrenDidLogin -> show,
//            "ShareAuthDidFinish" {"success": YES}
//   show  -> link/text: "status" -> form -> sendForm -> tryToSend -> send -> status.set
//            picture: publish-photo dialog
//   status.set -> "result" 1: finished; otherwise its "error_msg"; errors: their description
//
// A cancelled login reports "ShareAuthDidFinish" with NO; a send without a session fails asking
// for a new login. The login state is the facade's, so every instance answers isAuthorized
// alike. Main thread only.
#include <memory>

#include "src/sns/clients/renren/Renren.h"
#include "src/sns/sharing/lifecycle/Sharer.h"

namespace sns::services::renren {

class ShareRenRen : public sharing::Sharer, public clients::renren::RenrenDelegate {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();
    // The instance the class's logout reports to, made on first use.
    static std::shared_ptr<ShareRenRen> sharedShareRenren();

    // The process-wide facade.
    std::shared_ptr<clients::renren::Renren> renren() const { return clients::renren::Renren::sharedRenren(); }

    bool isAuthorized() override;
    void promptAuthorization() override;
    bool shouldAutoShare() const override { return false; }
    void show() override;
    void showRenRenForm();
    void showRenRenPublishPhotoDialog();
    void sendForm(sharing::ShareFormControllerLargeTextField& form) override;
    bool validateItem() override;
    // validateItem, and a status of 140 characters (UTF-16 units) at most.
    bool validateItemAfterUserEdit();
    bool send() override;

    void renrenDidLogin(clients::renren::Renren& renren) override;
    void renrenDialogDidCancel(clients::renren::Renren& renren) override;
    void renrenLoginFailWithError(clients::renren::Renren& renren, const platform::ErrorRef& error) override;
    void renrenRequestDidReturnResponse(clients::renren::Renren& renren,
                                        const clients::renren::RenrenResponseRef& response) override;
    void renrenRequestFailWithError(clients::renren::Renren& renren, const platform::ErrorRef& error) override;
};

}  // namespace sns::services::renren
