/*
 * Lays out one comment row. The avatar, name and time frames are set once when the cell is built.
 * The text and source labels start without a frame and are placed in setComment from the comment's
 * text. heightForComment predicts the row height this layout gives at a width of 320, so the table
 * can size rows before any cell exists.
 */
#include "src/app/weibo/WeiboCommentListCell.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "src/app/weibo/WeiboCell.h"
#include "src/app/weibo/WeiboText.h"
#include "src/app/weibo/WeiboViews.h"
#include "src/common/ext/BImageView.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weibo {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr double kCommentTextLeft = 73;
constexpr double kCommentTextTop = 28;

// Builds a label with the module's shared settings and gives it its frame; a CGRectZero frame
// leaves placement to setComment.
std::shared_ptr<UILabel> commentCellLabel(const CGRect& frame, const UIFontRef& font, const UIColorRef& color,
                                          NSTextAlignment alignment, int lines, NSLineBreakMode mode) {
    auto label = weiboLabel(font, color, alignment, lines, mode);
    label->setFrame(frame);
    return label;
}

}  // namespace

std::shared_ptr<WeiboCommentListCell> WeiboCommentListCell::create() {
    return makeCell<WeiboCommentListCell>(UITableViewCellStyleDefault, kWeiboCommentCellIdentifier);
}

void WeiboCommentListCell::initWithFrame(const CGRect& frame) {
    UITableViewCell::initWithFrame(frame);
    avatarView = common::ext::BImageView::create(CGRectMake(10, 5, 51, 51));
    screen_name = commentCellLabel(CGRectMake(73, 5, 110, 15), UIFont::systemFontOfSize(14),
                                   UIColor::colorWithRed(0.40, 0.67, 0.39, 1), NSTextAlignmentLeft, 1,
                                   NSLineBreakByTruncatingTail);
    created_at =
        commentCellLabel(CGRectMake(170, 5, 140, 15), UIFont::systemFontOfSize(14), UIColor::colorWithWhite(0.68, 1),
                         NSTextAlignmentRight, 1, NSLineBreakByTruncatingTail);
    text = commentCellLabel(CGRectZero, UIFont::boldSystemFontOfSize(18), UIColor::blackColor(), NSTextAlignmentLeft, 0,
                            NSLineBreakByCharWrapping);
    sourcelable = commentCellLabel(CGRectZero, UIFont::boldSystemFontOfSize(16), UIColor::colorWithWhite(0.66, 1),
                                   NSTextAlignmentLeft, 1, NSLineBreakByCharWrapping);
    common::ext::addSubviews(*contentView(), {avatarView, screen_name, created_at, text, sourcelable});
}

double WeiboCommentListCell::heightForComment(const Value& comment) {
    // The +60 covers the text top (28), the gap above the source line (8) and its height (18),
    // leaving 6 below: 40 points of text end the source line at 94 and make the row 100.
    return weiboTextHeight(weiboText(comment["text"]), 237) + 60;
}

void WeiboCommentListCell::setComment(const Value& comment) {
    comment_ = comment;
    // An unlaid-out cell has width 0, so 320 is used instead; at 320 the text width is 237, the
    // width heightForComment measures with.
    const double width = bounds().size.width > 0 ? bounds().size.width : 320;
    avatarView->setImageURL(weiboPictureAddress(comment["user"]["profile_image_url"]));
    screen_name->setText(weiboText(comment["user"]["screen_name"]));
    created_at->setText(WeiboCell::settime(comment["created_at"]));
    const std::string body = weiboTrimmed(weiboText(comment["text"]));
    const double h = weiboTextHeight(body, width - 83);
    text->setText(body);
    text->setFrame(CGRectMake(kCommentTextLeft, kCommentTextTop, width - 83, h));
    sourcelable->setText(weiboSourceLine(comment["source"]));
    // The source line sits 8 below the measured text, so its place depends on the trimmed body's
    // height.
    sourcelable->setFrame(CGRectMake(kCommentTextLeft, kCommentTextTop + h + 8, 220, 18));
}

}  // namespace app::weibo
