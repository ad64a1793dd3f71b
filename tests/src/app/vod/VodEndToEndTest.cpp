// The video module end to end against the fixture backend: the module's tabs, a category tile,
// its list, a video's detail, a scripted play to 50 s of 100 that ends, the history tab showing
// that video first, and the next play resuming at 50 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "src/app/media/Media.h"
#include "src/app/media/player/VodPlayerController.h"
#include "src/app/vod/VodCategoryViewController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodHistoryTableCell.h"
#include "src/app/vod/VodHistoryViewController.h"
#include "src/app/vod/VodListViewController.h"
#include "src/app/vod/VodRootViewController.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"
#include "tests/src/app/vod/VodFixture.h"

namespace {

using app::media::Media;
using app::vod::VodRootViewController;
using namespace platform::ui;
using tvapp::test::pumpUntil;

void turn() { platform::RunLoop::current().drain(); }

class VodEndToEndTest : public app::vod::test::VodFixture {
protected:
    std::shared_ptr<app::media::VodPlayerController> presentedPlayer() const {
        for (const auto& screen : Automation::presentationStack())
            if (auto player = std::dynamic_pointer_cast<app::media::VodPlayerController>(screen)) return player;
        return nullptr;
    }
    template <class S>
    static std::shared_ptr<S> top(const UIViewControllerRef& tab) {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(tab);
        return navigation ? std::dynamic_pointer_cast<S>(navigation->topViewController()) : nullptr;
    }
};

TEST_F(VodEndToEndTest, TileCategoryListDetailPlayThenHistoryAndResume) {
    // An older entry, so "first" means something.
    ASSERT_EQ(
        Media::addMedias(platform::Array::of({json(R"({"sid":"old","title":"旧的","data4":"2020-01-01 00:00:00"})")}),
                         app::media::kVideoHistoryGroup),
        1);
    auto root = VodRootViewController::create();
    root->setConfig(conf(R"({"id":"vod","color":"#c2762c","hasSubCate":true,"channels":[
        {"id":"category","title":"分类","tabName":"分类","icon":"vod","hasSubCate":true},
        {"id":"recommend","title":"推荐","tabName":"推荐"},
        {"id":"history","title":"观看记录","tabName":"记录"}]})"));
    showRoot(root);
    auto category = top<app::vod::VodCategoryViewController>(root->viewControllers()[0]);
    ASSERT_TRUE(category);
    ASSERT_TRUE(pumpUntil([&] { return category->categoryView()->itemViews().size() == 5; }, 10));

    // The first tile: its list.
    ASSERT_TRUE(Automation::tapView(category->categoryView()->itemViews()[0]));
    ASSERT_TRUE(
        pumpUntil([&] { return top<app::vod::VodListViewController>(root->viewControllers()[0]) != nullptr; }, 5));
    auto list = top<app::vod::VodListViewController>(root->viewControllers()[0]);
    EXPECT_EQ(list->title(), "电影");
    // The sub-category tabs choose their first options and the list loads for them.
    ASSERT_TRUE(pumpUntil([&] { return list->tableView()->numberOfRowsInSection(0) > 2; }, 10));

    // The second video: its detail, then its play.
    ASSERT_TRUE(Automation::tapRow(list->tableView(), 1));
    auto detail = top<app::vod::VodDetailViewController>(root->viewControllers()[0]);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->titleLabel->text(), "视频 c1-2");
    ASSERT_TRUE(Automation::tapView(detail->imgView));
    turn();
    auto player = presentedPlayer();
    ASSERT_TRUE(player);
    script_->setDuration(100);
    script_->becomePlayable();
    turn();
    script_->setPosition(50);
    script_->finish(MPMovieFinishReasonPlaybackEnded);
    ASSERT_TRUE(pumpUntil([&] { return !presentedPlayer(); }, 5)) << "the player did not close";

    // The history tab: that video first, at 50 s.
    root->setSelectedIndex(2);
    auto history = top<app::vod::VodHistoryViewController>(root->viewControllers()[2]);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->tableView()->numberOfRowsInSection(0), 2);
    auto first = std::dynamic_pointer_cast<app::vod::VodHistoryTableCell>(
        history->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "视频 c1-2");
    EXPECT_EQ(first->introLabel()->text(), "watched: 50秒");

    // Played again from the history: it resumes at 50 s.
    ASSERT_TRUE(Automation::tapRow(history->tableView(), 0));
    turn();
    player = presentedPlayer();
    ASSERT_TRUE(player);
    script_->setDuration(100);
    script_->becomePlayable();
    turn();
    turn();
    const auto& commands = player->player()->commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "seek 50"), commands.end());
}

}  // namespace
