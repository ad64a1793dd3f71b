#pragma once
// The soft edge of drawn shadows (internal to the UI layer): a shadow is the coverage of what
// casts it, blurred with a Gaussian whose sigma is half the blur, as the platform's is.
#include <cstdint>

namespace platform::ui::shadow_blur {

// Blurs an 8-bit coverage bitmap in place so that an edge fades out over about `spread`
// pixels on each side (a blur below one pixel leaves it as it is). The caller leaves room for
// the fading edge: outside the bitmap counts as transparent.
void blurCoverage(uint8_t* data, int width, int height, int stride, double spread);

}  // namespace platform::ui::shadow_blur
