/*
 * Sets up each cell with a plain background and a grey selected background, both hairline-drawing
 * views. It lets a caller replace the whole content with one view. It sends a new picture path to
 * the attached content view so the picture is redrawn. The redraw only happens once a view has
 * been attached with setCellContentView.
 */
#include "src/common/ext/TableViewCell.h"

#include "src/common/ext/TableCellContentView.h"
#include "src/common/ext/TableViewCellBackground.h"

namespace common::ext {

using namespace platform::ui;

void TableViewCell::initWithFrame(const CGRect& frame) {
    UITableViewCell::initWithFrame(frame);
    // Both backgrounds keep TableViewCellBackground's default style, a pair of lines at the
    // bottom; only the normal one is marked opaque.
    auto background = TableViewCellBackground::create(bounds());
    background->setBackgroundColor(UIColor::whiteColor());
    background->setOpaque(true);
    setBackgroundView(background);
    auto selected = TableViewCellBackground::create(bounds());
    selected->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
    setSelectedBackgroundView(selected);
}

void TableViewCell::setContentView(const std::shared_ptr<UIView>& view) {
    const std::shared_ptr<UIView>& content = contentView();
    // The subviews are copied into a local vector first, so removing each one from its superview
    // does not alter the sequence being walked.
    const std::vector<UIViewRef> old = content->subviews();
    for (const UIViewRef& subview : old) subview->removeFromSuperview();
    // A null view leaves the content view empty, which clears the cell.
    if (!view) return;
    view->setFrame(content->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    content->addSubview(view);
}

void TableViewCell::setImgLocalPath(const std::optional<std::string>& path) {
    imgLocalPath_ = path;
    // Without an attached content view the path is stored but nothing is redrawn.
    if (cellContentView_) cellContentView_->drawImage();
}

}  // namespace common::ext
