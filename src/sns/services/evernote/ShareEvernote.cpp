/*
 * Saves a shared item as a new note in the person's account through the EDAM Thrift clients.
 * Network work runs on a shared operation queue. authorizationFormValidate and send each take a
 * Snapshot on the main thread and hand it to runOnWorker, and the worker reports back through
 * RunLoop::main().performAndWait to authFinished or sendFinished. sendOnWorker logs in again,
 * picks the default notebook, merges a prepared note with the item's title, tags, link, text,
 * picture and file, fetches pictures given only by address, and creates the note. Failures become
 * a SendResult that decides between finishing, relogin and a generic error.
 */
#include "src/sns/services/evernote/ShareEvernote.h"

#include <atomic>
#include <cmath>
#include <typeinfo>

#include "EDAMNoteStore.h"
#include "EDAMUserStore.h"
#include "Edam_constants.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIImage.h"
#include "src/common/utils/FoundationAdditions.h"
#include "src/sns/clients/evernote/EvernoteHttpTransport.h"
#include "src/sns/connectorkit/ServiceConnection.h"
#include "src/sns/services/evernote/ShareEvernoteENML.h"
#include "src/sns/services/evernote/ShareEvernoteItem.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/forms/ShareFormController.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::evernote {

namespace edam = clients::evernote::edam;
using platform::Value;
using sharing::ShareFormFieldSettings;
using sharing::ShareLocalizedFormat;

// Plain values copied from settings, keychain and item, so the worker never reads main-thread
// objects while it runs.
struct ShareEvernote::Snapshot {
    std::string userStoreURL, noteStoreURLBase, consumerKey;
    platform::Secret consumerSecret;
    std::string username;
    platform::Secret password;
    std::string title, url, text, tags;
    bool hasImage = false;
    std::string imageJpeg;
    double imageWidth = 0, imageHeight = 0;
    bool hasFile = false;
    std::string fileData, fileMime;
    // A copy so that the worker's edits to resources and content never reach the item's own note.
    std::shared_ptr<edam::EDAMNote> preparedNote;  // a copy
};

