// ShareCenter: credentials, the sharers list, logout, errors and connectivity.
#include "src/sns/sharing/lifecycle/ShareCenter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/utils/Reachability.h"
#include "src/sns/sharing/lifecycle/ShareConfiguration.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"
#include "src/sns/sharing/plumbing/KeychainStore.h"
#include "src/sns/sharing/plumbing/ShareFunctions.h"

namespace sns::sharing {

namespace {

// The credential service name is the "authPrefix" setting followed by the sharer id, so each
// sharer's values are kept under a service of their own.
std::string shareAuthService(std::string_view sharerId) { return settingText("authPrefix") + std::string(sharerId); }

// Reads the bundled property list named by "sharersPlistName"; a missing resource, a read error or
// a top level that is not a dictionary is logged, and an empty dictionary is returned instead.
platform::DictRef shareSharersListRead() {
    const std::string name = settingText("sharersPlistName");
    const std::optional<std::string> path = platform::Bundle::pathForResource(name);
    platform::ErrorRef error;
    const platform::Value list = path ? platform::PropertyList::readFile(*path, &error) : platform::Value();
    if (list.isDictionary()) return list.dict();
    platform::logf("[ShareCenter] no sharers list %@: %@", name,
                   error ? error->localizedDescription() : std::string("no such resource"));
    return platform::Dictionary::make(false);
}

}  // namespace

// Looks the key up under the sharer's service name built by shareAuthService.
std::optional<platform::Secret> ShareCenter::getAuthValueForKey(std::string_view key, std::string_view sharerId) {
    return KeychainStore::passwordForService(shareAuthService(sharerId), std::string(key));
}

// On failure, logs the key, the sharer id and the store's status code (0 when there is no error
// object), never the value, and hands the error to the caller only when a pointer is given.
bool ShareCenter::setAuthValue(const platform::Secret& value, std::string_view key, std::string_view sharerId,
                               platform::ErrorRef* error) {
    platform::ErrorRef failure;
    if (KeychainStore::setPassword(value, shareAuthService(sharerId), std::string(key), &failure)) return true;
    platform::logf("[ShareCenter] the credential %@ of %@ was not stored: status %ld", std::string(key),
                   std::string(sharerId), failure ? failure->code() : 0L);
    if (error) *error = std::move(failure);
    return false;
}

// The delete's result is ignored, so removing a key that is not stored is not reported.
void ShareCenter::removeAuthValueForKey(std::string_view key, std::string_view sharerId) {
    (void)KeychainStore::deletePasswordForService(shareAuthService(sharerId), std::string(key));
}

// Read once, on the first call, into a function-local static; changes to the setting or the
// resource after that are not seen.
platform::DictRef ShareCenter::sharersDictionary() {
    static const platform::DictRef sharers = shareSharersListRead();
    return sharers;
}

// Only an id with SharerClass metadata in the class registry is logged out; other ids are ignored.
void ShareCenter::logoutOfService(std::string_view sharerId) {
    if (auto sharerClass = platform::ClassRegistry::shared().metaAs<SharerClass>(sharerId)) sharerClass->logout();
}

// Goes through the "services" array of the sharers list; when that key is missing or not an array
// nothing happens, and entries that are not strings are skipped.
void ShareCenter::logoutOfAll() {
    const platform::Value services = sharersDictionary()->get("services");
    if (!services.isArray()) return;
    for (const platform::Value& id : *services.array())
        if (id.isString()) logoutOfService(id.str());
}

// Every error gets code 1 in the share domain; when the placeholders cannot be filled, the format
// text itself becomes the message.
platform::ErrorRef ShareCenter::error(std::string_view format, std::initializer_list<platform::Value> args) {
    return platform::Error::make(kShareErrorDomain, 1,
                                 ShareFillPlaceholders(format, args).value_or(std::string(format)));
}

// Any status other than NetworkUnreachable counts as connected.
bool ShareCenter::connected() {
    return common::utils::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() !=
           common::utils::NetworkUnreachable;
}

}  // namespace sns::sharing
