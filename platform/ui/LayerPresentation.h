#pragma once
// What a layer shows at a moment while its animations play, for a live display (the desktop
// window): its model values moved along each animation running then by its timing curve. A
// view animation moves from the value before the change (held as its from-value) to the model
// value, showing the from-value while it waits out its delay; a basic animation runs between
// its from- and to-values (the model value where one is missing); a key-frame animation of
// "transform.rotation" turns the layer through its angles. Position, transform and opacity
// move; sizes and colours take their end values at once. The model values, which the
// automation, the tests and the snapshots read, are never touched.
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

}  // namespace platform::ui
