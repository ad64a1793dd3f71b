/*
 * Shares a photo to Flickr through one request object. Its sessionInfo tags the current step, and
 * step() reads it back to route each answer. A send first checks the token, unless a user name is
 * already known. It then uploads the JPEG and adds the photo to each chosen group, one call at a
 * time. Login goes through an OAuth page that returns a frob, which getToken exchanges for a token
 * to store. Opening the group picker fetches the groups, and fullOptionsData_ keeps them so later
 * group names can be mapped to ids. keepAlive_ holds the sharer while a call is running.
 */
#include "src/sns/services/flickr/ShareFlickr.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIImage.h"
#include "src/sns/clients/flickr/FlickrXMLMapper.h"
#include "src/sns/sharing/forms/ShareActivityIndicator.h"
#include "src/sns/sharing/lifecycle/ShareCenter.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerTraits.h"
#include "src/sns/sharing/plumbing/ShareAdditions.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::services::flickr {

using clients::flickr::FlickrAPIContext;
using clients::flickr::FlickrAPIRequest;
using clients::flickr::FlickrTextContent;
using platform::Value;
using sharing::ShareFormFieldSettings;
using sharing::ShareLocalizedFormat;

namespace {

// These step tags are stored as the request's sessionInfo. Each answer is routed by comparing the
// tag with them.
constexpr const char* kShareFlickrCheckTokenStep = "kCheckTokenStep";
constexpr const char* kShareFlickrGetAuthTokenStep = "kGetAuthTokenStep";
constexpr const char* kShareFlickrUploadImageStep = "kUploadImageStep";
constexpr const char* kShareFlickrGetGroupsStep = "kGetGroupsStep";
constexpr const char* kShareFlickrPutInGroupsStep = "kPutInGroupsStep";
// Error code 98 in the API-returned-error domain is treated as an invalid token and triggers a new
// login.
constexpr long kShareFlickrInvalidToken = 98;
constexpr double kShareFlickrRequestTimeout = 60;

std::string shareFlickrAuthEndpoint() { return sharing::settingText("flickrWebURL") + "/services/auth/"; }

bool shareFlickrIsInvalidToken(const platform::ErrorRef& error) {
    return error && error->domain() == clients::flickr::kFlickrAPIReturnedErrorDomain &&
           error->code() == kShareFlickrInvalidToken;
}

}  // namespace

std::shared_ptr<sharing::SharerClass> ShareFlickr::makeClass() {
    return sharing::DescribedSharerClass<sharing::SharerClass>::create(
        {.name = "ShareFlickr",
         .title = "Flickr",
         .image = true,
         // The token, and the login page's cookies.
         .logout =
             [](const sharing::SharerClass& self) {
                 // Logout removes the stored token and the auth page's cookies, so the next login
                 // does not reuse the old web session.
                 sharing::ShareCenter::removeAuthValueForKey(kShareFlickrAuthToken, self.sharerId());
                 if (auto page = platform::net::Url::parse(shareFlickrAuthEndpoint()))
                     sharing::cookies::deleteCookiesForURL(*page);
             },
         .make = [] { return platform::ui::UIViewController::make<ShareFlickr>(); }});
}

void ShareFlickr::setUp() {
    Sharer::setUp();
    callbackURL_ = platform::net::Url::parse(sharing::settingText("flickrCallbackUrl"));
}

const clients::flickr::FlickrAPIContextRef& ShareFlickr::flickrContext() {
    // The context is built once from the settings. A stored token is loaded into it, so
    // isAuthorized can be true without a new login.
    if (!flickrContext_) {
        flickrContext_ = FlickrAPIContext::create(sharing::settingText("flickrConsumerKey"),
                                                  sharing::settingText("flickrSecretKey"));
        flickrContext_->setRESTAPIEndpoint(sharing::settingText("flickrAPIURL") + "/services/rest/");
        flickrContext_->setAuthEndpoint(shareFlickrAuthEndpoint());
        flickrContext_->setUploadEndpoint(sharing::settingText("flickrUploadURL") + "/services/upload/");
        if (auto token = getAuthValueForKey(kShareFlickrAuthToken)) flickrContext_->setAuthToken(token->reveal());
    }
    return flickrContext_;
}

const clients::flickr::FlickrAPIRequestRef& ShareFlickr::flickrRequest() {
    if (!flickrRequest_) {
        // One request is reused for every step, with this sharer as its delegate. Because
        // sessionInfo is overwritten on each call, only one call can run at a time.
        flickrRequest_ = FlickrAPIRequest::create(flickrContext());
        flickrRequest_->setDelegate(selfAs<ShareFlickr>());
        flickrRequest_->setRequestTimeoutInterval(kShareFlickrRequestTimeout);
    }
    return flickrRequest_;
}

