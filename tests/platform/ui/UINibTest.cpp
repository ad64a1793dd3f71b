/*
 * Checks UINib's registry of named factories: registering a name, loading fresh objects from it,
 * waking them, and removing the name again. The fixture registers a MediaCell factory before each
 * test and unregisters it after, so each test starts with that name present. Screen layouts
 * register through registerScreenNib, using a function that fills in the owner. registerIfMissing
 * and loadOnlyObject are checked against the same registry.
 */
#include "platform/ui/UINib.h"

#include <gtest/gtest.h>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIViewController.h"
#include "tests/platform/ui/ScreenTestSupport.h"

using namespace platform::ui;

namespace {

// A list cell as a layout file would describe it: labels in the content view, connected to
// the cell's outlets.
class MediaCell : public UITableViewCell {
public:
    // Outlets that the factory fills in before it returns the cell.
    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UILabel> introLabel;
    std::shared_ptr<UIImageView> imgView;
    // Counts awakeFromNib calls, showing that each load wakes the object exactly once.
    int awoken = 0;
    void awakeFromNib() override { ++awoken; }
    std::string className() const override { return "MediaCell"; }
};

class AwakeLabel : public UILabel {
public:
    int awoken = 0;
    void awakeFromNib() override { ++awoken; }
};

class NibTest : public tvapp::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The factory ignores its owner argument and builds a new cell with its subviews on every
        // call.
        UINib::registerNib("MediaCell", [](const platform::ObjectRef&) {
            auto cell = UITableViewCell::makeCell<MediaCell>(UITableViewCellStyleDefault, "MediaCell");
            cell->setFrame(CGRectMake(0, 0, 320, 80));
            cell->imgView = UIImageView::create(CGRectMake(10, 10, 80, 60));
            // The title label is an AwakeLabel, so the test can see that subviews are woken as
            // well as the cell.
            cell->titleLabel = UIView::make<AwakeLabel>(CGRectMake(100, 10, 210, 22));
            cell->introLabel = UILabel::create(CGRectMake(100, 34, 210, 36));
            cell->introLabel->setNumberOfLines(2);
            for (auto v : std::vector<std::shared_ptr<UIView>>{cell->imgView, cell->titleLabel, cell->introLabel})
                cell->contentView()->addSubview(v);
            return std::vector<platform::ObjectRef>{cell};
        });
    }
    void TearDown() override {
        // Removed so that this name does not carry over into other tests.
        UINib::unregisterNib("MediaCell");
        ScreenTest::TearDown();
    }
};

TEST_F(NibTest, AFactoryBuildsACellWithItsOutlets) {
    ASSERT_TRUE(UINib::hasNib("MediaCell"));
    auto objects = UINib::loadNibNamed("MediaCell", nullptr);
    ASSERT_EQ(objects.size(), 1u);
    auto cell = std::dynamic_pointer_cast<MediaCell>(objects.front());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "MediaCell");
    ASSERT_TRUE(cell->titleLabel && cell->introLabel && cell->imgView);
    EXPECT_EQ(cell->titleLabel->superview(), cell->contentView());
    EXPECT_EQ(cell->introLabel->numberOfLines(), 2);
    // Loading wakes every view of the tree once the outlets are set.
    EXPECT_EQ(cell->awoken, 1);
    EXPECT_EQ(std::static_pointer_cast<AwakeLabel>(cell->titleLabel)->awoken, 1);
    // Every load is a new copy.
    auto again = UINib::nibWithNibName("MediaCell")->instantiateWithOwner(nullptr);
    // instantiateWithOwner runs the factory again, so the two results are different objects.
    EXPECT_NE(again.front(), objects.front());
}

TEST_F(NibTest, UnknownNibsGiveNothing) {
    EXPECT_FALSE(UINib::hasNib("Nothing"));
    EXPECT_FALSE(UINib::nibWithNibName("Nothing"));
    EXPECT_TRUE(UINib::loadNibNamed("Nothing", nullptr).empty());
    UINib::registerNib("Gone", [](const platform::ObjectRef&) { return std::vector<platform::ObjectRef>{}; });
    // Registering a null factory under a name removes the earlier entry.
    UINib::registerNib("Gone", nullptr);
    EXPECT_FALSE(UINib::hasNib("Gone"));
}

