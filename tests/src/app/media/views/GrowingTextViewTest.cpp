// The growing text view: heights between one and six lines, scrolling above them, the delegate's
// will/did pair per change, the replacement rules, and measuring again for a new font.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIFont.h"
#include "platform/ui/UIKeyboard.h"
#include "src/app/media/views/GrowingTextView.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/VirtualClock.h"

namespace {

using app::media::GrowingTextView;
using namespace platform::ui;

// Records the delegate calls; answers the return key when asked to.
class RecordingDelegate : public platform::Object, public app::media::GrowingTextViewDelegate {
public:
    // Returned by handlesShouldReturn; the return-key test flips it per case, while
    // growingTextViewShouldReturn itself always answers true.
    bool takesReturn = false;
    // Heights in call order, so a test can require exactly one will/did entry per height change
    // and none when the height stays.
    std::vector<float> willHeights, didHeights;
    int changes = 0;

    bool handlesShouldReturn() const override { return takesReturn; }
    bool growingTextViewShouldReturn(GrowingTextView&) override { return true; }
    void growingTextViewDidChange(GrowingTextView&) override { ++changes; }
    void growingTextViewWillChangeHeight(GrowingTextView&, float h) override { willHeights.push_back(h); }
    void growingTextViewDidChangeHeight(GrowingTextView&, float h) override { didHeights.push_back(h); }
    void clear() {
        willHeights.clear();
        didHeights.clear();
        changes = 0;
    }
};

// Numbered lines joined by single line breaks with none at the end: lines(3) is "1\n2\n3", and n
// of 0 or less gives an empty string.
std::string lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i > 1 ? "\n" : "") + std::to_string(i);
    return text;
}

class GrowingTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting the shared keyboard state first keeps a keyboard left open elsewhere out of
        // the isVisible checks.
        UIKeyboard::resetForTesting();
        // As the comment bar sets it up.
        view = GrowingTextView::create(CGRectMake(6, 3, 240, 40));
        // Left and right insets of 5 are why the inner view sits at x 5 and is 240 − 5 − 5 = 230
        // wide in the inset test.
        view->setContentInset(UIEdgeInsets{0, 5, 0, 5});
        view->setMinNumberOfLines(1);
        view->setMaxNumberOfLines(6);
        view->setFont(UIFont::systemFontOfSize(15));
        view->setDelegate(delegate);
        // With one and six lines the growth tests expect max to be min plus five line heights.
        ASSERT_GT(view->maxHeight(), view->minHeight());
    }
    void TearDown() override {
        (void)view->resignFirstResponder();
        UIKeyboard::resetForTesting();
    }
    // Types at the selection; the height animation is let run to its end.
    bool type(const std::string& text) {
        if (!view->isFirstResponder()) {
            EXPECT_TRUE(view->becomeFirstResponder());
        }
        const bool changed = view->internalTextView()->insertText(text);
        clock.advance(1);
        return changed;
    }
    int height() const { return static_cast<int>(view->frame().size.height); }
    int lineHeight() const { return static_cast<int>(view->font()->lineHeight()); }

    tvapp::test::VirtualClock clock;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<GrowingTextView> view;
};

TEST_F(GrowingTextViewTest, AnEmptyViewIsOneLineHigh) {
    // Both a missing text and an empty one; setting "abc" first makes each pass a real change from
    // non-empty text.
    for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>("")}) {
        view->setText("abc");
        view->setText(text);
        clock.advance(1);
        EXPECT_EQ(height(), view->minHeight());
        // An empty view answers sizeThatFits with minHeight whatever height is offered, here 99,
        // and keeps the offered width 240.
        EXPECT_EQ(view->sizeThatFits(CGSizeMake(240, 99)).height, view->minHeight());
        EXPECT_EQ(view->sizeThatFits(CGSizeMake(240, 99)).width, 240);
    }
    view->setText("abc");
    EXPECT_EQ(view->sizeThatFits(CGSizeMake(240, 99)).height, 99) << "with text the given height stands";
}

