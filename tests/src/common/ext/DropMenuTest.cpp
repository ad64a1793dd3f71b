// The drop-down menu: its box and rows, separators, the filter item, the choice and closing.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "src/common/ext/BDropMenu.h"
#include "src/common/ext/BDropMenuBackground.h"
#include "src/common/ext/BLineView.h"
#include "tests/src/common/ext/ExtSnapshots.h"

namespace {

using namespace platform::ui;
using namespace common::ext;
using platform::Value;

// An item whose value is its name plus "-value", so "news" gets "news-value";
// ItemsFromBackendDictionaries reads these back through dict().
BDropMenuItemRef item(const std::string& name) {
    auto i = BDropMenuItem::create();
    i->setName(name);
    i->setValue(name + "-value");
    return i;
}

// A separator: anything that is not an item.
BDropMenu::Entry separator() { return nullptr; }

// Plain items named "item 0" up to "item count-1", with no separators; their rows show as "ITEM 0"
// and so on.
std::vector<BDropMenu::Entry> items(int count) {
    std::vector<BDropMenu::Entry> list;
    for (int i = 0; i < count; ++i) list.push_back(item("item " + std::to_string(i)));
    return list;
}

// The menu's rows are the UIButton subviews of its content view, in subview order; separators show
// up as BLineView subviews instead, which linesOf collects.
std::vector<std::shared_ptr<UIButton>> rowsOf(const BDropMenu& menu) {
    std::vector<std::shared_ptr<UIButton>> rows;
    for (const UIViewRef& v : menu.contentView()->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(v)) rows.push_back(b);
    return rows;
}

std::vector<std::shared_ptr<BLineView>> linesOf(const BDropMenu& menu) {
    std::vector<std::shared_ptr<BLineView>> lines;
    for (const UIViewRef& v : menu.contentView()->subviews())
        if (auto l = std::dynamic_pointer_cast<BLineView>(v)) lines.push_back(l);
    return lines;
}

// Records each chosen item together with whether the menu was still shown at that moment, so a
// test can check that the delegate hears before the menu hides.
class Chooser : public platform::Object, public BDropMenuDelegate {
public:
    void dropMenuDidSelectItem(BDropMenu& menu, const BDropMenuItemRef& chosen) override {
        choices.push_back(chosen);
        shownWhenTold.push_back(menu.isShow());
    }
    std::vector<BDropMenuItemRef> choices;
    std::vector<bool> shownWhenTold;
};

// The anchor sits 20 down the window, and the offset (160, 42) puts the box top 42 below the
// anchor's top and the arrow at x 160. Each test builds a new menu, but a test's cases share it.
class DropMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = Automation::showRootViewController(UIViewController::create());
        anchor = UIView::create(CGRectMake(0, 20, 320, 44));
        window->addSubview(anchor);
        menu = BDropMenu::create();
        menu->setAnchor(anchor);
        menu->setOffset(CGPointMake(160, 42));
    }
    std::shared_ptr<UIWindow> window;
    UIViewRef anchor;
    std::shared_ptr<BDropMenu> menu;
};

// Rows are itemHeight high with 4-point gaps, and the visible part holds at most six: 6 × 32 + 5 ×
// 4 = 212, while ten rows make 356 of scrollable content. The content view sits 15 below the box
// top and 4 from its other edges, so the box is inside + 19 high (212 gives 231, 32 gives 51) and
// 100 wide.
TEST_F(DropMenuTest, BoxShowsAtMostSixEntriesAndScrollsToTheRest) {
    struct Case {
        int count;
        double itemHeight;
        double inside, box, content;
    };
    const Case cases[] = {
        {10, 32, 6 * 32 + 5 * 4, 231, 10 * 32 + 9 * 4},  // 212 inside, 356 of content
        {6, 32, 212, 231, 212},
        {3, 28, 3 * 28 + 2 * 4, 92 + 19, 92},
        {1, 32, 32, 51, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        menu->setItemHeight(c.itemHeight);
        menu->setItems(items(c.count));
        EXPECT_DOUBLE_EQ(menu->heightForContentView(), c.inside);
        EXPECT_DOUBLE_EQ(menu->bgView()->frame().size.height, c.box);
        EXPECT_EQ(menu->contentView()->frame(), CGRectMake(4, 15, 92, c.inside));
        EXPECT_DOUBLE_EQ(menu->contentView()->contentSize().height, c.content);
        const auto rows = rowsOf(*menu);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.count));
        // Row 1 starts one row plus a gap down, 36 for 32-high rows; with a single row, 1 % 1
        // picks row 0 at y 0.
        EXPECT_EQ(rows[1 % c.count]->frame().origin.y, (1 % c.count) * (c.itemHeight + 4));
    }
}

