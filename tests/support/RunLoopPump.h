#pragma once
// Pumping the calling thread's run loop (the main loop in tests) until something has happened.
#include <functional>

namespace tvapp::test {

// How long a test waits for an event by default: generous, so that a busy machine (other builds
// on every core, a sanitizer's slowness) fails nothing that would happen a little later.
inline constexpr double kEventWaitSeconds = 30;

// Runs the loop in the default mode until cond() is true; false when `timeoutSeconds` of real
// time pass first.
bool pumpUntil(const std::function<bool()>& cond, double timeoutSeconds = kEventWaitSeconds);
// Runs what is ready now (posted tasks, due timers and performs) without waiting.
void pumpPending();

}  // namespace tvapp::test
