#pragma once
// Stand-ins for the microblog compose screen and the sharing framework until their own modules
// land.
// Every stand-in records the calls made on it here, answers "not authorised" unless a test
// scripted otherwise, and stores or logs no token or key.
//
// Main thread only, as every caller of these classes: there is no lock.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace app::core::interim {

class InterimCalls {
public:
    // Appends "Class.operation" (with a plain argument where it helps a test).
    static void record(std::string call);
    static const std::vector<std::string>& calls();
    static bool contains(std::string_view call);

    // Scripted outcomes: whether the named class (a sharer class name) counts as authorised, and
    // whether the next login or authorisation it starts succeeds.
    static bool isAuthorized(std::string_view className);
    static void setAuthorizedForTesting(const std::string& className, bool authorized);
    static bool loginSucceeds();
    static void setLoginSucceedsForTesting(bool succeeds);

    // Forgets every call and outcome.
    static void resetForTesting();
};

// Registers every stand-in under its class name in the process's class registry.
void registerInterimClasses();

}  // namespace app::core::interim
