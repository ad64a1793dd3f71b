#pragma once
// ShareEvernote ("Evernote"): stores a shared item as a new note in the person's account of the
// note service, spoken to over Thrift (binary protocol, one HTTP POST per call). The login form's
// user name and password are checked on a worker thread (checkVersion 1.16, authenticate) and
// kept in the keychain; every send logs in again on its own worker thread, finds the default
// notebook and creates one note with the item's title, link, text, image or file
// (ShareEvernoteItem's prepared note first).
//
//   login form Done -> worker: checkVersion, authenticate -> main: saved, or "Login Error"
//   send -> worker: log in, listNotebooks, createNote -> main: finished; codes 8 and 9: relogin
//           with the send pending; anything else: "There was a problem sharing with Evernote"
//
// Workers own the sharer while they run, read nothing of the main thread but what was handed to
// them, and report through RunLoop::main().performAndWait. The password is never logged.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Secret.h"
#include "src/sns/sharing/lifecycle/Sharer.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::clients::evernote::edam {
class EDAMAuthenticationResult;
class EDAMNotebook;
class EDAMNoteStoreClient;
}  // namespace sns::clients::evernote::edam

namespace sns::services::evernote {

inline constexpr const char* kShareEvernoteClientName = "DozezaRod EDMA";

class ShareEvernote : public sharing::Sharer {
public:
    static std::shared_ptr<sharing::SharerClass> makeClass();

    // What a worker needs, read on the main thread: the service's settings and credentials,
    // and the item's parts.
    struct Snapshot;

    void authorizationFormValidate(sharing::ShareFormController& form) override;
    void authFinished(bool success);
    // "Title" and "Tags", from the item.
    std::vector<sharing::ShareFormFieldSettingsRef> shareFormFieldsForType(int type) override;
    bool send() override;

    // ---- worker-thread bodies (also called by tests on their own threads) ----
    // checkVersion, then authenticate; null when the service refuses the client's version (the
    // "EDMA Error" alert is shown on the main thread). Exceptions pass to the caller.
    std::shared_ptr<clients::evernote::edam::EDAMAuthenticationResult> getAuthenticationResultForUsername(
        const Snapshot& settings, const std::string& username, const platform::Secret& password);
    static std::shared_ptr<clients::evernote::edam::EDAMNotebook> defaultNoteBookFromNoteStore(
        clients::evernote::edam::EDAMNoteStoreClient& noteStore, const std::string& authToken);

    // How long a store may take to answer one call.
    static void setStoreTimeOutForTesting(double seconds);

private:
    struct SendResult {
        bool success = false;
        std::string errorMessage{};
        bool shouldRelogin = false;
    };
    std::shared_ptr<Snapshot> snapshot() const;
    SendResult sendOnWorker(const Snapshot& snapshot);
    void sendFinished(const SendResult& result);
    // Runs the body on a worker thread of the shared operation pool; the body owns this sharer
    // until it ends.
    void runOnWorker(std::function<void(ShareEvernote&)> body);
};

}  // namespace sns::services::evernote
