/*
 * Checks that UITableView builds cells only for the rows on screen and reuses them as it scrolls,
 * and how it lays out rows, sections, headers and grouped insets. It also checks when selection
 * asks the delegate, how cells lay out their labels and accessory, and that deleting a row needs
 * editing mode. Rows is the data source and delegate for most cases: its counters show how many
 * cells were made or dequeued, and its seen log records the selection calls in order. Each fixture
 * test starts from a fresh 320 by 416 table wired to a fresh Rows, so counts never carry over
 * between tests.
 */
#include "platform/ui/UITableView.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Exception.h"
#include "platform/ui/Automation.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// Rows "Row <n>" of a settable height; counts the cells it makes and reuses, and logs the
// selection calls.
class Rows : public platform::Object, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Tests change these between reloads; the table only reads them again on reloadData.
    int count = 50;
    CGFloat height = 80;
    // Cells made because the reuse pool was empty, and cells taken back from the pool; together
    // they show how far reuse goes.
    int made = 0;
    int reused = 0;
    std::vector<std::string> seen;
    // Null unless a test sets it; when set, willSelect answers with this row instead of the tapped
    // one.
    NSIndexPathRef redirect;
    // When true, willSelect answers null, which must stop the selection.
    bool refuse = false;

    int numberOfRowsInSection(UITableView&, int) override { return count; }
    CGFloat heightForRowAtIndexPath(UITableView&, const NSIndexPathRef&) override { return height; }
    // Dequeues by the "Row" identifier and makes a cell only when the pool is empty. It always
    // sets the text again, so a reused cell never keeps its old row's label.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, const NSIndexPathRef& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (cell) {
            ++reused;
            // The table must clear a cell's selection before handing it out again.
            EXPECT_FALSE(cell->isSelected());
        } else {
            ++made;
            cell = UITableViewCell::create(UITableViewCellStyleDefault, "Row");
        }
        cell->textLabel()->setText("Row " + std::to_string(ip->row()));
        return cell;
    }
    NSIndexPathRef willSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override {
        seen.push_back("willSelect " + std::to_string(ip->row()));
        if (refuse) return nullptr;
        return redirect ? redirect : ip;
    }
    void didSelectRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override {
        seen.push_back("didSelect " + std::to_string(ip->row()));
    }
    NSIndexPathRef willDeselectRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override {
        seen.push_back("willDeselect " + std::to_string(ip->row()));
        return ip;
    }
    void didDeselectRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override {
        seen.push_back("didDeselect " + std::to_string(ip->row()));
    }
};

// Flattens the visible index paths to row numbers, in the order the table returns them.
std::vector<int> visibleRows(UITableView& t) {
    std::vector<int> out;
    for (auto& ip : t.indexPathsForVisibleRows()) out.push_back(ip->row());
    return out;
}

class TableViewTest : public tvapp::test::ScreenTest {
protected:
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    // The height of 416 holds 5.2 rows of 80, so six rows show when the top is at 0.
    std::shared_ptr<UITableView> table = UITableView::create(CGRectMake(0, 0, 320, 416));
    void SetUp() override {
        ScreenTest::SetUp();
        table->setDataSource(rows);
        table->setDelegate(rows);
    }
};

TEST_F(TableViewTest, OnlyVisibleRowsHaveCells) {
    table->reloadData();
    // 50 rows of 80 give a content height of 4000.
    EXPECT_EQ(table->contentSize(), CGSizeMake(320, 4000));
    EXPECT_EQ(table->visibleCells().size(), 6u);
    EXPECT_EQ(visibleRows(*table), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rows->made, 6);
    // Row 5 starts at 5 * 80 = 400 and is only partly on screen (400 to 480 against a bottom edge
    // at 416), but it still gets a cell.
    auto cell5 = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(5, 0));
    ASSERT_TRUE(cell5);
    EXPECT_EQ(cell5->frame(), CGRectMake(0, 400, 320, 80));
    EXPECT_EQ(cell5->superview(), table);
    EXPECT_EQ(cell5->textLabel()->text(), "Row 5");
    // Rows 6 and up have no cell, even though they exist in the data, because only visible rows
    // are backed by cells.
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(6, 0)));
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(49, 0)));
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(50, 0)));
    EXPECT_EQ(table->indexPathForCell(*cell5)->row(), 5);
    // The y of 401 divided by 80 gives 5.01, so the point falls in row 5.
    EXPECT_EQ(table->indexPathForRowAtPoint(CGPointMake(10, 401))->row(), 5);
}