class NibCells : public platform::Object, public UITableViewDataSource {
public:
    int numberOfRowsInSection(UITableView&, int) override { return 3; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& t, const NSIndexPathRef& ip) override {
        // Reuses a queued cell when the table has one, and loads a new one from the nib otherwise.
        auto cell = std::dynamic_pointer_cast<MediaCell>(t.dequeueReusableCellWithIdentifier("MediaCell"));
        if (!cell) cell = std::dynamic_pointer_cast<MediaCell>(UINib::loadNibNamed("MediaCell", nullptr).front());
        cell->titleLabel->setText("标题 " + std::to_string(ip->row()));
        return cell;
    }
};

TEST_F(NibTest, NibCellsServeATable) {
    auto table = UITableView::create(CGRectMake(0, 0, 320, 416));
    auto source = std::make_shared<NibCells>();
    table->setDataSource(source);
    table->setRowHeight(80);
    auto cell = std::dynamic_pointer_cast<MediaCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel->text(), "标题 2");
    // At 80 points a row, row 2 starts at y 160.
    EXPECT_EQ(cell->frame(), CGRectMake(0, 160, 320, 80));
}

// ---- screens and first-use registration ----

class NibScreen : public UIViewController {
public:
    std::shared_ptr<UILabel> label;
};

// Builds the screen's root view and sets its label outlet, the way a screen nib fills in its
// owner.
std::shared_ptr<UIView> nibScreenLayout(NibScreen& screen) {
    auto root = UIView::create(CGRectMake(0, 0, 320, 416));
    screen.label = UILabel::create(CGRectMake(0, 0, 320, 20));
    root->addSubview(screen.label);
    return root;
}

// Counts calls of registerNibScreen, showing whether registerIfMissing ran it.
int registrations = 0;
void registerNibScreen() {
    ++registrations;
    UINib::registerScreenNib("NibScreen", &nibScreenLayout);
}

TEST_F(NibTest, AScreenNibSetsItsOwnersViewAndOutlets) {
    registerNibScreen();
    // makeWithNib loads the layout registered under this name, with the new screen as its owner.
    auto screen = UIViewController::makeWithNib<NibScreen>("NibScreen");
    ASSERT_TRUE(screen->view());
    ASSERT_TRUE(screen->label);
    EXPECT_EQ(screen->label->superview(), screen->view());
    EXPECT_EQ(screen->view()->frame(), CGRectMake(0, 0, 320, 416));
    // An owner of another class, or none, gets nothing and is left alone.
    auto other = UIViewController::create();
    // The layout takes a NibScreen owner, so a plain controller, or no owner at all, gives an
    // empty result.
    EXPECT_TRUE(UINib::loadNibNamed("NibScreen", other).empty());
    EXPECT_TRUE(UINib::loadNibNamed("NibScreen", nullptr).empty());
    UINib::unregisterNib("NibScreen");
}

TEST_F(NibTest, LayoutsRegisterOnFirstUseOnly) {
    registrations = 0;
    // Unregistered first so the name is missing whichever test ran before.
    UINib::unregisterNib("NibScreen");
    UINib::registerIfMissing("NibScreen", &registerNibScreen);
    // The second call finds the name registered and does not call the function.
    UINib::registerIfMissing("NibScreen", &registerNibScreen);
    EXPECT_EQ(registrations, 1);
    UINib::unregisterNib("NibScreen");

    // loadOnlyObject hands out the object when the nib yields exactly one.
    auto cell = std::dynamic_pointer_cast<MediaCell>(UINib::loadOnlyObject("MediaCell", nullptr, nullptr));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->titleLabel);
    // None or several top-level objects: no single one to hand out.
    UINib::registerNib("Two", [](const platform::ObjectRef&) {
        return std::vector<platform::ObjectRef>{UIView::create(CGRectZero), UIView::create(CGRectZero)};
    });
    EXPECT_FALSE(UINib::loadOnlyObject("Two", nullptr, nullptr));
    EXPECT_FALSE(UINib::loadOnlyObject("Nothing", nullptr, nullptr));
    UINib::unregisterNib("Two");
}

}  // namespace