namespace {

constexpr const char* kShareEvernoteWebDomain = "evernote.com";
// A prepared note's picture is fetched within this time and kept up to this size.
constexpr double kShareEvernotePictureTimeOut = 20;
// 10 MiB, that is 10,485,760 bytes. A larger reply body is discarded.
constexpr size_t kShareEvernotePictureMaxBytes = size_t{10} << 20;
// Atomic because setStoreTimeOutForTesting may store while worker threads load it for each new
// protocol.
std::atomic<double> shareEvernoteStoreTimeOut{clients::evernote::EvernoteHttpTransport::kDefaultTimeOutSeconds};

std::shared_ptr<apache::thrift::protocol::TProtocol> shareEvernoteProtocol(const std::string& url) {
    // Each call builds a fresh protocol with the timeout current at that moment.
    return clients::evernote::makeEvernoteProtocol(url, shareEvernoteStoreTimeOut.load());
}

// The text and relogin flag of a user exception's code.
std::pair<const char*, bool> shareEvernoteUserError(int code) {
    // Only 8 and 9 ask for a relogin. Any code not listed gets the generic text and no relogin.
    switch (code) {
        case 2: return {"Invalid format", false};
        case 3: return {"Permission Denied", false};
        case 4: return {"Internal Evernote Error", false};
        case 5: return {"Data Required", false};
        case 7: return {"Quota Reached", false};
        case 8: return {"Invalid Auth", true};
        case 9: return {"Auth Expired", true};
        case 10: return {"Data Conflict", false};
        default: return {"Unknown error from Evernote", false};
    }
}

void shareEvernoteAlert(const char* title, const char* message) {
    // Title, message and button are all passed through the localized format, with no delegate.
    platform::ui::UIAlertView::create(ShareLocalizedFormat(title), ShareLocalizedFormat(message), nullptr,
                                      ShareLocalizedFormat("Close"))
        ->show();
}

std::vector<std::string> shareEvernoteTags(const std::string& tags) {
    std::vector<std::string> names;
    for (size_t start = 0;;) {
        const size_t end = tags.find(' ', start);
        // Splits at every single space, so "news tech" gives {"news", "tech"} and two spaces in a
        // row give an empty name between them.
        names.push_back(tags.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return names;
        start = end + 1;
    }
}

// A prepared note's picture given only by address: fetched (http or https, bounded in time and
// size) and decoded; its tag replaces the note's <img> for it. One that fails stays as it was.
void shareEvernoteFetchPicture(edam::EDAMNote& note, edam::EDAMResource& resource) {
    const std::string& source = resource.attributes.sourceURL;
    // Any other scheme, such as file or data, is left untouched.
    if (!(source.starts_with("http://") || source.starts_with("https://"))) return;
    services::ServiceCall call;
    call.url = source;
    call.timeOutSeconds = kShareEvernotePictureTimeOut;
    call.carriesSecrets = false;
    // Blocks the worker thread for up to 20 seconds. The request carries no credentials.
    const services::ServiceExchange reply = services::ServiceConnection::sendSynchronously(call);
    // Any transport error, a non-200 status or an oversized body leaves the resource without data.
    if (reply.error || reply.status != 200 || reply.body.size() > kShareEvernotePictureMaxBytes) return;
    const auto image = platform::ui::UIImage::imageWithData(reply.body);
    // Bytes that do not decode as an image are dropped too.
    if (!image) return;
    resource.__set_data(ShareEvernoteData(reply.body));
    // The recognition field is set to the same data as the body.
    resource.__set_recognition(resource.data);
    if (note.__isset.content)
        note.content =
            common::utils::replaceAll(note.content, "<img src=\"" + source + "\" />",
                                      ShareEvernoteMediaTag(resource, image->size().width, image->size().height));
}

void shareEvernoteFetchPictures(edam::EDAMNote& note, std::vector<edam::EDAMResource>& resources) {
    for (auto& resource : resources) {
        // Only JPEG resources with an address and no data yet are fetched. Resources added from
        // the item's own picture or file already have data, so they are skipped.
        if (resource.__isset.data || !resource.__isset.attributes || !resource.attributes.__isset.sourceURL ||
            resource.attributes.sourceURL.empty() || resource.mime != "image/jpeg")
            continue;
        try {
            // A throw stops only this picture, and the loop goes on with the rest.
            shareEvernoteFetchPicture(note, resource);
        } catch (const std::exception& e) {
            platform::logf("Caught: %@", e.what());
        }
    }
}

edam::EDAMResource shareEvernoteResource(const std::string& bytes, const std::string& mime) {
    edam::EDAMResource resource;
    resource.__set_data(ShareEvernoteData(bytes));
    // The recognition field is set to the same data as the body.
    resource.__set_recognition(resource.data);
    resource.__set_mime(mime);
    return resource;
}

// The ENML text of the item; its picture and file join the resources.
std::string shareEvernoteContent(const ShareEvernote::Snapshot& item, std::vector<edam::EDAMResource>& resources,
                                 edam::EDAMNoteAttributes& attributes);

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareEvernote::makeClass() {
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = "ShareEvernote",
         .title = "Evernote",
         .url = true,
         .text = true,
         .image = true,
         .file = true,
         .caption =
             [] {
                 // The caption is computed when asked for, so it follows the current localization.
                 return std::optional<std::string>(
                     ShareLocalizedFormat("Create a free account at %@", {Value(kShareEvernoteWebDomain)}));
             },
         .make = [] { return platform::ui::UIViewController::make<ShareEvernote>(); }});
}

// Affects only stores created after the call, because shareEvernoteProtocol reads the value per
// call.
void ShareEvernote::setStoreTimeOutForTesting(double seconds) { shareEvernoteStoreTimeOut.store(seconds); }

