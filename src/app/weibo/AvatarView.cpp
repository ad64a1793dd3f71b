/*
 * Shows a status author's picture inset and rounded inside the view, and turns a tap into a
 * delegate call carrying the status dictionary the view holds.
 */
#include "src/app/weibo/AvatarView.h"

#include "platform/ui/UITapGestureRecognizer.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/BImageView.h"

namespace app::weibo {

using namespace platform::ui;

namespace {

constexpr double kAvatarInset = 5;
constexpr double kAvatarCorner = 6;

}  // namespace

std::shared_ptr<AvatarView> AvatarView::create(const CGRect& frame, platform::Value status) {
    auto view = make<AvatarView>(frame);
    // The status is stored after construction; a tap reads whatever dictionary_ holds at that
    // moment, and setDictionary can replace it later.
    view->dictionary_ = std::move(status);
    return view;
}

void AvatarView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    imageView_ = common::ext::BImageView::create(CGRectInset(bounds(), kAvatarInset, kAvatarInset));
    imageView_->setRadius(kAvatarCorner);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
    auto tap = UITapGestureRecognizer::create(TargetAction(selfAs<AvatarView>(), &AvatarView::toucheinit));
    addGestureRecognizer(tap);
}

void AvatarView::ImageViewSetWithURL(const std::optional<std::string>& address) {
    // An absent address is passed on as an empty Value.
    imageView_->setImageURL(weiboPictureAddress(address ? platform::Value(*address) : platform::Value()));
}

void AvatarView::toucheinit() {
    // The delegate is held weakly; once it is gone, a tap does nothing.
    if (auto delegate = avatarDelegate_.lock()) delegate->AvatarViewSelected(dictionary_);
}

}  // namespace app::weibo
