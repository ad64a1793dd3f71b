// The video module: its tabs over a window of their own against the fixture backend: the
// category grid, the "more" list, a category's video list, the recommended tab with its
// carousel, the history with two videos, a video's detail screen, and the empty favourites.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Automation.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UIWindow.h"
#include "src/app/core/AppConf.h"
#include "src/app/media/Media.h"
#include "src/app/media/views/MediaHotView.h"
#include "src/app/vod/VodCategoryViewController.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodFavViewController.h"
#include "src/app/vod/VodHistoryViewController.h"
#include "src/app/vod/VodRecommendViewController.h"
#include "src/app/vod/VodRootViewController.h"
#include "src/app/vod/VodTableViewCell.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/BIndicator.h"
#include "src/common/ext/TabBarMoreViewController.h"
#include "src/common/ext/TableCell.h"
#include "src/common/ext/TableView.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/json/JSONDeserializing.h"
#include "tools/fixture-backend/FixtureBackend.h"
#include "tools/gallery/GalleryEntry.h"

namespace tools::gallery {

namespace {

using namespace platform::ui;
using platform::Value;

// Holds the tab root and its window for the whole run, so every entry after the first can reach
// them. The prepare steps below call `root` without a null check, so vod-category-grid must run
// before any of them.
struct VodStage {
    // Created by vod-category-grid. Every later entry selects a tab on it.
    std::shared_ptr<app::vod::VodRootViewController> root;
    // Holds the window that Automation::showRootViewController returned, so the shown window stays
    // alive between entries.
    std::shared_ptr<UIWindow> window;
};

VodStage& vodStage() {
    // The static binds the reference on the first call only, so every entry and helper here works
    // on the same stage.
    static auto& s = galleryKeep<VodStage>();
    return s;
}

// The module's configuration as the fixture configuration has it, on this backend.
app::core::AppConfRef vodGalleryConfig(const std::string& base) {
    // The entries below rely on this channel order. Tab 0 is the category channel, 1 is recommend,
    // 3 is movie and 4 is history, and the "more" entry expects a two-row list at index 5.
    std::string text = R"({"id":"vod","title":"点播","color":"#c2762c","hasSubCate":true,"channels":[
        {"id":"category","title":"分类","tabName":"分类","icon":"vod"},
        {"id":"recommend","title":"推荐","tabName":"推荐","logo":"news"},
        {"id":"rank","title":"排行","tabName":"排行","icon":"vod_rank","api":{"list":"${BASE}/mod/vod/query.php?q=rank"}},
        {"id":"movie","title":"电影","tabName":"电影","icon":"live",
         "api":{"list":"${BASE}/mod/vod/query.php?cid=1","hot":"${BASE}/mod/vod/query.php?cid=1&hot=1"}},
        {"id":"history","title":"观看记录","tabName":"记录","icon":"weather"},
        {"id":"series","title":"电视剧","tabName":"电视剧","icon":"${BASE}/mod/vod/icon/series.png",
         "api":{"list":"${BASE}/mod/vod/query.php?cid=2"}},
        {"id":"favorite","title":"我的收藏","tabName":"收藏","icon":"${BASE}/mod/vod/icon/favorite.png"}]})";
    for (size_t at = text.find("${BASE}"); at != std::string::npos; at = text.find("${BASE}"))
        text.replace(at, 7, base);
    // Parses the substituted text into an object and wraps it as the module's configuration, the
    // same way a configuration from the server would be built.
    return app::core::AppConf::create(common::json::deserializing::objectFromJSONString(text));
}

// Returns the top screen of tab `tab` cast to S. It returns null when the stage has no root yet,
// when the index is past the tabs, when the tab is not a navigation controller, or when its top
// screen is another class. Ready checks call it on every poll, so a null only means "not yet".
template <class S>
std::shared_ptr<S> vodTop(size_t tab) {
    const auto& root = vodStage().root;
    if (!root || tab >= root->viewControllers().size()) return nullptr;
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(root->viewControllers()[tab]);
    return navigation ? std::dynamic_pointer_cast<S>(navigation->topViewController()) : nullptr;
}