std::shared_ptr<ShareEvernote::Snapshot> ShareEvernote::snapshot() const {
    auto snap = std::make_shared<Snapshot>();
    snap->userStoreURL = sharing::settingText("evernoteUserStoreURL");
    snap->noteStoreURLBase = sharing::settingText("evernoteNetStoreURLBase");
    snap->consumerKey = sharing::settingText("evernoteConsumerKey");
    snap->consumerSecret = platform::Secret(sharing::settingText("evernoteSecret"));
    // The user name is revealed into plain text. The password stays a Secret until authenticate
    // reveals it.
    snap->username = getAuthValueForKey("username").value_or(platform::Secret()).reveal();
    snap->password = getAuthValueForKey("password").value_or(platform::Secret());
    const auto& shared = item();
    // Without an item, the snapshot holds only settings and credentials, which is enough for a
    // login check.
    if (!shared) return snap;
    snap->title = shared->title().value_or("");
    snap->url = shared->url() ? shared->url()->absoluteString() : std::string();
    snap->text = sharing::ShareStripHTMLTags(shared->text().value_or(""), true);
    snap->tags = shared->tags().value_or("");
    if (shared->image()) {
        snap->hasImage = true;
        // JPEG at quality 0.6. The size is kept separately for the media tag.
        snap->imageJpeg = platform::ui::UIImageJPEGRepresentation(shared->image(), 0.6);
        snap->imageWidth = shared->image()->size().width;
        snap->imageHeight = shared->image()->size().height;
    }
    if (shared->data()) {
        snap->hasFile = true;
        snap->fileData = *shared->data();
        snap->fileMime = shared->mimeType().value_or("");
    }
    // Only a ShareEvernoteItem can carry a prepared note. Its fields take precedence in
    // sendOnWorker.
    if (auto prepared = std::dynamic_pointer_cast<ShareEvernoteItem>(shared))
        if (auto note = prepared->note()) snap->preparedNote = std::make_shared<edam::EDAMNote>(*note);
    return snap;
}

namespace {

// The queue of every Evernote sharer's work. Its operations run on the shared pool's threads,
// which live as long as the process: a thread of its own per call would end, and tear down its
// thread-local state, while a process that just reported the outcome is already exiting.
platform::OperationQueue& shareEvernoteWorkers() {
    static const platform::NoDestructor<platform::OperationQueueRef> queue([] {
        auto made = platform::OperationQueue::create();
        made->setName("Evernote sharer");
        return made;
    }());
    return **queue;
}

}  // namespace

void ShareEvernote::runOnWorker(std::function<void(ShareEvernote&)> body) {
    shareEvernoteWorkers().addOperation(
        platform::Operation::withBlock([self = selfAs<ShareEvernote>(), body = std::move(body)]() mutable {
            // Runs on a queue thread, so the body must not touch UI except through the main run
            // loop.
            body(*self);
            // The sharer is a screen: its last reference goes on the main thread.
            platform::RunLoop::main().post([keep = std::move(self)] {});
        }));
}

// ---- login ----

std::shared_ptr<edam::EDAMAuthenticationResult> ShareEvernote::getAuthenticationResultForUsername(
    const Snapshot& settings, const std::string& username, const platform::Secret& password) {
    edam::EDAMUserStoreClient userStore(shareEvernoteProtocol(settings.userStoreURL));
    if (!userStore.checkVersion(kShareEvernoteClientName, edam::g_Edam_constants.EDAM_VERSION_MAJOR,
                                edam::g_Edam_constants.EDAM_VERSION_MINOR)) {
        // performAndWait blocks this worker until the alert has been shown, so the alert precedes
        // the null return.
        platform::RunLoop::main().performAndWait([] { shareEvernoteAlert("EDMA Error", "EDMA Version is too old."); });
        return nullptr;
    }
    auto result = std::make_shared<edam::EDAMAuthenticationResult>();
    // The result is returned as the store filled it. Callers check that the user and token are
    // set.
    userStore.authenticate(*result, username, password.reveal(), settings.consumerKey,
                           settings.consumerSecret.reveal());
    return result;
}

