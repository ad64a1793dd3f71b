/*
 * Builds the video module's three layouts in code. Each is a factory that takes the owner and
 * returns a list holding the top object, and registerVodNibs files them under their names. The two
 * cell loaders ask the registry first and fall back to calling their own factory when the
 * registered layout yields some other type. All frames come from a 320-point-wide design with
 * 10-point margins. The detail layout also fills the owner's outlets and installs the view it
 * builds.
 */
#include "src/app/vod/VodNibs.h"

#include <vector>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINib.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIScrollView.h"
#include "src/app/vod/VodDetailViewController.h"
#include "src/app/vod/VodHistoryTableCell.h"
#include "src/app/vod/VodListViewController.h"
#include "src/app/vod/VodTableViewCell.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUIImageView.h"
#include "src/common/ext/XUILabel.h"

namespace app::vod {

using common::ext::XUILabel;
using namespace platform::ui;

namespace {

constexpr CGFloat kVodNibWidth = 320;
constexpr CGFloat kVodRowHeight = 80;
// Equal to VodHistoryViewController::kRowHeight, which the history table reports; the two are
// separate constants.
constexpr CGFloat kVodHistoryRowHeight = 52;
constexpr CGFloat kVodMargin = 10;
constexpr CGFloat kVodPictureHeight = 170;
constexpr CGFloat kVodPlayMarkSide = 48;

// Labels from this helper stretch with their parent's width and have a clear background.
std::shared_ptr<XUILabel> vodNibLabel(const CGRect& frame, const UIFontRef& font, const UIColorRef& color) {
    auto label = XUILabel::create(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    return label;
}

// Unlike vodNibLabel, these labels keep a fixed width.
std::shared_ptr<UILabel> vodPlainLabel(const CGRect& frame) {
    auto label = UILabel::create(frame);
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(UIColor::colorWithWhite(0.45, 1));
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

// Picture button at the left, title, two lines of intro and the note.
std::vector<platform::ObjectRef> vodTableViewCellNib(const platform::ObjectRef& owner) {
    auto cell = UITableViewCell::makeCell<VodTableViewCell>(UITableViewCellStyleDefault, kVodTableViewCellNib);
    cell->setFrame(CGRectMake(0, 0, kVodNibWidth, kVodRowHeight));
    cell->imgButton = UIButton::buttonWithType(UIButtonTypeCustom);
    cell->imgButton->setFrame(CGRectMake(kVodMargin, 8, 86, 64));
    cell->imgButton->setClipsToBounds(true);
    // Text starts 10 points after the 86-wide picture button: left = 2 × 10 + 86 = 106, and width
    // = 320 − 106 − 10 = 204.
    const CGFloat left = 2 * kVodMargin + 86;
    const CGFloat width = kVodNibWidth - left - kVodMargin;
    cell->titleLabel =
        vodNibLabel(CGRectMake(left, 8, width, 20), UIFont::boldSystemFontOfSize(16), UIColor::blackColor());
    cell->introLabel =
        vodNibLabel(CGRectMake(left, 30, width, 30), UIFont::systemFontOfSize(13), UIColor::colorWithWhite(0.35, 1));
    // Two lines at 13 points fit in the 30-point-high frame, between the title and the note.
    cell->introLabel->setNumberOfLines(2);
    cell->noteLabel =
        vodNibLabel(CGRectMake(left, 60, width, 14), UIFont::systemFontOfSize(11), UIColor::colorWithWhite(0.55, 1));
    common::ext::addSubviews(*cell->contentView(),
                             {cell->imgButton, cell->titleLabel, cell->introLabel, cell->noteLabel});
    // The button is only wired when the owner is a video list. With any other owner the button
    // does nothing, and the list's tag is what tells play() the row.
    if (auto list = std::dynamic_pointer_cast<VodListViewController>(owner))
        cell->imgButton->addTarget(TargetAction(list, &VodListViewController::play), UIControlEventTouchUpInside);
    return {cell};
}

// Picture, title and the "watched" line; the play button is the screen's.
std::vector<platform::ObjectRef> vodHistoryTableCellNib(const platform::ObjectRef&) {
    auto cell = UITableViewCell::makeCell<VodHistoryTableCell>(UITableViewCellStyleDefault, kVodHistoryTableCellNib);
    cell->setFrame(CGRectMake(0, 0, kVodNibWidth, kVodHistoryRowHeight));
    // 5 + 42 + 5 = 52, so the picture fits the row height with 5 points above and below; the
    // labels start at x 70, 8 points past the picture.
    auto picture = UIImageView::create(CGRectMake(6, 5, 56, 42));
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    picture->setClipsToBounds(true);
    picture->setImage(UIImage::imageNamed(kVodThumbnailImage));
    auto title = vodNibLabel(CGRectMake(70, 6, 200, 20), UIFont::boldSystemFontOfSize(15), UIColor::blackColor());
    auto intro =
        vodNibLabel(CGRectMake(70, 28, 200, 18), UIFont::systemFontOfSize(12), UIColor::colorWithWhite(0.45, 1));
    cell->contentView()->addSubview(picture);
    cell->contentView()->addSubview(title);
    cell->contentView()->addSubview(intro);
    // Connects the cell's outlets; the picture already shows the placeholder until the screen
    // loads the real one.
    cell->setImgView(picture);
    cell->setTitleLabel(title);
    cell->setIntroLabel(intro);
    return {cell};
}

// The share button is built first because the comment button's x is read from the share button's
// frame. For example, a share button 50 wide puts the comment button at 60 + 50 + 10 = 120.
void wireDetailButtons(VodDetailViewController& screen, const std::shared_ptr<UIView>& content, CGFloat y) {
    auto self = screen.selfAs<VodDetailViewController>();
    // Its picture ("fav" or "fav_0") is the detail screen's to set.
    screen.favButton = UIButton::buttonWithType(UIButtonTypeCustom);
    screen.favButton->setFrame(CGRectMake(kVodMargin, y, 40, 32));
    screen.favButton->addTarget(TargetAction(self, &media::AddActionViewController::addFav),
                                UIControlEventTouchUpInside);
    screen.shareButton = common::ext::createTextButton(CGRectMake(60, y, 0, 32), NSLocalizedString("Share"),
                                                       TargetAction(self, &media::AddActionViewController::share));
    screen.addCommentButton = common::ext::createTextButton(
        CGRectMake(60 + screen.shareButton->frame().size.width + kVodMargin, y, 0, 32), NSLocalizedString("Comment"),
        TargetAction(self, &media::AddActionViewController::addComment));
    for (const auto& button : {screen.favButton, screen.shareButton, screen.addCommentButton})
        content->addSubview(button);
}

// Picture (with the play mark) in a shadowed frame, title, duration and date, the buttons, the
// description, all in one vertical scroll view.
std::vector<platform::ObjectRef> vodDetailNib(const platform::ObjectRef& owner) {
    const CGRect app = UIScreen::mainScreen()->applicationFrame();
    auto view = UIView::create(CGRectMake(0, 0, app.size.width, app.size.height));
    view->setBackgroundColor(UIColor::whiteColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto screen = std::dynamic_pointer_cast<VodDetailViewController>(owner);
    // An owner that is not a detail screen gets only the plain white view: no outlets, and no view
    // set on the owner.
    if (!screen) return {view};
    auto scroll = UIScrollView::create(view->bounds());
    scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scroll->setAlwaysBounceVertical(true);
    // The detail screen receives the scroll view's callbacks.
    scroll->setDelegate(screen);
    view->addSubview(scroll);
    // width = 320 − 20 = 300. The picture frame is 300 × 170 at (10, 10), and the 48-point play
    // mark is centred at ((300 − 48) / 2, (170 − 48) / 2) = (126, 61).
    const CGFloat width = kVodNibWidth - 2 * kVodMargin;
    auto container = UIView::create(CGRectMake(kVodMargin, kVodMargin, width, kVodPictureHeight));
    container->setBackgroundColor(UIColor::blackColor());
    auto picture = common::ext::XUIImageView::create(container->bounds());
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    picture->setClipsToBounds(true);
    auto mark =
        UIImageView::create(CGRectMake((width - kVodPlayMarkSide) / 2, (kVodPictureHeight - kVodPlayMarkSide) / 2,
                                       kVodPlayMarkSide, kVodPlayMarkSide));
    mark->setImage(UIImage::imageNamed("play_btn"));
    // The mark takes no touches itself.
    mark->setUserInteractionEnabled(false);
    container->addSubview(picture);
    container->addSubview(mark);
    scroll->addSubview(container);
    screen->titleLabel =
        vodNibLabel(CGRectMake(kVodMargin, 188, width, 24), UIFont::boldSystemFontOfSize(17), UIColor::blackColor());
    screen->durLabel = vodPlainLabel(CGRectMake(kVodMargin, 214, width / 2, 18));
    // Duration and date split the 300 points into two 150-point halves; the date starts at x 160
    // and is right-aligned.
    screen->dateLabel = vodPlainLabel(CGRectMake(kVodMargin + width / 2, 214, width / 2, 18));
    screen->dateLabel->setTextAlignment(NSTextAlignmentRight);
    screen->contentLabel = vodNibLabel(CGRectMake(kVodMargin, 280, width, 20), UIFont::systemFontOfSize(14),
                                       UIColor::colorWithWhite(0.2, 1));
    // Zero lines lets the description wrap without a line limit.
    screen->contentLabel->setNumberOfLines(0);
    common::ext::addSubviews(*scroll, {screen->titleLabel, screen->durLabel, screen->dateLabel, screen->contentLabel});
    wireDetailButtons(*screen, scroll, 238);
    screen->imgView = picture;
    screen->imgContainerView = container;
    screen->scrollView = scroll;
    // The view is set on the owner last, after every outlet is filled.
    screen->setView(view);
    return {view};
}

}  // namespace

void registerVodNibs() {
    UINib::registerNib(kVodTableViewCellNib, vodTableViewCellNib);
    UINib::registerNib(kVodHistoryTableCellNib, vodHistoryTableCellNib);
    UINib::registerNib(kVodDetailNib, vodDetailNib);
}

std::shared_ptr<VodTableViewCell> loadVodTableViewCell(const platform::ObjectRef& owner) {
    auto cell = std::dynamic_pointer_cast<VodTableViewCell>(
        UINib::loadOnlyObject(kVodTableViewCellNib, owner, &registerVodNibs));
    // A layout registered over ours that gives no video cell: ours, so rows always show.
    return cell ? cell : std::static_pointer_cast<VodTableViewCell>(vodTableViewCellNib(owner).front());
}

// Same fallback as loadVodTableViewCell, so the history screen always gets a cell of its own type.
std::shared_ptr<VodHistoryTableCell> loadVodHistoryTableCell(const platform::ObjectRef& owner) {
    auto cell = std::dynamic_pointer_cast<VodHistoryTableCell>(
        UINib::loadOnlyObject(kVodHistoryTableCellNib, owner, &registerVodNibs));
    return cell ? cell : std::static_pointer_cast<VodHistoryTableCell>(vodHistoryTableCellNib(owner).front());
}

}  // namespace app::vod
