/*
 * Tests the UI factory helpers: image-name pairing, image, tinted, text, title and play buttons,
 * bar button items, labels and nib loading. Most tests build a control, compare its frame with the
 * image size or the measured title width plus fixed padding, check colours and background images
 * per control state, then send touch-up-inside so ActionCounter confirms the action was wired.
 */
#include "src/common/ext/UIFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"

namespace {

using namespace platform::ui;
using namespace common::ext;

// Bold system font at 16 points, the font the text button uses, so expected widths match the
// helpers' own measuring.
double titleWidth(const std::string& title) {
    return string_drawing::sizeWithFont(title, UIFont::boldSystemFontOfSize(16)).width;
}

// Counts the actions a control sends.
struct ActionCounter {
    int count = 0;
    // The lambda captures this, so the counter must outlive every control given the action; one
    // counter can be shared by several controls.
    TargetAction action() {
        return TargetAction::function([this](platform::Object*) { ++count; });
    }
};

// Each "-0" directly before a dot becomes "-1", as "nav-0.bg-0.png" shows; a name with no such
// match, "-01", no extension or an empty name gives nullopt.
TEST(UIFunctionsTest, PairNamingReplacesDashZero) {
    struct Case {
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"button-0.png", "button-1.png"}, {"nav-0.bg-0.png", "nav-1.bg-1.png"}, {"button.png", std::nullopt},
        {"button-0", std::nullopt},       {"button-01.png", std::nullopt},      {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(highlightedImageName(c.name), c.expected) << c.name;
}

// A zero-size frame takes the image's size (20 by 30 for button-0.png) at the given origin, and
// the "-1" partner becomes the highlighted image.
TEST(UIFunctionsTest, ImageButtonTakesThePairForHighlightAndTheImageSize) {
    const ButtonRef paired = createImageButton(CGRectMake(5, 6, 0, 0), "button-0.png");
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->frame(), CGRectMake(5, 6, 20, 30));
    ASSERT_TRUE(paired->imageForState(UIControlStateHighlighted));
    EXPECT_EQ(paired->imageForState(UIControlStateHighlighted), UIImage::imageNamed("button-1.png"));
    EXPECT_EQ(paired->imageForState(UIControlStateNormal), UIImage::imageNamed("button-0.png"));

    // Without "-0." there is no highlighted image of its own (the state shows the normal one).
    const ButtonRef single = createImageButton(CGRectMake(0, 0, 50, 50), "toolbar_bg.png");
    ASSERT_TRUE(single);
    // A non-zero frame size is kept as given.
    EXPECT_EQ(single->frame().size, CGSizeMake(50, 50));
    EXPECT_EQ(single->imageForState(UIControlStateHighlighted), single->imageForState(UIControlStateNormal));

    // No name, or a name whose image cannot be loaded, yields no button.
    EXPECT_FALSE(createImageButton(CGRectZero, std::nullopt));
    EXPECT_FALSE(createImageButton(CGRectZero, "missing-0.png"));
}

// Both states get new images distinct from the bundle art; the pixel at (10,15) comes out mostly
// red while the corner pixel stays at alpha 0, so the tint keeps the image's transparency.
TEST(UIFunctionsTest, TintedImageButtonTintsBothStates) {
    const ButtonRef tinted = createImageButtonWithColor(CGRectZero, "button-0.png", UIColor::redColor());
    ASSERT_TRUE(tinted);
    const UIImageRef normal = tinted->imageForState(UIControlStateNormal);
    const UIImageRef highlighted = tinted->imageForState(UIControlStateHighlighted);
    ASSERT_TRUE(normal && highlighted);
    EXPECT_NE(normal, UIImage::imageNamed("button-0.png"));
    EXPECT_NE(highlighted, normal);
    const RGBA8 middle = normal->CGImage()->pixelAt(10, 15);
    EXPECT_GT(middle.r, 150);
    EXPECT_LT(middle.g, 10);
    EXPECT_EQ(normal->CGImage()->pixelAt(0, 0).a, 0);  // the rounded corner stays clear
}

// The loop covers an empty, a Latin and a non-Latin title; each gives the measured width plus 12
// by 28, e.g. the empty title gives 0 + 12 = 12, checked again at the end with an empty action.
TEST(UIFunctionsTest, BarButtonItemIsTheTitleWidthPlus12By28) {
    for (const std::string title : {"", "Back", "返回首页"}) {
        SCOPED_TRACE(title);
        ActionCounter counter;
        const auto item = createBarButtonItem(title, counter.action());
        auto button = std::dynamic_pointer_cast<UIButton>(item->customView());
        ASSERT_TRUE(button);
        EXPECT_DOUBLE_EQ(button->frame().size.width, titleWidth(title) + 12);
        EXPECT_EQ(button->frame().size.height, 28);
        EXPECT_EQ(button->currentTitle(), title);
        EXPECT_TRUE(sameColor(button->titleColorForState(UIControlStateNormal), UIColor::whiteColor()));
        EXPECT_EQ(button->layer()->borderWidth(), 1);
        EXPECT_TRUE(sameColor(button->layer()->borderColor(), UIColor::colorWithWhite(0.96, 1)));
        // The button's touch and the item's own action both reach the one counter, so they carry
        // the same action.
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(counter.count, 1);
        EXPECT_TRUE(item->action().send(item.get()));
        EXPECT_EQ(counter.count, 2);
    }
    EXPECT_EQ(createBarButtonItem("", {})->customView()->frame().size.width, 12);
}

// The button takes the image's own size, and its touch sends the given action.
TEST(UIFunctionsTest, ImageBarButtonItemShowsTheImageAtItsSize) {
    ActionCounter counter;
    const auto item = createImageBarButtonItem("play_btn", counter.action());
    auto button = std::dynamic_pointer_cast<UIButton>(item->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame().size, UIImage::imageNamed("play_btn")->size());
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(counter.count, 1);
}

// A zero-size frame becomes title width plus 20 by 32 at the same origin, and a given size is
// kept; backgrounds are twice the button's size, e.g. 20 by 32 for the empty title gives 40 by 64.
TEST(UIFunctionsTest, TextButtonSizes) {
    struct Case {
        CGRect frame;
        const char* title;
        CGSize expected;
    } cases[] = {
        {CGRectMake(1, 2, 0, 0), "OK", CGSizeMake(titleWidth("OK") + 20, 32)},
        {CGRectMake(1, 2, 0, 0), "", CGSizeMake(20, 32)},
        {CGRectMake(1, 2, 90, 40), "Send", CGSizeMake(90, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ActionCounter counter;
        const ButtonRef button = createTextButton(c.frame, c.title, counter.action());
        EXPECT_EQ(button->frame().origin, CGPointMake(1, 2));
        EXPECT_EQ(button->frame().size, c.expected);
        const UIImageRef normal = button->backgroundImageForState(UIControlStateNormal);
        const UIImageRef highlighted = button->backgroundImageForState(UIControlStateHighlighted);
        ASSERT_TRUE(normal && highlighted);
        EXPECT_NE(normal, highlighted);
        EXPECT_EQ(normal->size(), CGSizeMake(c.expected.width * 2, c.expected.height * 2));
        EXPECT_TRUE(sameColor(button->titleColorForState(UIControlStateNormal), UIColor::blackColor()));
        EXPECT_TRUE(sameColor(button->titleColorForState(UIControlStateHighlighted), UIColor::whiteColor()));
        EXPECT_EQ(button->titleLabel()->font()->pointSize(), 16);
        EXPECT_TRUE(button->titleLabel()->font()->isBold());
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(counter.count, 1);
    }
}

// A zero width and height let the helper choose the size: "OK" gets 48 by 24, and a plain
// background of that size whose pixel (5,5) is opaque 112,0,0.
TEST(UIFunctionsTest, TitleButtonSizes) {
    const ButtonRef shortTitle =
        createTitleButton(CGPointMake(3, 4), 0, 0, "OK", UIColor::blackColor(), nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(shortTitle->frame(), CGRectMake(3, 4, 48, 24));
    const UIImageRef plain = shortTitle->backgroundImageForState(UIControlStateNormal);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), CGSizeMake(48, 24));
    EXPECT_EQ(plain->CGImage()->pixelAt(5, 5), (RGBA8{112, 0, 0, 255}));

    const std::string longTitle = "A much longer title";
    const ButtonRef wide = createTitleButton(CGPointMake(0, 0), 0, 0, longTitle, UIColor::blackColor(),
                                             UIColor::grayColor(), std::nullopt, std::nullopt);
    // The long title is its measured width plus 10.
    EXPECT_DOUBLE_EQ(wide->frame().size.width, titleWidth(longTitle) + 10);
    // Giving a shadow colour sets the title shadow offset to 0,-1.
    EXPECT_EQ(wide->titleLabel()->shadowOffset(), CGSizeMake(0, -1));
    EXPECT_TRUE(sameColor(wide->titleShadowColorForState(UIControlStateNormal), UIColor::grayColor()));

    // A non-zero width and height are kept as given.
    const ButtonRef fixed =
        createTitleButton(CGPointMake(0, 0), 70, 30, "OK", UIColor::blackColor(), nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(fixed->frame().size, CGSizeMake(70, 30));

    // With a background name the frame takes the image's 20 by 30 size, the image stretches with
    // caps at half of that (10 and 15), and the highlighted background defaults to the "-1"
    // partner.
    const ButtonRef imaged =
        createTitleButton(CGPointMake(0, 0), 0, 0, "OK", UIColor::blackColor(), nullptr, "button-0.png", std::nullopt);
    EXPECT_EQ(imaged->frame().size, CGSizeMake(20, 30));
    const UIImageRef normal = imaged->backgroundImageForState(UIControlStateNormal);
    const UIImageRef highlighted = imaged->backgroundImageForState(UIControlStateHighlighted);
    ASSERT_TRUE(normal && highlighted);
    EXPECT_EQ(normal->leftCapWidth(), 10);
    EXPECT_EQ(normal->topCapHeight(), 15);
    EXPECT_NE(normal->CGImage(), highlighted->CGImage());
    EXPECT_EQ(highlighted->CGImage(), UIImage::imageNamed("button-1.png")->CGImage());

    // An explicit highlighted name overrides the pair, here reusing button-0.png for both states.
    const ButtonRef named = createTitleButton(CGPointMake(0, 0), 0, 0, "OK", UIColor::blackColor(), nullptr,
                                              "button-0.png", "button-0.png");
    EXPECT_EQ(named->backgroundImageForState(UIControlStateHighlighted)->CGImage(),
              UIImage::imageNamed("button-0.png")->CGImage());
}

// Width 9 is below 10, so the art's size replaces the frame size while the origin stays; 60 by 50
// is kept.
TEST(UIFunctionsTest, PlayButtonTakesTheImageSizeBelowWidth10) {
    const CGSize art = UIImage::imageNamed("play_btn")->size();
    ActionCounter counter;
    EXPECT_EQ(createPlayButton(CGRectMake(1, 1, 9, 9), counter.action())->frame(),
              CGRectMake(1, 1, art.width, art.height));
    const ButtonRef sized = createPlayButton(CGRectMake(1, 1, 60, 50), counter.action());
    EXPECT_EQ(sized->frame(), CGRectMake(1, 1, 60, 50));
    sized->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(counter.count, 1);
}

TEST(UIFunctionsTest, LabelFrameIsRoundedUpAndColoursDefault) {
    const auto label =
        createLabel(CGRectMake(0.2, 1.5, 10.1, 20), UIFont::systemFontOfSize(14), nullptr, UIColor::whiteColor(),
                    nullptr, CGSizeMake(0, 1), NSTextAlignmentCenter, 2, NSLineBreakByWordWrapping);
    EXPECT_EQ(label->frame(), CGRectMake(1, 2, 11, 20));
    EXPECT_TRUE(sameColor(label->backgroundColor(), UIColor::clearColor()));
    EXPECT_FALSE(label->shadowColor());
    EXPECT_EQ(label->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(label->numberOfLines(), 2);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByWordWrapping);
    EXPECT_EQ(label->font()->pointSize(), 14);

    const auto shadowed =
        createLabel(CGRectMake(-0.5, 0, 0.01, 0.99), nullptr, UIColor::blueColor(), UIColor::whiteColor(),
                    UIColor::blackColor(), CGSizeMake(0, 1), NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    EXPECT_EQ(shadowed->frame(), CGRectMake(0, 0, 1, 1));
    EXPECT_TRUE(sameColor(shadowed->shadowColor(), UIColor::blackColor()));
    EXPECT_EQ(shadowed->shadowOffset(), CGSizeMake(0, 1));
    EXPECT_TRUE(sameColor(shadowed->backgroundColor(), UIColor::blueColor()));
}

// Only a nib that yields exactly one object loads; two objects and an unknown name both throw with
// the same reason.
TEST(UIFunctionsTest, LoadViewFromNibWantsExactlyOneObject) {
    const auto view = UIView::create(CGRectMake(0, 0, 10, 10));
    UINib::registerNib("OneViewCell",
                       [view](const platform::ObjectRef&) { return std::vector<platform::ObjectRef>{view}; });
    UINib::registerNib("TwoViewCell", [](const platform::ObjectRef&) {
        return std::vector<platform::ObjectRef>{UIView::create(), UIView::create()};
    });
    EXPECT_EQ(loadViewFromNib("OneViewCell", nullptr), view);
    for (const char* name : {"TwoViewCell", "NoSuchNib"}) {
        SCOPED_TRACE(name);
        try {
            loadViewFromNib(name, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.reason(), "objectsInNib.count == 1");
        }
    }
    // Removes the registrations so later tests find neither name.
    UINib::unregisterNib("OneViewCell");
    UINib::unregisterNib("TwoViewCell");
}

}  // namespace
