/*
 * Keeps a service's session in two places. Plain fields go into the standard user defaults under
 * "service_name" keys, and secrets go into the keychain under the service and the name. Debug
 * checks require each name used to be one declared at construction. clear walks those same two
 * lists to remove everything.
 */
#include "src/sns/connectorkit/ServiceSessionStore.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/KeychainItem.h"
#include "src/sns/sharing/plumbing/KeychainStore.h"

namespace sns::services {

namespace {

bool serviceSessionOwns(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ServiceSessionStore::ServiceSessionStore(std::string service, std::vector<std::string> fieldNames,
                                         std::vector<std::string> secretNames)
    : service_(std::move(service)), fieldNames_(std::move(fieldNames)), secretNames_(std::move(secretNames)) {
    TVAPP_DCHECK(!service_.empty());
}

// Service "demo" and name "userId" give the key "demo_userId".
std::string ServiceSessionStore::defaultsKey(std::string_view name) const { return service_ + "_" + std::string(name); }

platform::Value ServiceSessionStore::field(std::string_view name) const {
    TVAPP_DCHECK(serviceSessionOwns(fieldNames_, name));
    return platform::UserDefaults::standardUserDefaults()->objectForKey(defaultsKey(name));
}

std::optional<double> ServiceSessionStore::dateField(std::string_view name) const {
    const platform::Value value = field(name);
    // Nothing stored, or any stored value that is not a date, gives absent.
    return value.isDate() ? std::optional<double>(value.dateValue()) : std::nullopt;
}

void ServiceSessionStore::setField(std::string_view name, const platform::Value& value) {
    TVAPP_DCHECK(serviceSessionOwns(fieldNames_, name));
    platform::UserDefaults::standardUserDefaults()->setObject(defaultsKey(name), value);
}

std::optional<platform::Secret> ServiceSessionStore::secret(std::string_view name) const {
    TVAPP_DCHECK(serviceSessionOwns(secretNames_, name));
    return sharing::KeychainStore::passwordForService(service_, std::string(name));
}

bool ServiceSessionStore::setSecret(std::string_view name, const platform::Secret& value, platform::ErrorRef* error) {
    TVAPP_DCHECK(serviceSessionOwns(secretNames_, name));
    return sharing::KeychainStore::setPassword(value, service_, std::string(name), error);
}

bool ServiceSessionStore::clear(platform::ErrorRef* error) {
    const platform::UserDefaultsRef defaults = platform::UserDefaults::standardUserDefaults();
    // Defaults are removed without a result to check; only the keychain deletions below can fail.
    for (const std::string& name : fieldNames_) defaults->removeObject(defaultsKey(name));
    bool cleared = true;
    for (const std::string& name : secretNames_) {
        platform::ErrorRef failure;
        if (sharing::KeychainStore::deletePasswordForService(service_, name, &failure)) continue;
        // A secret that was never stored is not a failure, so clearing an empty session succeeds.
        if (failure && failure->code() == platform::security::kKeychainItemNotFound) continue;
        // The loop goes on with the remaining names. error ends up holding the last failure, and
        // the result is false if any deletion failed.
        cleared = false;
        if (error) *error = failure;
    }
    return cleared;
}

}  // namespace sns::services