// Titles are shown upper-cased, and a title without Latin letters comes through as given. Row
// backgrounds alternate 0.8 and 0.9 red, and each tag is the entry's index in the list.
TEST_F(DropMenuTest, RowsShowUpperCaseNamesOnAlternatingGreys) {
    menu->setItems({item("news"), item("体育"), item("weather")});
    const auto rows = rowsOf(*menu);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->currentTitle(), "NEWS");
    EXPECT_EQ(rows[1]->currentTitle(), "体育");
    EXPECT_EQ(rows[2]->currentTitle(), "WEATHER");
    EXPECT_DOUBLE_EQ(rows[0]->backgroundColor()->red(), 0.8);
    EXPECT_DOUBLE_EQ(rows[1]->backgroundColor()->red(), 0.9);
    EXPECT_DOUBLE_EQ(rows[2]->backgroundColor()->red(), 0.8);
    EXPECT_EQ(rows[2]->tag(), 2);
    EXPECT_DOUBLE_EQ(rows[0]->frame().size.width, 92);
}

// The box is 100 wide and placed with its centre on the anchor point, held between 10 and 210 so
// it stays 10 from either edge of the 320-wide window: 160 gives 110, 60 gives 10, 5 gives 10 and
// 315 gives 210. The arrow then moves inside the box so box x plus the anchor point's x still
// lands on the anchor.
TEST_F(DropMenuTest, BoxKeepsTenPointsFromTheWindowEdgesAndTheArrowOnTheAnchor) {
    struct Case {
        double anchorX;
        double boxX;
    };
    const Case cases[] = {{5, 10}, {160, 110}, {315, 210}, {60, 10}, {260, 210}};
    menu->setItems(items(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchorX);
        menu->setOffset(CGPointMake(c.anchorX, 42));
        menu->reDraw();
        const CGRect box = menu->bgView()->frame();
        EXPECT_DOUBLE_EQ(box.origin.x, c.boxX);
        EXPECT_DOUBLE_EQ(box.origin.y, 20 + 42);
        EXPECT_DOUBLE_EQ(box.origin.x + menu->bgView()->anchorPoint().x, c.anchorX);
    }
}

// The leading separator is dropped; the other two become 2-high lines. Row a is at 0, a gap puts
// the line at 36, another gap puts row b at 42, then a gap and the trailing line end at 80. Tags
// count separators too, giving 1 and 3.
TEST_F(DropMenuTest, SeparatorsShowOnlyBetweenRows) {
    menu->setItems({separator(), item("a"), separator(), item("b"), separator()});
    const auto rows = rowsOf(*menu);
    const auto lines = linesOf(*menu);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(lines.size(), 2u) << "the leading separator must not be drawn";
    EXPECT_EQ(rows[0]->frame().origin.y, 0);
    EXPECT_EQ(lines[0]->frame(), CGRectMake(0, 36, 92, 2));
    EXPECT_EQ(rows[1]->frame().origin.y, 42);
    EXPECT_EQ(rows[0]->tag(), 1);
    EXPECT_EQ(rows[1]->tag(), 3);
    // Measured as drawn: row, gap, line, gap, row, gap, line; no gap for the leading separator.
    EXPECT_DOUBLE_EQ(menu->heightForContentView(), 32 + 4 + 2 + 4 + 32 + 4 + 2);
    EXPECT_DOUBLE_EQ(menu->contentView()->contentSize().height, 80);
}

