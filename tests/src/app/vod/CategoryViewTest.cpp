// The category tab: the tile grid's geometry, loads against the fixture backend (good, refused,
// not JSON, not an array), the pull-down that starts a load only past the header's height,
// tile taps, and the list screen a category opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/vod/CategoryView.h"
#include "src/app/vod/VodCategoryViewController.h"
#include "src/app/vod/VodListViewController.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/BTableDragView.h"
#include "tests/src/app/vod/VodFixture.h"

namespace {

using app::vod::CategoryView;
using app::vod::VodCategoryViewController;
using namespace platform::ui;
using platform::Value;
using tvapp::test::pumpUntil;

// Records what the grid tells its owner.
class CategoryRecorder : public platform::Object, public app::vod::CategoryViewDelegate {
public:
    // Each report is appended in arrival order, so a test reads the count to know whether a tap
    // reached the owner and reads the entries to see which item came through.
    void categoryViewDidSelected(CategoryView&, const platform::DictRef& item) override { selected.push_back(item); }
    std::vector<platform::DictRef> selected;
};

// Builds count dictionaries with ids 1..count and titles "类 1".."类 count". For example,
// categories(2) gives ids 1 and 2, and a count of 0 gives an empty array.
platform::ArrayRef categories(int count) {
    platform::ArrayRef items = platform::Array::make();
    for (int i = 0; i < count; ++i)
        items->add(Value(platform::Dictionary::of({{"id", i + 1}, {"title", "类 " + std::to_string(i + 1)}})));
    return items;
}

class CategoryViewTest : public app::vod::test::VodFixture {
protected:
    // The query is appended verbatim, so it must carry its own leading "?". The default empty
    // query gives the bare category address the grid falls back to.
    std::string categoryApi(const std::string& query = "") const {
        return backend_.apiBase() + "/mod/vod/category.php" + query;
    }
    // The category tab on its own, loaded.
    std::shared_ptr<VodCategoryViewController> openTab(const std::string& config) {
        // Each call builds a new tab and replaces the fixture's window with it, so only the most
        // recently opened tab is on screen.
        auto tab = VodCategoryViewController::create();
        tab->setConfig(conf(config));
        show(tab);
        // finished() is false for a null request, so a tab that never started a load records a
        // failure here while still returning the tab.
        EXPECT_TRUE(finished(tab->categoryView()->request()));
        return tab;
    }
};

// With a 320-wide grid, three 81-wide tiles take 243, which leaves 77 for four gaps of 19.25. The
// row pitch is 81 + 19.25 = 100.25, so four items make two rows: 19.25 + 81 + 19.25 + 81 = 200.5.
TEST_F(CategoryViewTest, TilesStandThreeToARowWithEqualGaps) {
    auto grid = CategoryView::create(CGRectMake(0, 0, 320, 416));
    struct Case {
        int items;
        double contentHeight;
    };
    // gap = (320 - 243) / 4 = 19.25; no items still leaves gap + 81.
    const Case cases[] = {{0, 100.25}, {3, 100.25}, {4, 200.5}, {7, 300.75}};
    // The cases end with 7 items, and the position loop below relies on that last setup leaving
    // seven tiles.
    for (const Case& c : cases) {
        grid->setup(categories(c.items));
        EXPECT_EQ(grid->itemViews().size(), static_cast<size_t>(c.items));
        EXPECT_DOUBLE_EQ(grid->contentSize().height, c.contentHeight) << c.items;
        EXPECT_EQ(grid->contentSize().width, 320);
    }
    // x = gap + column × (81 + gap), which gives 19.25, 19.25 + 100.25 = 119.5 and 119.5 + 100.25
    // = 219.75.
    const double xs[] = {19.25, 119.5, 219.75};
    for (size_t i = 0; i < 7; ++i) {
        const CGRect f = grid->itemViews()[i]->frame();
        EXPECT_DOUBLE_EQ(f.origin.x, xs[i % 3]) << i;
        // For example, i = 4 is row 1, so its y is 19.25 + 100.25 = 119.5.
        EXPECT_DOUBLE_EQ(f.origin.y, 19.25 + (i / 3) * 100.25) << i;
        EXPECT_EQ(f.size.width, 81);
        // Tags run 0..n-1 in item order, which is the index the tap test below passes through
        // tapItem.
        EXPECT_EQ(grid->itemViews()[i]->tag(), static_cast<int>(i));
        EXPECT_EQ(grid->itemViews()[i]->titleStyle(), 1);
    }
    // A new load replaces every tile.
    grid->setup(categories(2));
    // Counting the image subviews shows the old seven tiles were taken out of the view itself, not
    // just dropped from itemViews.
    int tilesShown = 0;
    for (const auto& sub : grid->subviews())
        tilesShown += std::dynamic_pointer_cast<common::ext::BImageView>(sub) != nullptr;
    EXPECT_EQ(tilesShown, 2);
}

TEST_F(CategoryViewTest, ALoadFillsTheGridAndClosesTheHeader) {
    auto tab = openTab(R"({"id":"category","title":"分类"})");
    auto grid = tab->categoryView();
    // With no "api" in the config, the grid uses the default category address.
    EXPECT_EQ(grid->api(), categoryApi());
    ASSERT_EQ(grid->itemViews().size(), 5u);
    EXPECT_EQ(grid->itemViews()[1]->titleLabel()->text(), "电视剧");
    EXPECT_EQ(grid->itemViews()[0]->imageURL(), backend_.origin() + "/pic/vc1.png");
    EXPECT_EQ(grid->pullDownView()->state(), 5);
    // The pull test shows an inset of 60 while loading, so 0 here means the header has closed
    // again.
    EXPECT_EQ(grid->contentInset().top, 0);
    // The tiles' pictures arrive through the cache.
    EXPECT_TRUE(pumpUntil([&] { return grid->itemViews()[0]->imgView()->image() != nullptr; }, 10));
    // A configured list address wins.
    auto own = openTab(R"({"id":"category","api":{"list":")" + categoryApi("?shape=object") + R"("}})");
    // The configured list address is used as given, query included.
    EXPECT_EQ(own->categoryView()->api(), categoryApi("?shape=object"));
}

TEST_F(CategoryViewTest, OnlyAPullPastTheHeaderStartsALoad) {
    auto grid = openTab(R"({"id":"category"})")->categoryView();
    // Forgets the tab's first load so that only loads started by the pulls below are counted.
    backend_.clearRequests();
    // A pull of 65 stays short of the threshold: no request starts and the header only changes
    // state. The later pull of 70 crosses it.
    ASSERT_TRUE(Automation::dragScrollView(grid, CGPointMake(0, -65)));
    EXPECT_FALSE(grid->request());
    EXPECT_EQ(grid->pullDownView()->state(), 1);
    ASSERT_TRUE(Automation::dragScrollView(grid, CGPointMake(0, -70)));
    ASSERT_TRUE(grid->request());
    EXPECT_EQ(grid->pullDownView()->state(), 4);
    EXPECT_EQ(grid->contentInset().top, 60);
    ASSERT_TRUE(finished(grid->request()));
    int categoryLoads = 0;
    const platform::ArrayRef requests = backend_.requests();
    // Exactly one request path containing category.php shows the pull started a single load.
    for (const Value& entry : *requests) categoryLoads += entry["path"].str().find("category.php") != std::string::npos;
    EXPECT_EQ(categoryLoads, 1);
    EXPECT_EQ(grid->pullDownView()->state(), 5);
}

TEST_F(CategoryViewTest, AFailedOrUnusableLoadKeepsTheTilesAndEndsTheHeaderAsFailed) {
    auto grid = openTab(R"({"id":"category"})")->categoryView();
    ASSERT_EQ(grid->itemViews().size(), 5u);
    // Holding the first tile checks that the tiles are kept identical, not merely rebuilt to the
    // same count.
    const auto firstTile = grid->itemViews()[0];
    struct Case {
        const char* name;
        std::string api;
        const char* fault;
        bool message;
    };
    // The refused case targets port 1 on loopback, so the connection fails. The object-shaped
    // reply loads without error but is no list, and only the two transport or parse failures show
    // the network message.
    const Case cases[] = {
        {"not JSON", categoryApi("?page=2"), "nonjson", true},
        {"not an array", categoryApi("?shape=object"), "none", false},
        {"refused", "http://127.0.0.1:1/tarn/api2/mod/vod/category.php", "none", true},
    };
    for (const Case& c : cases) {
        // Fades out and pumps away any earlier overlay, so the message check sees only this case's
        // overlay.
        common::ext::BIndicator::fadeOutWithDelay(0);
        tvapp::test::pumpPending();
        backend_.setFault(c.fault);
        grid->setApi(c.api);
        // setApi starts a load. The refused case may already have ended and left no request, so
        // either outcome passes.
        ASSERT_TRUE(finished(grid->request()) || !grid->request()) << c.name;
        ASSERT_TRUE(pumpUntil([&] { return grid->pullDownView()->state() == 6; }, 10)) << c.name;
        EXPECT_EQ(grid->itemViews().size(), 5u) << c.name;
        EXPECT_EQ(grid->itemViews()[0], firstTile) << c.name;
        EXPECT_EQ(grid->contentInset().top, 0) << c.name;
        const std::string shown = textsIn(common::ext::BIndicator::currentOverlay());
        EXPECT_EQ(shown.find("There is no available network connection!") != std::string::npos, c.message)
            << c.name << ": " << shown;
    }
    // Restores the backend's normal replies after the last case.
    backend_.setFault("none");
}

TEST_F(CategoryViewTest, ATileTellsTheOwnerItsItemAndAStrayTagDoesNothing) {
    auto grid = CategoryView::create(CGRectMake(0, 0, 320, 416));
    auto recorder = std::make_shared<CategoryRecorder>();
    grid->setActionDelegate(recorder);
    grid->setup(categories(4));
    // Tile index 3 is the fourth item, so the owner must receive "类 4".
    grid->tapItem(grid->itemViews()[3].get());
    ASSERT_EQ(recorder->selected.size(), 1u);
    EXPECT_EQ(recorder->selected[0]->get("title").str(), "类 4");
    auto stray = UIView::create(CGRectZero);
    // With four items, tag 4 is one past the end, and -1 and 99 are out of range. Neither these
    // nor a null sender may reach the owner.
    for (int tag : {4, -1, 99}) {
        stray->setTag(tag);
        grid->tapItem(stray.get());
    }
    grid->tapItem(nullptr);
    EXPECT_EQ(recorder->selected.size(), 1u);
}

TEST_F(CategoryViewTest, ACategoryOpensItsListWithItsAddressesColourAndTitle) {
    auto tab = openTab(R"({"id":"category","color":"#c2762c","hasSubCate":true})");
    const std::string base = backend_.apiBase();
    struct Case {
        const char* item;
        std::string list;
        std::optional<std::string> type;
    };
    // The list address escapes the item id into query.php?cid=. The type address carries the tab's
    // own id "category", not the item's. An item with its own "list" and "type" overrides both.
    const Case cases[] = {
        {R"({"id":"7","title":"电影"})", base + "/mod/vod/query.php?cid=7",
         base + "/mod/vod/category.php?type=&cid=category"},
        // Escaped once.
        {R"({"id":"a b&c","title":"综艺"})", base + "/mod/vod/query.php?cid=a%20b%26c",
         base + "/mod/vod/category.php?type=&cid=category"},
        {R"({"id":"3","title":"动漫","list":"http://other.invalid/list.php","type":"http://other.invalid/type.php"})",
         "http://other.invalid/list.php", "http://other.invalid/type.php"},
    };
    for (const Case& c : cases) {
        // Popping to the root first makes the top screen the list pushed by this case.
        tab->navigationController()->popToRootViewControllerAnimated(false);
        tab->categoryViewDidSelected(*tab->categoryView(), json(c.item).dict());
        auto list = std::dynamic_pointer_cast<app::vod::VodListViewController>(
            tab->navigationController()->topViewController());
        ASSERT_TRUE(list) << c.item;
        EXPECT_EQ(list->config()->listApi(), c.list) << c.item;
        EXPECT_EQ(list->config()->typeApi(), c.type) << c.item;
        EXPECT_EQ(list->config()->color(), tab->config()->color());
        EXPECT_EQ(list->title(), json(c.item)["title"].str());
    }
    // Without "hasSubCate" there are no sub-category tabs.
    auto plain = openTab(R"({"id":"category"})");
    plain->categoryViewDidSelected(*plain->categoryView(), json(R"({"id":"7"})").dict());
    auto list =
        std::dynamic_pointer_cast<app::vod::VodListViewController>(plain->navigationController()->topViewController());
    ASSERT_TRUE(list);
    // Without "hasSubCate", the list gets no type address at all, even though the tab still has
    // one of its own.
    EXPECT_FALSE(list->config()->typeApi());
    EXPECT_EQ(plain->typeApi(), base + "/mod/vod/category.php?type");
}

}  // namespace