TEST_F(TableViewTest, ScrollingReusesCellsThatLeaveTheScreen) {
    table->reloadData();
    auto first = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    // Rows visible at an offset of 400 span 400 to 816: row 5 (400 to 480) to row 10 (800 to 880).
    // Row 5 keeps its cell, and rows 6 to 10 take the five cells freed by rows 0 to 4.
    table->setContentOffset(CGPointMake(0, 400));
    EXPECT_EQ(visibleRows(*table), (std::vector<int>{5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    // The cell of row 0 now shows one of the new rows.
    auto now = table->indexPathForCell(*first);
    ASSERT_TRUE(now);
    EXPECT_GE(now->row(), 6);
    EXPECT_EQ(first->textLabel()->text(), "Row " + std::to_string(now->row()));
    EXPECT_EQ(rows->made, 6);  // rows 6 to 10 took the cells of rows 0 to 4
    EXPECT_EQ(rows->reused, 5);

    // A whole pass through the list never needs more than a screenful and one.
    for (CGFloat y = 400; y <= 3584; y += 37) table->setContentOffset(CGPointMake(0, y));
    EXPECT_LE(rows->made, 7);
    EXPECT_EQ(visibleRows(*table).back(), 49);
    // Cells of rows that scrolled off stay in the pool under their identifier.
    EXPECT_GE(table->reusableCellCount("Row"), 1u);

    // Dragging goes through the same path.
    Automation::dragScrollView(table, CGPointMake(0, 0), 3);
    EXPECT_EQ(visibleRows(*table), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_LE(rows->made, 7);
}

TEST_F(TableViewTest, ReloadAsksAgainForRowsAndHeights) {
    table->reloadData();
    // Row count and height change behind the table's back; only the reload below picks them up.
    rows->count = 3;
    rows->height = 50;
    table->reloadData();
    // 3 rows of 50 give a height of 150, and row 2 starts at 2 * 50 = 100.
    EXPECT_EQ(table->contentSize(), CGSizeMake(320, 150));
    EXPECT_EQ(visibleRows(*table), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)), CGRectMake(0, 100, 320, 50));
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // The reload returns the six existing cells to the pool, and the three rows dequeue from it,
    // so no cell is made.
    EXPECT_EQ(rows->made, 6);  // all reused from the pool
}

// The table is never sent reloadData here; adding it to a window and laying out must load the rows
// by itself.
TEST_F(TableViewTest, TheFirstLayoutLoadsATableNobodyReloaded) {
    auto window = UIWindow::create();
    window->addSubview(table);
    window->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 6u);
}

// Taps go through the delegate: willSelect may keep, change or refuse the row, and a previous
// selection is deselected between the new row's willSelect and didSelect.
TEST_F(TableViewTest, TapSelectsByTheDelegatesRules) {
    auto window = UIWindow::create();
    window->makeKeyAndVisible();
    window->addSubview(table);
    EXPECT_TRUE(Automation::tapRow(table, 2));
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"willSelect 2", "didSelect 2"}));
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 2);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))->isSelected());

    rows->seen.clear();
    EXPECT_TRUE(Automation::tapText("Row 4"));
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"willSelect 4", "willDeselect 2", "didDeselect 2", "didSelect 4"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))->isSelected());

    // A refusal selects nothing; a redirect selects the other row.
    rows->seen.clear();
    rows->refuse = true;
    // Row 4 stays selected, and willDeselect is never asked, because the refusal ends the tap
    // before any deselection.
    Automation::tapRow(table, 1);
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"willSelect 1"}));
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 4);
    rows->refuse = false;
    rows->redirect = NSIndexPath::indexPathForRow(0, 0);
    rows->seen.clear();
    // The tapped row 3 is only seen by willSelect; the deselect and didSelect calls use the
    // redirected row 0.
    Automation::tapRow(table, 3);
    EXPECT_EQ(rows->seen, (std::vector<std::string>{"willSelect 3", "willDeselect 4", "didDeselect 4", "didSelect 0"}));

    // A row off screen is scrolled into view first.
    rows->redirect.reset();
    rows->seen.clear();
    EXPECT_TRUE(Automation::tapRow(table, 30));
    EXPECT_EQ(rows->seen.back(), "didSelect 30");
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(30, 0)));

    // Selection by code: no delegate calls.
    rows->seen.clear();
    table->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(30, 0), true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // Scrolling to the top puts row 10's top, 10 * 80 = 800, at offset 0 of the view, within the
    // largest offset of 3584.
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(10, 0), false, UITableViewScrollPositionTop);
    EXPECT_EQ(table->contentOffset(), CGPointMake(0, 800));
    EXPECT_TRUE(rows->seen.empty());
}

