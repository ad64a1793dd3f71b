#pragma once
// WeiboTextViewController: one status in full. Below the author's header (a tap opens the
// profile) a scrolling column shows the text, then its picture or the forwarded status (its
// text alone, no author, in a box, with its picture), two buttons "评论:n" (the comments) and
// "转发:n" (the forward screen), and the time and source. The status is loaded again from the
// mirror each time the screen appears, under one pool key, so the counts are current; a
// failed load leaves what is shown. Pictures come only from http(s) addresses. Main thread only.
#include <memory>

#include "platform/foundation/Value.h"
#include "src/common/ext/AppBaseViewController.h"

namespace platform::ui {
class UIScrollView;
}

namespace app::weibo {

class WeiboUserHeaderView;

inline constexpr const char* kWeiboStatusRequestKey = "RequestStatus";

class WeiboTextViewController : public common::ext::AppBaseViewController {
public:
    // initWithStatus:
    static std::shared_ptr<WeiboTextViewController> create(platform::Value status);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void loadContent();
    // Keeps the status and rebuilds the column.
    void setStatus(const platform::Value& status);
    void viewUserInfo();
    void comment();
    void repost();

    const platform::Value& status() const noexcept { return status_; }
    const std::shared_ptr<WeiboUserHeaderView>& header() const noexcept { return header_; }
    const std::shared_ptr<platform::ui::UIScrollView>& scrollView() const noexcept { return scrollView_; }

    std::string className() const override { return "WeiboTextViewController"; }

private:
    // Each places its part under `top` and answers the y of the buttons.
    double placePicture(const platform::Value& record, double top);
    double placeForwarded(const platform::Value& forwarded, double top, double textLeft, double textWidth);

    platform::Value status_;
    std::shared_ptr<WeiboUserHeaderView> header_;
    std::shared_ptr<platform::ui::UIScrollView> scrollView_;
};

}  // namespace app::weibo
