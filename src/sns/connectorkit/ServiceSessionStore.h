#pragma once
// A connector's stored login. Plain fields (user id, user name, expiry) live in the user
// defaults as "<service>_<field>"; tokens and secrets live only in the keychain (service
// "<service>", the secret's name as account) and are handed out as `Secret`s, so they are never
// printed. The store is told every name it owns, so that logging out clears all of them, also
// those a previous run wrote.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

namespace sns::services {

class ServiceSessionStore {
public:
    ServiceSessionStore(std::string service, std::vector<std::string> fieldNames, std::vector<std::string> secretNames);

    platform::Value field(std::string_view name) const;
    // A field that holds a date, as the clock's seconds; none when it holds anything else.
    std::optional<double> dateField(std::string_view name) const;
    // An absent value removes the field.
    void setField(std::string_view name, const platform::Value& value);

    std::optional<platform::Secret> secret(std::string_view name) const;
    // False with the keychain's error when it could not be stored.
    bool setSecret(std::string_view name, const platform::Secret& value, platform::ErrorRef* error = nullptr);

    // Every field and secret gone (a secret that was never stored counts as gone). False with the
    // keychain's error when a secret could not be deleted; the fields are cleared either way.
    bool clear(platform::ErrorRef* error = nullptr);

private:
    std::string defaultsKey(std::string_view name) const;

    std::string service_;
    std::vector<std::string> fieldNames_;
    std::vector<std::string> secretNames_;
};

}  // namespace sns::services
