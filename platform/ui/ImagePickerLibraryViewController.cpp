#include "platform/ui/ImagePickerLibraryViewController.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/ImagePickerPageLabel.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/MoviePlayerControls.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"

namespace platform::ui {

namespace {

constexpr int kColumns = 4;
constexpr double kGap = 4;
constexpr double kThumbnailScale = 2;  // the window and the pictures draw two pixels a point
constexpr int kThumbnailWorkers = 2;
constexpr double kBandHeight = 16;

double cellSide(double width) { return std::floor((width - kGap * (kColumns + 1)) / kColumns); }

CGRect cellFrame(size_t index, double side) {
    const size_t column = index % kColumns, row = index / kColumns;
    return CGRectMake(kGap + static_cast<double>(column) * (side + kGap),
                      kGap + static_cast<double>(row) * (side + kGap), side, side);
}

// The picture scaled to fill a square of `side` points and cut to it, upright.
UIImageRef squareThumbnail(const UIImageRef& picture, double side) {
    const CGSize size = picture->size();
    if (size.width <= 0 || size.height <= 0) return nullptr;
    auto canvas = CairoContext::createForUIKit({side, side}, kThumbnailScale);
    if (!canvas) return nullptr;
    const double fill = std::max(side / size.width, side / size.height);
    const double width = size.width * fill, height = size.height * fill;
    picture->drawInContext(*canvas, CGRectMake((side - width) / 2, (side - height) / 2, width, height));
    return UIImage::imageWithCGImage(CairoContext::finishImage(std::move(canvas)), kThumbnailScale);
}

struct MadeThumbnail {
    UIImageRef image;  // null: the file holds no picture (or no movie)
    double seconds = 0;
};

// Runs on the worker: reads the whole file.
MadeThumbnail makeThumbnail(const PhotoLibraryItem& item, double side) {
    MadeThumbnail made;
    UIImageRef picture;
    if (item.isMovie) {
        auto asset = MovieAsset::assetWithPath(item.path);
        if (!asset || !asset->isMovie()) return made;
        const CMTime length = asset->duration();
        if (length.timescale > 0) made.seconds = static_cast<double>(length.value) / length.timescale;
        ErrorRef error;
        picture = asset->copyFrameAtTime({0, 600}, &error);
    } else {
        picture = UIImage::imageWithContentsOfFile(item.path);
    }
    if (picture) made.image = squareThumbnail(picture, side);
    return made;
}

// A movie camera in white: the body and its lens hood.
class MovieGlyphView final : public UIView {
public:
    void drawRect(const CGRect&) override {
        auto* ctx = UIGraphicsGetCurrentContext();
        if (!ctx) return;
        const CGRect b = bounds();
        const double mid = b.size.height / 2;
        ctx->setFillColorWithColor(UIColor::whiteColor());
        ctx->fillRect(CGRectMake(0, mid - 3, 9, 6));
        ctx->beginPath();
        ctx->moveToPoint(9, mid);
        ctx->addLineToPoint(13, mid - 3);
        ctx->addLineToPoint(13, mid + 3);
        ctx->closePath();
        ctx->fillPath();
    }
    std::string className() const override { return "MovieGlyphView"; }
};

}  // namespace

std::shared_ptr<ImagePickerLibraryViewController> ImagePickerLibraryViewController::create(std::string folder,
                                                                                           bool pictures, bool movies) {
    return UIViewController::make<ImagePickerLibraryViewController>(std::move(folder), pictures, movies);
}

ImagePickerLibraryViewController::ImagePickerLibraryViewController(std::string folder, bool pictures, bool movies)
    : folder_(std::move(folder)), pictures_(pictures), movies_(movies) {}

ImagePickerLibraryViewController::~ImagePickerLibraryViewController() {
    if (worker_) worker_->cancelAllOperations();
}

std::shared_ptr<UIImagePickerController> ImagePickerLibraryViewController::picker() const {
    return std::dynamic_pointer_cast<UIImagePickerController>(navigationController());
}

void ImagePickerLibraryViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle(systemText(pictures_ || !movies_ ? "Photos" : "Videos"));
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::createWithSystemItem(UIBarButtonSystemItemCancel, TargetAction::function([weak](Object*) {
                                                  if (auto self = weak.lock()) self->cancel();
                                              })));
    view()->setBackgroundColor(UIColor::whiteColor());
    grid_ = UIScrollView::create(view()->bounds());
    grid_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grid_->setAlwaysBounceVertical(true);
    grid_->setDelegate(selfAs<Object>());
    view()->addSubview(grid_);
    addEmptyNote();
    for (const PhotoLibraryItem& item : PhotoLibraryFolder::itemsIn(folder_, pictures_, movies_)) addCell(item);
    layOutCells();
}

void ImagePickerLibraryViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    loadThumbnailsNearView();
}

void ImagePickerLibraryViewController::scrollViewDidScroll(UIScrollView&) { loadThumbnailsNearView(); }

// "No Photos", then where they come from with the folder on a line of its own, wrapped only
// after a "/".
void ImagePickerLibraryViewController::addEmptyNote() {
    const double width = view()->bounds().size.width;
    const char* none = !movies_ ? "No Photos" : !pictures_ ? "No Videos" : "No Photos or Videos";
    const struct {
        std::string text;
        UIFontRef font;
    } lines[] = {
        {systemText(none), UIFont::boldSystemFontOfSize(20)},
        {systemText("Pictures and videos are taken from this folder:"), UIFont::systemFontOfSize(14)},
        {pathBreakingAtSlashes(folder_), UIFont::systemFontOfSize(13)},
    };
    emptyNote_ = UIView::create(CGRectMake(0, 0, width, 0));
    emptyNote_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    double y = 0;
    for (const auto& line : lines) {
        auto label = imagePickerPageLabel(line.text, line.font, UIColor::grayColor(), width, y);
        emptyNote_->addSubview(label);
        y += label->frame().size.height + 8;
    }
    emptyNote_->setFrame(CGRectMake(0, 120, width, y));
    view()->addSubview(emptyNote_);
}

void ImagePickerLibraryViewController::addCell(const PhotoLibraryItem& item) {
    Cell cell;
    cell.view = UIControl::create();
    cell.view->setBackgroundColor(UIColor::colorWithWhite(0.88, 1));
    cell.view->setClipsToBounds(true);
    cell.image = UIImageView::create();
    cell.image->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    cell.view->addSubview(cell.image);
    if (item.isMovie) {
        auto band = UIView::create();
        band->setBackgroundColor(UIColor::colorWithWhite(0, 0.55));
        band->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        auto glyph = UIView::make<MovieGlyphView>(CGRectMake(4, 0, 14, kBandHeight));
        glyph->setBackgroundColor(UIColor::clearColor());
        band->addSubview(glyph);
        cell.length = UILabel::create();
        cell.length->setFont(UIFont::systemFontOfSize(11));
        cell.length->setTextColor(UIColor::whiteColor());
        cell.length->setBackgroundColor(UIColor::clearColor());
        cell.length->setTextAlignment(NSTextAlignmentRight);
        cell.length->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        band->addSubview(cell.length);
        cell.view->addSubview(band);
    }
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    cell.view->addTarget(TargetAction::function([weak](Object* sender) {
                             auto self = weak.lock();
                             if (!self) return;
                             const size_t index = self->indexOfCell(dynamic_cast<const UIControl*>(sender));
                             if (index < self->items_.size()) self->chooseItemAtIndex(index);
                         }),
                         UIControlEventTouchUpInside);
    grid_->addSubview(cell.view);
    items_.push_back(item);
    cells_.push_back(std::move(cell));
}

void ImagePickerLibraryViewController::layOutCells() {
    const double width = grid_->bounds().size.width;
    const double side = cellSide(width);
    for (size_t i = 0; i < cells_.size(); ++i) {
        const Cell& cell = cells_[i];
        cell.view->setFrame(cellFrame(i, side));
        cell.image->setFrame(CGRectMake(0, 0, side, side));
        if (!cell.length) continue;
        cell.length->superview()->setFrame(CGRectMake(0, side - kBandHeight, side, kBandHeight));
        cell.length->setFrame(CGRectMake(20, 0, side - 24, kBandHeight));
    }
    const size_t rows = (cells_.size() + kColumns - 1) / kColumns;
    grid_->setContentSize({width, kGap + static_cast<double>(rows) * (side + kGap)});
    emptyNote_->setHidden(!cells_.empty());
}

