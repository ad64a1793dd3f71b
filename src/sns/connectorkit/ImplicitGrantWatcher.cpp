/*
 * Recognises the provider's redirect to the callback or cancel address and turns the values it
 * carries into an ImplicitGrant. Both addresses are reduced once, at construction, to an identity:
 * the lower-case scheme and host plus the path. Each offered address is reduced the same way and
 * compared with them, so port, query and fragment play no part in matching. offer decodes the
 * fragment (or the query) and passes the values to grantFrom for the callback or to
 * cancellationFrom for the cancel address. Only grantFrom checks the state made at construction.
 */
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"

#include <cerrno>
#include <cstdlib>

#include "platform/crypto/Digest.h"
#include "platform/crypto/Random.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/security/CredentialText.h"
#include "src/sns/connectorkit/ServiceParameters.h"

namespace sns::services {

namespace {

// 16 random bytes, sent to the provider as 32 hex characters.
constexpr size_t kImplicitGrantStateBytes = 16;

// Scheme and host in lower case, the path as written; empty for a relative address.
std::string implicitGrantIdentity(const std::optional<platform::net::Url>& url) {
    // A relative or unparsable address gives the empty identity. watches never matches that, so
    // such an address can never pass for the callback.
    if (!url || !url->isAbsolute()) return {};
    return url->schemeLower() + "://" + platform::utf::asciiLower(url->host().value_or("")) + url->path();
}

// Accepts whole decimal text only. "42" gives 42, while "42s", "", a non-string or a number
// outside long long gives nothing (strtoll reports overflow through errno).
std::optional<long long> implicitGrantInteger(const platform::Value& value) {
    if (!value.isString() || value.str().empty()) return std::nullopt;
    char* end = nullptr;
    // Cleared first, because strtoll only sets errno on failure and a stale value would reject a
    // good number.
    errno = 0;
    const long long number = std::strtoll(value.str().c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return number;
}

// "expires_in": absent gives no expiry; 0, or text that is not a number, never expires.
std::optional<double> implicitGrantExpiry(const platform::Value& expiresIn) {
    if (!expiresIn.isString()) return std::nullopt;
    // A non-number counts as 0, so "abc" and "0" both give kImplicitGrantNeverExpires. "3600"
    // gives the clock's now plus 3600 seconds.
    const long long seconds = implicitGrantInteger(expiresIn).value_or(0);
    if (seconds == 0) return kImplicitGrantNeverExpires;
    return platform::Clock::now() + static_cast<double>(seconds);
}

// The values of a callback address: its fragment, else its query; absent when one does not decode.
std::optional<platform::DictRef> implicitGrantValues(const platform::net::Url& url) {
    // A present but empty fragment still wins over the query, so "cb?a=1#" reads no values at all.
    const std::string values = url.fragment() ? *url.fragment() : url.query().value_or("");
    return parseServiceParameters(values, {.unescapeValues = true});
}

}  // namespace

ImplicitGrantWatcher::ImplicitGrantWatcher(std::string_view callback, StateUse stateUse,
                                           std::string_view cancelCallback)
    : callbackIdentity_(implicitGrantIdentity(platform::net::Url::parse(callback))),
      cancelIdentity_(implicitGrantIdentity(platform::net::Url::parse(cancelCallback))) {
    // With StateUse::None, state_ stays empty and stateMatches accepts every redirect.
    if (stateUse == StateUse::Checked)
        state_ = platform::crypto::toHex(platform::crypto::Random::bytes(kImplicitGrantStateBytes));
}

bool ImplicitGrantWatcher::watches(const std::string& identity) const {
    // The empty check comes first so that a watcher built without a cancel address, whose cancel
    // identity is empty, matches nothing through it.
    return !identity.empty() && (identity == callbackIdentity_ || identity == cancelIdentity_);
}

bool ImplicitGrantWatcher::isCallback(std::string_view address) const {
    return watches(implicitGrantIdentity(platform::net::Url::parse(address)));
}

ImplicitGrant ImplicitGrantWatcher::offer(std::string_view address) const {
    const auto url = platform::net::Url::parse(address);
    const std::string identity = implicitGrantIdentity(url);
    if (!watches(identity)) return {};
    // url is set here, because a non-empty identity needs a parsed absolute address.
    const auto parameters = implicitGrantValues(*url);
    // A bad percent escape makes the redirect Unverified, not a cancellation, for either address.
    if (!parameters) return {.outcome = ImplicitGrant::Outcome::Unverified};
    return identity == callbackIdentity_ ? grantFrom(*parameters) : cancellationFrom(*parameters);
}

ImplicitGrant ImplicitGrantWatcher::grantFrom(const platform::DictRef& parameters) const {
    ImplicitGrant grant;
    // The token is removed before the dictionary is stored, so parameters never hold it, whatever
    // the outcome.
    const platform::Value token = parameters->get("access_token");
    parameters->remove("access_token");
    grant.parameters = parameters;
    // A token no service would send (CredentialText.h) is as untrustworthy as a foreign state.
    const bool tokenIsCredential =
        !token.isString() || platform::security::credentialText(token.str(), "access_token").has_value();
    // The order of these checks matters. A failed state check or a non-credential token wins over
    // any error the redirect reports, and "error_code" wins over a plain "error" or a missing
    // token.
    if (!stateMatches(*parameters) || !tokenIsCredential) {
        grant.outcome = ImplicitGrant::Outcome::Unverified;
    } else if (parameters->has("error_code")) {
        grant.outcome = ImplicitGrant::Outcome::ProviderError;
        grant.errorCode = implicitGrantInteger(parameters->get("error_code"));
    } else if (parameters->has("error") || !token.isString() || token.str().empty()) {
        grant.outcome = ImplicitGrant::Outcome::Cancelled;
    } else {
        grant.outcome = ImplicitGrant::Outcome::Granted;
        grant.accessToken = platform::Secret(token.str());
        grant.expiresAt = implicitGrantExpiry(parameters->get("expires_in"));
    }
    return grant;
}

// Checks no state and never takes a token. "error_code" is read as a whole number and is absent
// when it is missing or not one.
ImplicitGrant ImplicitGrantWatcher::cancellationFrom(const platform::DictRef& parameters) {
    parameters->remove("access_token");
    return {.outcome = ImplicitGrant::Outcome::Cancelled,
            .errorCode = implicitGrantInteger(parameters->get("error_code")),
            .parameters = parameters};
}

bool ImplicitGrantWatcher::stateMatches(const platform::Dictionary& parameters) const {
    // No state was made, so every redirect passes.
    if (state_.empty()) return true;
    const platform::Value state = parameters.get("state");
    // A missing or non-string "state" fails. Matching values are compared as Secrets.
    return state.isString() && platform::Secret(state.str()).isEqual(platform::Secret(state_));
}

}  // namespace sns::services
