/*
 * Two pure functions with no shared state hold the paging arithmetic, so each pager gets the same
 * answer from the same numbers.
 */
#include "src/app/weather/screens/WeatherPaging.h"

#include <algorithm>
#include <cmath>

namespace app::weather {

size_t nearestPage(double offsetX, double pageWidth) {
    if (!(pageWidth > 0)) return 0;
    // The negated width test also sends a NaN width to page 0. Example: w=320 and x=500 give
    // floor(340/320)+1 = 2, while x=100 gives floor(-60/320)+1 = 0.
    const double page = std::floor((offsetX - pageWidth / 2) / pageWidth) + 1;
    return page > 0 ? static_cast<size_t>(page) : 0;
}

size_t pageAfterRemoval(size_t removed, size_t current, size_t remaining) {
    if (remaining == 0) return 0;
    // Removing page 2 while on page 3, with 3 pages left, gives 2. Removing page 4 while on page 1
    // keeps page 1.
    const size_t target = removed <= current ? (current == 0 ? 0 : current - 1) : current;
    return std::min(target, remaining - 1);
}

}  // namespace app::weather
