#include "platform/foundation/Mutex.h"

#include <algorithm>
#include <cstdio>

namespace platform::detail {

namespace {
// The most ranked mutexes one thread holds at once; deeper nesting fails a check.
constexpr int kMaxHeldRanks = 32;

// The ranks of the ranked mutexes this thread holds, in the order taken. A plain array with no
// destructor, so it stays usable after the thread's thread-local destructors have run: at exit
// the main thread's run before static objects are destroyed, and those take locks too.
struct HeldRanks {
    int ranks[kMaxHeldRanks];
    int count;
};
constinit thread_local HeldRanks tl_held{};
}  // namespace

void noteRankTaken(int rank) {
    HeldRanks& held = tl_held;
    if (held.count > 0) {
        const int highest = *std::max_element(held.ranks, held.ranks + held.count);
        if (highest >= rank) std::fprintf(stderr, "lock order: rank %d taken while rank %d is held\n", rank, highest);
        TVAPP_DCHECK(highest < rank);
    }
    TVAPP_DCHECK(held.count < kMaxHeldRanks);
    if (held.count < kMaxHeldRanks) held.ranks[held.count++] = rank;
}

void noteRankReleased(int rank) {
    // Locks may be let go in any order: the latest of this rank goes.
    HeldRanks& held = tl_held;
    int* const end = held.ranks + held.count;
    int* const latest = std::find(std::reverse_iterator(end), std::reverse_iterator(held.ranks), rank).base();
    TVAPP_DCHECK(latest != held.ranks);
    if (latest == held.ranks) return;
    std::copy(latest, end, latest - 1);
    --held.count;
}

}  // namespace platform::detail
