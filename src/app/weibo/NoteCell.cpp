/*
 * A two-label table cell. initWithFrame replaces the default content with a caption label and a
 * value label, and layoutSubviews splits the content width between them. The setters store text or
 * colour and push it straight to the matching label, so they need the labels that initWithFrame
 * creates.
 */
#include "src/app/weibo/NoteCell.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "src/app/weibo/WeiboText.h"
#include "src/common/ext/UIFunctions.h"

namespace app::weibo {

using namespace platform::ui;

namespace {

constexpr double kNoteCaptionShare = 0.3;
constexpr double kNoteGap = 8;

}  // namespace

std::shared_ptr<NoteCell> NoteCell::create(std::string reuseIdentifier) {
    return makeCell<NoteCell>(UITableViewCellStyleDefault, std::move(reuseIdentifier));
}

void NoteCell::initWithFrame(const CGRect& frame) {
    UITableViewCell::initWithFrame(frame);
    // A copy of the subview list is iterated because removeFromSuperview changes the list while it
    // is being walked.
    for (const auto& subview : std::vector<UIViewRef>(contentView()->subviews())) subview->removeFromSuperview();
    titleLabel_ =
        common::ext::createLabel(CGRectZero, UIFont::systemFontOfSize(12), nullptr, UIColor::colorWithWhite(0.4, 1),
                                 nullptr, CGSizeMake(0, 0), NSTextAlignmentRight, 1, NSLineBreakByTruncatingTail);
    descriptionLabel_ =
        common::ext::createLabel(CGRectZero, UIFont::boldSystemFontOfSize(16), nullptr, UIColor::blackColor(), nullptr,
                                 CGSizeMake(0, 0), NSTextAlignmentLeft, 0, NSLineBreakByTruncatingTail);
    common::ext::addSubviews(*contentView(), {titleLabel_, descriptionLabel_});
}

void NoteCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect bounds = contentView()->bounds();
    // For a content width of 320, the caption is 96 wide, the value starts at 104 and is 216 wide.
    const double captionWidth = bounds.size.width * kNoteCaptionShare;
    titleLabel_->setFrame(CGRectMake(0, 0, captionWidth, bounds.size.height));
    const double valueLeft = captionWidth + kNoteGap;
    descriptionLabel_->setFrame(CGRectMake(valueLeft, 0, bounds.size.width - valueLeft, bounds.size.height));
}

void NoteCell::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel_->setText(title_);
}

void NoteCell::setDescription(const platform::Value& value) {
    // weiboText turns a value that is not text into its printed form before it is stored and
    // shown.
    description_ = weiboText(value);
    descriptionLabel_->setText(description_);
}

void NoteCell::setTitleColor(UIColorRef color) {
    // The colour is kept in the cell as well as applied to the label.
    titleColor_ = color;
    titleLabel_->setTextColor(std::move(color));
}

void NoteCell::setDescriptionColor(UIColorRef color) {
    descriptionColor_ = color;
    descriptionLabel_->setTextColor(std::move(color));
}

}  // namespace app::weibo
