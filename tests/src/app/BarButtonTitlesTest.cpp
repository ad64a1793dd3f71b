// The application's bar buttons drawn with real glyph widths: each title stands inside its
// button with room on both sides, in English and in Chinese.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/CGImage.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "src/app/report/screens/ReportBaseViewController.h"
#include "src/common/ext/UIFunctions.h"

namespace {

using namespace platform::ui;

// Snapshots are taken at 2 pixels per point, so pixel columns are divided by this to get points.
constexpr double kScale = 2;
constexpr double kPadding = 3;  // points clear of ink inside the button's edges

using ButtonMaker = std::function<std::shared_ptr<UIButton>(const std::string& title)>;

// The cast yields null if the item's custom view is no UIButton, which the test's ASSERT_TRUE
// catches.
std::shared_ptr<UIButton> navigationTitleButton(const std::string& title) {
    return std::dynamic_pointer_cast<UIButton>(common::ext::createBarButtonItem(title, {})->customView());
}
std::shared_ptr<UIButton> toolBarButton(const std::string& title) {
    return app::report::reportBarButton(0, false, title, {});
}
std::shared_ptr<UIButton> borderedItemButton(const std::string& title) {
    return std::dynamic_pointer_cast<UIButton>(
        UIBarButtonItem::createWithTitle(title, UIBarButtonItemStyleBordered)->barView());
}

// Columns (in pixels of the button) where the title's ink is: the pixels that change when the
// title goes. Empty when nothing changes.
std::pair<int, int> titleInkColumns(UIButton& button, const std::string& title) {
    // An opaque backdrop the button's size, so the title's ink stands out from a known colour.
    auto backdrop = UIView::create(CGRectMake(0, 0, button.frame().size.width, button.frame().size.height));
    backdrop->setBackgroundColor(UIColor::colorWithRed(0.1, 0.4, 0.7, 1));
    // With the button filling the backdrop, pixel columns of the render are columns of the button.
    button.setFrame(backdrop->bounds());
    backdrop->addSubview(button.selfAs<UIButton>());
    const auto with = Snapshot::render(*backdrop, kScale);
    // The second render with an empty title leaves only the title's pixels different; the title is
    // restored after.
    button.setTitle(std::string(), UIControlStateNormal);
    const auto without = Snapshot::render(*backdrop, kScale);
    button.setTitle(title, UIControlStateNormal);
    // With no differing pixel, first stays at the width and last at -1, so first > last, which the
    // caller reports as no title drawn.
    int first = with->width(), last = -1;
    for (int y = 0; y < with->height(); ++y)
        for (int x = 0; x < with->width(); ++x) {
            const RGBA8 a = with->pixelAt(x, y), b = without->pixelAt(x, y);
            // A pixel counts as ink only when its summed channel difference is over 60 of 765.
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60)
                first = std::min(first, x), last = std::max(last, x);
        }
    return {first, last};
}

class BarButtonTitlesTest : public ::testing::Test {
protected:
    // Pango gives real glyph widths; TearDown resets the measurer and languages so later tests
    // start from defaults.
    void SetUp() override { TextMeasurer::setShared(TextMeasurer::makePango()); }
    void TearDown() override {
        TextMeasurer::setShared(nullptr);
        LocalizedStrings::setPreferredLanguages({});
    }
};

TEST_F(BarButtonTitlesTest, EveryTitleStandsInsideItsButtonWithPadding) {
    const struct {
        const char* key;
        const char* maker;
        ButtonMaker make;
    } cases[] = {
        {"Comment", "navigation", navigationTitleButton}, {"Add Comment", "tool bar", toolBarButton},
        {"Signup", "navigation", navigationTitleButton},  {"Cancel", "navigation", navigationTitleButton},
        {"Cancel", "bordered item", borderedItemButton},  {"Send", "navigation", navigationTitleButton},
        {"Send", "bordered item", borderedItemButton},    {"Done", "navigation", navigationTitleButton},
        {"Edit", "navigation", navigationTitleButton},    {"Edit", "tool bar", toolBarButton},
        {"City", "navigation", navigationTitleButton},    {"Live", "navigation", navigationTitleButton},
        {"My Reports", "tool bar", toolBarButton},        {"Camera", "tool bar", toolBarButton},
    };
    // Each case is rebuilt per language, so its title and size come from that language's string.
    for (const char* language : {"en", "zh-Hans"}) {
        LocalizedStrings::setPreferredLanguages({language});
        for (const auto& c : cases) {
            const std::string title = NSLocalizedString(c.key);
            SCOPED_TRACE(testing::Message() << c.maker << " button \"" << title << "\"");
            auto button = c.make(title);
            ASSERT_TRUE(button);
            const double width = button->frame().size.width;
            const auto [first, last] = titleInkColumns(*button, title);
            ASSERT_LE(first, last) << "no title drawn";
            // E.g. ink from column 8 is 4 points in, which clears the 3-point padding.
            EXPECT_GE(first / kScale, kPadding) << "the title's start is cut or crowded";
            // last is the index of the last inked column, so its right edge is last + 1; in a
            // 60-point button, last = 113 gives 57 ≤ 57 and passes.
            EXPECT_LE((last + 1) / kScale, width - kPadding) << "the title's end is cut or crowded";
        }
    }
}

}  // namespace
