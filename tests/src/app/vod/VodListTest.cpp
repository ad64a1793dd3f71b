// The video lists against the fixture backend: video rows and their pictures, the carousel
// row, what a row, a carousel page and a picture button open, the recommended tab whose
// carousel shares its list's address, and the favourites list on the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/foundation/OperationQueue.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationItem.h"
#include "src/app/media/Media.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/media/views/MediaHotView.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodFavViewController.h"
#include "src/app/vod/VodListViewController.h"
#include "src/app/vod/VodRecommendViewController.h"
#include "src/app/vod/VodTableViewCell.h"
#include "src/common/ext/BTableDragView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUILabel.h"
#include "tests/src/app/vod/VodFixture.h"

namespace {

using app::media::Media;
using app::vod::VodListViewController;
using app::vod::VodTableViewCell;
using namespace platform::ui;
using platform::Value;
using tvapp::test::pumpUntil;

class VodListTest : public app::vod::test::VodFixture {
protected:
    template <class S>
    std::shared_ptr<S> openList(std::shared_ptr<S> screen, const std::string& config) {
        if (!config.empty()) screen->setConfig(conf(config));
        show(screen);
        return screen;
    }
    // Waits for the page and, when there is one, the carousel.
    void settle(const std::shared_ptr<VodListViewController>& list) {
        EXPECT_TRUE(finished(list->requestForKey(app::media::kLoadMediasKey)));
        if (list->hotView()) {
            EXPECT_TRUE(
                pumpUntil([&] { return !list->hotView()->request() || list->hotView()->request()->isFinished(); }, 10));
        }
        tvapp::test::pumpPending();
    }
    // Waits until no picture of the screen is on its way: the table's row pictures and the
    // carousel's pages (each of them shows its picture once it came).
    void settlePictures(const std::shared_ptr<VodListViewController>& list) {
        EXPECT_TRUE(pumpUntil(
            [&] {
                const auto& queue = list->tableView()->queue();
                if (queue && queue->operationCount() > 0) return false;
                if (!list->hotView()) return true;
                const auto& pages = list->hotView()->imgViews();
                return std::all_of(pages.begin(), pages.end(),
                                   [](const auto& page) { return page->image() != nullptr; });
            },
            10))
            << "pictures still on their way after 10 s";
        tvapp::test::pumpPending();
    }
    static std::shared_ptr<VodTableViewCell> cellAt(const std::shared_ptr<VodListViewController>& list, int row) {
        return std::dynamic_pointer_cast<VodTableViewCell>(
            list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    std::shared_ptr<app::media::VodPlayerController> presentedPlayer() const {
        for (const auto& screen : Automation::presentationStack())
            if (auto player = std::dynamic_pointer_cast<app::media::VodPlayerController>(screen)) return player;
        return nullptr;
    }
    static constexpr const char* kMovie =
        R"({"id":"movie","title":"电影","color":"#c2762c","api":{"list":"${BASE}/mod/vod/query.php?cid=1",
            "hot":"${BASE}/mod/vod/query.php?cid=1&hot=1"}})";
};

TEST_F(VodListTest, RowsShowVideosAndOpenTheirDetailWhileTheCarouselRowOpensNothing) {
    auto list = openList(VodListViewController::create(), kMovie);
    settle(list);
    ASSERT_TRUE(list->hasHotMedia());
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1 + 10 + 1);
    auto cell = cellAt(list, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel->text(), "视频 c1-1");
    EXPECT_EQ(cell->introLabel->text(), "第 1 个视频的简介。");
    EXPECT_EQ(cell->noteLabel->text(), "时长 0:04") << "the served clip's length";
    EXPECT_EQ(cell->imgButton->tag(), 1);

    // The carousel row takes no selection (its pages take the taps).
    EXPECT_FALSE(list->willSelectRowAtIndexPath(*list->tableView(), NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(Automation::tapRow(list->tableView(), 2));
    auto detail =
        std::dynamic_pointer_cast<app::vod::VodDetailViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->media()->title(), "视频 c1-2");
}

TEST_F(VodListTest, ACarouselPageOpensItsItemAndAPictureButtonPlaysItsRow) {
    auto list = openList(VodListViewController::create(), kMovie);
    settle(list);
    auto hot = list->hotView();
    ASSERT_TRUE(hot);
    ASSERT_EQ(hot->pageCount(), 3);
    // Page 1 shows the first hot item.
    ASSERT_TRUE(Automation::tapView(hot->imgViews()[1]));
    ASSERT_TRUE(pumpUntil([&] { return list->navigationController()->topViewController() != list; }, 5));
    auto detail =
        std::dynamic_pointer_cast<app::vod::VodDetailViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->media()->sid(), "vc1hot-1");
    list->navigationController()->popToRootViewControllerAnimated(false);

    for (int row : {1, 3}) {
        auto cell = cellAt(list, row);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(Automation::tapView(cell->imgButton)) << row;
        auto player = presentedPlayer();
        ASSERT_TRUE(player) << row;
        EXPECT_EQ(player->media()->title(), "视频 c1-" + std::to_string(row)) << row;
        list->dismissViewControllerAnimated(false);
        tvapp::test::pumpPending();
    }
    // A tag past the rows shown plays nothing.
    auto stray = UIButton::buttonWithType(UIButtonTypeCustom);
    stray->setTag(40);
    list->play(stray.get());
    EXPECT_FALSE(presentedPlayer());
}