bool ShareFlickr::call(const char* step, const std::string& method, Arguments arguments, bool post) {
    const auto& request = flickrRequest();
    // The tag is set before the call starts, so even an immediate answer sees the right step.
    request->setSessionInfo(Value(step));
    const bool started = post ? request->callAPIMethodWithPOST(method, std::move(arguments))
                              : request->callAPIMethodWithGET(method, std::move(arguments));
    // The sharer keeps itself alive only when the call actually started. Each answer or failure
    // releases it through stopKeepingAlive.
    if (started) keepAlive_ = selfAs<ShareFlickr>();
    return started;
}

std::string ShareFlickr::step() const {
    // Before any request exists, or when the tag is not a string, this returns an empty step. The
    // answer handlers then take their fallback branch.
    const Value& tag = flickrRequest_ ? flickrRequest_->sessionInfo() : Value();
    return tag.isString() ? tag.str() : std::string();
}

bool ShareFlickr::isAuthorized() { return !flickrContext()->authToken().empty(); }

// ---- login ----

void ShareFlickr::authorizationFormShow() {
    // The login URL is built without a frob and with "write" permission. The answer comes back in
    // tokenAuthorizeViewDidFinish.
    auto page = sharing::ShareOAuthView::create(flickrContext()->loginURLFromFrobDictionary(nullptr, "write"),
                                                selfAs<ShareFlickr>());
    sharing::ShareCenter::currentHelper()->showViewController(page);
}

void ShareFlickr::tokenAuthorizeViewDidFinish(sharing::ShareOAuthView&, bool success,
                                              const platform::DictRef& queryParams, const platform::ErrorRef& error) {
    sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    if (!success) {
        platform::ui::UIAlertView::create(
            ShareLocalizedFormat("Authorize Error"),
            error ? error->localizedDescription() : ShareLocalizedFormat("There was an error while authorizing"),
            nullptr, ShareLocalizedFormat("Close"))
            ->show();
        authDidFinish(false);
        return;
    }
    sharing::ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Logging In..."));
    const Value frob = queryParams ? queryParams->get("frob") : Value();
    // A missing frob is sent as an empty string. If the call does not start, the activity
    // indicator is hidden. Otherwise the token arrives in flickrAPIRequestDidComplete.
    if (!call(kShareFlickrGetAuthTokenStep, "flickr.auth.getToken", {{"frob", frob.isString() ? frob.str() : ""}}))
        sharing::ShareActivityIndicator::currentIndicator()->hide();
    authDidFinish(true);
}

void ShareFlickr::tokenAuthorizeCancelledView(sharing::ShareOAuthView&) {
    sharing::ShareCenter::currentHelper()->hideCurrentViewControllerAnimated(true);
    authDidFinish(false);
}

void ShareFlickr::setAndStoreFlickrAuthToken(const std::string& token) {
    // An empty token clears the context and runs the class logout, which also deletes the stored
    // token and cookies.
    if (token.empty()) {
        flickrContext()->setAuthToken("");
        sharerClass().logout();
        return;
    }
    flickrContext()->setAuthToken(token);
    // A failed store is only logged, so the token still works in the context for this session.
    if (!sharing::ShareCenter::setAuthValue(platform::Secret(token), kShareFlickrAuthToken, sharerId()))
        platform::log("The photo service's token could not be stored");
}

// ---- sending ----

std::vector<sharing::ShareFormFieldSettingsRef> ShareFlickr::shareFormFieldsForType(int type) {
    // Only image shares get the Flickr form. Other types use the base fields.
    if (type != sharing::ShareTypeImage) return Sharer::shareFormFieldsForType(type);
    const auto& shared = item();
    // The group picker starts with an empty item list and allows more than one choice. Its options
    // come from this sharer through ShareFormOptionControllerEnumerateOptions.
    auto groups = ShareFormFieldSettings::create(
        ShareLocalizedFormat("Post To Groups"), "postgroup", sharing::ShareFormFieldTypeOptionPicker, "Select Group",
        platform::Dictionary::of({{sharing::kShareOptionTitle, Value(ShareLocalizedFormat("Flickr Groups"))},
                                  {sharing::kShareOptionCurIndexes, Value(sharing::kShareOptionNone)},
                                  {sharing::kShareOptionItemsList, Value(platform::Array::make())},
                                  {sharing::kShareOptionStatic, Value(false)},
                                  {sharing::kShareOptionAllowMultiple, Value(true)}}));
    groups->setOptionProvider(selfAs<ShareFlickr>());
    // The three privacy switches default to "1". Their values come back as custom values under
    // "is_public", "is_friend" and "is_family".
    return {ShareFormFieldSettings::create(ShareLocalizedFormat("Title"), "title", sharing::ShareFormFieldTypeText,
                                           shared ? shared->title() : std::nullopt),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Description"), "description",
                                           sharing::ShareFormFieldTypeText, shared ? shared->text() : std::nullopt),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Tag (space) Tag"), "tags",
                                           sharing::ShareFormFieldTypeText, shared ? shared->tags() : std::nullopt),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Is Public"), "is_public",
                                           sharing::ShareFormFieldTypeSwitch, "1"),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Is Friend"), "is_friend",
                                           sharing::ShareFormFieldTypeSwitch, "1"),
            ShareFormFieldSettings::create(ShareLocalizedFormat("Is Family"), "is_family",
                                           sharing::ShareFormFieldTypeSwitch, "1"),
            groups};
}