// Two sections, of two and three rows. Only section 0 has a title, and every cell is new with an
// empty identifier, so nothing is reused.
class Sections : public platform::Object, public UITableViewDataSource {
public:
    int numberOfSectionsInTableView(UITableView&) override { return 2; }
    int numberOfRowsInSection(UITableView&, int section) override { return section == 0 ? 2 : 3; }
    std::string titleForHeaderInSection(UITableView&, int section) override { return section == 0 ? "频道" : ""; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, const NSIndexPathRef&) override {
        return UITableViewCell::create(UITableViewCellStyleSubtitle, "");
    }
};

TEST_F(TableViewTest, SectionsHeadersAndStyles) {
    auto source = std::make_shared<Sections>();
    auto plain = UITableView::create(CGRectMake(0, 0, 320, 416));
    plain->setDataSource(source);
    // Plain: a titled header of 22, none for an untitled section, rows of 44.
    EXPECT_EQ(plain->numberOfSections(), 2);
    // The titled section gets a 22-high header, and its two 44-high rows end at 22 + 88 = 110.
    // Untitled section 1 adds no header, so its first row starts at 110.
    EXPECT_EQ(plain->rectForHeaderInSection(0), CGRectMake(0, 0, 320, 22));
    EXPECT_EQ(plain->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)), CGRectMake(0, 110, 320, 44));
    EXPECT_EQ(plain->contentSize().height, 22 + 5 * 44);
    // The header is a real view in the table, found by its text.
    EXPECT_EQ(ViewTree::findByText(plain, "频道").size(), 1u);

    // Grouped: 10 around untitled sections, 40 for a title, rows inset by 10.
    auto grouped = UITableView::create(CGRectMake(0, 0, 320, 416), UITableViewStyleGrouped);
    grouped->setDataSource(source);
    // The title gives a 40-high header, and each row is inset 10 on both sides of the 320 width,
    // leaving 300.
    EXPECT_EQ(grouped->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), CGRectMake(10, 40, 300, 44));
    // Section 0's rows end at 40 + 2 * 44 = 128; section 1's first row starts 20 later, at 148.
    EXPECT_EQ(grouped->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1)), CGRectMake(10, 148, 300, 44));

    auto cell = plain->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 1));
    ASSERT_TRUE(cell);
    // The subtitle style gives a detail label, and the default style has none.
    EXPECT_TRUE(cell->detailTextLabel());
    EXPECT_FALSE(UITableViewCell::create(UITableViewCellStyleDefault, "")->detailTextLabel());
}

