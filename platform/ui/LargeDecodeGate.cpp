#include "platform/ui/LargeDecodeGate.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>

#include "platform/foundation/Check.h"
#include "platform/foundation/Mutex.h"

namespace platform::ui {

namespace {

// How often a waiting decode asks whether it is called off.
constexpr auto kCalledOffPoll = std::chrono::milliseconds(20);

struct Waiter {
    uint64_t ticket;
    bool choice;
};

struct Gate {
    Mutex lock;
    std::condition_variable changed;      // a turn went, or a waiter gave up
    bool taken GUARDED_BY(lock) = false;  // a turn is held
    // In the order their turns come: the choices, then the others, each in the order they asked.
    std::deque<Waiter> waiting GUARDED_BY(lock);
    uint64_t nextTicket GUARDED_BY(lock) = 0;
};

// Never destroyed: a worker may hold a turn while the process exits.
Gate& gate() {
    static Gate* const g = new Gate;
    return *g;
}

// How many choice scopes the thread is in.
thread_local int choiceScopes = 0;

// A choice goes after the choices waiting, ahead of the rest; anything else at the end.
void enqueue(Gate& g, Waiter waiter) REQUIRES(g.lock) {
    auto at = g.waiting.end();
    if (waiter.choice) at = std::find_if(g.waiting.begin(), g.waiting.end(), [](const Waiter& w) { return !w.choice; });
    g.waiting.insert(at, waiter);
}

}  // namespace

LargeDecodeGate::ChoiceScope::ChoiceScope() { ++choiceScopes; }

LargeDecodeGate::ChoiceScope::~ChoiceScope() {
    TVAPP_DCHECK(choiceScopes > 0);
    --choiceScopes;
}

LargeDecodeGate::Turn::Turn(Turn&& other) noexcept : held_(other.held_) { other.held_ = false; }

LargeDecodeGate::Turn& LargeDecodeGate::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        release();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

LargeDecodeGate::Turn::~Turn() { release(); }

void LargeDecodeGate::Turn::release() noexcept {
    if (!held_) return;
    held_ = false;
    Gate& g = gate();
    MutexLock l(g.lock);
    TVAPP_DCHECK(g.taken);
    g.taken = false;
    g.changed.notify_all();
}

std::optional<LargeDecodeGate::Turn> LargeDecodeGate::waitForTurn(const std::function<bool()>& calledOff) {
    Gate& g = gate();
    MutexLock l(g.lock);
    const uint64_t ticket = g.nextTicket++;
    enqueue(g, {ticket, choiceScopes > 0});
    auto ours = [&]() REQUIRES(g.lock) { return !g.taken && g.waiting.front().ticket == ticket; };
    while (!ours()) {
        l.unlock();
        const bool stop = calledOff && calledOff();
        l.lock();
        if (stop) {
            g.waiting.erase(
                std::find_if(g.waiting.begin(), g.waiting.end(), [&](const Waiter& w) { return w.ticket == ticket; }));
            g.changed.notify_all();
            return std::nullopt;
        }
        (void)l.waitUntil(g.changed, std::chrono::steady_clock::now() + kCalledOffPoll, ours);
    }
    g.waiting.pop_front();
    g.taken = true;
    Turn turn;
    turn.held_ = true;
    return turn;
}

size_t LargeDecodeGate::waitingForTesting() {
    Gate& g = gate();
    MutexLock l(g.lock);
    return g.waiting.size();
}

size_t LargeDecodeGate::choicesWaitingForTesting() {
    Gate& g = gate();
    MutexLock l(g.lock);
    return static_cast<size_t>(
        std::count_if(g.waiting.begin(), g.waiting.end(), [](const Waiter& w) { return w.choice; }));
}

}  // namespace platform::ui
