#pragma once
// MediaHotView: the auto-scrolling carousel of "hot" items above a list. The items are the
// rows of the group of its address (the MD5 of "hot:" and `api`, so a list on the same address
// keeps a group of its own), refilled from the network by reload, which has the delegate (its
// screen) load the list (the carousel starts no load of its own; only its pictures come through
// the download cache); a failed load still shows the stored items.
//
// Pages: a copy of the last item, the items in order, a copy of the first, so scrolling past
// either end jumps without animation to the real page. Page n (1 to pageCount) shows item n-1;
// the carousel opens on page 1. A repeating 6-second timer moves one page on; it holds the view
// weakly and stops in stopTimer, when the view leaves its window (it starts again when the view
// comes back) and when the view goes away.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/media/Media.h"

namespace platform {
class OperationQueue;
}
namespace platform::ui {
class UIGestureRecognizer;
class UIImageView;
class UILabel;
}  // namespace platform::ui
namespace common::http {
class HttpRequest;
}

namespace app::media {

class MediaHotView;

// The carousel's owner; held weakly.
class MediaHotViewDelegate {
public:
    virtual ~MediaHotViewDelegate() = default;
    virtual void mediaHotViewDidSelectedItem(MediaHotView& view, const MediaRef& item) {
        (void)view;
        (void)item;
    }
    // reload: starts the load of the hot list at `api` into the group `gid` and answers its
    // request; the end goes to view.setup (success) or view.hotListFailed. A delegate that loads
    // nothing answers null.
    virtual std::shared_ptr<common::http::HttpRequest> mediaHotViewLoadHotList(MediaHotView& view,
                                                                               const std::string& api,
                                                                               const std::optional<std::string>& gid) {
        (void)view;
        (void)api;
        (void)gid;
        return nullptr;
    }
};

class MediaHotView : public platform::ui::UIView, public platform::ui::UIScrollViewDelegate {
public:
    static constexpr double kScrollInterval = 6.0;

    static std::shared_ptr<MediaHotView> create(const platform::ui::CGRect& frame) { return make<MediaHotView>(frame); }
    ~MediaHotView() override;
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Takes only an http(s) address; the address it already has changes nothing.
    void setApi(const std::optional<std::string>& api);
    const std::optional<std::string>& api() const noexcept { return api_; }
    const std::optional<std::string>& gid() const noexcept { return gid_; }
    // Has the delegate load the hot list again (the running load is cancelled), then setup.
    void reload();
    // A failed hot-list load: logged, then setup from the stored items.
    void hotListFailed(const platform::ErrorRef& error);
    // Rebuilds the pages from the stored items and starts the timer when there are any.
    void setup();
    void stopTimer();
    void setBottomLineColor(platform::ui::UIColorRef color);
    const platform::ui::UIColorRef& bottomLineColor() const noexcept { return bottomLineColor_; }

    std::shared_ptr<MediaHotViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MediaHotViewDelegate>& delegate) { delegate_ = delegate; }

    // The item index shown on the current page.
    int getCurVideoIndex() const;
    void updateDesc();
    // Settles the page from the offset, jumping from a copy page to its real page.
    void updateScrollOffset();
    // The timer's step: settle, then scroll one page on, animated.
    void scrollByInterval();
    void tapImg(platform::ui::UIGestureRecognizer* recognizer);

    void scrollViewDidScroll(platform::ui::UIScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ui::UIScrollView& scrollView) override;
    void didMoveToWindow() override;

    const std::shared_ptr<platform::ui::UIScrollView>& scrollView() const noexcept { return scrollView_; }
    const std::shared_ptr<platform::ui::UILabel>& descLabel() const noexcept { return descLabel_; }
    const std::shared_ptr<platform::ui::UILabel>& pageLabel() const noexcept { return pageLabel_; }
    const std::vector<std::shared_ptr<platform::ui::UIImageView>>& imgViews() const noexcept { return imgViews_; }
    const std::vector<MediaRef>& mediaList() const noexcept { return mediaList_; }
    int pageCount() const noexcept { return pageCount_; }
    int curPageNo() const noexcept { return curPageNo_; }
    const std::shared_ptr<common::http::HttpRequest>& request() const noexcept { return request_; }
    const platform::TimerRef& timer() const noexcept { return timer_; }
    const std::shared_ptr<platform::ui::UIView>& lineView() const noexcept { return lineView_; }

    std::string className() const override { return "MediaHotView"; }

private:
    void addItem(int index, int page);
    void loadImgs();
    void showPictureFile(const std::shared_ptr<platform::ui::UIImageView>& view, const std::string& path);
    void startTimer();
    void cancelRequest();
    platform::ui::CGFloat pageWidth() const;
    void scrollToPage(int page, bool animated);

    std::weak_ptr<MediaHotViewDelegate> delegate_;
    std::shared_ptr<platform::ui::UIScrollView> scrollView_;
    std::shared_ptr<platform::ui::UILabel> descLabel_;
    std::shared_ptr<platform::ui::UILabel> pageLabel_;
    std::shared_ptr<platform::ui::UIView> lineView_;
    std::vector<std::shared_ptr<platform::ui::UIImageView>> imgViews_;
    std::vector<MediaRef> mediaList_;
    std::shared_ptr<platform::OperationQueue> queue_;
    std::vector<std::weak_ptr<common::http::HttpRequest>> pictureLoads_;
    // The pages' pictures being decoded: dropped with the pages (setup) or the view.
    std::vector<std::shared_ptr<void>> pictureDecodes_;
    std::shared_ptr<common::http::HttpRequest> request_;
    platform::TimerRef timer_;
    platform::ui::UIColorRef bottomLineColor_;
    std::optional<std::string> api_;
    std::optional<std::string> gid_;
    int pageCount_ = 0;
    int curPageNo_ = 0;
};

}  // namespace app::media
