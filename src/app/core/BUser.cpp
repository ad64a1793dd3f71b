/*
 * Keeps the signed-in user in two places: the in-memory registry G for the running app, and
 * DBCache as JSON for the next launch. It also posts forms to the login and registration
 * endpoints. user() reads G first and restores from DBCache on a miss. login writes both and
 * announces the change, and logout clears both. The password and ukey are held as platform::Secret
 * and revealed only where record() is asked to.
 */
#include "src/app/core/BUser.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/LocalizedStrings.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/Endpoints.h"
#include "src/app/core/G.h"
#include "src/app/core/MainThread.h"
#include "src/app/core/ReplyFields.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace app::core {

using platform::Value;

namespace {

constexpr const char* kLoginFail = "Login fail";
constexpr const char* kSignupFail = "Signup fail";
// Stands in for secret values in the printed form.
constexpr const char* kRedacted = "<redacted>";

void bUserPut(platform::Dictionary& d, std::string_view key, const std::optional<std::string>& text) {
    if (text) d.set(key, *text);
}

// When replyText gives none, the field stays unset.
std::optional<platform::Secret> bUserSecret(const Value& value) {
    if (auto text = replyText(value)) return platform::Secret(std::move(*text));
    return std::nullopt;
}

// The refusal of a reply without a usable "user": its "msg" as domain and description, or the
// fallback (localized).
platform::ErrorRef bUserRefusal(const Value& reply, const std::string& fallback) {
    std::optional<std::string> msg = replyText(replyValueAtPath(reply, {"msg"}));
    std::string text = msg ? *msg : fallback;
    // The same text serves as error domain and description, with code 0.
    return platform::Error::make(text, 0, text);
}

// Posts the form and reads the reply as a login or registration answer.
common::http::HttpFormDataRequestRef bUserPostAccountForm(const std::string& address, const platform::DictRef& form,
                                                          std::string fallback, BUser::ResultBlock success,
                                                          BUser::FailureBlock failure) {
    auto finish = [fallback = std::move(fallback), success = std::move(success)](const Value& reply) {
        if (!success) return;
        // A reply whose "user" is not a dictionary counts as a refusal. Success then gets a null
        // user and an error, so callers must check both arguments; failure is left to the request.
        BUserRef user = BUser::initWithDictionary(replyValueAtPath(reply, {"user"}));
        if (user) success(user, nullptr);
        else success(nullptr, bUserRefusal(reply, fallback));
    };
    return AsyncLoader::post(address, form, finish, std::move(failure));
}

}  // namespace

BUserRef BUser::create() { return std::make_shared<BUser>(); }

BUserRef BUser::initWithDictionary(const Value& record) {
    if (!record.isDictionary()) return nullptr;
    BUserRef user = create();
    user->uid = replyText(record["uid"]);
    user->email = replyText(record["email"]);
    user->username = replyText(record["username"]);
    user->name = replyText(record["name"]);
    user->password = bUserSecret(record["password"]);
    user->ukey = bUserSecret(record["ukey"]);
    return user;
}

platform::DictRef BUser::record(bool withPassword, bool revealSecrets) const {
    platform::DictRef d = platform::Dictionary::make();
    bUserPut(*d, "uid", uid);
    bUserPut(*d, "email", email);
    bUserPut(*d, "username", username);
    bUserPut(*d, "name", name);
    // The password is written only when asked for and present, and ukey whenever present. Either
    // is replaced by the redaction marker unless revealSecrets is set.
    if (password && withPassword) d->set("password", revealSecrets ? password->reveal() : kRedacted);
    if (ukey) d->set("ukey", revealSecrets ? ukey->reveal() : kRedacted);
    return d;
}

platform::DictRef BUser::dict() const { return record(true, true); }

// Redacted so that printing a user never shows its secrets.
std::string BUser::description() const { return platform::fmt("<BUser: %@>", Value(record(true, false))); }

BUserRef BUser::user() {
    TVAPP_DCHECK_MAIN_THREAD();
    // G is checked first, so once a user is held there the cache is not read again; a restored
    // user is put into G below.
    if (G::valueForKey(kGUserKey).present()) return G::object<BUser>(kGUserKey);
    std::optional<std::string> stored = DBCache::valueForKey(kUserCacheKey);
    if (!stored) return nullptr;
    // Text that does not parse to a user object gives null and leaves G unset, so the next call
    // tries the cache again.
    BUserRef restored = initWithDictionary(common::json::deserializing::objectFromJSONString(*stored));
    if (restored) G::setValue(Value(restored), kGUserKey);
    return restored;
}

bool BUser::login(const BUserRef& user) {
    TVAPP_DCHECK_MAIN_THREAD();
    if (!user) return false;
    // The cached copy leaves out the password but keeps ukey in clear.
    Value text = common::json::serializing::JSONString(Value(user->record(false, true)));
    // A failure to serialize or store is only logged. The user is still signed in for this launch,
    // and the call answers true for any non-null user.
    if (!text.isString() || !DBCache::setValue(text, kUserCacheKey))
        platform::log("[BUser] the login could not be kept for the next launch");
    G::setValue(Value(user), kGUserKey);
    // Posted after G holds the user, so observers calling user() see the new one.
    platform::NotificationCenter::defaultCenter().post(kNotifyLogin);
    return true;
}

void BUser::logout() {
    TVAPP_DCHECK_MAIN_THREAD();
    (void)DBCache::removeForKey(kUserCacheKey);
    Value held = G::remove(kGUserKey);
    // The notice is posted only when G actually held a user, so repeated logouts notify once.
    if (held.present()) platform::NotificationCenter::defaultCenter().post(kNotifyLogout);
}

common::http::HttpFormDataRequestRef BUser::loginWithUsername(const std::string& username,
                                                              const platform::Secret& passwordDigest,
                                                              ResultBlock success, FailureBlock failure) {
    platform::DictRef form = platform::Dictionary::of({{"username", username}, {"password", passwordDigest.reveal()}});
    return bUserPostAccountForm(endpoints::login(), form, platform::ui::NSLocalizedString(kLoginFail),
                                std::move(success), std::move(failure));
}

common::http::HttpFormDataRequestRef BUser::registerWithUsername(const std::string& username, const std::string& email,
                                                                 const platform::Secret& passwordDigest,
                                                                 ResultBlock success, FailureBlock failure) {
    platform::DictRef form =
        platform::Dictionary::of({{"username", username}, {"email", email}, {"password", passwordDigest.reveal()}});
    return bUserPostAccountForm(endpoints::registration(), form, platform::ui::NSLocalizedString(kSignupFail),
                                std::move(success), std::move(failure));
}

}  // namespace app::core
