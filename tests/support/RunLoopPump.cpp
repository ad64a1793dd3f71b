#include "tests/support/RunLoopPump.h"

#include "platform/foundation/RunLoop.h"

namespace tvapp::test {

// Tests run on the main thread, so this is the main loop there.
bool pumpUntil(const std::function<bool()>& cond, double timeoutSeconds) {
    return platform::RunLoop::current().runUntil(cond, timeoutSeconds);
}

void pumpPending() { platform::RunLoop::current().drain(); }

}  // namespace tvapp::test