TEST_F(GrowingTextViewTest, GrowsToSixLinesThenScrollsAndShrinksBack) {
    delegate->clear();
    // Ten lines pass the six-line limit: the view stops at maxHeight, turns scrolling on, and
    // announces only the final height, not each step.
    ASSERT_TRUE(type(lines(10)));
    EXPECT_EQ(height(), view->maxHeight());
    // Six lines are the first line plus five more, so maxHeight = minHeight + 5 × lineHeight.
    EXPECT_EQ(view->maxHeight(), view->minHeight() + 5 * lineHeight());
    EXPECT_TRUE(view->internalTextView()->isScrollEnabled());
    EXPECT_EQ(delegate->willHeights, std::vector<float>{static_cast<float>(view->maxHeight())});
    EXPECT_EQ(delegate->didHeights, std::vector<float>{static_cast<float>(view->maxHeight())});

    // More text at the maximum announces no change of height.
    delegate->clear();
    ASSERT_TRUE(type("\n11"));
    EXPECT_EQ(height(), view->maxHeight());
    EXPECT_TRUE(delegate->willHeights.empty());
    EXPECT_TRUE(delegate->didHeights.empty());
    EXPECT_EQ(delegate->changes, 1);

    // Deleting back to two lines: one pair, no scrolling.
    delegate->clear();
    const size_t length = view->text().size();
    // Replacing the whole range at once, from eleven lines to two, gives one height pair straight
    // to minHeight + lineHeight.
    ASSERT_TRUE(view->internalTextView()->replaceTextInRange(NSMakeRange(0, length), lines(2)));
    clock.advance(1);
    const int twoLines = view->minHeight() + lineHeight();
    EXPECT_EQ(height(), twoLines);
    EXPECT_FALSE(view->internalTextView()->isScrollEnabled());
    EXPECT_EQ(delegate->willHeights, std::vector<float>{static_cast<float>(twoLines)});
    EXPECT_EQ(delegate->didHeights, std::vector<float>{static_cast<float>(twoLines)});
    EXPECT_EQ(view->internalTextView()->frame().size.height, twoLines);
}

TEST_F(GrowingTextViewTest, DidChangeHeightWaitsForTheAnimation) {
    ASSERT_TRUE(view->becomeFirstResponder());
    ASSERT_TRUE(view->internalTextView()->insertText(lines(3)));
    // will is sent as the insert happens; did only once the virtual clock passes
    // kHeightAnimationDuration.
    EXPECT_EQ(delegate->willHeights.size(), 1u) << "will comes first";
    EXPECT_TRUE(delegate->didHeights.empty());
    clock.advance(GrowingTextView::kHeightAnimationDuration + 0.01);
    EXPECT_EQ(delegate->didHeights.size(), 1u);

    // Without animation both come at once.
    view->setAnimateHeightChange(false);
    delegate->clear();
    // With animation off, emptying three lines sends will and did without any clock advance.
    view->setText("");
    EXPECT_EQ(delegate->willHeights.size(), 1u);
    EXPECT_EQ(delegate->didHeights.size(), 1u);
}

TEST_F(GrowingTextViewTest, BackspaceInAnEmptyViewChangesNothing) {
    ASSERT_TRUE(view->becomeFirstResponder());
    delegate->clear();
    // Replacing an empty range with nothing, and deleting backward at the start, both return false
    // and send no didChange.
    EXPECT_FALSE(view->internalTextView()->replaceTextInRange(NSMakeRange(0, 0), ""));
    EXPECT_FALSE(view->internalTextView()->deleteBackward());
    EXPECT_EQ(view->text(), "");
    EXPECT_EQ(delegate->changes, 0);
    EXPECT_EQ(height(), view->minHeight());
}

