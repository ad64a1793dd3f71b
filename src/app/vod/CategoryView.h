#pragma once
// CategoryView: the grid of video categories, three 81 x 81 tiles (picture with its title
// below) to a row with four equal gaps, loaded from `api` (a JSON array of category
// dictionaries: "icon", "title"), with a pull-down header for refreshing. The grid starts no
// load of its own: its delegate, the screen, loads `api` and hands the outcome back (loaded,
// loadFailed). Each successful load
// replaces all tiles. A failed or unreadable load keeps the tiles, ends the header as failed
// (state 6) and says "There is no available network connection!"; a reply that is not an array
// keeps the tiles and ends the header the same way, without the message.
//
// Pulling past the header's visible height (65) and letting go starts a load; the header then
// stays shown (inset 60, state 4) until the load ends. A tile tap tells the delegate with the
// tile's item; a tag that names no item does nothing. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UIScrollView.h"

namespace common::http {
class HttpRequest;
}
namespace common::ext {
class BImageView;
class BTableDragView;
}  // namespace common::ext

namespace app::vod {

class CategoryView;

// The grid's owner; held weakly.
class CategoryViewDelegate {
public:
    virtual ~CategoryViewDelegate() = default;
    virtual void categoryViewDidSelected(CategoryView& view, const platform::DictRef& item) = 0;
    // reload: starts the load of `api` and answers its request; the reply goes to view.loaded,
    // a failure to view.loadFailed. A delegate that loads nothing answers null.
    virtual std::shared_ptr<common::http::HttpRequest> categoryViewLoadCategories(CategoryView& view,
                                                                                  const std::string& api) {
        (void)view;
        (void)api;
        return nullptr;
    }
};

class CategoryView : public platform::ui::UIScrollView, public platform::ui::UIScrollViewDelegate {
public:
    static constexpr platform::ui::CGFloat kTileSide = 81;
    static constexpr int kTilesPerRow = 3;
    static constexpr double kInsetAnimation = 0.3;

    static std::shared_ptr<CategoryView> create(const platform::ui::CGRect& frame) { return make<CategoryView>(frame); }
    ~CategoryView() override;
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Keeps the address and has it loaded.
    void setApi(std::optional<std::string> api);
    const std::optional<std::string>& api() const noexcept { return api_; }
    // Shows the header loading (when there is one), then reload.
    void startUpdate();
    // Has the delegate load `api`; the running load, if any, is cancelled.
    void reload();
    // A loaded reply: true when it was a category list (and so is kept for later failed loads).
    bool loaded(const platform::Value& json);
    // A failed load: the tiles stay, the header ends as failed, the no-network message shows.
    void loadFailed(const platform::ErrorRef& error);
    // Replaces the tiles by one per item.
    void setup(const platform::ArrayRef& items);
    // The header back to rest: done (state 5) or failed (state 6).
    void uploadFinished();
    void uploadFailed();
    // A tile's tap: its tag names the item.
    void tapItem(platform::ui::UIView* sender);
    // Adds the header (once) or removes it.
    void supportPullDown(bool support);

    void scrollViewDidScroll(platform::ui::UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(platform::ui::UIScrollView& scrollView, bool willDecelerate) override;

    std::shared_ptr<CategoryViewDelegate> actionDelegate() const { return actionDelegate_.lock(); }
    void setActionDelegate(const std::shared_ptr<CategoryViewDelegate>& delegate) { actionDelegate_ = delegate; }
    const platform::ArrayRef& items() const noexcept { return items_; }
    const std::vector<std::shared_ptr<common::ext::BImageView>>& itemViews() const noexcept { return itemViews_; }
    const std::shared_ptr<common::ext::BTableDragView>& pullDownView() const noexcept { return pullDownView_; }
    const std::shared_ptr<common::http::HttpRequest>& request() const noexcept { return request_; }

    std::string className() const override { return "CategoryView"; }

private:
    void endUpdate(int headerState);
    std::shared_ptr<common::ext::BImageView> makeTile(const platform::Value& item, int index);
    void cancelRequest();

    std::weak_ptr<CategoryViewDelegate> actionDelegate_;
    std::shared_ptr<common::ext::BTableDragView> pullDownView_;
    std::shared_ptr<common::http::HttpRequest> request_;
    std::vector<std::shared_ptr<common::ext::BImageView>> itemViews_;
    platform::ArrayRef items_;
    std::optional<std::string> api_;
};

}  // namespace app::vod