// NoCells leaves cellForRowAtIndexPath to the base class. Loading its one row therefore gets no
// cell, and the reload must throw.
TEST_F(TableViewTest, ADataSourceThatAnswersNoCellIsAProgrammingError) {
    class NoCells : public platform::Object, public UITableViewDataSource {
    public:
        int numberOfRowsInSection(UITableView&, int) override { return 1; }
    };
    auto bad = UITableView::create(CGRectMake(0, 0, 320, 100));
    auto source = std::make_shared<NoCells>();
    bad->setDataSource(source);
    EXPECT_THROW(bad->reloadData(), platform::Exception);
}

TEST_F(TableViewTest, CellLayoutLeavesRoomForTheAccessory) {
    auto cell = UITableViewCell::create(UITableViewCellStyleSubtitle, "c");
    cell->setFrame(CGRectMake(0, 0, 320, 60));
    cell->textLabel()->setText("标题");
    cell->detailTextLabel()->setText("detail");
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    cell->layoutIfNeeded();
    // The disclosure indicator takes 25 of the 320 width, and the content view shrinks to 295.
    EXPECT_EQ(cell->contentView()->frame(), CGRectMake(0, 0, 295, 60));
    CGRect t = cell->textLabel()->frame(), d = cell->detailTextLabel()->frame();
    EXPECT_EQ(t.origin.x, 10);
    // The detail label sits directly under the title, and the title starts above the cell's middle
    // of 30, so the pair stays together.
    EXPECT_EQ(d.origin.y, t.origin.y + t.size.height);
    EXPECT_LT(t.origin.y, 30);
    cell->setSelected(true);
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    // Reuse must clear the selected state; cellForRowAtIndexPath in Rows checks exactly that.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
}

}  // namespace

namespace {

// Rows that may be deleted only in editing mode, and only when editable; a commit removes the row.
class EditableRows final : public Rows {
public:
    std::set<int> locked;
    std::vector<int> committed;
    // Rows listed in locked cannot be edited; any other row can.
    bool canEditRowAtIndexPath(UITableView&, const NSIndexPathRef& ip) override { return !locked.count(ip->row()); }
    UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView& t, const NSIndexPathRef&) override {
        // The delete style is offered only while the table is in editing mode.
        return t.isEditing() ? UITableViewCellEditingStyleDelete : UITableViewCellEditingStyleNone;
    }
    void commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style, const NSIndexPathRef& ip) override {
        EXPECT_EQ(style, UITableViewCellEditingStyleDelete);
        committed.push_back(ip->row());
        // The count drops before deleteRowsAtIndexPaths, so when the table asks
        // numberOfRowsInSection again it sees one row fewer, which matches the deletion.
        --count;
        t.deleteRowsAtIndexPaths({ip}, UITableViewRowAnimationNone);
    }
};

}  // namespace

// A user deletion needs editing mode, an editable row that exists, and a delete style; only then
// is commitEditingStyle called.
TEST(TableViewEditing, DeleteIsOfferedOnlyAsTheSourceAndDelegateAllow) {
    auto rows = std::make_shared<EditableRows>();
    rows->count = 3;
    rows->locked = {2};
    auto table = UITableView::create(CGRectMake(0, 0, 320, 416));
    table->setDataSource(rows);
    table->setDelegate(rows);
    const auto row = [](int r) { return NSIndexPath::indexPathForRow(r, 0); };

    EXPECT_FALSE(table->userDeleteRow(row(0))) << "a swipe outside editing mode offers nothing";
    table->setEditing(true, true);
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(table->editingStyleForRow(row(0)), UITableViewCellEditingStyleDelete);
    EXPECT_FALSE(table->userDeleteRow(row(2))) << "a row the source cannot edit";
    // Only rows 0 to 2 exist, because count is 3.
    EXPECT_FALSE(table->userDeleteRow(row(7))) << "no such row";
    EXPECT_TRUE(table->userDeleteRow(row(1)));
    EXPECT_EQ(rows->committed, std::vector<int>{1});
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    // The one-line dump of the table shows the editing flag.
    EXPECT_NE(ViewTree::line(*table).find(" editing"), std::string::npos);
}