bool ShareFlickr::send() {
    // "is_public" is set by the form, so an item that has not been through the form is refused.
    if (!item() || !item()->customValueForKey("is_public")) return false;
    // A known user name means the token was already confirmed, so the upload starts directly.
    if (!flickrUserName_.empty()) {
        sendPhoto();
        return true;
    }
    sharing::ShareActivityIndicator::currentIndicator()->displayActivity(ShareLocalizedFormat("Logging In..."));
    // The token check answers in flickrAPIRequestDidComplete, which then calls sendPhoto. If the
    // call cannot start, the send fails at once.
    if (!call(kShareFlickrCheckTokenStep, "flickr.auth.checkToken", {}))
        failSend(sharing::ShareCenter::error("There was a problem sharing with %@", {Value(sharerTitle())}));
    return true;
}

std::string ShareFlickr::generateImageData() const {
    // The image is encoded as JPEG at quality 0.9. Without an item, the body is empty.
    return item() ? platform::ui::UIImageJPEGRepresentation(item()->image(), 0.9) : std::string();
}

void ShareFlickr::sendPhoto() {
    sendDidStart();
    const auto& shared = *item();
    const auto custom = [&](std::string_view key) { return shared.customValueForKey(key).value_or(""); };
    const std::string title = shared.title().value_or("");
    // An empty title is sent as "photo" in the arguments. The upload call itself still receives
    // the title as given.
    Arguments arguments{{"title", title.empty() ? "photo" : title}, {"description", custom("description")},
                        {"tags", shared.tags().value_or("")},       {"is_public", custom("is_public")},
                        {"is_friend", custom("is_friend")},         {"is_family", custom("is_family")}};
    const auto& request = flickrRequest();
    request->setSessionInfo(Value(kShareFlickrUploadImageStep));
    if (request->uploadImageStream(platform::net::RequestBody::fromData(generateImageData()), title, "image/jpeg",
                                   std::move(arguments))) {
        keepAlive_ = selfAs<ShareFlickr>();
        return;
    }
    failSend(sharing::ShareCenter::error("There was a problem sharing with %@", {Value(sharerTitle())}));
}

void ShareFlickr::postToNextGroup() {
    const std::string chosen = item() ? item()->customValueForKey("postgroup").value_or("") : std::string();
    std::vector<std::string> names;
    // The chosen names are split on commas, keeping empty pieces. For example, "a,b" gives
    // ["a","b"], and "a," gives ["a",""] because the loop runs again when start equals the size.
    // An empty value gives no names.
    for (size_t start = 0; !chosen.empty() && start <= chosen.size();) {
        const size_t end = std::min(chosen.find(',', start), chosen.size());
        names.push_back(chosen.substr(start, end - start));
        start = end + 1;
    }
    // The send finishes when the picker never loaded groups or when every chosen name has been
    // handled.
    if (!fullOptionsData_ || nextGroupIndex_ >= names.size()) {
        sendDidFinish();
        return;
    }
    // The index moves forward before the call, so the next answer goes on to the following name.
    // If a name has no match or no "nsid", or its call does not start, the send finishes without
    // trying later names.
    const std::string name = names[nextGroupIndex_++];
    for (const Value& group : *fullOptionsData_) {
        if (!group["name"].isString() || group["name"].str() != name) continue;
        if (!group["nsid"].isString()) break;
        if (call(kShareFlickrPutInGroupsStep, "flickr.groups.pools.add",
                 {{"photo_id", postedPhotoID_}, {"group_id", group["nsid"].str()}}, true))
            return;
        break;
    }
    sendDidFinish();
}

void ShareFlickr::sendDidCancel() {
    // The local reference keeps the sharer alive until the base cancel returns, even after
    // stopKeepingAlive drops keepAlive_.
    const auto keep = selfAs<ShareFlickr>();
    if (flickrRequest_) flickrRequest_->cancel();
    stopKeepingAlive();
    Sharer::sendDidCancel();
}

// ---- answers ----

