/*
 * Builds and lays out the cover shown while the player loads. initWithFrame creates the full-size
 * still, a running spinner, the note label and the back button once. layoutSubviews then places
 * the note and the spinner by the note's current text width, so setNote only has to change the
 * text and ask for a layout. goBack forwards the press to the delegate, which is held weakly and
 * called only if it implements PlayerLoadingViewDelegate.
 */
#include "src/app/media/player/PlayerLoadingView.h"

#include <algorithm>

#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "src/common/ext/UIFunctions.h"
#include "src/common/ext/XUIImageView.h"

namespace app::media {

using namespace platform::ui;

namespace {

constexpr double kPlayerLoadingMinNoteWidth = 140;
constexpr double kPlayerLoadingRowHeight = 24;

UIFontRef playerLoadingNoteFont() { return UIFont::boldSystemFontOfSize(16); }

}  // namespace

void PlayerLoadingView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);

    imgView_ = common::ext::XUIImageView::create(bounds());
    imgView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    imgView_->setImage(UIImage::imageNamed("MovieLoading.png"));
    addSubview(imgView_);

    // The spinner is created with a zero frame, and layoutSubviews gives it its place; it animates
    // from the start.
    indicator_ = UIActivityIndicatorView::create(CGRectZero);
    indicator_->startAnimating();
    addSubview(indicator_);

    label_ = common::ext::createLabel(CGRectZero, playerLoadingNoteFont(), nullptr, UIColor::whiteColor(),
                                      UIColor::blackColor(), CGSizeMake(0, -1), NSTextAlignmentCenter, 0,
                                      NSLineBreakByWordWrapping);
    label_->setText(NSLocalizedString("Loading..."));
    addSubview(label_);

    backButton_ =
        common::ext::createTitleButton(CGPointMake(24, 24), 0, 0, NSLocalizedString("Back"), UIColor::whiteColor(),
                                       UIColor::blackColor(), std::string_view("player_back_btn_bg.png"), std::nullopt);
    backButton_->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    backButton_->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    // The button reacts on touch down rather than touch up inside, so a press acts at once.
    backButton_->addTarget(TargetAction(selfAs<PlayerLoadingView>(), &PlayerLoadingView::goBack),
                           UIControlEventTouchDown);
    addSubview(backButton_);
}

void PlayerLoadingView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    const double y = 2 * size.height / 3;
    // Example: with 480 x 320 bounds and a 100-point note, y = 213.3 and the width is 140. The
    // note then starts at x = 170 and the spinner at (480 - 24 - 140) / 2 - 10 = 148, which is 22
    // points left of the note.
    const double width = std::max(kPlayerLoadingMinNoteWidth,
                                  string_drawing::sizeWithFont(label_->text(), playerLoadingNoteFont()).width);
    label_->setFrame(CGRectMake((size.width - width) / 2, y, width, kPlayerLoadingRowHeight));
    indicator_->setFrame(CGRectMake((size.width - kPlayerLoadingRowHeight - width) / 2 - 10, y, kPlayerLoadingRowHeight,
                                    kPlayerLoadingRowHeight));
}

void PlayerLoadingView::setNote(const std::string& note) {
    label_->setText(note);
    // A new layout is needed because the note's width and position depend on its text.
    setNeedsLayout();
}

void PlayerLoadingView::goBack(UIControl*) {
    // Nothing happens if the delegate is gone or does not implement PlayerLoadingViewDelegate.
    if (auto owner = std::dynamic_pointer_cast<PlayerLoadingViewDelegate>(delegate_.lock()))
        owner->didPressedBackButton(*this);
}

}  // namespace app::media
