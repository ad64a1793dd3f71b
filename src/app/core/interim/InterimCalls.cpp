#include "src/app/core/interim/InterimCalls.h"

#include <algorithm>

namespace app::core::interim {

namespace {

struct InterimCallsState {
    std::vector<std::string> calls;
    std::set<std::string, std::less<>> authorized;
    bool loginSucceeds = false;
};

InterimCallsState& interimCallsState() {
    static InterimCallsState state;
    return state;
}

}  // namespace

void InterimCalls::record(std::string call) { interimCallsState().calls.push_back(std::move(call)); }

const std::vector<std::string>& InterimCalls::calls() { return interimCallsState().calls; }

bool InterimCalls::contains(std::string_view call) {
    const auto& calls = interimCallsState().calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

bool InterimCalls::isAuthorized(std::string_view className) {
    return interimCallsState().authorized.count(className) > 0;
}

void InterimCalls::setAuthorizedForTesting(const std::string& className, bool authorized) {
    if (authorized)
        interimCallsState().authorized.insert(className);
    else
        interimCallsState().authorized.erase(className);
}

bool InterimCalls::loginSucceeds() { return interimCallsState().loginSucceeds; }

void InterimCalls::setLoginSucceedsForTesting(bool succeeds) { interimCallsState().loginSucceeds = succeeds; }

void InterimCalls::resetForTesting() { interimCallsState() = InterimCallsState{}; }

}  // namespace app::core::interim
