#pragma once
// AvatarView: a status author's picture in a stream row (a BImageView inset 5 on each side,
// corners of 6, clipped). A one-finger tap tells the delegate, with the status it was made
// for. The delegate is held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/UIView.h"

namespace common::ext {
class BImageView;
}

namespace app::weibo {

class AvatarViewDelegate {
public:
    virtual ~AvatarViewDelegate() = default;
    virtual void AvatarViewSelected(const platform::Value& status) = 0;
};

class AvatarView : public platform::ui::UIView {
public:
    // initWithFrame:Dictionary:
    static std::shared_ptr<AvatarView> create(const platform::ui::CGRect& frame, platform::Value status);
    void initWithFrame(const platform::ui::CGRect& frame) override;

    // Shows the picture of an http(s) address; anything else shows none.
    void ImageViewSetWithURL(const std::optional<std::string>& address);
    void toucheinit();

    const std::shared_ptr<common::ext::BImageView>& imageView() const noexcept { return imageView_; }
    const platform::Value& dictionary() const noexcept { return dictionary_; }
    void setDictionary(platform::Value status) { dictionary_ = std::move(status); }
    void setAvatarDelegate(const std::shared_ptr<AvatarViewDelegate>& delegate) { avatarDelegate_ = delegate; }

    std::string className() const override { return "AvatarView"; }

private:
    std::shared_ptr<common::ext::BImageView> imageView_;
    platform::Value dictionary_;
    std::weak_ptr<AvatarViewDelegate> avatarDelegate_;
};

}  // namespace app::weibo
