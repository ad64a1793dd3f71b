/*
 * Puts the process on the platform's virtual clock for the object's lifetime and forwards advance
 * and now to it. Destruction always returns to the real clock.
 */
#include "tests/support/VirtualClock.h"

#include "platform/foundation/Clock.h"

namespace tvapp::test {

VirtualClock::VirtualClock(double start) { platform::Clock::setVirtual(start); }

VirtualClock::~VirtualClock() { platform::Clock::setReal(); }

void VirtualClock::advance(double seconds) { platform::Clock::advance(seconds); }

double VirtualClock::now() const { return platform::Clock::now(); }

}  // namespace tvapp::test