// The rows in view, and a screen's worth on either side, so that a scroll finds them made.
void ImagePickerLibraryViewController::loadThumbnailsNearView() {
    if (!grid_) return;
    const CGRect shown = grid_->bounds();
    const CGRect near =
        CGRectMake(shown.origin.x, shown.origin.y - shown.size.height, shown.size.width, shown.size.height * 3);
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].state == Thumb::NotAsked && CGRectIntersectsRect(cells_[i].view->frame(), near)) loadThumbnail(i);
}

void ImagePickerLibraryViewController::loadThumbnail(size_t index) {
    cells_[index].state = Thumb::Loading;
    if (!worker_) {
        worker_ = OperationQueue::create();
        worker_->setMaxConcurrentOperationCount(kThumbnailWorkers);
    }
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    const double side = cellSide(grid_->bounds().size.width);
    worker_->addOperation(Operation::withBlock([weak, item = items_[index], side] {
        MadeThumbnail made = makeThumbnail(item, side);
        RunLoop::main().post([weak, path = item.path, made = std::move(made)] {
            if (auto self = weak.lock()) self->thumbnailMade(path, made.image, made.seconds);
        });
    }));
}

void ImagePickerLibraryViewController::thumbnailMade(const std::string& path, const UIImageRef& image, double seconds) {
    const auto found =
        std::find_if(items_.begin(), items_.end(), [&](const PhotoLibraryItem& item) { return item.path == path; });
    if (found == items_.end()) return;
    const auto index = static_cast<size_t>(found - items_.begin());
    if (!image) {
        removeItem(index);
        return;
    }
    Cell& cell = cells_[index];
    cell.state = Thumb::Made;
    cell.image->setImage(image);
    // To the nearest second, where the player's own times count whole seconds played.
    if (cell.length) cell.length->setText(MoviePlayerControls::timeText(std::round(seconds)));
}

void ImagePickerLibraryViewController::removeItem(size_t index) {
    TVAPP_DCHECK(index < items_.size());
    cells_[index].view->removeFromSuperview();
    cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(index));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    layOutCells();
    loadThumbnailsNearView();
}

size_t ImagePickerLibraryViewController::indexOfCell(const UIControl* view) const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].view.get() == view) return i;
    return cells_.size();
}

std::shared_ptr<UIView> ImagePickerLibraryViewController::cellAtIndex(size_t index) const {
    return index < cells_.size() ? cells_[index].view : nullptr;
}

UIImageRef ImagePickerLibraryViewController::thumbnailAtIndex(size_t index) const {
    return index < cells_.size() ? cells_[index].image->image() : nullptr;
}

bool ImagePickerLibraryViewController::isLoadingThumbnails() const {
    return std::any_of(cells_.begin(), cells_.end(), [](const Cell& cell) { return cell.state == Thumb::Loading; });
}

void ImagePickerLibraryViewController::chooseItemAtIndex(size_t index) {
    auto owner = picker();
    if (!owner || index >= items_.size()) return;
    const PhotoLibraryItem item = items_[index];
    bool picked = false;
    if (item.isMovie) {
        picked = ImagePickerDriver::pickMovie(*owner, item.path);
    } else if (auto picture = UIImage::imageWithContentsOfFile(item.path)) {
        picked = ImagePickerDriver::pickLibraryPhoto(*owner, picture, PhotoLibraryFolder::referenceURL(item.path));
    }
    if (picked) return;
    // Gone or changed since it was listed (the picker's configuration allows what it lists).
    const auto still =
        std::find_if(items_.begin(), items_.end(), [&](const PhotoLibraryItem& kept) { return kept == item; });
    if (still != items_.end()) removeItem(static_cast<size_t>(still - items_.begin()));
}

void ImagePickerLibraryViewController::cancel() {
    if (auto owner = picker()) ImagePickerDriver::cancel(*owner);
}

}  // namespace platform::ui
