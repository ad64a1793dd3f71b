#pragma once
// Switches the process to the virtual clock for the fixture's lifetime, so timers and delayed
// performs fire when the test advances time, not when real time passes.
namespace tvapp::test {

class VirtualClock {
public:
    explicit VirtualClock(double start = 1700000000.0);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Moves time on, firing on the calling thread's loop what falls due on the way.
    void advance(double seconds);
    double now() const;
};

}  // namespace tvapp::test