void ShareEvernote::authorizationFormValidate(sharing::ShareFormController& form) {
    // A quiet sharer logs in without an activity display, but authFinished hides the indicator
    // either way.
    if (!quiet())
        sharing::ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Logging In..."));
    // Remembered so that authFinished can save the form's values only after the service has
    // accepted them.
    setPendingForm(form.selfAs<sharing::ShareFormController>());
    auto settings = snapshot();
    settings->username = form.textValue("username");
    // The typed values replace the keychain ones, so the check uses what the person just entered.
    settings->password = form.secretValue("password");
    runOnWorker([settings](ShareEvernote& self) {
        bool success = false;
        try {
            const auto result =
                self.getAuthenticationResultForUsername(*settings, settings->username, settings->password);
            // Success needs both a user and a token. A null result after a version refusal counts
            // as failure.
            success = result && result->__isset.user && result->__isset.authenticationToken;
        } catch (const std::exception& e) {
            // Any exception, transport or EDAM, is logged by type and counts as a failed login.
            platform::logf("Caught %@: %@ %@", typeid(e).name(), e.what(), "");
        }
        // self is a reference into the runOnWorker capture, which is still alive while this waits.
        platform::RunLoop::main().performAndWait([&self, success] { self.authFinished(success); });
    });
}

void ShareEvernote::authFinished(bool success) {
    // Holds the sharer through the alert or authDidFinish, which could otherwise release its last
    // reference.
    const auto keep = selfAs<ShareEvernote>();
    sharing::ShareActivityIndicator::currentIndicator()->hide();
    if (!success) {
        // On failure the form stays open and nothing is saved.
        shareEvernoteAlert("Login Error", "Your username and password did not match");
        return;
    }
    // Saving stores the accepted credentials before authDidFinish continues any pending action.
    if (pendingForm()) pendingForm()->saveForm();
    authDidFinish(true);
}

// ---- sending ----

std::vector<sharing::ShareFormFieldSettingsRef> ShareEvernote::shareFormFieldsForType(int) {
    const auto& shared = item();
    // The type argument is ignored, so every item type gets the same two fields.
    return {ShareFormFieldSettings::create(ShareLocalizedFormat("Title"), "title", sharing::ShareFormFieldTypeText,
                                           shared ? shared->title() : std::nullopt),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Tags"), "tags", sharing::ShareFormFieldTypeText,
                                           shared ? shared->tags() : std::nullopt)};
}

bool ShareEvernote::send() {
    if (!validateItem()) return false;
    // Started before the snapshot is taken, so the start is reported even though all work is
    // asynchronous.
    sendDidStart();
    auto item = snapshot();
    runOnWorker([item](ShareEvernote& self) {
        const SendResult result = self.sendOnWorker(*item);
        // The result is captured by reference, which holds because performAndWait returns only
        // after sendFinished has run.
        platform::RunLoop::main().performAndWait([&self, &result] { self.sendFinished(result); });
    });
    return true;
}

std::shared_ptr<edam::EDAMNotebook> ShareEvernote::defaultNoteBookFromNoteStore(edam::EDAMNoteStoreClient& noteStore,
                                                                                const std::string& authToken) {
    std::vector<edam::EDAMNotebook> notebooks;
    noteStore.listNotebooks(notebooks, authToken);
    // The first notebook flagged as default wins. None flagged gives null, and the note is created
    // without a notebook.
    for (const auto& notebook : notebooks)
        if (notebook.__isset.defaultNotebook && notebook.defaultNotebook)
            return std::make_shared<edam::EDAMNotebook>(notebook);
    return nullptr;
}

