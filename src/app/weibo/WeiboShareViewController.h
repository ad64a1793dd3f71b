#pragma once
// WeiboShareViewController: writes to the microblog provider: a new status (post type 0), a
// comment (1) or a forward (2) of `status`. A text view over the keyboard and, under its box, a
// counter of what is left of 140 (sns::clients::sina::sinaTextWeight). "Send" is enabled while
// the text weighs 1 to 140 and, for a comment or a forward, the status has an "id" (without one
// there is nothing to write to). Not logged in, "Send" opens the provider's log-in and sends
// nothing. Sending disables both bar buttons and the text; success ("Post successfull") closes
// the screen, a provider's "error" ("Post fail") or a failure or a reply that is not JSON ("Post
// fail, please check network") makes it editable again with the text kept. A forward without
// text of the caller's starts with "//@name:text". A taller keyboard than 216 (162 in
// landscape) moves the counter up and shortens the text by the difference. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/UITextView.h"
#include "src/app/core/StatusComposer.h"
#include "src/common/ext/XUIViewController.h"

namespace platform::ui {
class UIBarButtonItem;
class UIImageView;
class UILabel;
}  // namespace platform::ui
namespace sns::clients::sina {
class SinaEngine;
}

namespace app::weibo {

inline constexpr int kWeiboPostShare = core::kStatusComposeNew;
inline constexpr int kWeiboPostComment = core::kStatusComposeComment;
inline constexpr int kWeiboPostForward = core::kStatusComposeForward;
inline constexpr const char* kWeiboPostRequestKey = "RequestWeiboPost";

class WeiboShareViewController : public common::ext::XUIViewController,
                                 public platform::ui::UITextViewDelegate,
                                 public core::StatusComposer {
public:
    // init
    static std::shared_ptr<WeiboShareViewController> create();
    // initWithStatus:
    static std::shared_ptr<WeiboShareViewController> create(platform::Value status);
    ~WeiboShareViewController() override;

    int postType() const noexcept { return postType_; }
    // Before the view loads.
    void setPostType(int type) override { postType_ = type; }
    const std::optional<std::string>& content() const noexcept { return content_; }
    void setContent(std::optional<std::string> content) override;
    const platform::Value& status() const noexcept { return status_; }
    const std::shared_ptr<sns::clients::sina::SinaEngine>& sinaEngine();

    void viewDidLoad() override;
    void textViewDidChange(platform::ui::UITextView& textView) override;
    void keyboardChangedNotification(const platform::Notification& notification);
    void setViewsLocationBasedOnInterfaceOrientation(double offset);
    void updateNumLabel();
    void send();
    // The reply, or absent when the request failed or the reply was no JSON.
    void sendFinishedWithReturn(const platform::Value& reply);

    const std::shared_ptr<platform::ui::UITextView>& shareView() const noexcept { return shareView_; }
    const std::shared_ptr<platform::ui::UILabel>& mNumberLabel() const noexcept { return mNumberLabel_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& sendItem() const noexcept { return sendItem_; }
    const std::shared_ptr<platform::ui::UIBarButtonItem>& backItem() const noexcept { return backItem_; }

    std::string className() const override { return "WeiboShareViewController"; }

private:
    void setEditing(bool editing);
    bool hasTarget() const;

    std::shared_ptr<platform::ui::UIImageView> numberLabelBgView_;
    platform::Value status_;
    std::shared_ptr<platform::ui::UITextView> shareView_;
    std::shared_ptr<platform::ui::UILabel> mNumberLabel_;
    std::shared_ptr<platform::ui::UIBarButtonItem> sendItem_, backItem_;
    int postType_ = kWeiboPostShare;
    std::optional<std::string> content_;
    std::shared_ptr<sns::clients::sina::SinaEngine> sinaEngine_;
    platform::NotificationCenter::Token keyboardToken_;
};

}  // namespace app::weibo
