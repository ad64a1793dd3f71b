/*
 * Draws a table row by hand in a clear, non-opaque view. drawRect draws only in the image-left
 * style: it sizes the picture rectangle from the bounds, draws the owning cell's picture there
 * with a shadow, then hands each line beside it to drawLine. The picture is read from the weakly
 * held cell's local file path, falls back to a white fill of the picture's size, and is cropped to
 * the aspect ratio. imgRect_ is kept between draws so that drawImage can redraw just that area.
 */
#include "src/common/ext/TableCellContentView.h"

#include "platform/ui/CGContext.h"
#include "platform/ui/CGPath.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "src/common/ext/TableViewCell.h"
#include "src/common/ext/UIImageAdditions.h"

namespace common::ext {

using namespace platform::ui;

namespace {

constexpr double kContentInset = 5;
constexpr double kContentBandHeight = 20;
constexpr double kContentBandRadius = 5;
constexpr double kContentLineHeight = 20;

}  // namespace

std::shared_ptr<TableCellContentView> TableCellContentView::create(const CGRect& frame,
                                                                   const std::shared_ptr<TableViewCell>& cell) {
    // Rows tied to a cell use a 1.1 aspect ratio; the cell is held weakly, so the view never keeps
    // its cell alive.
    auto view = make<TableCellContentView>(frame, 1.1f);
    view->setCell(cell);
    return view;
}

void TableCellContentView::initWithFrame(const CGRect& frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void TableCellContentView::setStyle(int style) {
    style_ = style;
    setNeedsDisplay();
}

void TableCellContentView::drawImage() { setNeedsDisplayInRect(imgRect_); }

CGRect TableCellContentView::rectForImageInContent(const CGRect& content) const {
    // With 60-point-high content and ratio 1.1, the height is 50 and the width 55, so the picture
    // is (5, 5, 55, 50).
    const double height = content.size.height - 2 * kContentInset;
    return CGRectMake(kContentInset, kContentInset, height * aspectRatio_, height);
}

CGRect TableCellContentView::rectForLine(int line, double offsetY, CGContext&) {
    // Text starts 5 points right of the picture: with that picture x is 65, and a 320-point-wide
    // view leaves 250 for the line.
    const double x = imgRect_.origin.x + imgRect_.size.width + kContentInset;
    return CGRectMake(x, offsetY + line * kContentLineHeight, bounds().size.width - x - kContentInset,
                      kContentLineHeight);
}

void TableCellContentView::drawLine(int, const CGRect&, CGContext&) {}

UIImageRef TableCellContentView::pictureToDraw() const {
    const std::shared_ptr<TableViewCell> owner = cell_.lock();
    UIImageRef image;
    if (owner && owner->imgLocalPath()) image = UIImage::imageWithContentsOfFile(*owner->imgLocalPath());
    // Without a cell or a readable file, the picture is a white block of the current picture size.
    if (!image) image = imageWithColor(UIColor::whiteColor(), imgRect_.size);
    return cropToScale(image, aspectRatio_);
}

CGPath TableCellContentView::createTitleBgPath(const CGRect& band) {
    const double left = band.origin.x;
    const double top = band.origin.y;
    const double right = left + band.size.width;
    const double bottom = top + band.size.height;
    CGPath path;
    path.moveToPoint(CGPointMake(left, top));
    path.addLineToPoint(CGPointMake(right, top));
    path.addArcToPoint(CGPointMake(right, bottom), CGPointMake(left, bottom), kContentBandRadius);
    path.addLineToPoint(CGPointMake(left, bottom));
    path.closeSubpath();
    return path;
}

void TableCellContentView::drawTitleBand(const CGRect& picture, CGContext& context, const std::string& title) {
    // The band covers the picture's bottom 20 points across its full width.
    const CGRect band = CGRectMake(picture.origin.x, picture.origin.y + picture.size.height - kContentBandHeight,
                                   picture.size.width, kContentBandHeight);
    // The dark fill and the blue text shadow stay inside this save/restore, so they do not reach
    // later drawing.
    context.saveGState();
    context.setFillColorWithColor(UIColor::colorWithWhite(0, 0.8));
    context.addPath(createTitleBgPath(band));
    context.fillPath();
    context.setShadowWithColor(CGSizeMake(0, 1), 0, UIColor::blueColor());
    context.setFillColorWithColor(UIColor::whiteColor());
    string_drawing::drawInRect(title, CGRectInset(band, 2, 2), UIFont::systemFontOfSize(12),
                               NSLineBreakByTruncatingTail, NSTextAlignmentCenter);
    context.restoreGState();
}

void TableCellContentView::drawImageInRect(const CGRect& rect, CGContext& context,
                                           const std::optional<std::string>& title) {
    // The gray shadow applies only to the picture; the caption band is drawn after the restore,
    // without it. drawRect passes no title, so the band never appears from there.
    context.saveGState();
    context.setShadowWithColor(CGSizeMake(0, 1), 2, UIColor::colorWithWhite(0, 0.6));
    if (const UIImageRef picture = pictureToDraw()) picture->drawInRect(rect);
    context.restoreGState();
    if (title) drawTitleBand(rect, context, *title);
}

void TableCellContentView::drawRect(const CGRect& rect) {
    UIView::drawRect(rect);
    CGContext* context = UIGraphicsGetCurrentContext();
    if (!context || style_ != TableCellContentStyleImageLeft) return;
    // Recomputed on each draw from the current bounds, which also sets the size used for the white
    // fallback.
    imgRect_ = rectForImageInContent(bounds());
    drawImageInRect(imgRect_, *context, std::nullopt);
    double offsetY = imgRect_.origin.y;
    for (int line = 0; line < numOfLines_; ++line) {
        const CGRect lineRect = rectForLine(line, offsetY - line * kContentLineHeight, *context);
        drawLine(line, lineRect, *context);
    }
}

}  // namespace common::ext
