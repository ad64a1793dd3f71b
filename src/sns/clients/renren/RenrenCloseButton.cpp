/*
 * Paints a round close button by itself. The factory makes a clear 30-point square, and drawRect
 * paints a black disc with a white outline and a white cross inside it.
 */
#include "src/sns/clients/renren/RenrenCloseButton.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"

namespace sns::clients::renren {

using namespace platform::ui;

namespace {

constexpr CGFloat kRenrenCloseSide = 30;
constexpr CGFloat kRenrenCloseLine = 2;
constexpr CGFloat kRenrenCrossNear = 6;
constexpr CGFloat kRenrenCrossFar = 24;

}  // namespace

std::shared_ptr<RenrenCloseButton> RenrenCloseButton::closeButtonForRODialog() {
    auto button = make<RenrenCloseButton>(CGRectMake(0, 0, kRenrenCloseSide, kRenrenCloseSide));
    button->setBackgroundColor(UIColor::clearColor());
    return button;
}

void RenrenCloseButton::drawRect(const CGRect& /*rect*/) {
    CGContext* c = UIGraphicsGetCurrentContext();
    // Without a current graphics context there is nothing to draw into, so the call does nothing.
    if (!c) return;
    // The outline straddles the disc's edge: inset by half its width so it stays inside.
    const CGRect disc = CGRectInset(bounds(), kRenrenCloseLine / 2, kRenrenCloseLine / 2);
    c->setRGBFillColor(0, 0, 0, 1);
    c->fillEllipseInRect(disc);
    c->setRGBStrokeColor(1, 1, 1, 1);
    c->setLineWidth(kRenrenCloseLine);
    c->strokeEllipseInRect(disc);
    // Two segments, one per pair of points: 6,6 to 24,24 and 6,24 to 24,6. Together they form an X
    // centred at 15,15, six points in from each side of the 30-point square.
    c->strokeLineSegments(
        {CGPointMake(kRenrenCrossNear, kRenrenCrossNear), CGPointMake(kRenrenCrossFar, kRenrenCrossFar),
         CGPointMake(kRenrenCrossNear, kRenrenCrossFar), CGPointMake(kRenrenCrossFar, kRenrenCrossNear)});
}

}  // namespace sns::clients::renren
