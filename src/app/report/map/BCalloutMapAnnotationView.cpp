/*
 * Draws and runs the callout bubble shown beside a selected report pin: a title, an optional
 * description and, when the annotation is a BCalloutMapAnnotation with a web small picture, a
 * photo on the right. initWithAnnotation builds the subviews before any annotation is set, because
 * setAnnotation ends in relayoutContent, which lays them out. prepareFrameSize sets the bubble's
 * size from the texts, relayoutContent places the subviews in the content view, and drawRect
 * paints the bubble with its pointer. Taps go through reportTap to the map, which gets the parent
 * pin's view and the tapped view.
 */
#include "src/app/report/map/BCalloutMapAnnotationView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "src/app/report/map/BMapAnnotation.h"
#include "src/common/ext/BPhotoScrollView.h"
#include "src/common/utils/Functions.h"

namespace app::report {

using namespace platform::ui;

namespace {

constexpr double kCalloutPictureSide = 48;
constexpr double kCalloutRadius = 7;
constexpr double kCalloutPointer = 15;

// Gives a rectangle's log form, e.g. "{{0, 0}, {160, 38}}".
std::string calloutRect(const CGRect& r) {
    return platform::fmt("{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

}  // namespace

void BCalloutMapAnnotationView::initWithAnnotation(const MKAnnotationRef& annotation, std::string reuseIdentifier) {
    // The base class gets no annotation, so nothing is laid out before buildContent has made the
    // subviews; the real annotation is set afterwards.
    CalloutMapAnnotationView::initWithAnnotation(nullptr, std::move(reuseIdentifier));
    buildContent();
    if (annotation) setAnnotation(annotation);
}

void BCalloutMapAnnotationView::buildContent() {
    auto self = selfAs<BCalloutMapAnnotationView>();
    photoView = common::ext::BPhotoScrollView::create(CGRectMake(0, 0, 42, 42));
    photoView->setClipsToBounds(true);
    photoView->setUserInteractionEnabled(true);
    photoView->setExclusiveTouch(true);
    // Removes the photo view's own touch-up-inside action, so a tap on the photo goes only through
    // the tap recognizer to tapPhoto, which checks photoCanFullScreen_ first.
    photoView->removeTarget(photoView.get(), UIControlEventTouchUpInside);
    photoView->setTag(kCalloutPhotoTag);
    photoView->addGestureRecognizer(
        UITapGestureRecognizer::create(TargetAction(self, &BCalloutMapAnnotationView::tapPhoto)));

    titleLabel = UILabel::create();
    titleLabel->setFont(UIFont::boldSystemFontOfSize(16));
    titleLabel->setTextColor(UIColor::blackColor());
    titleLabel->setShadowColor(UIColor::colorWithWhite(1, 0.6));
    titleLabel->setShadowOffset(CGSizeMake(0, 1));
    titleLabel->setNumberOfLines(1);
    titleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    titleLabel->setBackgroundColor(UIColor::clearColor());

    descLabel = UILabel::create();
    descLabel->setFont(UIFont::systemFontOfSize(14));
    descLabel->setTextColor(UIColor::colorWithWhite(0.3, 1));
    descLabel->setNumberOfLines(1);
    descLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    descLabel->setBackgroundColor(UIColor::clearColor());

    UIImageRef play = UIImage::imageNamed("small_play_btn");
    videoIndicator = UIImageView::createWithImage(play);
    // Without the play image the view gets a 16 by 16 frame, because relayoutContent places it by
    // its own size.
    if (!play) videoIndicator->setFrame(CGRectMake(0, 0, 16, 16));
    videoIndicator->setHidden(true);
    videoIndicator->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    photoView->addSubview(videoIndicator);

    const auto& content = contentView();
    content->setTag(kCalloutContentTag);
    content->addSubview(photoView);
    content->addSubview(titleLabel);
    content->addSubview(descLabel);
    content->addGestureRecognizer(
        UITapGestureRecognizer::create(TargetAction(self, &BCalloutMapAnnotationView::tapContentView)));
}

// Only a BCalloutMapAnnotation whose small picture is an http or https address counts; any other
// annotation has no web picture.
bool BCalloutMapAnnotationView::hasWebPicture() const {
    auto a = std::dynamic_pointer_cast<BCalloutMapAnnotation>(annotation());
    return a && common::utils::isHttpUrl(a->smallPic);
}

bool BCalloutMapAnnotationView::hasWebVideo() const {
    auto a = std::dynamic_pointer_cast<BCalloutMapAnnotation>(annotation());
    return a && common::utils::isHttpUrl(a->video);
}

void BCalloutMapAnnotationView::setPhotoCanFullScreen(bool can) {
    photoCanFullScreen_ = can;
    if (photoView) photoView->setCanShowFullScreen(can);
}

void BCalloutMapAnnotationView::setAnnotation(const MKAnnotationRef& annotation) {
    auto a = std::dynamic_pointer_cast<BCalloutMapAnnotation>(annotation);
    // Full screen needs a small picture of any kind and no web video. The flag is set before the
    // base call, so the photo view already has it when the content is laid out.
    setPhotoCanFullScreen(a && !common::utils::isHttpUrl(a->video) && a->smallPic.has_value());
    CalloutMapAnnotationView::setAnnotation(annotation);
    relayoutContent();
}

void BCalloutMapAnnotationView::prepareFrameSize() {
    auto map = calloutMapView();
    auto a = annotation();
    const double mapWidth = map ? map->frame().size.width : frame().size.width;
    // Worked example: on a 320-wide map the limit is 256. A 100-wide title with no description and
    // no picture gives 110, which is raised to the half-map minimum of 160 and stays under 256.
    const double limit = 0.8 * mapWidth;
    const UIFontRef font = UIFont::boldSystemFontOfSize(16);
    const std::string title = a ? a->title() : std::string();
    const std::string subtitle = a ? a->subtitle() : std::string();
    double width = string_drawing::sizeWithFont(title, font, limit, NSLineBreakByTruncatingTail).width;
    // Both texts are measured in the title's bold 16 font, and the wider one sets the width.
    if (!subtitle.empty())
        width = std::max(width, string_drawing::sizeWithFont(subtitle, font, limit, NSLineBreakByTruncatingTail).width);
    if (hasWebPicture()) width += kCalloutPictureSide;
    width += 10;
    width = std::min(std::max(width, mapWidth / 2), limit);
    // Two 24-point rows, or one row beside the 48-point picture square, need 48; a title alone
    // needs 24.
    contentHeight = (!subtitle.empty() || hasWebPicture()) ? 48 : 24;
    CGRect f = frame();
    f.size.width = width;
    // The height adds 14 to the content and subtracts offsetFromParent.y: content 24 with an
    // offset of -15 gives 53.
    f.size.height = contentHeight + 14 - offsetFromParent.y;
    setFrame(f);
    platform::logf("prepareFrameSize:%@", calloutRect(f));
}

void BCalloutMapAnnotationView::relayoutContent() {
    // Calls made before buildContent has created the labels do nothing.
    if (!titleLabel) return;
    const CGRect content = contentView()->bounds();
    platform::logf("relayoutContent:%@", calloutRect(content));
    auto a = std::dynamic_pointer_cast<BCalloutMapAnnotation>(annotation());
    CGRect textArea = content;
    if (hasWebPicture()) {
        // The picture square takes the content's right 48 points; inset by 3, the photo is 42 by
        // 42 at x = width - 45, y = 3.
        const CGRect square =
            CGRectMake(content.size.width - kCalloutPictureSide, 0, kCalloutPictureSide, kCalloutPictureSide);
        photoView->setFrame(CGRectInset(square, 3, 3));
        photoView->setHidden(false);
        photoView->setSmallPic(a->smallPic);
        photoView->setBigPic(a->bigPic);
        const CGSize mark = videoIndicator->frame().size;
        // The play mark keeps its own size and sits in the photo's bottom-right corner.
        videoIndicator->setFrame(CGRectMake(photoView->bounds().size.width - mark.width,
                                            photoView->bounds().size.height - mark.height, mark.width, mark.height));
        videoIndicator->setHidden(!hasWebVideo());
        textArea.size.width -= kCalloutPictureSide;
    } else {
        photoView->setHidden(true);
        videoIndicator->setHidden(true);
    }
    // The title sits 3 points in from the text area's left edge and is 24 high; a description uses
    // the same frame moved down 24.
    const CGRect titleFrame = CGRectMake(textArea.origin.x + 3, textArea.origin.y, textArea.size.width - 3, 24);
    titleLabel->setFrame(titleFrame);
    titleLabel->setText(a ? a->title() : std::string());
    const std::string subtitle = a ? a->subtitle() : std::string();
    descLabel->setHidden(subtitle.empty());
    if (!subtitle.empty()) {
        descLabel->setFrame(CGRectOffset(titleFrame, 0, 24));
        descLabel->setText(subtitle);
    }
}

void BCalloutMapAnnotationView::drawRect(const CGRect&) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    const CGRect b = bounds();
    const double left = b.origin.x + 7.5;
    const double right = b.origin.x + b.size.width - 7.5;
    const double top = b.origin.y + 0.5;
    // The body ends the pointer's 15 points plus 1.5 above the view's bottom, leaving the pointer
    // room below it; the half-point edges put the 1-point stroke on whole pixels.
    const double bottom = b.origin.y + b.size.height - kCalloutPointer - 1.5;
    const double tip = relativeParentXPosition();
    const double r = kCalloutRadius;

    // The outline runs clockwise from just after the top-left corner and rounds each corner with
    // radius 7. On the bottom edge it cuts in a pointer 30 wide and 15 deep, whose tip lies at
    // relativeParentXPosition().
    CGPathRef path = CGPath::create();
    path->moveToPoint({left + r, top});
    path->addArcToPoint({right, top}, {right, bottom}, r);
    path->addArcToPoint({right, bottom}, {left, bottom}, r);
    path->addLineToPoint({tip + kCalloutPointer, bottom});
    path->addLineToPoint({tip, bottom + kCalloutPointer});
    path->addLineToPoint({tip - kCalloutPointer, bottom});
    path->addArcToPoint({left, bottom}, {left, top}, r);
    path->addArcToPoint({left, top}, {right, top}, r);
    path->closeSubpath();

    ctx->addPath(*path);
    // The shadow is set inside a saved state, so the stroke drawn after restoreGState has no
    // shadow.
    ctx->saveGState();
    ctx->setShadowWithColor(CGSizeMake(0, yShadowOffset()), 2, UIColor::blackColor());
    ctx->setFillColorWithColor(UIColor::colorWithWhite(0.96, 0.9));
    ctx->fillPath();
    ctx->restoreGState();

    // Filling uses up the current path, so the path is added again for the white outline.
    ctx->addPath(*path);
    ctx->setStrokeColorWithColor(UIColor::whiteColor());
    ctx->setLineWidth(1);
    ctx->setLineCap(kCGLineCapSquare);
    ctx->strokePath();
}

void BCalloutMapAnnotationView::reportTap(const std::shared_ptr<UIView>& control) {
    auto map = calloutMapView();
    auto parent = parentAnnotationView();
    // Nothing is reported unless both the map and the parent pin's view are known.
    if (map && parent) map->reportCalloutTap(parent, control);
}

void BCalloutMapAnnotationView::tapPhoto(UIGestureRecognizer* gesture) {
    // A null gesture counts as a direct call; a recognizer acts only once its gesture has ended.
    if (gesture && gesture->state() != UIGestureRecognizerStateEnded) return;
    if (photoCanFullScreen_) photoView->viewFullScreen(nullptr);
    reportTap(photoView);
}

void BCalloutMapAnnotationView::tapContentView(UIGestureRecognizer* gesture) {
    platform::logf("tapContentView:%d", gesture ? static_cast<int>(gesture->state()) : 0);
    if (gesture && gesture->state() != UIGestureRecognizerStateEnded) return;
    // Keep this view alive while the map lets go of it.
    auto self = selfAs<BCalloutMapAnnotationView>();
    reportTap(contentView());
    auto map = calloutMapView();
    auto parent = parentAnnotationView();
    // The parent pin's annotation is deselected with animation, which closes this callout.
    if (map && parent) map->deselectAnnotation(parent->annotation(), true);
}

void BCalloutMapAnnotationView::reselectAnnotation() {
    auto map = calloutMapView();
    auto parent = parentAnnotationView();
    // The parent pin's annotation is selected again, this time without animation.
    if (map && parent) map->selectAnnotation(parent->annotation(), false);
}

}  // namespace app::report
