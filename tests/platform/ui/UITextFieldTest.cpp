/*
 * Checks UITextField editing through its delegate: typed text goes one character at a time through
 * textFieldShouldChangeCharactersInRange, with ranges counted in UTF-16 units. It also covers the
 * begin and end calls, the return key and the end-on-exit event, and hiding secure text from dumps
 * and searches. FieldRules is the delegate, and its seen log records each call in order. The
 * fixture gives a placeholder of "User" and resigns first responder in TearDown, so no test leaves
 * a field editing.
 */
#include "platform/ui/UITextField.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// Takes at most `limit` UTF-16 units and no digits; logs the ranges it is asked about.
class FieldRules : public platform::Object, public UITextFieldDelegate {
public:
    size_t limit = 100;
    bool allowBegin = true;
    bool returns = true;
    std::vector<std::string> seen;
    bool textFieldShouldBeginEditing(UITextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(UITextField&) override { seen.push_back("begin"); }
    void textFieldDidEndEditing(UITextField&) override { seen.push_back("end"); }
    // Digits are refused by looking at the first character of the insert. The length check is
    // current length minus replaced length plus inserted length. With limit 3 and "abc" present,
    // inserting "d" at 3+0 gives 3 - 0 + 1 = 4, which is refused.
    bool textFieldShouldChangeCharactersInRange(UITextField& f, NSRange r, const std::string& s) override {
        seen.push_back(std::to_string(r.location) + "+" + std::to_string(r.length) + " " + s);
        if (!s.empty() && s[0] >= '0' && s[0] <= '9') return false;
        return platform::utf::utf16Length(f.text()) - r.length + platform::utf::utf16Length(s) <= limit;
    }
    bool textFieldShouldReturn(UITextField&) override {
        seen.push_back("return");
        return returns;
    }
};

class TextFieldTest : public tvapp::test::ScreenTest {
protected:
    std::shared_ptr<UITextField> field = UITextField::create(CGRectMake(10, 10, 300, 31));
    std::shared_ptr<FieldRules> rules = std::make_shared<FieldRules>();
    void SetUp() override {
        ScreenTest::SetUp();
        field->setDelegate(rules);
        field->setPlaceholder("User");
    }
    void TearDown() override {
        field->resignFirstResponder();
        ScreenTest::TearDown();
    }
};

TEST_F(TextFieldTest, TypingGoesThroughTheDelegateCharacterByCharacter) {
    int changes = 0;
    field->addTarget(TargetAction::function([&](platform::Object*) { ++changes; }), UIControlEventEditingChanged);
    // The returned token keeps the observer registered while the test types.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(UITextFieldTextDidChangeNotification, field,
                                                                           [&](const platform::Notification&) {});
    EXPECT_TRUE(Automation::typeText(field, "a1b"));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "ab");
    // Only the two accepted characters send EditingChanged; the refused "1" sends nothing.
    EXPECT_EQ(changes, 2);
    // After "1" is refused the caret stays at 1, so "b" is asked about at 1+0 too.
    EXPECT_EQ(rules->seen, (std::vector<std::string>{"begin", "0+0 a", "1+0 1", "1+0 b"}));

    // Ranges count UTF-16 units: the emoji takes two.
    rules->seen.clear();
    Automation::typeText(field, "频😀x");
    // "ab频" is three units, so 频 goes at 2. The emoji is a surrogate pair inserted at 3, which
    // pushes "x" to 5.
    EXPECT_EQ(rules->seen, (std::vector<std::string>{"2+0 频", "3+0 😀", "5+0 x"}));
    EXPECT_EQ(field->text(), "ab频😀x");
    rules->seen.clear();
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_TRUE(field->deleteBackward());
    // Each backspace removes one whole character: "x" is one unit at 5, and the emoji is both its
    // units at 3.
    EXPECT_EQ(rules->seen, (std::vector<std::string>{"5+1 ", "3+2 "}));
    EXPECT_EQ(field->text(), "ab频");
}