// Ready checks require this, so that no picture is taken while a BIndicator overlay covers the
// screen.
bool vodNoOverlay() { return !common::ext::BIndicator::currentOverlay(); }

// The list's first rows show their own pictures.
bool vodRowsPictured(const std::shared_ptr<app::vod::VodListViewController>& list, int firstRow) {
    // Two rows are checked from firstRow, so the table needs at least firstRow + 2 rows. For
    // example, with firstRow 1 it needs three rows or more, and rows 1 and 2 are examined.
    if (!list || !list->tableView() || list->tableView()->numberOfRowsInSection(0) <= firstRow + 1) return false;
    for (int row = firstRow; row < firstRow + 2; ++row) {
        auto cell = std::dynamic_pointer_cast<app::vod::VodTableViewCell>(
            list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        // A cell counts as pictured only once it has a local image path. A missing cell or missing
        // path keeps the check false, and the next poll tries again.
        if (!cell || !cell->imgLocalPath()) return false;
    }
    return true;
}

bool vodCarouselPictured(const std::shared_ptr<app::vod::VodListViewController>& list) {
    const auto hot = list ? list->hotView() : nullptr;
    // Only the second image view's picture is checked, so a carousel with fewer than two image
    // views never counts as pictured.
    return hot && hot->imgViews().size() > 1 && hot->imgViews()[1]->image();
}

// Adds one entry to the video history group, then writes the watch time into data4 and the seconds
// into data3 of the stored row.
void vodAddHistory(const char* sid, const char* title, const std::string& pic, const char* time, double seconds) {
    using app::media::Media;
    auto item = platform::Dictionary::of({{"sid", sid}, {"title", title}, {"pic", pic}});
    // Continues only when exactly one item was added. If nothing was added, the time and seconds
    // are not written.
    if (Media::addMedias(platform::Array::of({Value(item)}), app::media::kVideoHistoryGroup) != 1) return;
    // Finds the stored row again by sid to get its media id, which setMediaField needs.
    if (const auto row = Media::getHistoryVideoBySid(sid)) {
        (void)Media::setMediaField("data4", Value(time), row->mediaId());
        (void)Media::setMediaField("data3", Value(seconds), row->mediaId());
    }
}

}  // namespace

