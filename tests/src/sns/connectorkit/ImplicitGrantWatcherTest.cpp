// The implicit-grant watcher against the redirects a provider may send: where the token
// travels, the expiry on the virtual clock, errors with and without a code, look-alike
// callbacks, the cancel address and the "state" check.
#include "src/sns/connectorkit/ImplicitGrantWatcher.h"

#include <gtest/gtest.h>

#include "tests/support/VirtualClock.h"

namespace {

using sns::services::ImplicitGrant;
using sns::services::ImplicitGrantWatcher;
using sns::services::kImplicitGrantNeverExpires;
using Outcome = ImplicitGrant::Outcome;

enum class Expiry { None, Never, InAnHour };

struct ImplicitGrantCase {
    const char* address;  // "{state}" stands for the watcher's state
    Outcome outcome;
    const char* token = "";
    Expiry expiry = Expiry::None;
    std::optional<long long> errorCode = std::nullopt;
};

// Replaces only the first "{state}" (7 characters) with the watcher's state, so "…&state=0{state}"
// with state "ab" becomes "…&state=0ab", a state with one extra leading character. An address
// without the placeholder comes back unchanged.
std::string withImplicitGrantState(std::string address, const std::string& state) {
    const size_t at = address.find("{state}");
    if (at != std::string::npos) address.replace(at, 7, state);
    return address;
}

// Turns a row's Expiry into the exact expiresAt that offer() must return, taking "now" from the
// caller's clock. For example, expires_in=3600 read at now gives now + 3600.
std::optional<double> implicitGrantExpiryAt(Expiry expiry, double now) {
    switch (expiry) {
        case Expiry::None: return std::nullopt;
        case Expiry::Never: return kImplicitGrantNeverExpires;
        case Expiry::InAnHour: return now + 3600;
    }
    // Not reached for any of the three enumerators. It keeps every path returning a value.
    return std::nullopt;
}

// Every row is offered under one VirtualClock, which is advanced once before the loop and never
// during it. The expected expiry is therefore computed from the same now the watcher reads for
// each offer.
void expectImplicitGrants(const ImplicitGrantWatcher& watcher, std::initializer_list<ImplicitGrantCase> cases) {
    tvapp::test::VirtualClock clock;
    clock.advance(10);
    for (const auto& c : cases) {
        // The watcher's real state is put in before the offer. This lets rows for a Checked
        // watcher, whose state is random, be written as literals.
        const std::string address = withImplicitGrantState(c.address, watcher.state());
        SCOPED_TRACE(address);
        const ImplicitGrant grant = watcher.offer(address);
        EXPECT_EQ(grant.outcome, c.outcome);
        // isCallback must agree with offer(): it is true for every outcome except NotCallback,
        // including Cancelled and Unverified.
        EXPECT_EQ(watcher.isCallback(address), c.outcome != Outcome::NotCallback);
        // Every outcome other than Granted must carry an empty token, so a row that leaves out the
        // token asserts that none was kept.
        EXPECT_EQ(grant.accessToken.reveal(), c.token);
        EXPECT_EQ(grant.errorCode, c.errorCode);
        EXPECT_EQ(grant.expiresAt, implicitGrantExpiryAt(c.expiry, clock.now()));
        // Whatever other values the grant keeps, the token must have been taken out of them.
        if (grant.parameters) EXPECT_FALSE(grant.parameters->has("access_token"));
    }
}

// A token no service sends (credential text is at most a few KB): never granted.
const std::string kImplicitGrantHugeToken = "fbconnect://success#access_token=" + std::string(5000, 'a');

// With no state, state() is empty. The rows pin down the following rules. An expires_in of 0 or a
// non-number means the token never expires, and a missing expires_in means no expiry at all. The
// token may come in the query or the fragment, and the fragment wins when both carry one. Scheme
// and host match without regard to case, and values are percent-decoded. An "error" counts as
// Cancelled, while an "error_code" is a ProviderError carrying its number. A missing or empty
// token counts as Cancelled. A bad escape, a NUL, bytes that are not UTF-8, or an over-long token
// make the redirect Unverified. A different host, an extra path segment, another scheme or a
// relative address is NotCallback.
TEST(ImplicitGrantWatcherTest, ReadsTheRedirectToACustomScheme) {
    const ImplicitGrantWatcher watcher("fbconnect://success", ImplicitGrantWatcher::StateUse::None);
    EXPECT_EQ(watcher.state(), "");
    expectImplicitGrants(
        watcher,
        {
            {"fbconnect://success#access_token=a&expires_in=0", Outcome::Granted, "a", Expiry::Never},
            {"fbconnect://success?access_token=a%2Fb&expires_in=3600", Outcome::Granted, "a/b", Expiry::InAnHour},
            {"fbconnect://success#access_token=a", Outcome::Granted, "a", Expiry::None},
            {"fbconnect://success#access_token=a&expires_in=soon", Outcome::Granted, "a", Expiry::Never},
            {"fbconnect://success?access_token=q#access_token=f", Outcome::Granted, "f", Expiry::None},
            {"FBConnect://SUCCESS#access_token=a", Outcome::Granted, "a", Expiry::None},
            {"fbconnect://success#error=access_denied&error_description=no", Outcome::Cancelled},
            {"fbconnect://success#error_code=190&error_msg=expired", Outcome::ProviderError, "", Expiry::None, 190},
            {"fbconnect://success#expires_in=0", Outcome::Cancelled},
            {"fbconnect://success#access_token=", Outcome::Cancelled},
            {"fbconnect://success#access_token=a%FF", Outcome::Unverified},
            {"fbconnect://success#access_token=a%00b", Outcome::Unverified},
            {"fbconnect://success#access_token=caf%E9", Outcome::Unverified},
            {kImplicitGrantHugeToken.c_str(), Outcome::Unverified},
            {"fbconnect://cancel#access_token=a", Outcome::NotCallback},
            {"fbconnect://success/more#access_token=a", Outcome::NotCallback},
            {"https://success#access_token=a", Outcome::NotCallback},
            {"/success#access_token=a", Outcome::NotCallback},
        });
}

// Every callback to the cancel address is Cancelled, even one carrying a token. Its error_code is
// kept only when it is a number, so "x" gives none. A bad escape there is still Unverified, and a
// longer path or a host that merely starts with the cancel host is NotCallback. The success
// address keeps working alongside the cancel address.
TEST(ImplicitGrantWatcherTest, TheCancelAddressOnlyEverCancels) {
    const ImplicitGrantWatcher watcher("fbconnect://success", ImplicitGrantWatcher::StateUse::None,
                                       "fbconnect://cancel");
    expectImplicitGrants(watcher,
                         {
                             {"fbconnect://cancel", Outcome::Cancelled},
                             {"fbconnect://cancel?error_code=190&error_msg=Session%20expired", Outcome::Cancelled, "",
                              Expiry::None, 190},
                             {"fbconnect://cancel#error_code=4201", Outcome::Cancelled, "", Expiry::None, 4201},
                             {"FBConnect://Cancel?error_code=1", Outcome::Cancelled, "", Expiry::None, 1},
                             {"fbconnect://cancel?error_code=x", Outcome::Cancelled},
                             {"fbconnect://cancel?access_token=a&expires_in=0", Outcome::Cancelled},
                             {"fbconnect://cancel?error_msg=%FF", Outcome::Unverified},
                             {"fbconnect://cancel/more?error_code=1", Outcome::NotCallback},
                             {"fbconnect://cancelled?error_code=1", Outcome::NotCallback},
                             {"https://cancel?error_code=1", Outcome::NotCallback},
                             {"fbconnect://success#access_token=a&expires_in=0", Outcome::Granted, "a", Expiry::Never},
                             {"fbconnect://success#error_code=190", Outcome::ProviderError, "", Expiry::None, 190},
                         });
}

// A Checked watcher must see its own state exactly. A missing state, or one with an extra
// character, makes even an error redirect Unverified rather than ProviderError. The cancel address
// needs no state at all.
TEST(ImplicitGrantWatcherTest, TakesOnlyTheStateItSent) {
    const ImplicitGrantWatcher watcher("https://app.localhost/cb", ImplicitGrantWatcher::StateUse::Checked,
                                       "https://app.localhost/cancel");
    ASSERT_EQ(watcher.state().size(), 32U);
    // Two watchers built with identical arguments get different states, so the state does not
    // follow from the callback address alone.
    EXPECT_NE(watcher.state(),
              ImplicitGrantWatcher("https://app.localhost/cb", ImplicitGrantWatcher::StateUse::Checked).state());
    expectImplicitGrants(watcher,
                         {
                             {"https://app.localhost/cb#access_token=t&state={state}", Outcome::Granted, "t"},
                             {"https://app.localhost/cb#access_token=t", Outcome::Unverified},
                             {"https://app.localhost/cb#access_token=t&state=0{state}", Outcome::Unverified},
                             {"https://app.localhost/cb#error_code=1&state=other", Outcome::Unverified},
                             {"https://app.localhost/cb/x#access_token=t&state={state}", Outcome::NotCallback},
                             {"https://evil.localhost/cb#access_token=t&state={state}", Outcome::NotCallback},
                             {"https://app.localhost/cancel?error_code=4", Outcome::Cancelled, "", Expiry::None, 4},
                         });
}

// Besides the token, the grant keeps the redirect's other values, percent-decoded and in the order
// they arrived. The same holds for a redirect to the cancel address.
TEST(ImplicitGrantWatcherTest, KeepsTheRedirectsOtherValuesWithoutTheToken) {
    const ImplicitGrant grant = ImplicitGrantWatcher("fbconnect://success", ImplicitGrantWatcher::StateUse::None)
                                    .offer("fbconnect://success#access_token=a&uid=7&scope=x%20y");
    ASSERT_TRUE(grant.parameters);
    // The order is the order in the fragment: uid comes before scope, and access_token is absent.
    EXPECT_EQ(grant.parameters->keys(), (std::vector<std::string>{"uid", "scope"}));
    EXPECT_EQ(grant.parameters->get("scope").str(), "x y");

    const ImplicitGrant cancelled =
        ImplicitGrantWatcher("fbconnect://success", ImplicitGrantWatcher::StateUse::None, "fbconnect://cancel")
            .offer("fbconnect://cancel?error_code=190&error_msg=Session%20expired");
    ASSERT_TRUE(cancelled.parameters);
    EXPECT_EQ(cancelled.parameters->get("error_msg").str(), "Session expired");
}

}  // namespace
