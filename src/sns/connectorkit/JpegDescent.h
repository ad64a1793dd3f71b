#pragma once
// The picture the connectors upload: JPEG at a first quality, encoded again 0.1 lower while
// it is longer than the services' limit, never below 0.1 (the 0.1 encoding goes whatever its
// size). The quality is held in single precision, as the encoders take it.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/ui/UIImage.h"

namespace sns::services {

struct JpegDescent {
    double firstQuality = 0.9;
    size_t limit = 700000;
};

using JpegEncoder = std::function<std::string(double quality)>;

std::string jpegWithinLimit(const JpegEncoder& encode, const JpegDescent& descent = {});
std::string jpegWithinLimit(const platform::ui::UIImageRef& image, const JpegDescent& descent = {});

}  // namespace sns::services