// The filter item is matched by name, left out of the rows and leaves no gap. show() opens only
// when at least two rows are left, so one item beside the filter stays closed. A separator that
// follows the filter at the head of the list is dropped like a leading one, giving 32 + 4 + 32 =
// 68.
TEST_F(DropMenuTest, TheFilterItemIsLeftOutAndLeavesNoGap) {
    struct Case {
        const char* name;
        std::vector<std::string> names;  // "-" is a separator
        int filter;                      // index into names, -1 for none
        bool opens;
        size_t rows;
        double inside;
    };
    const Case cases[] = {
        {"only the filter item and one other", {"a", "b"}, 0, false, 1, 32},
        {"only the filter item", {"a"}, 0, false, 0, 0},
        {"filter first of three", {"a", "b", "c"}, 0, true, 2, 68},
        {"filter in the middle", {"a", "b", "c"}, 1, true, 2, 68},
        {"filter then a separator", {"a", "-", "b", "c"}, 0, true, 2, 68},
        {"no filter, two items", {"a", "b"}, -1, true, 2, 68},
        {"no items", {}, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BDropMenu::Entry> list;
        BDropMenuItemRef filter;
        for (size_t i = 0; i < c.names.size(); ++i) {
            if (c.names[i] == "-") {
                list.push_back(separator());
                continue;
            }
            auto it = item(c.names[i]);
            if (static_cast<int>(i) == c.filter) filter = it;
            list.push_back(it);
        }
        // Closing and clearing the filter before setItems makes each case start closed and
        // unfiltered on the shared menu.
        menu->hide();
        menu->setFilterItem(nullptr);
        menu->setItems(list);
        // A separate object of the same name counts as the filter item too.
        menu->setFilterItem(filter ? item(*filter->name()) : nullptr);
        menu->show();
        EXPECT_EQ(menu->isShow(), c.opens);
        EXPECT_EQ(rowsOf(*menu).size(), c.rows);
        if (!c.names.empty()) {
            EXPECT_DOUBLE_EQ(menu->heightForContentView(), c.inside);
        }
        if (filter) {
            // The names here are single letters, so the upper-cased first letter is the filter's
            // whole row title.
            const std::string filterTitle(1, static_cast<char>(std::toupper((*filter->name())[0])));
            for (const auto& row : rowsOf(*menu)) {
                EXPECT_NE(row->currentTitle(), filterTitle);
            }
        }
    }
}

// show() puts the menu on the window as its topmost subview. Tapping the upper-cased title passes
// the very item object to the delegate while the menu is still shown, and after that the menu
// hides and leaves the window.
TEST_F(DropMenuTest, AChoiceReachesTheDelegateWhileShownThenTheMenuCloses) {
    auto chooser = std::make_shared<Chooser>();
    menu->setDelegate(chooser);
    auto sports = item("sports");
    menu->setItems({item("news"), separator(), sports, item("weather")});
    menu->show();
    ASSERT_TRUE(menu->isShow());
    EXPECT_EQ(menu->superview(), window);
    EXPECT_EQ(window->subviews().back(), menu);

    ASSERT_TRUE(Automation::tapText("SPORTS"));
    ASSERT_EQ(chooser->choices.size(), 1u);
    EXPECT_EQ(chooser->choices[0], sports);
    EXPECT_TRUE(chooser->shownWhenTold[0]) << "the delegate must hear the choice before the menu hides";
    EXPECT_FALSE(menu->isShow());
    EXPECT_FALSE(menu->superview());
}

// A tap at (300, 450) is outside the box: it closes the menu with no call to the delegate.
// toggle() then opens and closes it in turn.
TEST_F(DropMenuTest, ATapOutsideTheBoxClosesWithoutAWord) {
    auto chooser = std::make_shared<Chooser>();
    menu->setDelegate(chooser);
    menu->setItems(items(4));
    menu->toggle();
    ASSERT_TRUE(menu->isShow());
    Automation::tapPoint(CGPointMake(300, 450));
    EXPECT_FALSE(menu->isShow());
    EXPECT_TRUE(chooser->choices.empty());
    menu->toggle();
    EXPECT_TRUE(menu->isShow());
    menu->toggle();
    EXPECT_FALSE(menu->isShow());
}

// The only shared_ptr to the chooser is released before the tap; the tap must still go through and
// close the menu.
TEST_F(DropMenuTest, ADelegateThatIsGoneIsNotCalled) {
    auto chooser = std::make_shared<Chooser>();
    menu->setDelegate(chooser);
    chooser.reset();
    menu->setItems(items(3));
    menu->show();
    ASSERT_TRUE(Automation::tapText("ITEM 1"));
    EXPECT_FALSE(menu->isShow());
}

// Dictionary items take name and value from the keys: text stays as it is, the number 7 becomes
// "7", and both null and a missing key leave the value absent. dict() returns the dictionary the
// item was made from.
TEST_F(DropMenuTest, ItemsFromBackendDictionaries) {
    struct Case {
        const char* name;
        Value value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"text", Value("12"), "12"},
        {"number", Value(7), "7"},
        {"null stays absent", Value::null(), std::nullopt},
        {"missing stays absent", Value(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = platform::Dictionary::make();
        d->set("name", Value("体育"));
        if (c.value.present()) d->set("value", c.value);
        auto i = BDropMenuItem::create(Value(d));
        EXPECT_EQ(i->name(), std::optional<std::string>("体育"));
        EXPECT_EQ(i->value(), c.expected);
        EXPECT_EQ(i->dict(), d);
    }
    // An item built from setters makes its dictionary from name and value and then hands back that
    // same object on every call; a value that is not a dictionary yields no name.
    auto made = item("news");
    const platform::DictRef built = made->dict();
    EXPECT_EQ(built->get("name").str(), "news");
    EXPECT_EQ(built->get("value").str(), "news-value");
    EXPECT_EQ(made->dict(), built) << "the built dictionary is kept";
    EXPECT_FALSE(BDropMenuItem::create(Value("not a dictionary"))->name());
}

// Nine items with a separator after "sports", a 140-wide menu, the first item as the filter and
// the list scrolled 40 down, written as a PNG for a person to check.
TEST_F(DropMenuTest, SnapshotOfAnOpenScrolledMenu) {
    std::vector<BDropMenu::Entry> list;
    const char* names[] = {"全部", "news", "sports", "weather", "traffic", "culture", "finance", "health", "travel"};
    for (const char* n : names) {
        list.push_back(item(n));
        if (std::string(n) == "sports") list.push_back(separator());
    }
    anchor->setBackgroundColor(UIColor::colorWithRed(0.1, 0.63, 0.89, 1));
    window->subviews().front()->setBackgroundColor(UIColor::colorWithWhite(0.35, 1));
    menu->setMenuWidth(140);
    menu->setItems(list);
    menu->setFilterItem(std::dynamic_pointer_cast<BDropMenuItem>(list[0]));
    menu->show();
    menu->contentView()->setContentOffset(CGPointMake(0, 40));
    EXPECT_TRUE(Automation::snapshotScreen(tvapp::test::extSnapshotPath("drop-menu-open-scrolled")));
}

}  // namespace
