/*
 * Keeps one process-wide list of recorded call names in a function-local static, so every
 * InterimCalls method reads and writes the same vector. record appends in call order, contains
 * compares whole entries only, and resetForTesting replaces the state with an empty one.
 */
#include "src/app/core/interim/InterimCalls.h"

#include <algorithm>

namespace app::core::interim {

namespace {

struct InterimCallsState {
    std::vector<std::string> calls;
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

void InterimCalls::resetForTesting() { interimCallsState() = InterimCallsState{}; }

}  // namespace app::core::interim
