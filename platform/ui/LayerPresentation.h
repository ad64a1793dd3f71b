#pragma once
// What a layer shows at a moment while its animations play, for a live display (the desktop
// window): its model values moved along each animation running then by its timing curve. A
// view animation moves from the value before the change (held as its from-value) to the model
// value, showing the from-value while it waits out its delay; a basic animation runs between
// its from- and to-values (the model value where one is missing); a key-frame animation of
// "transform.rotation" turns the layer through its angles. Position, transform and opacity
// move; sizes and colours take their end values at once. The model values, which the
// automation, the tests and the snapshots read, are never touched.
#include <optional>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class CALayer;

struct LayerPresentation {
    CGPoint position;
    CGAffineTransform transform;
    double opacity = 1;
};

LayerPresentation presentationOf(const CALayer& layer, double now);

// Whether drawing shows the layers' presentation instead of their model values: the live
// display turns it on; off by default.
bool drawsLayerPresentation();
void setDrawsLayerPresentation(bool on);

// A view whose drawn picture follows the clock while the presentation is drawn (a turning
// spinner) asks, as it draws, to be drawn again at `when` (a clock time). The live display takes
// the earliest time asked for after each drawing of the screen, so what is no longer drawn
// (stopped, hidden, gone) asks for nothing and the display sleeps. Per thread: a drawing asks
// the thread it runs on.
void requestPresentationFrameAt(double when);
// The earliest time asked for since the last take, cleared; none when nothing asked.
std::optional<double> takeRequestedPresentationFrame();

}  // namespace platform::ui
