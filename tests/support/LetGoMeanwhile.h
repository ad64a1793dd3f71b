#pragma once
// Races a look at objects against their holders going away: another thread resets every
// holder in `holders` (first to last) while this thread runs `look` again and again until the
// last one is gone. For code that looks at objects under a lock: the look must never become an
// object's last holder, or the object ends under that lock.
#include <atomic>
#include <thread>

namespace tvapp::test {

template <class Holders, class Look>
void letGoOnAnotherThreadWhile(Holders& holders, Look look) {
    std::atomic<bool> go{false}, dropped{false};
    std::thread dropper([&] {
        while (!go.load()) std::this_thread::yield();
        for (auto& holder : holders) holder.reset();
        dropped = true;
    });
    go = true;
    while (!dropped.load()) look();
    dropper.join();
}

}  // namespace tvapp::test