TEST_F(GrowingTextViewTest, ReturnClosesTheKeyboardOnlyForADelegateThatTakesIt) {
    struct Case {
        const char* name;
        bool withDelegate;
        bool takesReturn;
        std::string text;
        bool keyboard;
    };
    const Case cases[] = {
        {"delegate takes return", true, true, "好", false},
        {"delegate leaves return", true, false, "好\n", true},
        {"no delegate", false, false, "好\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->takesReturn = c.takesReturn;
        // A null delegate leaves the view with none, so return falls back to inserting a line
        // break.
        view->setDelegate(c.withDelegate ? delegate : nullptr);
        view->setText("");
        // With a delegate that takes return, the "\n" is not inserted and the keyboard closes, so
        // the text stays one character; otherwise the break makes a second line.
        ASSERT_TRUE(type("好"));
        (void)type("\n");
        EXPECT_EQ(view->text(), c.text);
        EXPECT_EQ(view->isFirstResponder(), c.keyboard);
        EXPECT_EQ(UIKeyboard::isVisible(), c.keyboard);
        if (c.keyboard) {
            EXPECT_EQ(height(), view->minHeight() + lineHeight()) << "the line break grows the view";
        }
        (void)view->resignFirstResponder();
    }
}

TEST_F(GrowingTextViewTest, ANewFontIsMeasuredAgain) {
    const int oneLine = view->minHeight();
    // Doubling the font from 15 to 30 points raises minHeight and maxHeight from the new line
    // height while the counts 1 and 6 stay.
    view->setFont(UIFont::systemFontOfSize(30));
    const int line = lineHeight();
    EXPECT_GT(view->minHeight(), oneLine);
    EXPECT_EQ(view->maxHeight(), view->minHeight() + 5 * line);
    EXPECT_EQ(height(), view->minHeight()) << "empty: one line of the new font";
    EXPECT_EQ(view->minNumberOfLines(), 1);
    EXPECT_EQ(view->maxNumberOfLines(), 6);
    EXPECT_EQ(view->text(), "") << "measuring leaves the text as it was";
}

TEST_F(GrowingTextViewTest, TheInnerViewFollowsTheInsetAndTheDefaults) {
    // A view with no setup shows the defaults: one to three lines, animated height, a 13-point
    // font, scrolling off.
    auto plain = GrowingTextView::create(CGRectMake(0, 0, 200, 40));
    EXPECT_EQ(plain->minNumberOfLines(), 1);
    EXPECT_EQ(plain->maxNumberOfLines(), 3);
    EXPECT_TRUE(plain->animateHeightChange());
    EXPECT_EQ(plain->font()->pointSize(), 13);
    EXPECT_FALSE(plain->internalTextView()->isScrollEnabled());

    const CGRect inner = view->internalTextView()->frame();
    EXPECT_EQ(inner.origin.x, 5);
    EXPECT_EQ(inner.origin.y, 0);
    EXPECT_EQ(inner.size.width, 230);
    view->setNeedsLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(view->internalTextView()->frame().origin.y, 0) << "one rule for the inner view's place";
    EXPECT_EQ(view->internalTextView()->frame().size.width, 230);
}

TEST(GrowingTextViewInternalTest, InsetsStayWithinTheirRules) {
    // Inset rules of the inner view: a top is dropped to 0, a bottom up to 8 is kept with the
    // sides, and a bottom above 8 is dropped as well.
    auto inner = app::media::GrowingTextViewInternal::create(CGRectMake(0, 0, 230, 34));
    const struct {
        UIEdgeInsets given;
        UIEdgeInsets kept;
    } cases[] = {
        {{12, 5, 4, 5}, {0, 5, 4, 5}},  // never a top
        {{0, 0, 8, 0}, {0, 0, 8, 0}},   // a bottom up to 8 stays
        {{3, 0, 9, 0}, {0, 0, 0, 0}},   // above 8 it goes
    };
    for (const auto& c : cases) {
        inner->setContentInset(c.given);
        EXPECT_EQ(inner->contentInset(), c.kept);
    }

    // Text set by code is laid out with scrolling on, and the setting comes back.
    inner->setScrollEnabled(false);
    // Eight lines overflow the 34-point frame even with scrolling switched off, and the switch is
    // back to off afterwards.
    inner->setText(lines(8));
    EXPECT_FALSE(inner->isScrollEnabled());
    EXPECT_GT(inner->contentSize().height, 34);

    // Scrolled short of the end, the text keeps 8 below it.
    inner->setScrollEnabled(true);
    // An offset of 10 with content left below it brings the bottom inset of 8 back.
    inner->setContentOffset(CGPointMake(0, 10));
    EXPECT_EQ(inner->contentInset(), (UIEdgeInsets{0, 0, 8, 0}));

    // A shrinking content clears the vertical insets first.
    inner->setText("1");
    EXPECT_EQ(inner->contentInset().bottom, 0);
}

}  // namespace
