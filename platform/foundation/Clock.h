#pragma once
// The one clock behind "now" and every run loop's timers. Real by default; tests switch to a
// virtual clock and advance it, so 5-second retries and 0.25 s timers take no real time.
namespace platform {

class Clock {
public:
    // Seconds since 1970 (real or virtual).
    static double now();
    static bool isVirtual();
    // Switch to a virtual clock at `start` seconds since 1970 (tests only).
    static void setVirtual(double start = 1700000000.0);
    static void setReal();
    // Virtual clock only: moves time forward by `seconds` in steps, stopping at each pending
    // timer or delayed-perform deadline across all run loops in deadline order; at each step the
    // calling thread's run loop fires what is due (in the mode it is running, or the default
    // mode) and other loops are woken. So advancing 5.0 s fires a 5.0 s timer once and a
    // 0.25 s repeating timer 20 times.
    static void advance(double seconds);
};

}  // namespace platform
