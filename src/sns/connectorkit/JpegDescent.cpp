#include "src/sns/connectorkit/JpegDescent.h"

#include <algorithm>
#include <cmath>

namespace sns::services {

std::string jpegWithinLimit(const JpegEncoder& encode, const JpegDescent& descent) {
    // Counted in steps, so that a float that lands a hair above 0.1 takes no extra step.
    const long lowerings = std::max(0L, std::lround((descent.firstQuality - 0.1) / 0.1));
    float quality = static_cast<float>(descent.firstQuality);
    std::string data = encode(quality);
    for (long step = 0; step < lowerings && data.size() > descent.limit; ++step) {
        quality = static_cast<float>(quality - 0.1);
        data = encode(quality);
    }
    return data;
}

std::string jpegWithinLimit(const platform::ui::UIImageRef& image, const JpegDescent& descent) {
    return jpegWithinLimit([&image](double quality) { return platform::ui::UIImageJPEGRepresentation(image, quality); },
                           descent);
}

}  // namespace sns::services
