#include "platform/foundation/Mutex.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace platform::detail {

namespace {
// The ranks of the ranked mutexes this thread holds, in the order taken.
thread_local std::vector<int> tl_heldRanks;
}  // namespace

void noteRankTaken(int rank) {
    if (!tl_heldRanks.empty()) {
        const int highest = *std::max_element(tl_heldRanks.begin(), tl_heldRanks.end());
        if (highest >= rank) std::fprintf(stderr, "lock order: rank %d taken while rank %d is held\n", rank, highest);
        TVAPP_DCHECK(highest < rank);
    }
    tl_heldRanks.push_back(rank);
}

void noteRankReleased(int rank) {
    // Locks may be let go in any order: the latest of this rank goes.
    auto it = std::find(tl_heldRanks.rbegin(), tl_heldRanks.rend(), rank);
    TVAPP_DCHECK(it != tl_heldRanks.rend());
    if (it != tl_heldRanks.rend()) tl_heldRanks.erase(std::next(it).base());
}

}  // namespace platform::detail
