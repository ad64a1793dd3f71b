#pragma once
// ShareDiigo ("Diigo"): saves a link as a bookmark through the service's bookmarks endpoint
// ("<diigoURL>/api/v2/bookmarks"), logging in with the framework's login form. The user name
// and password travel in a Basic "Authorization" header, as typed; the API key is the
// configuration's "diigoKey".
//
//   login form Done -> GET bookmarks?key&count=1&user -> 200: saved, the pending action resumed
//                                                     -> else "Login Error" (401: credentials)
//   send -> POST key, url, title, tags, desc, shared -> 200/201 naming a "bookmark" (or empty):
//           finished; 401: relogin with the send pending; else the saving error
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/network/Url.h"
#include "src/sns/sharing/plumbing/ShareRequest.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::services::diigo {

class ShareDiigo : public sharing::Sharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    void authorizationFormValidate(sharing::ShareFormController& form) override;
    void authFinished(sharing::ShareRequest& request);
    // Links: "Title", "Tags", "Notes" (key "text") and the switch "Shared" (off).
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    bool send() override;
    void sendFinished(sharing::ShareRequest& request);

private:
    // The bookmarks endpoint, with the query when one is given.
    static std::optional<platform::net::Url> bookmarksURL(const std::string& query);
    sharing::ShareRequestRef startRequest(const std::string& query, std::optional<std::string> body,
                                          sharing::ShareRequest::FinishSelector finished, std::string user,
                                          const platform::Secret& password);
    void failSaving();
};

}  // namespace sns::services::diigo
