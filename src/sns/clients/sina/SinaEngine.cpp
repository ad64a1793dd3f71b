/*
 * Keeps the account's authorization in memory, mirrored in SinaTokenStore under the app key, and
 * drives log-in, log-out and API calls around it. create loads the stored authorization. logIn and
 * logInUsingUserID build a fresh SinaAuthorize with this engine as its delegate, and a success is
 * saved before the delegate hears of it. loadRequestWithMethodName checks the authorization, then
 * sends one SinaRequest at a time under the /2/ path with the access token. Outcomes go to the
 * weakly held delegate through tell.
 */
#include "src/sns/clients/sina/SinaEngine.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIViewController.h"
#include "src/sns/clients/sina/SinaTokenStore.h"

namespace sns::clients::sina {

using platform::Value;

namespace {

constexpr const char* kSinaRestPath = "/2/";

}  // namespace

std::shared_ptr<SinaEngine> SinaEngine::create(std::string appKey, const platform::Secret& appSecret,
                                               std::string apiBaseURL, std::string defaultRedirectURI) {
    std::shared_ptr<SinaEngine> engine(
        new SinaEngine(std::move(appKey), appSecret, std::move(apiBaseURL), std::move(defaultRedirectURI)));
    // The engine starts with whatever the store holds for this app key, which may be nothing.
    engine->readAuthorizeDataFromKeychain();
    return engine;
}

SinaEngine::SinaEngine(std::string appKey, const platform::Secret& appSecret, std::string apiBaseURL,
                       std::string defaultRedirectURI)
    : appKey_(std::move(appKey)),
      appSecret_(appSecret),
      apiBaseURL_(std::move(apiBaseURL)),
      defaultRedirectURI_(std::move(defaultRedirectURI)) {}

SinaEngine::~SinaEngine() {
    // Stops the running request and detaches the authorize, so neither reports into this engine
    // after destruction.
    if (request_) request_->disconnect();
    if (authorize_) authorize_->setDelegate(nullptr);
}

template <class Call>
void SinaEngine::tell(Call call) {
    // If the delegate is gone or is not a SinaEngineDelegate, the call is skipped.
    const platform::ObjectRef holder = delegate_.lock();
    if (auto* d = dynamic_cast<SinaEngineDelegate*>(holder.get())) call(*d);
}

// Reloads from the store, discarding any in-memory values that were not saved.
void SinaEngine::refresh() { readAuthorizeDataFromKeychain(); }

std::string SinaEngine::urlSchemeString() const { return SinaTokenStore::urlSchemeString(appKey_); }

bool SinaEngine::saveAuthorizeDataToKeychain(platform::ErrorRef* error) {
    return SinaTokenStore::save(appKey_, SinaAuthorization{userID_, accessToken_, expireTime_}, error);
}

void SinaEngine::readAuthorizeDataFromKeychain() {
    SinaAuthorization stored = SinaTokenStore::read(appKey_);
    userID_ = std::move(stored.userID);
    accessToken_ = std::move(stored.accessToken);
    expireTime_ = stored.expireTime;
}

void SinaEngine::deleteAuthorizeDataInKeychain() {
    // Memory is cleared before the store, and expireTime_ of 0 alone makes isLoggedIn false.
    userID_.reset();
    accessToken_.reset();
    expireTime_ = 0;
    SinaTokenStore::remove(appKey_);
}

// All three parts are needed. An authorization past its deadline still counts here until
// isAuthorizeExpired is asked.
bool SinaEngine::isLoggedIn() const { return userID_ && accessToken_ && expireTime_ > 0; }

bool SinaEngine::isAuthorizeExpired() {
    // Equal to the deadline still counts as valid. Past it, the stored authorization is deleted,
    // so this query is not read-only. For example, with expireTime_ 4600, a time of 4600 gives
    // false, while 4601 deletes the data and gives true.
    if (platform::Clock::now() <= expireTime_) return false;
    deleteAuthorizeDataInKeychain();
    return true;
}

std::shared_ptr<SinaAuthorize> SinaEngine::newAuthorize() {
    // The old authorize is detached rather than stopped, so its late results cannot reach the
    // engine.
    if (authorize_) authorize_->setDelegate(nullptr);
    authorize_ = SinaAuthorize::create(appKey_, appSecret_, apiBaseURL_);
    authorize_->setRootViewController(rootViewController());
    authorize_->setDelegate(selfAs<SinaEngine>());
    // An empty redirectURI_ falls back to the default given at creation.
    authorize_->setRedirectURI(redirectURI_.empty() ? defaultRedirectURI_ : redirectURI_);
    return authorize_;
}

bool SinaEngine::stopsAtExistingLogIn() {
    if (!isLoggedIn()) return false;
    tell([this](SinaEngineDelegate& d) { d.engineAlreadyLoggedIn(*this); });
    // When already logged in, the delegate is told, and only an exclusive engine stops there.
    // Otherwise a new log-in proceeds over the old one.
    return isUserExclusive_;
}

void SinaEngine::logIn() {
    if (stopsAtExistingLogIn()) return;
    newAuthorize()->startAuthorize();
}

void SinaEngine::logInUsingUserID(const std::string& userID, const platform::Secret& password) {
    // The given user ID replaces the held one before the existing log-in check.
    userID_ = userID;
    if (stopsAtExistingLogIn()) return;
    newAuthorize()->startAuthorizeUsingUserID(userID, password);
}

void SinaEngine::logOut() {
    // Data is removed before the notice, so the delegate sees the engine logged out.
    deleteAuthorizeDataInKeychain();
    tell([this](SinaEngineDelegate& d) { d.engineDidLogOut(*this); });
}

void SinaEngine::authorizeDidSucceedWithAccessToken(SinaAuthorize&, const platform::Secret& accessToken,
                                                    const std::string& userID, int32_t expiresIn) {
    const std::shared_ptr<SinaEngine> keep = selfAs<SinaEngine>();
    accessToken_ = accessToken;
    userID_ = userID;
    // The deadline is now plus expires_in. For example, now 1000 and expires_in 3600 give 4600; an
    // expires_in of 0 gives a deadline of now.
    expireTime_ = platform::Clock::now() + expiresIn;
    platform::ErrorRef error;
    // If the store refuses the authorization, the fresh values are dropped again and the save
    // error is reported as a failed log-in, so the engine keeps no token it could not save.
    if (!saveAuthorizeDataToKeychain(&error)) {
        userID_.reset();
        accessToken_.reset();
        expireTime_ = 0;
        tell([this, &error](SinaEngineDelegate& d) { d.engineDidFailToLogInWithError(*this, error); });
        return;
    }
    tell([this](SinaEngineDelegate& d) { d.engineDidLogIn(*this); });
}

void SinaEngine::authorizeDidFailWithError(SinaAuthorize&, const platform::ErrorRef& error) {
    const std::shared_ptr<SinaEngine> keep = selfAs<SinaEngine>();
    tell([this, &error](SinaEngineDelegate& d) { d.engineDidFailToLogInWithError(*this, error); });
}

void SinaEngine::loadRequestWithMethodName(const std::string& methodName, const std::string& httpMethod,
                                           const platform::DictRef& params, int postDataType,
                                           const platform::DictRef& httpHeaderFields) {
    // A missing authorization is reported as not authorized. Only a present one is checked for
    // expiry, and that check also deletes it.
    if (!isLoggedIn()) {
        tell([this](SinaEngineDelegate& d) { d.engineNotAuthorized(*this); });
        return;
    }
    if (isAuthorizeExpired()) {
        tell([this](SinaEngineDelegate& d) { d.engineAuthorizeExpired(*this); });
        return;
    }
    // An earlier API request still held is disconnected before the new one replaces it.
    if (request_) request_->disconnect();
    // The address is the base plus /2/ plus the method; for example, statuses/update.json gives
    // the base followed by /2/statuses/update.json.
    request_ = SinaRequest::requestWithAccessToken(*accessToken_, apiBaseURL_ + kSinaRestPath + methodName, httpMethod,
                                                   params, postDataType, httpHeaderFields, selfAs<SinaEngine>());
    request_->connect();
}

void SinaEngine::sendWeiBoWithText(const std::optional<std::string>& text,
                                   const std::shared_ptr<platform::ui::UIImage>& image) {
    // A missing text is sent as an empty status.
    platform::DictRef params = platform::Dictionary::of({{"status", text.value_or("")}});
    if (image) {
        // An image switches to the upload method with a multipart body; without one, the update
        // method goes with a normal body.
        params->set("pic", Value(image));
        loadRequestWithMethodName("statuses/upload.json", "POST", params, kSinaRequestPostDataTypeMultipart, nullptr);
        return;
    }
    loadRequestWithMethodName("statuses/update.json", "POST", params, kSinaRequestPostDataTypeNormal, nullptr);
}

void SinaEngine::requestDidFinishLoadingWithResult(SinaRequest&, const Value& result) {
    // Held so the engine outlives a delegate that releases it while handling the result.
    const std::shared_ptr<SinaEngine> keep = selfAs<SinaEngine>();
    tell([this, &result](SinaEngineDelegate& d) { d.engineRequestDidSucceedWithResult(*this, result); });
}

void SinaEngine::requestDidFailWithError(SinaRequest&, const platform::ErrorRef& error) {
    const std::shared_ptr<SinaEngine> keep = selfAs<SinaEngine>();
    tell([this, &error](SinaEngineDelegate& d) { d.engineRequestDidFailWithError(*this, error); });
}

}  // namespace sns::clients::sina