// Each entry pairs a name with a prepare step and a ready check. The entries build on one another
// in list order: the first creates the root, and each later one switches tabs on it or pushes onto
// a tab.
EntryList vodEntries(tools::fixture::FixtureBackend& backend) {
    EntryList entries;
    entries.push_back({"vod-category-grid",
                       [&backend] {
                           // Clears any fault an earlier module left on the backend, so the loads
                           // here get normal replies.
                           backend.setFault(tools::fixture::Fault::None);
                           vodStage().root = app::vod::VodRootViewController::create();
                           // The configuration must be set before the root is shown, because its
                           // tabs come from the channels.
                           vodStage().root->setConfig(vodGalleryConfig(backend.baseUrl()));
                           vodStage().window = Automation::showRootViewController(vodStage().root);
                       },
                       [] {
                           auto category = vodTop<app::vod::VodCategoryViewController>(0);
                           // The grid must show exactly five tiles, and each must already have its
                           // picture.
                           if (!category || !category->categoryView() ||
                               category->categoryView()->itemViews().size() != 5)
                               return false;
                           for (const auto& tile : category->categoryView()->itemViews())
                               if (!tile->imgView()->image()) return false;
                           return vodNoOverlay();
                       }});
    // Index 5 is expected to be the "more" list; its ready check looks for two rows, each with an
    // icon image.
    entries.push_back({"vod-more-list", [] { vodStage().root->setSelectedIndex(5); },
                       [] {
                           auto more = vodTop<common::ext::TabBarMoreViewController>(5);
                           // Any other row count means the tab bar did not split the channels as
                           // expected. In that case the check fails until the wait runs out.
                           if (!more || !more->tableView() || more->tableView()->numberOfRowsInSection(0) != 2)
                               return false;
                           for (int row = 0; row < 2; ++row) {
                               auto cell =
                                   more->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
                               if (!cell || !cell->imageView()->image()) return false;
                           }
                           return true;
                       }});
    entries.push_back({"vod-video-list", [] { vodStage().root->setSelectedIndex(3); },
                       [] {
                           auto list = vodTop<app::vod::VodListViewController>(3);
                           // Checks rows 1 and 2 of the movie list and the second carousel
                           // picture.
                           return vodRowsPictured(list, 1) && vodCarouselPictured(list);
                       }});
    entries.push_back({"vod-recommend-carousel", [] { vodStage().root->setSelectedIndex(1); },
                       [] {
                           auto recommend = vodTop<app::vod::VodRecommendViewController>(1);
                           // Uses the same two checks on the recommend tab as on the movie list.
                           return vodRowsPictured(recommend, 1) && vodCarouselPictured(recommend);
                       }});
    entries.push_back(
        {"vod-history-two-rows",
         [&backend] {
             // The picture addresses point at the backend's loopback port, so the thumbnails load
             // from the fixtures.
             const std::string origin = "http://127.0.0.1:" + std::to_string(backend.port());
             // Two history rows are written before the tab opens, so the history screen reads both
             // when it loads.
             vodAddHistory("vc1-2", "视频 c1-2", origin + "/pic/vc1-2-small.png", "2026-12-12 20:15:00", 1510);
             vodAddHistory("vrec-1", "视频 rec-1", origin + "/pic/vrec-1-small.png", "2026-12-11 09:00:00", 75);
             // Index 4 is the history channel.
             vodStage().root->setSelectedIndex(4);
         },
         [] {
             auto history = vodTop<app::vod::VodHistoryViewController>(4);
             // Exactly two rows are expected, one per vodAddHistory call above. A third row left
             // from an earlier entry would fail this check.
             if (!history || !history->tableView() || history->tableView()->numberOfRowsInSection(0) != 2) return false;
             // Both rows with their own pictures.
             const auto placeholder = UIImage::imageNamed("thumbnail");
             for (int row = 0; row < 2; ++row) {
                 auto cell = std::dynamic_pointer_cast<common::ext::TableCell>(
                     history->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
                 // A cell still showing the "thumbnail" placeholder counts as not yet loaded.
                 if (!cell || !cell->imgView()->image() || cell->imgView()->image() == placeholder) return false;
             }
             return true;
         }});
    entries.push_back({"vod-detail",
                       [] {
                           // Returns to the movie tab and taps its second row. The detail screen
                           // is pushed onto that tab's navigation controller, which is why the
                           // ready check looks at tab 3 again.
                           vodStage().root->setSelectedIndex(3);
                           if (auto list = vodTop<app::vod::VodListViewController>(3))
                               (void)Automation::tapRow(list->tableView(), 1);
                       },
                       [] {
                           auto detail = vodTop<app::vod::VodDetailViewController>(3);
                           // Ready once the detail's image view has its picture and no overlay is
                           // up.
                           return detail && detail->imgView && detail->imgView->image() && vodNoOverlay();
                       }});
    entries.push_back({"vod-favorites-empty",
                       [] {
                           // viewFav is called on the recommend screen, so the favourites screen
                           // lands on tab 1's navigation controller.
                           vodStage().root->setSelectedIndex(1);
                           if (auto recommend = vodTop<app::vod::VodRecommendViewController>(1))
                               recommend->viewFav(nullptr);
                       },
                       [] {
                           auto favorites = vodTop<app::vod::VodFavViewController>(1);
                           // With nothing stored as a favourite, the check waits for the
                           // favourites screen to be on top and to hold an indicator view.
                           return favorites && favorites->indicatorView();
                       }});
    return entries;
}

}  // namespace tools::gallery