TEST_F(TextFieldTest, TheDelegateLimitsAndRefuses) {
    rules->limit = 3;
    Automation::typeText(field, "abcdef");
    EXPECT_EQ(field->text(), "abc");
    // Resigning ends editing and calls the delegate's end method.
    field->resignFirstResponder();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(rules->seen.back(), "end");
    EXPECT_FALSE(field->insertText("z"));  // not editing

    rules->allowBegin = false;
    // The delegate refuses to begin editing, so typing fails before any character.
    EXPECT_FALSE(Automation::typeText(field, "x"));
    field->setEnabled(false);
    rules->allowBegin = true;
    // A disabled field cannot become first responder, even though the delegate now allows it.
    EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(TextFieldTest, ReturnSendsDidEndOnExitWhenTheDelegateAgrees) {
    int exits = 0;
    field->addTarget(TargetAction::function([&](platform::Object*) {
                         ++exits;
                         field->resignFirstResponder();
                     }),
                     UIControlEventEditingDidEndOnExit);
    Automation::typeText(field, "hi");
    rules->returns = false;
    // The delegate refuses the return, so pressReturn reports failure and no end-on-exit event is
    // sent.
    EXPECT_FALSE(Automation::pressReturn(field));
    EXPECT_EQ(exits, 0);
    rules->returns = true;
    EXPECT_TRUE(Automation::pressReturn(field));
    EXPECT_EQ(exits, 1);
    // Editing ends only because the target resigns first responder in response to the event.
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TextFieldTest, SecureTextStaysOutOfDumpsAndFinders) {
    field->setSecureTextEntry(true);
    Automation::typeText(field, "secret");
    EXPECT_EQ(field->text(), "secret");
    EXPECT_EQ(ViewTree::line(*field).find("secret"), std::string::npos);
    // The secure text is hidden from searches, while the placeholder is still found.
    EXPECT_TRUE(ViewTree::findByText(field, "secret").empty());
    EXPECT_EQ(ViewTree::findByText(field, "User").size(), 1u);
    EXPECT_TRUE(field->clearText());
    EXPECT_EQ(field->text(), "");
}

// A rounded field fills its rounded shape only, in its own background colour or else white:
// on a dark panel its corners stay dark, whatever colour the field was given.
TEST_F(TextFieldTest, ARoundedFieldLeavesItsCornersToWhatIsBehind) {
    // With no colour set (nullptr), the expected inside colour is white.
    struct Case {
        UIColorRef fill;
        RGBA8 inside;
    };
    const Case cases[] = {{nullptr, {255, 255, 255, 255}},
                          {UIColor::whiteColor(), {255, 255, 255, 255}},
                          {UIColor::yellowColor(), {255, 255, 0, 255}}};
    for (const Case& c : cases) {
        auto panel = UIView::create(CGRectMake(0, 0, 120, 40));
        panel->setBackgroundColor(UIColor::colorWithRed(0.1, 0.2, 0.4, 1));
        auto rounded = UITextField::create(CGRectMake(10, 5, 100, 30));
        rounded->setBorderStyle(UITextBorderStyleRoundedRect);
        rounded->setBackgroundColor(c.fill);
        panel->addSubview(rounded);
        auto ctx = CairoContext::createForUIKit({120, 40}, 1);
        panel->layer()->renderInContext(*ctx);
        const auto image = ctx->makeImage();
        // The field's top-left corner is at (10, 5) in the panel; outside the rounded shape it
        // must match a point of plain panel at (2, 2).
        EXPECT_EQ(image->pixelAt(10, 5), image->pixelAt(2, 2)) << "the corner shows the panel";
        // (60, 12) lies inside the field's rounded body.
        EXPECT_EQ(image->pixelAt(60, 12), c.inside) << "the field's own colour inside";
    }
}

}  // namespace
