/*
 * Keeps a single stack of drawing contexts shared by all callers; the current context is the top
 * entry. Image entries own a Cairo context that they create, while pushed entries only borrow a
 * caller's context. Ending an image context drops the topmost image entry and everything above it.
 * Popping removes only a borrowed entry, so each begin needs its own end and each push its own
 * pop.
 */
#include "platform/ui/UIGraphics.h"

#include <vector>

#include "platform/ui/CairoContext.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {
struct Entry {
    CGContext* context = nullptr;
    std::unique_ptr<CairoContext> owned;  // image contexts
    bool image = false;
    double scale = 1;
};

std::vector<Entry>& stack() {
    static std::vector<Entry> s;
    return s;
}
}  // namespace

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, double scale) {
    // A zero or negative scale becomes 1.
    if (scale <= 0) scale = 1;
    Entry e;
    e.image = true;
    e.scale = scale;
    // An empty size still pushes an entry with a null context, so the later end stays balanced and
    // the current context reads null.
    if (size.width > 0 && size.height > 0) {
        e.owned = CairoContext::createForUIKit(size, scale);
        e.context = e.owned.get();
        // An opaque context starts filled with opaque black (grey 0, alpha 1).
        if (e.context && opaque) {
            e.context->setGrayFillColor(0, 1);
            e.context->fillRect(CGRectMake(0, 0, size.width, size.height));
        }
    }
    stack().push_back(std::move(e));
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& s = stack();
    // Returns null unless the top entry is an image entry with its own context.
    if (s.empty() || !s.back().image || !s.back().owned) return nullptr;
    auto cg = s.back().owned->makeImage();
    return UIImage::imageWithCGImage(cg, s.back().scale, UIImageOrientationUp);
}

void UIGraphicsEndImageContext() {
    auto& s = stack();
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i].image) {
            // Erases the image entry together with any contexts pushed above it.
            s.erase(s.begin() + static_cast<long>(i), s.end());
            return;
        }
    }
}

void UIGraphicsPushContext(CGContext& context) {
    Entry e;
    e.context = &context;
    stack().push_back(std::move(e));
}

void UIGraphicsPopContext() {
    auto& s = stack();
    // An image entry on top is left alone; only the end call removes it.
    if (!s.empty() && !s.back().image) s.pop_back();
}

CGContext* UIGraphicsGetCurrentContext() {
    auto& s = stack();
    return s.empty() ? nullptr : s.back().context;
}

}  // namespace platform::ui
