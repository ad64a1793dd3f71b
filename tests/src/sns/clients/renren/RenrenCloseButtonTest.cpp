// The close button's drawing and the device test the Renren layouts share.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/RecordingContext.h"
#include "platform/ui/UIDevice.h"
#include "src/sns/clients/renren/RenrenCloseButton.h"
#include "src/sns/clients/renren/RenrenGlobalStyle.h"

namespace sns::clients::renren::test {
namespace {

using namespace platform::ui;

// Takes the first point of each move and line element and drops every other kind, so only straight
// strokes' ends are compared.
std::vector<CGPoint> renrenPathPoints(const CGPath& path) {
    std::vector<CGPoint> out;
    for (const CGPathElement& e : path.elements())
        if (e.kind == CGPathElement::MoveToPoint || e.kind == CGPathElement::AddLineToPoint) out.push_back(e.points[0]);
    return out;
}

TEST(RenrenCloseButtonTest, DrawsAWhiteCrossOnABlackDiscWithinItsThirtyPoints) {
    // The button is created by its factory and should be 30 points square.
    auto button = RenrenCloseButton::closeButtonForRODialog();
    EXPECT_EQ(button->frame().size.width, 30);
    EXPECT_EQ(button->frame().size.height, 30);
    // Records the operations of one drawRect call on the button.
    const auto drawing = RecordingContext::recordDrawRect(*button);

    const auto fills = drawing->ops(DrawOp::Fill);
    // Exactly one fill, which must be opaque black, the disc.
    ASSERT_EQ(fills.size(), 1u) << drawing->log();
    EXPECT_EQ(fills[0].color, (CGColorRGBA{0, 0, 0, 1}));
    // The disc and its outline stay inside the button.
    EXPECT_GE(fills[0].bounds.origin.x, 0);
    EXPECT_LE(fills[0].bounds.origin.x + fills[0].bounds.size.width, 30);

    const auto strokes = drawing->ops(DrawOp::Stroke);
    // Two strokes, both white and 2 points wide. Their bounds are widened by half the width, since
    // a stroke straddles its path.
    ASSERT_EQ(strokes.size(), 2u) << drawing->log();
    for (const DrawOp& stroke : strokes) {
        EXPECT_EQ(stroke.color, (CGColorRGBA{1, 1, 1, 1}));
        EXPECT_EQ(stroke.lineWidth, 2);
        EXPECT_GE(stroke.bounds.origin.x - stroke.lineWidth / 2, 0) << drawing->log();
        EXPECT_LE(stroke.bounds.origin.x + stroke.bounds.size.width + stroke.lineWidth / 2, 30) << drawing->log();
    }
    // Two lines, from (6,6) to (24,24) and from (6,24) to (24,6), each 6 points in from every edge
    // of the 30-point button.
    const std::vector<CGPoint> cross = {{6, 6}, {24, 24}, {6, 24}, {24, 6}};
    // The second stroke holds the cross. The first is checked only for its colour, width and
    // bounds.
    const auto points = renrenPathPoints(strokes[1].path);
    ASSERT_EQ(points.size(), cross.size()) << drawing->log();
    for (size_t i = 0; i < cross.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].x, cross[i].x) << i;
        EXPECT_DOUBLE_EQ(points[i].y, cross[i].y) << i;
    }
}

TEST(RenrenGlobalStyleTest, APadIsOnlyTheDeviceThatSaysSo) {
    auto device = UIDevice::currentDevice();
    // With no idiom set for testing, the current device is not a pad.
    EXPECT_FALSE(isPad());
    device->setUserInterfaceIdiomForTesting(UIUserInterfaceIdiomPad);
    EXPECT_TRUE(isPad());
    // Ends on the phone idiom, so isPad is false again for whatever runs next.
    device->setUserInterfaceIdiomForTesting(UIUserInterfaceIdiomPhone);
    EXPECT_FALSE(isPad());
}

}  // namespace
}  // namespace sns::clients::renren::test