TEST_F(VodListTest, RowPicturesArriveAndAreKeptWithTheirItems) {
    auto list = openList(VodListViewController::create(), kMovie);
    settle(list);
    auto cell = cellAt(list, 1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(pumpUntil([&] { return cell->imgLocalPath().has_value(); }, 10));
    // The 8 x 8 picture fills the button.
    const auto shown = cell->imgButton->imageForState(UIControlStateNormal);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size().width, cell->imgButton->bounds().size.width);
    const int mediaId = cell->media()->mediaId();
    EXPECT_EQ(Media::getFieldValue("data5", mediaId), cell->imgLocalPath());
    // Shown again, the rows read their kept files and ask the network for nothing: once every
    // picture asked for has come (the other rows' too), none is asked for again.
    settlePictures(list);
    backend_.clearRequests();
    list->tableView()->reloadData();
    tvapp::test::pumpPending();
    EXPECT_EQ(cellAt(list, 1)->imgLocalPath(), Media::getFieldValue("data5", mediaId));
    EXPECT_EQ(backend_.requests()->count(), 0u) << Value(backend_.requests()).description();
}

TEST_F(VodListTest, TheRecommendedCarouselKeepsItsOwnGroupSoASecondPageSurvivesIt) {
    auto recommend = openList(app::vod::VodRecommendViewController::create(), "");
    settle(recommend);
    const std::string address = backend_.apiBase() + "/mod/vod/query.php?q=recommend";
    EXPECT_EQ(recommend->listApi(), address);
    EXPECT_EQ(recommend->hotApi(), address);
    ASSERT_TRUE(recommend->hotView());
    EXPECT_NE(recommend->hotView()->gid(), recommend->gid());
    EXPECT_TRUE(recommend->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(recommend->navigationItem()->rightBarButtonItem());

    recommend->loadMore();
    settle(recommend);
    ASSERT_EQ(Media::getMediaCount(*recommend->gid()), 14);
    // The carousel loads again (a pull-down, a new cell): the list keeps both pages.
    recommend->hotView()->reload();
    ASSERT_TRUE(finished(recommend->hotView()->request()));
    EXPECT_EQ(Media::getMediaCount(*recommend->gid()), 14);
    EXPECT_EQ(recommend->tableView()->numberOfRowsInSection(0), 1 + 14);

    // With type tabs there is no default carousel; the favourites open with the actions.
    auto typed = app::vod::VodRecommendViewController::create();
    typed->setConfig(conf(R"({"id":"recommend","api":{"type":"${BASE}/mod/vod/category.php?type"}})"));
    EXPECT_FALSE(typed->hotApi());
    recommend->setActions(json(R"({"comment":1})"));
    recommend->viewFav(nullptr);
    auto favorites = std::dynamic_pointer_cast<app::vod::VodFavViewController>(
        recommend->navigationController()->topViewController());
    ASSERT_TRUE(favorites);
    EXPECT_TRUE(favorites->actions().isDictionary());
}

TEST_F(VodListTest, FavouritesListTheStoredGroupWithoutTheNetwork) {
    backend_.clearRequests();
    auto empty = openList(app::vod::VodFavViewController::create(), "");
    EXPECT_EQ(empty->title(), "My Favorite");
    EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(empty->tableView()->pullDownView());
    EXPECT_EQ(empty->tableView()->contentInset().top, 0);
    EXPECT_NE(textsIn(empty->indicatorView()).find("You have no favorites yet!"), std::string::npos);

    platform::ArrayRef items = platform::Array::make();
    for (int i = 1; i <= 11; ++i)
        items->add(json(R"({"sid":"f)" + std::to_string(i) + R"(","title":"收藏 )" + std::to_string(i) + R"("})"));
    ASSERT_EQ(Media::addMedias(items, app::media::kVideoFavoriteGroup), 11);
    auto full = openList(app::vod::VodFavViewController::create(), "");
    // Eleven rows and no load-more row: favourites have no pages.
    ASSERT_EQ(full->tableView()->numberOfRowsInSection(0), 11);
    ASSERT_TRUE(cellAt(full, 2));
    EXPECT_EQ(cellAt(full, 2)->titleLabel->text(), "收藏 3");
    EXPECT_FALSE(full->indicatorView());
    // A favourite removed elsewhere is gone when the list shows again.
    ASSERT_TRUE(Media::removeMediaByGid(app::media::kVideoFavoriteGroup, "f1"));
    full->viewWillAppear(false);
    EXPECT_EQ(full->tableView()->numberOfRowsInSection(0), 10);
    EXPECT_EQ(backend_.requests()->count(), 0u);
}

}  // namespace
