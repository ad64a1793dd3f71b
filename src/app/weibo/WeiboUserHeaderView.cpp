/*
 * Builds the author strip's subviews from the frame given at initialisation and fills them from a
 * user record. initWithFrame creates the avatar view and the name label that setUserInfo later
 * writes into, so it must run first. The avatar takes the left square, the arrow the last 36
 * points, and the name the space between.
 */
#include "src/app/weibo/WeiboUserHeaderView.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weibo {

using namespace platform::ui;

namespace {

constexpr double kHeaderAvatarInset = 10;
constexpr double kHeaderArrowStrip = 36;

}  // namespace

void WeiboUserHeaderView::initWithFrame(const CGRect& frame) {
    UIControl::initWithFrame(frame);
    const double height = frame.size.height, width = frame.size.width;
    // The avatar is the left height-by-height square inset 10 on each side: for a height of 60 it
    // is a 40-point image at (10, 10).
    imgView_ = common::ext::BImageView::create(
        CGRectInset(CGRectMake(0, 0, height, height), kHeaderAvatarInset, kHeaderAvatarInset));
    // Turning off touches on the avatar lets a tap on it fall through to the control, so its
    // targets still hear the touch-up.
    imgView_->setUserInteractionEnabled(false);
    // The name starts where the avatar square ends and stops at the arrow strip: width 320 and
    // height 60 give x 60 and width 224.
    nameLabel_ = common::ext::createLabel(CGRectMake(height, 0, width - height - kHeaderArrowStrip, height),
                                          UIFont::boldSystemFontOfSize(16), nullptr, UIColor::blackColor(), nullptr,
                                          CGSizeMake(0, 0), NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    auto arrow = UIImageView::createWithImage(UIImage::imageNamed("arrow_right"));
    const CGSize size = arrow->frame().size;
    // The arrow is centred in the right strip: width 320 and a 10-point arrow give x = 284 + 13 =
    // 297.
    arrow->setFrame(CGRectMake(width - kHeaderArrowStrip + (kHeaderArrowStrip - size.width) / 2,
                               (height - size.height) / 2, size.width, size.height));
    common::ext::addSubviews(*this, {imgView_, nameLabel_, arrow});
}

void WeiboUserHeaderView::setUserInfo(const platform::Value& user) {
    // The record is kept whole so userInfo() answers it later.
    userInfo_ = user;
    imgView_->setImageURL(weiboPictureAddress(user["profile_image_url"]));
    nameLabel_->setText(weiboText(user["screen_name"]));
}

}  // namespace app::weibo
