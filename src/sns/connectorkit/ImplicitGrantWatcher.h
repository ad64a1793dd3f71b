#pragma once
// Watches the addresses an authorise page is about to load for the provider's redirect to the
// callback, which carries the token itself (the implicit grant) in its fragment, or in its
// query when it has no fragment. An address counts only when its scheme, host and path equal
// the callback's, so a look-alike on another host or path is an ordinary page. Where the
// provider returns "state", the watcher makes a random one for the authorise address and
// takes no redirect that lacks it or carries another. A provider may also send the browser to
// a second address when the person backs out (e.g. "fbconnect://cancel?error_code=..."): it
// is matched the same way, is never loaded either, and only ever reports a cancellation.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

namespace sns::services {

// The expiry of a token that never expires: the platform's distant future (year 4001).
inline constexpr double kImplicitGrantNeverExpires = 64092211200.0;

struct ImplicitGrant {
    enum class Outcome {
        NotCallback,    // any other page: the web view loads it
        Granted,        // a token
        Cancelled,      // "error" without "error_code", no token, or the cancel address
        ProviderError,  // "error_code" (its number in `errorCode`)
        Unverified,     // state missing or different, values that do not decode, or a token
                        // that is no credential text (platform/security/CredentialText.h)
    };
    Outcome outcome = Outcome::NotCallback;
    platform::Secret accessToken{};
    // Seconds since 1970 by the clock: now plus "expires_in", kImplicitGrantNeverExpires for 0
    // (or a value that is not a number), absent when the redirect gives no "expires_in".
    std::optional<double> expiresAt{};
    // "error_code" of a provider error, or of the cancel address when it carries one.
    std::optional<long long> errorCode{};
    // Every other value of the redirect (error texts, the user's id, scopes); never the token.
    platform::DictRef parameters{};
};

class ImplicitGrantWatcher {
public:
    enum class StateUse { None, Checked };

    // `cancelCallback`: the address the provider sends the browser to when the person backs
    // out; empty when it has none. A token on it is never taken, and no "state" is asked of
    // it, since it grants nothing.
    ImplicitGrantWatcher(std::string_view callback, StateUse stateUse, std::string_view cancelCallback = {});

    // The random "state" to send with the authorise address; empty with StateUse::None.
    const std::string& state() const noexcept { return state_; }
    bool isCallback(std::string_view address) const;
    ImplicitGrant offer(std::string_view address) const;

private:
    // Whether an address of this identity is the callback or the cancel address.
    bool watches(const std::string& identity) const;
    ImplicitGrant grantFrom(const platform::DictRef& parameters) const;
    static ImplicitGrant cancellationFrom(const platform::DictRef& parameters);
    bool stateMatches(const platform::Dictionary& parameters) const;

    std::string callbackIdentity_;
    std::string cancelIdentity_;
    std::string state_;
};

}  // namespace sns::services
