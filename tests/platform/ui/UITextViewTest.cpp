/*
 * Checks UITextView typing at the caret, through the delegate's change and did-change calls, and
 * the wrapping of text into the content size. It also checks that drawing shows only whole lines
 * and that typing scrolls to keep the caret's line in view. Text set by code does not call the
 * delegate and puts the caret at the end; typing goes through the delegate one character at a
 * time.
 */
#include "platform/ui/UITextView.h"

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/RecordingContext.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

class ViewRules : public platform::Object, public UITextViewDelegate {
public:
    std::vector<std::string> seen;
    bool textViewShouldChangeTextInRange(UITextView&, NSRange r, const std::string& s) override {
        seen.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " " + s);
        // Only "#" is refused.
        return s != "#";
    }
    void textViewDidChange(UITextView& v) override { seen.push_back("did " + v.text()); }
    void textViewDidBeginEditing(UITextView&) override { seen.push_back("begin"); }
};

class TextViewTest : public tvapp::test::ScreenTest {};

TEST_F(TextViewTest, TypingAtTheSelection) {
    auto view = UITextView::create(CGRectMake(0, 0, 300, 100));
    auto rules = std::make_shared<ViewRules>();
    view->setDelegate(rules);
    view->setText("评论");
    EXPECT_TRUE(rules->seen.empty());  // by code: no delegate calls
    // The caret is a zero-length range after the two characters set by code.
    EXPECT_EQ(view->selectedRange(), NSMakeRange(2, 0));
    EXPECT_TRUE(Automation::typeText(view, "好#"));
    EXPECT_EQ(view->text(), "评论好");
    // The refused "#" is still asked about, at 3+0, but no "did" call follows it.
    EXPECT_EQ(rules->seen, (std::vector<std::string>{"begin", "change 2+0 好", "did 评论好", "change 3+0 #"}));
    view->setSelectedRange(NSMakeRange(0, 1));
    // The text in the selected range is replaced by the insert, and the caret moves to just after
    // it.
    view->insertText("点");
    EXPECT_EQ(view->text(), "点论好");
    EXPECT_EQ(view->selectedRange(), NSMakeRange(1, 0));
    view->resignFirstResponder();
    view->setEditable(false);
    // A text view that is not editable refuses typing.
    EXPECT_FALSE(Automation::typeText(view, "x"));
}

TEST_F(TextViewTest, ContentSizeFollowsTheWrappedText) {
    auto view = UITextView::create(CGRectMake(0, 0, 116, 60));
    view->setFont(UIFont::systemFontOfSize(10));
    // 100 points of text width: ten CJK characters a line, lines of 12.
    view->setText(std::string("一二三四五六七八九十一二三四五六七八九十一二三"));
    // 23 characters at ten a line wrap into 10, 10 and 3: three lines of 12, plus the 16 shown in
    // the expected height.
    EXPECT_EQ(view->contentSize(), CGSizeMake(116, 3 * 12 + 16));
    view->setText("");
    // Empty text still takes one line.
    EXPECT_EQ(view->contentSize().height, 12 + 16);
}

// A text longer than the view: only whole lines are drawn, and typing keeps the caret's line in
// sight, whole, at the bottom.
TEST_F(TextViewTest, NoEdgeCutsALineAndTheCaretStaysInSight) {
    auto view = UITextView::create(CGRectMake(0, 0, 116, 60));
    view->setFont(UIFont::systemFontOfSize(10));
    std::string text;
    for (int i = 0; i < 50; ++i) text += "评";
    // Lines start at 8, 20, 32, 44 and 56, so only the first four lie inside the 60 height.
    view->setText(text);  // five lines of 12 from y 8: the fifth (56 to 68) crosses the bottom
    const struct {
        const char* name;
        std::string typed;
        double offset;
        size_t lines;
        std::string last;
    } cases[] = {
        {"by code, not editing", "", 0, 4, "评评评评评评评评评评"},
        // A sixth line (68 to 80) and the 8 below it: 88 - 60.
        {"typed at the end", "一", 28, 4, "一"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.typed.empty()) {
            ASSERT_TRUE(Automation::typeText(view, c.typed));
        }
        // At an offset of 28 the view shows 28 to 88. Lines from 32 to 80 fit (4 to 52 in view
        // coordinates), the line at 20 to 32 is cut and left out, and four lines are drawn.
        EXPECT_EQ(view->contentOffset().y, c.offset);
        const auto recording = RecordingContext::recordDrawRect(*view);
        const auto lines = recording->ops(DrawOp::Text);
        ASSERT_EQ(lines.size(), c.lines) << recording->log();
        for (const auto& line : lines) {
            EXPECT_GE(line.bounds.origin.y, 0) << line.text;
            // Each drawn line must lie entirely within the view's height of 60.
            EXPECT_LE(line.bounds.origin.y + line.bounds.size.height, 60) << line.text;
        }
        EXPECT_EQ(lines.back().text, c.last);
    }
}

}  // namespace
