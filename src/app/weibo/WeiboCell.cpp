/*
 * A status row. buildFixedParts creates the avatar, the labels, a transparent tap area and the
 * forwarded-status box once per cell. showcelldetailWithDictionary fills them from a status,
 * stacking from top 43 the text, then either a picture or the forwarded box, then the source line,
 * and stretches bigView over the result. heightForStatus estimates the same row's height
 * separately, with fixed widths of 255 and 250 that match the layout at width 320. A tap on
 * bigView reports dictionary_ to the weakly held delegate.
 */
#include "src/app/weibo/WeiboCell.h"

#include <cmath>

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/app/weibo/AvatarView.h"
#include "src/app/weibo/WeiboApi.h"
#include "src/app/weibo/WeiboText.h"
#include "src/app/weibo/WeiboViews.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weibo {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr double kCellWidth = 320;
constexpr double kCellTextLeft = 55;
constexpr double kCellTextTop = 43;
constexpr double kCellLineGap = 14;

// "name: text" of a forwarded status.
std::string weiboCellForwardedText(const Value& forwarded) {
    return weiboText(forwarded["user"]["screen_name"]) + ": " + weiboText(forwarded["text"]);
}

}  // namespace

std::shared_ptr<WeiboCell> WeiboCell::create(UITableViewCellStyle style, std::string reuseIdentifier, Value status) {
    auto cell = makeCell<WeiboCell>(style, std::move(reuseIdentifier));
    cell->dictionary_ = std::move(status);
    // The avatar was built with whatever dictionary_ held at that time; it is given the status
    // here so its own tap reports this status.
    cell->avatarView->setDictionary(cell->dictionary_);
    return cell;
}

void WeiboCell::initWithFrame(const CGRect& frame) {
    UITableViewCell::initWithFrame(frame);
    buildFixedParts();
}

