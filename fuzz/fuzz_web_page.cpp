// Web pages from anywhere: prepared, laid out, drawn and hit-tested without crashing or
// running away.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/CairoContext.h"
#include "platform/ui/WebPageRenderer.h"
#include "tests/support/FontCacheLeakSuppressions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::ui;
    // Inputs over 64 KiB are skipped to keep each run short.
    if (size > 64 * 1024) return 0;
    WebPageRenderer renderer;
    if (!renderer.loadHTML(std::string(reinterpret_cast<const char*>(data), size), "http://fuzz.example/a/b.html"))
        return 0;
    CGSize page = renderer.layout(CGSizeMake(320, 480));
    auto context = CairoContext::createForUIKit(CGSizeMake(320, 480), 1);
    // The drawn rect stops at the 480-point viewport: a page 1,200 points tall draws 0,0,320,480,
    // and a 100-point page draws only its 100. Without a context, only the hit test runs.
    if (context) renderer.draw(*context, CGRectMake(0, 0, 320, page.height < 480 ? page.height : 480));
    static_cast<void>(renderer.linkAt(CGPointMake(20, 20)));
    return 0;
}
