#pragma once
// Pumping the calling thread's run loop (the main loop in tests) until something has happened.
#include <functional>

namespace tvapp::test {

// Runs the loop in the default mode until cond() is true; false when `timeoutSeconds` of real
// time pass first.
bool pumpUntil(const std::function<bool()>& cond, double timeoutSeconds = 10);
// Runs what is ready now (posted tasks, due timers and performs) without waiting.
void pumpPending();

}  // namespace tvapp::test
