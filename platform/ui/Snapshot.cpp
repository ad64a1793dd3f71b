/*
 * Both entry points share draw(): it lays the view out, makes a context of its bounds' size and
 * scale, and renders the layer into it; the result is then read as an image or written as a PNG.
 */
#include "platform/ui/Snapshot.h"

#include "platform/ui/CairoContext.h"
#include "platform/ui/UIView.h"

namespace platform::ui {

namespace {
std::unique_ptr<CairoContext> draw(UIView& view, double scale) {
    view.layoutIfNeeded();
    auto ctx = CairoContext::createForUIKit(view.bounds().size, scale);
    if (!ctx) return nullptr;
    CGRect b = view.bounds();
    // Bounds starting at (10, 20) shift by (-10, -20), so that corner lands at the context's
    // origin.
    ctx->translateCTM(-b.origin.x, -b.origin.y);
    view.layer()->renderInContext(*ctx);
    return ctx;
}
}  // namespace

CGImageRef Snapshot::render(UIView& view, double scale) {
    auto ctx = draw(view, scale);
    return ctx ? ctx->makeImage() : nullptr;
}

bool Snapshot::writePNG(UIView& view, const std::string& path, double scale) {
    auto ctx = draw(view, scale);
    return ctx && ctx->writePNG(path);
}

}  // namespace platform::ui
