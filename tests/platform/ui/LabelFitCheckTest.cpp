// The gallery's clipping check on single labels (deterministic measurer: a CJK character is 1 em,
// a line 1.2 em): a label holds its text when it fits the frame or drops the rest behind an
// ellipsis.
#include "tools/gallery/LabelFitCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/UILabel.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

class LabelFitCheckTest : public tvapp::test::ScreenTest {};

std::string characters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "景";
    return text;
}

TEST_F(LabelFitCheckTest, ALabelHoldsItsTextOrEndsItWithAnEllipsis) {
    // Font 10: ten characters in a 100-wide line, lines 12 high.
    const struct {
        const char* name;
        int characters;
        int lines;
        NSLineBreakMode mode;
        CGFloat height;
        bool fits;
    } cases[] = {
        {"one short line", 3, 1, NSLineBreakByTruncatingTail, 12, true},
        {"two lines in the height of one", 20, 2, NSLineBreakByWordWrapping, 12, false},
        {"a clipped line wider than the frame", 20, 1, NSLineBreakByClipping, 12, false},
        {"wrapped text cut off with no ellipsis", 20, 1, NSLineBreakByWordWrapping, 12, false},
        {"the rest behind an ellipsis", 20, 1, NSLineBreakByTruncatingTail, 12, true},
        {"as many lines as the height holds, then an ellipsis", 30, 0, NSLineBreakByTruncatingTail, 24, true},
        {"a frame 2 short of the line cuts no glyph", 3, 1, NSLineBreakByTruncatingTail, 10, true},
        {"a frame half a line short cuts the glyphs", 3, 1, NSLineBreakByTruncatingTail, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = UILabel::create(CGRectMake(0, 0, 100, c.height));
        label->setFont(UIFont::systemFontOfSize(10));
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.mode);
        label->setText(characters(c.characters));
        EXPECT_EQ(tools::gallery::labelFitFault(*label).empty(), c.fits) << tools::gallery::labelFitFault(*label);
    }
}

}  // namespace