ShareEvernote::SendResult ShareEvernote::sendOnWorker(const Snapshot& item) {
    try {
        // Every send logs in afresh with the stored credentials rather than reusing a token.
        const auto auth = getAuthenticationResultForUsername(item, item.username, item.password);
        // A refused version or an incomplete result ends as a plain failure with no message and no
        // relogin.
        if (!auth || !auth->__isset.authenticationToken || !auth->__isset.user) return {};
        const std::string& token = auth->authenticationToken;
        // The note store's address is the configured base followed by the user's shard id.
        edam::EDAMNoteStoreClient noteStore(shareEvernoteProtocol(item.noteStoreURLBase + auth->user.shardId));

        edam::EDAMNote note = item.preparedNote ? *item.preparedNote : edam::EDAMNote();
        std::vector<edam::EDAMResource> resources =
            note.__isset.resources ? note.resources : std::vector<edam::EDAMResource>();
        edam::EDAMNoteAttributes attributes = note.__isset.attributes ? note.attributes : edam::EDAMNoteAttributes();
        // A source address already in the prepared note is kept. The item's link fills it only
        // when unset.
        if (!attributes.__isset.sourceURL && !item.url.empty()) attributes.__set_sourceURL(item.url);
        if (!note.__isset.notebookGuid)
            if (auto notebook = defaultNoteBookFromNoteStore(noteStore, token); notebook && notebook->__isset.guid)
                note.__set_notebookGuid(notebook->guid);
        // The item's title overrides a prepared one. With neither, the note is called "Untitled".
        if (!item.title.empty()) note.__set_title(item.title);
        else if (!note.__isset.title) note.__set_title(ShareLocalizedFormat("Untitled"));
        if (!note.__isset.tagNames && !item.tags.empty()) note.__set_tagNames(shareEvernoteTags(item.tags));
        // A prepared note's content is kept as it is. Otherwise it is built from the item, which
        // also adds the picture and file resources.
        if (!note.__isset.content) note.__set_content(shareEvernoteContent(item, resources, attributes));
        // Runs after the content is set, so the <img> tags it replaces are already in the note.
        shareEvernoteFetchPictures(note, resources);
        note.__set_resources(resources);
        note.__set_attributes(attributes);
        // Whole seconds are turned into milliseconds: 1234.7 seconds gives 1234000.
        note.__set_created(static_cast<int64_t>(std::floor(platform::Clock::now())) * 1000);

        edam::EDAMNote stored;
        noteStore.createNote(stored, token, note);
        platform::logf("Created note: %@", stored.title);
        return {.success = true};
    } catch (const edam::EDAMUserException& e) {
        // The code decides the relogin. The message names the failing parameter and the code's
        // text.
        const auto [text, relogin] = shareEvernoteUserError(e.errorCode);
        return {.errorMessage = platform::format("Evernote Error on %@: %@", {Value(e.parameter), Value(text)}),
                .shouldRelogin = relogin};
    } catch (const std::exception& e) {
        // System, not-found and transport failures end the send as failed too.
        return {.errorMessage = std::string("Evernote Error: ") + e.what()};
    }
}

void ShareEvernote::sendFinished(const SendResult& result) {
    const auto keep = selfAs<ShareEvernote>();
    // Success wins over a relogin, and a relogin wins over failure.
    if (result.success) {
        sendDidFinish();
    } else if (result.shouldRelogin) {
        shouldReloginWithPendingAction(sharing::SharePendingSend);
    } else {
        // The detailed message only goes to the log. The person sees the generic localized error.
        if (!result.errorMessage.empty()) platform::log(result.errorMessage);
        sendDidFailWithError(
            sharing::ShareCenter::error(ShareLocalizedFormat("There was a problem sharing with Evernote")));
    }
}

namespace {

std::string shareEvernoteContent(const ShareEvernote::Snapshot& item, std::vector<edam::EDAMResource>& resources,
                                 edam::EDAMNoteAttributes& attributes) {
    ShareEvernoteENMLParts parts{.title = item.title, .url = item.url, .text = item.text};
    // Sets the source address from the item's link whenever the link is non-empty.
    if (!item.url.empty()) attributes.__set_sourceURL(item.url);
    if (item.hasImage) {
        resources.push_back(shareEvernoteResource(item.imageJpeg, "image/jpeg"));
        // The tag refers to the resource just appended, so it must be built after push_back.
        parts.imageTag = ShareEvernoteMediaTag(resources.back(), item.imageWidth, item.imageHeight);
    }
    if (item.hasFile) {
        resources.push_back(shareEvernoteResource(item.fileData, item.fileMime));
        // A file has no picture size, so its tag is built with 0 by 0.
        parts.fileTag = ShareEvernoteMediaTag(resources.back(), 0, 0);
    }
    return ShareEvernoteENML(parts);
}

}  // namespace

}  // namespace sns::services::evernote
