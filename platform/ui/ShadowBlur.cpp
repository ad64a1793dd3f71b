/*
 * Blurs an 8-bit coverage buffer in place with a separable Gaussian. The first pass runs along
 * every row and the second down every column, using integer weights in 1/65536ths. Sigma is half
 * the spread, and a sigma below 0.5 leaves the buffer unchanged.
 */
#include "platform/ui/ShadowBlur.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace platform::ui::shadow_blur {

namespace {

constexpr int kShadowWeightOne = 1 << 16;

// The kernel's weights from its centre outwards, in 1/65536ths, summing to one over both sides.
// It reaches two sigma, so that the shadow ends where the blur says.
std::vector<int> shadowKernel(double sigma) {
    // With sigma 1.5, the reach is ceil(3) = 3, giving four weights: the centre plus three on each
    // side.
    const int reach = static_cast<int>(std::ceil(2 * sigma));
    std::vector<double> raw(static_cast<size_t>(reach) + 1);
    double total = 0;
    for (int i = 0; i <= reach; ++i) {
        raw[static_cast<size_t>(i)] = std::exp(-static_cast<double>(i) * i / (2 * sigma * sigma));
        // Weights off the centre count twice, once for each side, so that the full kernel sums to
        // one.
        total += i == 0 ? raw[0] : 2 * raw[static_cast<size_t>(i)];
    }
    std::vector<int> weights;
    weights.reserve(raw.size());
    // Because each weight is rounded, the integers may not sum to exactly 65536.
    for (double w : raw) weights.push_back(static_cast<int>(std::lround(w / total * kShadowWeightOne)));
    return weights;
}

// One pass over `count` samples `step` apart (samples past either end count as 0).
void shadowBlurLine(uint8_t* line, int count, int step, const std::vector<int>& kernel, std::vector<uint8_t>& scratch) {
    scratch.resize(static_cast<size_t>(count));
    // Samples are copied into scratch first, so that the in-place writes never feed later reads.
    for (int i = 0; i < count; ++i) scratch[static_cast<size_t>(i)] = line[static_cast<ptrdiff_t>(i) * step];
    const int reach = static_cast<int>(kernel.size()) - 1;
    for (int i = 0; i < count; ++i) {
        long long sum = static_cast<long long>(kernel[0]) * scratch[static_cast<size_t>(i)];
        for (int d = 1; d <= reach; ++d) {
            const int w = kernel[static_cast<size_t>(d)];
            const auto at = static_cast<size_t>(i);
            const auto away = static_cast<size_t>(d);
            // Samples beyond either end add nothing, so coverage fades toward the buffer's edges.
            if (at >= away) sum += static_cast<long long>(w) * scratch[at - away];
            if (at + away < scratch.size()) sum += static_cast<long long>(w) * scratch[at + away];
        }
        // Adds half a unit so the result rounds to nearest. The clamp guards against rounded
        // weights summing slightly above one.
        const long long value = (sum + kShadowWeightOne / 2) / kShadowWeightOne;
        line[static_cast<ptrdiff_t>(i) * step] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
}

}  // namespace

// Stride is in bytes, which makes the column pass step down a column one row at a time. A spread
// of 0.8 gives sigma 0.4, so nothing happens.
void blurCoverage(uint8_t* data, int width, int height, int stride, double spread) {
    const double sigma = spread / 2;
    if (sigma < 0.5 || width <= 0 || height <= 0) return;
    const std::vector<int> kernel = shadowKernel(sigma);
    std::vector<uint8_t> scratch;
    for (int y = 0; y < height; ++y)
        shadowBlurLine(data + static_cast<ptrdiff_t>(y) * stride, width, 1, kernel, scratch);
    for (int x = 0; x < width; ++x) shadowBlurLine(data + x, height, stride, kernel, scratch);
}

}  // namespace platform::ui::shadow_blur
