#pragma once
// Pictures as the loopback test server answers them, and the colour a test reads back.
#include <string>

#include "platform/ui/CGImage.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/UIImage.h"
#include "src/common/ext/UIImageAdditions.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tvapp::test {

// A PNG of one colour, 4 x 4 unless told otherwise.
inline std::string pngOf(const platform::ui::UIColorRef& color,
                         platform::ui::CGSize size = platform::ui::CGSizeMake(4, 4)) {
    return platform::ui::UIImagePNGRepresentation(common::ext::imageWithColor(color, size));
}

// The bytes as an "image/png" reply.
inline TestResponse pngResponse(const std::string& bytes) {
    TestResponse r;
    r.body = bytes;
    r.header("Content-Type", "image/png");
    return r;
}

// The colour of an image one pixel in from its top-left corner.
inline platform::ui::RGBA8 colourOf(const platform::ui::UIImageRef& image) { return image->CGImage()->pixelAt(1, 1); }

}  // namespace tvapp::test