void ShareFlickr::flickrAPIRequestDidComplete(FlickrAPIRequest&, const platform::DictRef& response) {
    // The self-reference is dropped first. The step is read afterwards from the request, which the
    // sharer still holds.
    stopKeepingAlive();
    const std::string current = step();
    const Value rsp(response);
    if (current == kShareFlickrGetGroupsStep) {
        answerGroups(response);
    } else if (current == kShareFlickrUploadImageStep) {
        // The uploaded photo's id is kept for the group calls, and the group index restarts at the
        // first chosen name.
        postedPhotoID_ = FlickrTextContent(rsp["photoid"]);
        nextGroupIndex_ = 0;
        postToNextGroup();
    } else if (current == kShareFlickrPutInGroupsStep) {
        postToNextGroup();
    } else {
        sharing::ShareActivityIndicator::currentIndicator()->hide();
        // Both getToken and checkToken answers set the user name from auth/user/username, or clear
        // it when it is missing.
        const Value user = rsp["auth"]["user"]["username"];
        flickrUserName_ = user.isString() ? user.str() : std::string();
        if (current == kShareFlickrGetAuthTokenStep) {
            // After login stores the token, the pending action resumes. After the token check, the
            // upload follows.
            setAndStoreFlickrAuthToken(FlickrTextContent(rsp["auth"]["token"]));
            tryPendingAction();
        } else if (current == kShareFlickrCheckTokenStep) {
            sendPhoto();
        }
    }
}

void ShareFlickr::flickrAPIRequestDidFail(FlickrAPIRequest&, const platform::ErrorRef& error) {
    stopKeepingAlive();
    const std::string current = step();
    // An invalid token clears the context's token and starts a new login. From the token check,
    // the send is pending; from the group fetch, the share is pending.
    if (current == kShareFlickrCheckTokenStep || current == kShareFlickrGetGroupsStep) {
        if (shareFlickrIsInvalidToken(error)) {
            sharing::ShareActivityIndicator::currentIndicator()->hide();
            flickrContext()->setAuthToken("");
            shouldReloginWithPendingAction(current == kShareFlickrCheckTokenStep ? sharing::SharePendingSend
                                                                                 : sharing::SharePendingShare);
            return;
        }
        if (current == kShareFlickrGetGroupsStep) {
            failGroups(error);
            return;
        }
    }
    // Every other failure, including the upload and group adds, ends the send.
    failSend(error);
}

void ShareFlickr::failSend(const platform::ErrorRef& error) {
    stopKeepingAlive();
    sendDidFailWithError(error, false);
}

// ---- the group picker ----

void ShareFlickr::ShareFormOptionControllerEnumerateOptions(sharing::ShareFormOptionController& picker) {
    // The picker is remembered so the groups answer, or failGroups, can report back to it.
    setCurOptionController(picker.selfAs<sharing::ShareFormOptionController>());
    if (!call(kShareFlickrGetGroupsStep, "flickr.groups.pools.getGroups", {}))
        failGroups(platform::Error::make(clients::flickr::kFlickrAPIRequestErrorDomain,
                                         clients::flickr::kFlickrAPIRequestUnknownError));
}

void ShareFlickr::ShareFormOptionControllerCancelEnumerateOptions(sharing::ShareFormOptionController&) {
    setCurOptionController(nullptr);
    // Cancelling stops the running request and releases the self-reference. Any answer from it is
    // not handled here.
    if (flickrRequest_) flickrRequest_->cancel();
    stopKeepingAlive();
}

void ShareFlickr::answerGroups(const platform::DictRef& response) {
    const Value groups = Value(response)["groups"];
    // The answer must contain a "groups" dictionary with a "group" array. Otherwise the picker
    // gets a faulty-response error.
    if (!groups.isDictionary() || !groups["group"].isArray()) {
        failGroups(platform::Error::make(clients::flickr::kFlickrAPIRequestErrorDomain,
                                         clients::flickr::kFlickrAPIRequestFaultyXMLResponseError));
        return;
    }
    // The full group records are kept so postToNextGroup can map a chosen name to its "nsid".
    fullOptionsData_ = groups["group"].array();
    auto names = platform::Array::make();
    // The names keep the same order as fullOptionsData_. A group without a string name shows as
    // "".
    for (const Value& group : *fullOptionsData_) names->add(group["name"].isString() ? group["name"] : Value(""));
    const auto picker = curOptionController();
    // The picker is cleared before it is told, so a new enumeration started from its callback is
    // not undone.
    setCurOptionController(nullptr);
    if (picker) picker->optionsEnumerated(names);
}

void ShareFlickr::failGroups(const platform::ErrorRef& error) {
    const auto picker = curOptionController();
    setCurOptionController(nullptr);
    if (picker) picker->optionsEnumerationFailedWithError(error);
}

}  // namespace sns::services::flickr
