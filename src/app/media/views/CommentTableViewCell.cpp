/*
 * Builds the comment row in code when the layout is registered, then fills its three labels from a
 * comment. registerNib installs a factory under kCommentCellNib that makes a cell with the shared
 * identifier and runs buildLayout. buildLayout puts the name on the left and the date on the right
 * of a 20-point top row, with the wrapping text label below them, and all three stretch with the
 * cell. setComment keeps the comment and writes its fields, and an absent field shows as empty
 * text.
 */
#include "src/app/media/views/CommentTableViewCell.h"

#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "src/common/ext/XUILabel.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::media {

using namespace platform::ui;

namespace {

// The width the layout is computed for; the autoresizing masks below carry the labels to whatever
// width the table gives the cell.
constexpr CGFloat kCellWidth = 320;
constexpr CGFloat kCellMargin = 15;
constexpr CGFloat kNameTop = 6;
constexpr CGFloat kNameHeight = 20;
constexpr CGFloat kDateWidth = 130;
constexpr CGFloat kContentTop = 32;
constexpr double kContentFontSize = 18;
constexpr double kNameFontSize = 13;
constexpr double kDateFontSize = 12;
constexpr int kTopAligned = 0;

}  // namespace

UIFontRef CommentTableViewCell::contentFont() { return UIFont::boldSystemFontOfSize(kContentFontSize); }

void CommentTableViewCell::registerNib() {
    UINib::registerNib(kCommentCellNib, [](const platform::ObjectRef&) {
        auto cell =
            UITableViewCell::makeCell<CommentTableViewCell>(UITableViewCellStyleDefault, kCommentCellIdentifier);
        cell->buildLayout();
        return std::vector<platform::ObjectRef>{cell};
    });
}

void CommentTableViewCell::buildLayout() {
    // The starting height is 42 + 22 = 64, so the text label starts 64 − 42 = 22 high and then
    // follows the row height through its flexible-height mask.
    setFrame(CGRectMake(0, 0, kCellWidth, kFixedHeight + 22));
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    const auto& content = contentView();
    nameLabel_ =
        UILabel::create(CGRectMake(kCellMargin, kNameTop, kCellWidth - 2 * kCellMargin - kDateWidth, kNameHeight));
    nameLabel_->setFont(UIFont::systemFontOfSize(kNameFontSize));
    nameLabel_->setTextColor(UIColor::colorWithRed(0.15, 0.35, 0.65, 1));
    nameLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    dateLabel_ = UILabel::create(CGRectMake(kCellWidth - kCellMargin - kDateWidth, kNameTop, kDateWidth, kNameHeight));
    dateLabel_->setFont(UIFont::systemFontOfSize(kDateFontSize));
    dateLabel_->setTextColor(UIColor::grayColor());
    dateLabel_->setTextAlignment(NSTextAlignmentRight);
    dateLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    contentLabel_ = common::ext::XUILabel::create(
        CGRectMake(kCellMargin, kContentTop, kCellWidth - kHorizontalMargins, frame().size.height - kFixedHeight));
    contentLabel_->setFont(contentFont());
    contentLabel_->setNumberOfLines(0);
    contentLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    content->addSubview(nameLabel_);
    content->addSubview(dateLabel_);
    content->addSubview(contentLabel_);
}

void CommentTableViewCell::awakeFromNib() {
    UITableViewCell::awakeFromNib();
    // The label exists only after buildLayout has run, hence the null check; top alignment keeps
    // the text directly under the name row in a taller row.
    if (contentLabel_) contentLabel_->setVerticalAlignment(kTopAligned);
}

void CommentTableViewCell::setComment(CommentRef comment) {
    comment_ = std::move(comment);
    // The comment is stored even when null, but a null comment leaves the labels with the text
    // they already show.
    if (!comment_) return;
    nameLabel_->setText(comment_->username.value_or(""));
    // A missing date gives an empty label rather than a formatted default.
    dateLabel_->setText(comment_->pubdate ? common::utils::format(*comment_->pubdate, kCommentCellDateFormat) : "");
    contentLabel_->setText(comment_->content.value_or(""));
}

}  // namespace app::media
