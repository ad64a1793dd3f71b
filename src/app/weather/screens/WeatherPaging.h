#pragma once
// Paging arithmetic shared by the weather pagers, so the card pager and the index pager always
// agree on which city a position or a removal leads to.
#include <cstddef>

namespace app::weather {

// The page nearest to a horizontal offset: floor((x - w/2) / w) + 1, never below 0. A pager not
// laid out yet (width 0) is on page 0.
size_t nearestPage(double offsetX, double pageWidth);

// The page to show after page `removed` left a pager that showed page `current` and now holds
// `remaining` pages: the page before the removed one when it stood at or before the shown one
// (the new first page when the first was shown), clamped to the last page; otherwise `current`
// stays. Nothing to show (0) when no page is left.
size_t pageAfterRemoval(size_t removed, size_t current, size_t remaining);

}  // namespace app::weather