void WeiboCell::buildFixedParts() {
    avatarView = AvatarView::create(CGRectMake(2, 5, 51, 51), dictionary_);
    bigView = UIView::create();
    bigView->setBackgroundColor(UIColor::clearColor());
    // bigView is transparent; a tap on it calls toucheinit.
    bigView->addGestureRecognizer(
        UITapGestureRecognizer::create(TargetAction(selfAs<WeiboCell>(), &WeiboCell::toucheinit)));
    retweetedView = UIView::create();
    retweetedView->setBackgroundColor(weiboBoxColor());
    // The forwarded box takes no touches.
    retweetedView->setUserInteractionEnabled(false);
    screen_name = weiboLabel(UIFont::systemFontOfSize(14), UIColor::colorWithRed(0.40, 0.67, 0.39, 1),
                             NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    screen_name->setFrame(CGRectMake(55, 15, 110, 14));
    created_at = weiboLabel(UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.68, 1), NSTextAlignmentRight, 1,
                            NSLineBreakByTruncatingTail);
    created_at->setFrame(CGRectMake(170, 15, 140, 14));
    text = weiboLabel(UIFont::boldSystemFontOfSize(18), UIColor::blackColor(), NSTextAlignmentLeft, 0,
                      NSLineBreakByCharWrapping);
    sourcelable = weiboLabel(UIFont::boldSystemFontOfSize(16), UIColor::colorWithWhite(0.66, 1), NSTextAlignmentLeft, 1,
                             NSLineBreakByCharWrapping);
    retweetedText = weiboLabel(UIFont::boldSystemFontOfSize(18), UIColor::blackColor(), NSTextAlignmentLeft, 0,
                               NSLineBreakByCharWrapping);
    retweetedText->setBackgroundColor(weiboBoxColor());
    retweetedBigImage = UIImageView::create();
    reposts_countlable =
        weiboLabel(UIFont::systemFontOfSize(14), nullptr, NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    comments_countlable =
        weiboLabel(UIFont::systemFontOfSize(14), nullptr, NSTextAlignmentLeft, 1, NSLineBreakByTruncatingTail);
    common::ext::addSubviews(*contentView(), {avatarView, bigView, retweetedView, screen_name, created_at, text,
                                              retweetedText, sourcelable});
}

std::string WeiboCell::settime(const Value& createdAt) { return WeiboApi::shownDate(weiboText(createdAt)); }

double WeiboCell::heightForStatus(const Value& status) {
    // Heights add fixed amounts to the text height h: h + 164 with a picture, h + rh + 165 or h +
    // rh + 90 for a forwarded status with or without a picture, and h + 79 otherwise.
    const double h = weiboTextHeight(weiboText(status["text"]), 255);
    if (weiboHas(status, "thumbnail_pic")) return h + 164;
    if (weiboHas(status, "retweeted_status")) {
        const Value forwarded = status["retweeted_status"];
        const double rh = weiboTextHeight(weiboCellForwardedText(forwarded), 250);
        return weiboHas(forwarded, "thumbnail_pic") ? h + rh + 165 : h + rh + 90;
    }
    return h + 79;
}

void WeiboCell::showcelldetailWithDictionary(const Value& status) {
    // Before the first layout the bounds are zero wide, so 320 is used; the text is then 255 wide,
    // the same width heightForStatus measures with.
    const double width = bounds().size.width > 0 ? bounds().size.width : kCellWidth;
    avatarView->ImageViewSetWithURL(weiboPictureAddress(status["user"]["profile_image_url"]));
    screen_name->setText(weiboText(status["user"]["screen_name"]));
    created_at->setText(settime(status["created_at"]));
    const std::string body = weiboTrimmed(weiboText(status["text"]));
    const double h = weiboTextHeight(body, width - 65);
    text->setText(body);
    text->setFrame(CGRectMake(kCellTextLeft, kCellTextTop, width - 65, h));
    // With no picture and no forwarded status, the source line sits 14 below the text: at 43 + h +
    // 14.
    double sourceTop = kCellTextTop + h + kCellLineGap;
    // The forwarded parts are hidden first, so a reused cell does not keep showing the previous
    // status's box.
    retweetedView->setHidden(true);
    retweetedText->setHidden(true);
    // A status with its own picture never shows its forwarded status.
    if (weiboHas(status, "thumbnail_pic")) sourceTop = placePicture(status, kCellTextTop + h);
    else if (weiboHas(status, "retweeted_status"))
        sourceTop = placeForwarded(status["retweeted_status"], kCellTextTop + h);
    sourcelable->setText(weiboSourceLine(status["source"]));
    sourcelable->setFrame(CGRectMake(kCellTextLeft, sourceTop, 200, 16));
    // bigView runs from the top to 2 below the 16-tall source line, so its height is sourceTop +
    // 18.
    bigView->setFrame(CGRectMake(kCellTextLeft, 0, width - kCellTextLeft, sourceTop + 16 + 2));
}

double WeiboCell::placePicture(const Value& status, double top) {
    thumbnail_pic = weiboPicture(CGRectMake(60, top + 5, 80, 80), status);
    contentView()->addSubview(thumbnail_pic);
    // The next line goes 14 below the 80-tall picture: at top + 99.
    return top + 5 + 80 + kCellLineGap;
}

double WeiboCell::placeForwarded(const Value& forwarded, double top) {
    const double width = bounds().size.width > 0 ? bounds().size.width : kCellWidth;
    const std::string shown = weiboTrimmed(weiboCellForwardedText(forwarded));
    // At width 320 the forwarded text is 250 wide, matching heightForStatus.
    const double rh = weiboTextHeight(shown, width - 70);
    const double textTop = top + kCellLineGap;
    retweetedText->setText(shown);
    retweetedText->setFrame(CGRectMake(60, textTop, width - 70, rh));
    retweetedText->setHidden(false);
    double boxBottom = textTop + rh;
    if (weiboHas(forwarded, "thumbnail_pic")) {
        retweetedImageView = weiboPicture(CGRectMake(60, textTop + rh + 5, 70, 70), forwarded);
        contentView()->addSubview(retweetedImageView);
        boxBottom = textTop + rh + 5 + 70 + 3;
    }
    // The box bottom is truncated. With textTop 100 and rh 40.5, the bottom is 140.5 and b is 140,
    // so the box spans 98 to 142 and the next line starts at 154.
    const double b = std::trunc(boxBottom);
    retweetedView->setFrame(CGRectMake(kCellTextLeft, textTop - 2, width - 10 - kCellTextLeft, b + 2 - (textTop - 2)));
    retweetedView->setHidden(false);
    return b + kCellLineGap;
}

void WeiboCell::toucheinit() {
    // The delegate is held weakly; once it is gone, a tap does nothing.
    if (auto delegate = weiboDelegate_.lock()) delegate->BigViewSelected(dictionary_);
}

}  // namespace app::weibo
