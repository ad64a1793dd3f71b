/*
 * The photo library page of an image picker. It lists a folder's pictures and movies on a worker,
 * shows them as a four-column grid of square thumbnails, and hands a tapped one to the picker's
 * delegate. The listing posts back to listed, which builds the empty note and the grid.
 * updateCellsNearView keeps cells only for rows near the view and asks the workers for missing
 * thumbnails, each tied to a request token its entry holds. A tap runs prepareChoice on a
 * one-at-a-time queue, guarded by the choosing_ flag it shares with that work; prepared then hands
 * over the result or alerts. Cancelling or destroying the page sets that flag, so a pending answer
 * is dropped.
 */
#include "platform/ui/ImagePickerLibraryViewController.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/CairoContext.h"
#include "platform/ui/ImagePickerMovieCopy.h"
#include "platform/ui/ImagePickerPageLabel.h"
#include "platform/ui/ImagePickerWorkers.h"
#include "platform/ui/LargeDecodeGate.h"
#include "platform/ui/MovieAsset.h"
#include "platform/ui/MoviePlayerControls.h"
#include "platform/ui/SystemTexts.h"
#include "platform/ui/TargetAction.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIScreen.h"

namespace platform::ui {

namespace {

// Columns of the grid; cellSide, cellFrame, layOutGrid and the row arithmetic in
// updateCellsNearView all divide by it.
constexpr int kColumns = 4;
// Points around the grid and between its cells, with one gap more than there are columns across a
// row.
constexpr double kGap = 4;
// Threads of the worker pool, shared by the folder's listing and every thumbnail.
constexpr int kThumbnailWorkers = 2;
// Height of the dark band along a movie cell's bottom, which holds the glyph and the length.
constexpr double kBandHeight = 16;
// Top of the listing's spinner, which the listing then replaces with the note.
constexpr double kSpinnerTop = 120;  // the listing's spinner, then the note in its place
// Tag of a refusal tile, by which showThumbnail finds an old one on a cell to replace it.
constexpr int kCannotOpenTag = 0x0b5e;

// Floored to whole points. For example, a width of 320 gives (320 - 4 * 5) / 4 = 75.
double cellSide(double width) { return std::floor((width - kGap * (kColumns + 1)) / kColumns); }

CGRect cellFrame(size_t index, double side) {
    // Items fill rows left to right. With side 75, index 5 is column 1 of row 1, at (83, 83).
    const size_t column = index % kColumns, row = index / kColumns;
    return CGRectMake(kGap + static_cast<double>(column) * (side + kGap),
                      kGap + static_cast<double>(row) * (side + kGap), side, side);
}

// The picture scaled to fill a square of `side` points (at `scale` pixels a point) and cut to it,
// upright.
UIImageRef squareThumbnail(const UIImageRef& picture, double side, double scale) {
    const CGSize size = picture->size();
    // An empty picture gives no thumbnail, which also keeps the divisions below from dividing by
    // zero.
    if (size.width <= 0 || size.height <= 0) return nullptr;
    auto canvas = CairoContext::createForUIKit({side, side}, scale);
    if (!canvas) return nullptr;
    // The larger ratio makes the shorter side fill the square and lets the longer one overflow,
    // centred and cut by the canvas. For example, 400 x 300 into 75 gives a fill of 0.25, so 100 x
    // 75 is drawn at x = -12.5.
    const double fill = std::max(side / size.width, side / size.height);
    const double width = size.width * fill, height = size.height * fill;
    picture->drawInContext(*canvas, CGRectMake((side - width) / 2, (side - height) / 2, width, height));
    return UIImage::imageWithCGImage(CairoContext::finishImage(std::move(canvas)), scale);
}

struct MadeThumbnail {
    UIImageRef image;  // null: the file holds no picture (or no movie)
    double seconds = 0;
    std::optional<PictureSize> tooLarge;  // no picture: the photo was refused for this size
};

// Runs on a worker. A picture is decoded reduced: its shorter side at least the thumbnail's. The
// decode stops once `calledOff` says so.
MadeThumbnail makeThumbnail(const PhotoLibraryItem& item, double side, double scale,
                            const std::function<bool()>& calledOff) {
    MadeThumbnail made;
    UIImageRef picture;
    // Thumbnail side in device pixels, rounded up; a 75-point cell at scale 2 asks for 150.
    const int pixels = static_cast<int>(std::ceil(side * scale));
    if (item.isMovie) {
        auto asset = MovieAsset::assetWithPath(item.path);
        if (!asset || !asset->isMovie()) return made;
        made.seconds = asset->duration().seconds().value_or(0);
        ErrorRef error;
        // The frame at time zero, value 0 in a timescale of 600; the error is not looked at, and a
        // missing frame just leaves the image null.
        picture = asset->copyFrameAtTime({0, 600}, pixels, &error);
    } else {
        picture = UIImage::reducedImageWithContentsOfFile(item.path, pixels, UIImage::kMaximumLibraryPixels, calledOff,
                                                          &made.tooLarge);
    }
    // A decoded picture that cannot be squared (empty, or no canvas) leaves made.image null, as a
    // failed decode does.
    if (picture) made.image = squareThumbnail(picture, side, scale);
    return made;
}

// The picker's limits on a movie, for a worker.
struct MovieLimits {
    // The picker's videoMaximumDuration, compared with a movie's length.
    double seconds;
    // The picker's videoMaximumFileSize, compared with the file's size before any copy.
    uint64_t bytes;
};

// Read on the main thread at the tap and copied into the worker's block, so the worker never
// touches the picker.
MovieLimits movieLimitsOf(const UIImagePickerController& picker) {
    return {picker.videoMaximumDuration(), picker.videoMaximumFileSize()};
}

// Runs on a worker: what the delegate is handed for a tapped item.
void prepareChoice(const PhotoLibraryItem& item, MovieLimits limits, const std::atomic<bool>& calledOff,
                   ImagePickerLibraryViewController::Prepared& out);

// A movie camera in white: the body and its lens hood.
class MovieGlyphView final : public UIView {
public:
    void drawRect(const CGRect&) override {
        auto* ctx = UIGraphicsGetCurrentContext();
        if (!ctx) return;
        const CGRect b = bounds();
        const double mid = b.size.height / 2;
        ctx->setFillColorWithColor(UIColor::whiteColor());
        // The body is a 9 x 6 rectangle centred on the band's height; the triangle from x 9 to 13
        // is the hood.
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

// "8000 × 6000": a photo's size in pixels.
std::string pixelSizeText(PictureSize size) { return std::to_string(size.width) + " × " + std::to_string(size.height); }

// Over a cell whose file shows no picture: why (it cannot be opened, or it is too large, with
// its size), and the file's name. The title sits above the tile's middle, the rest below it; a
// size too wide for one line takes two and moves them all up by half the line it adds.
UIViewRef refusalTile(const PhotoLibraryItem& item, double side, std::optional<PictureSize> tooLarge) {
    auto tile = UIView::create(CGRectMake(0, 0, side, side));
    // Tagged so that showThumbnail can find this tile and remove it before adding a new one.
    tile->setTag(kCannotOpenTag);
    // Not interactive, so taps fall through to the cell's control below it.
    tile->setUserInteractionEnabled(false);
    tile->setBackgroundColor(UIColor::colorWithWhite(0.8, 1));
    const double width = side - 6;
    struct Line {
        std::string text;
        UIFontRef font;
        double height;
        int lines;
        NSLineBreakMode mode;
    };
    std::vector<Line> labels = {
        {systemText(tooLarge ? "Too Large" : "Cannot Open"), UIFont::boldSystemFontOfSize(12), 16, 1,
         NSLineBreakByTruncatingTail},
    };
    double added = 0;  // by a size on two lines
    if (tooLarge) {
        // The size whole, broken where it has a space ("15000 ×" / "10000").
        const std::string size = pixelSizeText(*tooLarge);
        const UIFontRef font = UIFont::systemFontOfSize(9);
        // Measured wrapping at the tile's inner width, and never shorter than one 13-point line.
        const double height =
            std::max(13.0, TextMeasurer::shared().sizeOf(size, *font, {width, 0}, NSLineBreakByWordWrapping).height);
        labels.push_back({size, font, height, 2, NSLineBreakByWordWrapping});
        // Only the height past one line moves the lines up. A measured 24 gives 11 here, so the
        // block starts 5.5 points higher.
        added = height - 13;
    }
    // The name on one line, its middle left out where it is long: its start and its extension show.
    labels.push_back(
        {FileUtil::lastPathComponent(item.path), UIFont::systemFontOfSize(9), 13, 1, NSLineBreakByTruncatingMiddle});
    // The title's top sits 18 points above the middle. On a 75-point tile with a one-line size:
    // title at 19.5, size at 38.5, name at 51.5.
    double top = side / 2 - 18 - added / 2;
    for (const auto& line : labels) {
        auto label = UILabel::create(CGRectMake(3, top, width, line.height));
        label->setText(line.text);
        label->setFont(line.font);
        label->setTextColor(UIColor::darkGrayColor());
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setNumberOfLines(line.lines);
        label->setLineBreakMode(line.mode);
        tile->addSubview(label);
        // Only the title has 3 points below it; the lines after it follow each other directly.
        top += line.height + (&line == &labels.front() ? 3 : 0);
    }
    return tile;
}

}  // namespace

// What a worker made of a tapped item. A movie's copy that is not handed over is removed.
struct ImagePickerLibraryViewController::Prepared {
    // CannotOpen is the default, so any early return in prepareChoice reports that the file cannot
    // be opened.
    enum class Outcome { Ready, TooLong, TooLarge, PhotoTooLarge, CannotOpen, CalledOff };
    Outcome outcome = Outcome::CannotOpen;
    UIImageRef picture;
    std::optional<std::string> movieCopy;
    double seconds = 0;     // a movie's length
    uint64_t bytes = 0;     // a movie's size
    PictureSize photoSize;  // a photo too large: the size it declares

    Prepared() = default;
    // Not copyable: every copy's destructor would remove the same movie file. Each result is held
    // once, through a shared_ptr.
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    ~Prepared() {
        // The removal's result is ignored; the copy may already be gone.
        if (movieCopy) (void)FileUtil::removeItem(*movieCopy);
    }
};

namespace {

void prepareChoice(const PhotoLibraryItem& item, MovieLimits limits, const std::atomic<bool>& calledOff,
                   ImagePickerLibraryViewController::Prepared& out) {
    using Outcome = ImagePickerLibraryViewController::Prepared::Outcome;
    if (!item.isMovie) {
        // Somebody waits on it: its decode goes before the tiles'.
        const LargeDecodeGate::ChoiceScope choice;
        std::optional<PictureSize> tooLarge;
        out.picture = UIImage::uprightImageWithContentsOfFile(
            item.path, UIImage::kMaximumLibraryPixels, [&calledOff] { return calledOff.load(); }, &tooLarge);
        if (tooLarge) out.photoSize = *tooLarge;
        // A picture wins. Otherwise a declared size means the photo was refused for being too
        // large, and anything else means it cannot be opened.
        out.outcome = out.picture ? Outcome::Ready : tooLarge ? Outcome::PhotoTooLarge : Outcome::CannotOpen;
        return;
    }
    const auto length = pickedMovieLength(item.path);
    // A movie whose length cannot be read keeps the default CannotOpen.
    if (!length) return;
    out.seconds = *length;
    if (movieExceedsLimit(*length, limits.seconds)) {
        out.outcome = Outcome::TooLong;
        return;
    }
    // Said before a byte is copied: the copy of a file the application will refuse costs its size.
    out.bytes = FileUtil::fileSize(item.path).value_or(0);
    // Only a file above the limit is refused; one exactly at the limit is copied.
    if (out.bytes > limits.bytes) {
        out.outcome = Outcome::TooLarge;
        return;
    }
    out.movieCopy = copyPickedMovie(item.path, &calledOff);
    // A missing copy is put down to calling off only when the flag is set; otherwise the copy
    // failed.
    out.outcome = out.movieCopy ? Outcome::Ready : calledOff.load() ? Outcome::CalledOff : Outcome::CannotOpen;
}

}  // namespace

std::shared_ptr<ImagePickerLibraryViewController> ImagePickerLibraryViewController::create(std::string folder,
                                                                                           bool pictures, bool movies) {
    return UIViewController::make<ImagePickerLibraryViewController>(std::move(folder), pictures, movies);
}

ImagePickerLibraryViewController::ImagePickerLibraryViewController(std::string folder, bool pictures, bool movies)
    : folder_(std::move(folder)), pictures_(pictures), movies_(movies) {}

ImagePickerLibraryViewController::~ImagePickerLibraryViewController() {
    // Stops a pending choice's decode or copy, which watch this flag, and stops the result from
    // being handed over.
    if (choosing_) choosing_->store(true);
    if (chooser_) chooser_->cancelAllOperations();
}

std::shared_ptr<UIImagePickerController> ImagePickerLibraryViewController::picker() const {
    return std::dynamic_pointer_cast<UIImagePickerController>(navigationController());
}

void ImagePickerLibraryViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The title reads "Videos" only for a page of movies alone; pictures, or neither kind, read
    // "Photos".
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
    // Makes this page the grid's delegate, so scrolling reaches scrollViewDidScroll and brings
    // cells near the new position.
    grid_->setDelegate(selfAs<Object>());
    view()->addSubview(grid_);
    startListing();
}

void ImagePickerLibraryViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    updateCellsNearView();
}

void ImagePickerLibraryViewController::scrollViewDidScroll(UIScrollView&) { updateCellsNearView(); }

// The folder is listed and its files sniffed on the worker, which a big folder or a slow disk
// would otherwise hold the window up for.
void ImagePickerLibraryViewController::startListing() {
    // Keeps updateCellsNearView from running until listed has filled items_ and entries_.
    listing_ = true;
    listingSpinner_ = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleGray);
    const CGSize size = listingSpinner_->frame().size;
    listingSpinner_->setFrame(
        CGRectMake((view()->bounds().size.width - size.width) / 2, kSpinnerTop, size.width, size.height));
    listingSpinner_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    view()->addSubview(listingSpinner_);
    listingSpinner_->startAnimating();
    // The pool is made here, before the first job; loadThumbnail uses it later for the thumbnails.
    worker_ = std::make_unique<ImagePickerWorkers>(kThumbnailWorkers);
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    worker_->add([weak, folder = folder_, pictures = pictures_, movies = movies_] {
        const bool exists = PhotoLibraryFolder::folderExists(folder);
        auto items = exists ? PhotoLibraryFolder::itemsIn(folder, pictures, movies) : std::vector<PhotoLibraryItem>();
        // The items are moved into the main-thread block. If the page is gone by then, the listing
        // is simply dropped.
        RunLoop::main().post([weak, exists, items = std::move(items)]() mutable {
            if (auto self = weak.lock()) self->listed(exists, std::move(items));
        });
    });
}

void ImagePickerLibraryViewController::listed(bool folderExists, std::vector<PhotoLibraryItem> items) {
    listing_ = false;
    listingSpinner_->stopAnimating();
    items_ = std::move(items);
    // One entry per item, kept in step with items_ by index.
    entries_.assign(items_.size(), Entry{});
    // Made before layOutGrid, which reads emptyNote_ to hide or show it.
    addNote(folderExists);
    layOutGrid();
    updateCellsNearView();
}

// "No Photos" (or that the folder is missing), then where they come from with the folder on a
// line of its own, wrapped only after a "/".
void ImagePickerLibraryViewController::addNote(bool folderExists) {
    const double width = view()->bounds().size.width;
    const char* none = !movies_ ? "No Photos" : !pictures_ ? "No Videos" : "No Photos or Videos";
    const struct {
        std::string text;
        UIFontRef font;
    } lines[] = {
        {systemText(folderExists ? none : "Folder Not Found"), UIFont::boldSystemFontOfSize(20)},
        {systemText(folderExists ? "Pictures and videos are taken from this folder:" : "This folder does not exist:"),
         UIFont::systemFontOfSize(14)},
        {pathBreakingAtSlashes(folder_), UIFont::systemFontOfSize(13)},
    };
    emptyNote_ = UIView::create(CGRectMake(0, 0, width, 0));
    emptyNote_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    double y = 0;
    for (const auto& line : lines) {
        auto label = imagePickerPageLabel(line.text, line.font, UIColor::grayColor(), width, y);
        emptyNote_->addSubview(label);
        // The lines stack with 8 points after each; the final y, trailing gap included, becomes
        // the note's height.
        y += label->frame().size.height + 8;
    }
    // Takes the spinner's place at kSpinnerTop.
    emptyNote_->setFrame(CGRectMake(0, kSpinnerTop, width, y));
    view()->addSubview(emptyNote_);
}

void ImagePickerLibraryViewController::layOutGrid() {
    const double width = grid_->bounds().size.width;
    const double side = cellSide(width);
    // Rows rounded up: 9 items make 3 rows, so side 75 gives a content height of 4 + 3 * 79 = 241.
    const size_t rows = (items_.size() + kColumns - 1) / kColumns;
    grid_->setContentSize({width, kGap + static_cast<double>(rows) * (side + kGap)});
    // The note shows only for an empty folder, or a missing one.
    emptyNote_->setHidden(!items_.empty());
}

// The rows in view and a screen's worth on either side have cells, so that a scroll finds
// them made; the others have none, and no thumbnail.
void ImagePickerLibraryViewController::updateCellsNearView() {
    if (!grid_ || listing_) return;
    const CGRect shown = grid_->bounds();
    const double pitch = cellSide(shown.size.width) + kGap;
    // One screen's height above the view (plus a gap) and one below it. At offset 0, height 480
    // and pitch 79, that spans -484 to 960.
    const double top = shown.origin.y - shown.size.height - kGap, bottom = shown.origin.y + 2 * shown.size.height;
    const auto firstRow = static_cast<size_t>(std::max(0.0, std::floor(top / pitch)));
    // Continuing the example: rows 0 through 12, so items 0 to 51 have cells, clamped to the item
    // count.
    const auto endRow = static_cast<size_t>(std::max(0.0, std::floor(bottom / pitch) + 1));
    const size_t from = std::min(items_.size(), firstRow * kColumns);
    const size_t to = std::min(items_.size(), endRow * kColumns);
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (it->first >= from && it->first < to) {
            ++it;
            continue;
        }
        it->second.view->removeFromSuperview();
        Entry& entry = entries_[it->first];
        // A cell leaving the range clears its entry, thumbnail and request included; the request's
        // loss calls off its decode. A refusal is kept, so the file is not decoded again.
        if (entry.state != Thumb::CannotOpen && entry.state != Thumb::TooLarge) entry = Entry{};
        it = cells_.erase(it);
    }
    for (size_t i = from; i < to; ++i) {
        // Cells already in range are left as they are; only new indices get a cell and, if never
        // asked, a thumbnail request.
        if (cells_.count(i)) continue;
        cells_.emplace(i, makeCell(i));
        grid_->addSubview(cells_.at(i).view);
        if (entries_[i].state == Thumb::NotAsked) loadThumbnail(i);
        // Shows whatever the entry already holds (a kept refusal, or an empty image while
        // loading).
        showThumbnail(i);
    }
}

ImagePickerLibraryViewController::Cell ImagePickerLibraryViewController::makeCell(size_t index) {
    const double side = cellSide(grid_->bounds().size.width);
    Cell cell;
    cell.view = UIControl::create(cellFrame(index, side));
    cell.view->setBackgroundColor(UIColor::colorWithWhite(0.88, 1));
    cell.view->setClipsToBounds(true);
    cell.image = UIImageView::create(CGRectMake(0, 0, side, side));
    cell.view->addSubview(cell.image);
    if (items_[index].isMovie) {
        auto band = UIView::create(CGRectMake(0, side - kBandHeight, side, kBandHeight));
        band->setBackgroundColor(UIColor::colorWithWhite(0, 0.55));
        auto glyph = UIView::make<MovieGlyphView>(CGRectMake(4, 0, 14, kBandHeight));
        glyph->setBackgroundColor(UIColor::clearColor());
        band->addSubview(glyph);
        cell.length = UILabel::create(CGRectMake(20, 0, side - 24, kBandHeight));
        cell.length->setFont(UIFont::systemFontOfSize(11));
        cell.length->setTextColor(UIColor::whiteColor());
        cell.length->setBackgroundColor(UIColor::clearColor());
        cell.length->setTextAlignment(NSTextAlignmentRight);
        band->addSubview(cell.length);
        cell.view->addSubview(band);
    }
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    cell.view->addTarget(TargetAction::function([weak](Object* sender) {
                             auto self = weak.lock();
                             if (!self) return;
                             // The index is found from the tapped control. A cell no longer in
                             // cells_ gives items_.size(), which the check below ignores.
                             const size_t index = self->indexOfCell(dynamic_cast<const UIControl*>(sender));
                             if (index < self->items_.size()) self->chooseItemAtIndex(index);
                         }),
                         UIControlEventTouchUpInside);
    return cell;
}

// The cell shows what its entry has: the thumbnail and a movie's length, or that the file
// cannot be opened or is too large.
void ImagePickerLibraryViewController::showThumbnail(size_t index) {
    const auto found = cells_.find(index);
    // An entry with no cell shows nothing now; it is shown when updateCellsNearView makes its
    // cell.
    if (found == cells_.end()) return;
    const Cell& cell = found->second;
    const Entry& entry = entries_[index];
    // Null while loading or refused, which leaves the cell's plain background.
    cell.image->setImage(entry.thumbnail);
    // To the nearest second, where the player's own times count whole seconds played.
    if (cell.length)
        cell.length->setText(entry.state == Thumb::Made ? MoviePlayerControls::timeText(std::round(entry.seconds))
                                                        : "");
    // Only a refused entry gets the tile below.
    if (entry.state != Thumb::CannotOpen && entry.state != Thumb::TooLarge) return;
    // A tile already shown goes: a choice may have found the file changed since.
    if (auto shown = cell.view->viewWithTag(kCannotOpenTag)) shown->removeFromSuperview();
    cell.view->addSubview(refusalTile(items_[index], cell.view->bounds().size.width,
                                      entry.state == Thumb::TooLarge ? std::optional(entry.size) : std::nullopt));
}

void ImagePickerLibraryViewController::loadThumbnail(size_t index) {
    Entry& entry = entries_[index];
    entry.state = Thumb::Loading;
    // The entry holds the only strong reference to this token. Clearing or replacing the entry
    // lets it expire, and the worker sees that as being called off.
    entry.request = std::make_shared<const bool>(true);
    const std::weak_ptr<const bool> request = entry.request;
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    const double side = cellSide(grid_->bounds().size.width);
    const double scale = UIScreen::mainScreen()->scale();
    worker_->add([weak, request, index, item = items_[index], side, scale] {
        // Checked when the job starts, so queued thumbnails for cells already gone cost nothing.
        if (request.expired()) return;  // its cell went before its turn came
        MadeThumbnail made = makeThumbnail(item, side, scale, [request] { return request.expired(); });
        RunLoop::main().post([weak, request, index, made = std::move(made)] {
            auto self = weak.lock();
            auto still = request.lock();
            // Locking the token keeps it alive through the call, and thumbnailMade compares it
            // with the entry's current one.
            if (self && still) self->thumbnailMade(index, still, made.image, made.seconds, made.tooLarge);
        });
    });
}

void ImagePickerLibraryViewController::thumbnailMade(size_t index, const std::shared_ptr<const bool>& request,
                                                     const UIImageRef& image, double seconds,
                                                     std::optional<PictureSize> tooLarge) {
    // A newer request for this entry, made after a reset, has a different token, so a stale answer
    // is dropped.
    if (index >= entries_.size() || entries_[index].request != request) return;
    Entry& entry = entries_[index];
    // The token is let go here; the state itself is left for markRefused or the lines below to
    // set.
    entry.request.reset();
    if (!image) {
        // A tile's own refusal has whenChosen false, so a tap still tries the full decode, whose
        // bounds differ.
        markRefused(index, tooLarge ? Thumb::TooLarge : Thumb::CannotOpen, tooLarge.value_or(PictureSize{}), false);
        return;
    }
    entry.state = Thumb::Made;
    entry.thumbnail = image;
    entry.seconds = seconds;
    showThumbnail(index);
}

// The tile says why the item shows no picture (`state`: CannotOpen, or TooLarge at `size`);
// `whenChosen`: a choice of it was refused so, and a tap again says so at once.
void ImagePickerLibraryViewController::markRefused(size_t index, Thumb state, PictureSize size, bool whenChosen) {
    TVAPP_DCHECK(state == Thumb::CannotOpen || state == Thumb::TooLarge);
    Entry& entry = entries_[index];
    // Starts from a cleared entry, so a thumbnail made before is dropped along with any request.
    entry = Entry{};
    entry.state = state;
    entry.size = size;
    entry.refusedWhenChosen = whenChosen;
    showThumbnail(index);
}

size_t ImagePickerLibraryViewController::indexOfCell(const UIControl* view) const {
    for (const auto& [index, cell] : cells_)
        if (cell.view.get() == view) return index;
    // items_.size() means "no such cell"; callers test for it.
    return items_.size();
}

std::shared_ptr<UIView> ImagePickerLibraryViewController::cellAtIndex(size_t index) const {
    const auto found = cells_.find(index);
    return found == cells_.end() ? nullptr : found->second.view;
}

UIImageRef ImagePickerLibraryViewController::thumbnailAtIndex(size_t index) const {
    return index < entries_.size() ? entries_[index].thumbnail : nullptr;
}

bool ImagePickerLibraryViewController::cannotOpenItemAtIndex(size_t index) const {
    return index < entries_.size() && entries_[index].state == Thumb::CannotOpen;
}

std::optional<PictureSize> ImagePickerLibraryViewController::tooLargeItemAtIndex(size_t index) const {
    if (index >= entries_.size() || entries_[index].state != Thumb::TooLarge) return std::nullopt;
    return entries_[index].size;
}

bool ImagePickerLibraryViewController::isLoading() const {
    // Busy while the folder is listed or any thumbnail is still on its way.
    return listing_ || std::any_of(entries_.begin(), entries_.end(),
                                   [](const Entry& entry) { return entry.state == Thumb::Loading; });
}

void ImagePickerLibraryViewController::chooseItemAtIndex(size_t index) {
    auto owner = picker();
    // Ignored when the page is not under a picker, the index is out of range, or a choice is
    // already pending.
    if (!owner || index >= items_.size() || isChoosing()) return;
    // A tile's refusal comes from the reduced decode, whose bounds are not the whole one's: only
    // a choice refused before is answered at once.
    if (entries_[index].refusedWhenChosen) {
        sayRefused(index);
        return;
    }
    // Shared with the worker. choosing_ holds it both as the pending mark and as the token the
    // answer is matched against.
    auto calledOff = std::make_shared<std::atomic<bool>>(false);
    choosing_ = calledOff;
    showBusy(true);
    // Made on the first tap and kept; one operation at a time, so choices never run side by side.
    if (!chooser_) {
        chooser_ = OperationQueue::create();
        chooser_->setMaxConcurrentOperationCount(1);
    }
    const std::weak_ptr<ImagePickerLibraryViewController> weak = selfAs<ImagePickerLibraryViewController>();
    chooser_->addOperation(
        Operation::withBlock([weak, index, item = items_[index], limits = movieLimitsOf(*owner), calledOff] {
            auto result = std::make_shared<Prepared>();
            prepareChoice(item, limits, *calledOff, *result);
            RunLoop::main().post([weak, index, calledOff, result] {
                auto self = weak.lock();
                // Delivered only while this choice is still the current one; otherwise the result
                // is released and its destructor removes any movie copy.
                if (self && self->choosing_ == calledOff) self->prepared(index, *result);
            });
        }));
}

void ImagePickerLibraryViewController::prepared(size_t index, Prepared& result) {
    // Read before the reset, since cancel may have set the flag while the worker ran.
    const bool calledOff = choosing_->load();
    choosing_.reset();
    showBusy(false);
    auto owner = picker();
    // Handed over only while the page is still under a picker and the choice was not cancelled.
    if (owner && !calledOff) handOver(*owner, index, result);
    // A copy nobody took goes now, not whenever the worker's answer is let go.
    if (result.movieCopy) (void)FileUtil::removeItem(*result.movieCopy);
    // Reset after the removal, so that Prepared's destructor does not remove the file again.
    result.movieCopy.reset();
}

void ImagePickerLibraryViewController::handOver(UIImagePickerController& owner, size_t index, Prepared& result) {
    const PhotoLibraryItem& item = items_[index];
    switch (result.outcome) {
        case Prepared::Outcome::Ready:
            // A Ready photo always has a picture; a Ready movie always has its copy, so the copy
            // is read only in that case.
            if (result.picture) {
                (void)ImagePickerDriver::pickLibraryPhoto(owner, result.picture,
                                                          PhotoLibraryFolder::referenceURL(item.path));
            } else if (ImagePickerDriver::handOverMovieCopy(owner, *result.movieCopy)) {
                result.movieCopy.reset();  // the delegate's now
            }
            break;
        // Too long and too large movies get only an alert; their tiles stay as they are.
        case Prepared::Outcome::TooLong: sayTooLong(result.seconds, owner.videoMaximumDuration()); break;
        case Prepared::Outcome::TooLarge: sayTooLarge(result.bytes, owner.videoMaximumFileSize()); break;
        case Prepared::Outcome::PhotoTooLarge:
            // Marked as refused when chosen, so a second tap shows the alert without decoding
            // again.
            markRefused(index, Thumb::TooLarge, result.photoSize, true);
            sayRefused(index);
            break;
        case Prepared::Outcome::CannotOpen:
            markRefused(index, Thumb::CannotOpen, {}, true);
            sayRefused(index);
            break;
        case Prepared::Outcome::CalledOff: break;
    }
}

void ImagePickerLibraryViewController::setDelegateBusy(bool busy) {
    delegateBusy_ = busy;
    showBusy(isChoosing());
}

// The picker's spinner over the page, which takes the taps meant for the grid meanwhile.
void ImagePickerLibraryViewController::showBusy(bool busy) {
    // Hiding only removes the overlay; it is kept for the next time.
    if (!busy) {
        if (busyView_) busyView_->removeFromSuperview();
        return;
    }
    // Built once with a centred large spinner; its margins keep it centred when the page resizes.
    if (!busyView_) {
        busyView_ = UIView::create(view()->bounds());
        busyView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        busyView_->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge);
        const CGSize size = spinner->frame().size;
        spinner->setFrame(CGRectMake((busyView_->bounds().size.width - size.width) / 2,
                                     (busyView_->bounds().size.height - size.height) / 2, size.width, size.height));
        spinner->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                     UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        spinner->startAnimating();
        busyView_->addSubview(spinner);
    }
    // Fitted to the page's current size each time, then added over the grid so it takes the taps.
    busyView_->setFrame(view()->bounds());
    view()->addSubview(busyView_);
}

// What the item's tile says, in an alert.
void ImagePickerLibraryViewController::sayRefused(size_t index) const {
    const Entry& entry = entries_[index];
    // Every state but TooLarge gives the cannot-open alert.
    if (entry.state == Thumb::TooLarge) sayPhotoTooLarge(items_[index], entry.size);
    else sayCannotOpen(items_[index]);
}

void ImagePickerLibraryViewController::sayCannotOpen(const PhotoLibraryItem& item) const {
    const std::string message = fmt(systemText("“%@” cannot be opened. It may have been moved, deleted or damaged."),
                                    FileUtil::lastPathComponent(item.path));
    UIAlertView::create(systemText("Cannot Open"), message, nullptr, systemText("OK"))->show();
}

void ImagePickerLibraryViewController::sayPhotoTooLarge(const PhotoLibraryItem& item, PictureSize size) const {
    const std::string message =
        fmt(systemText("“%@” is %@ pixels: too large."), FileUtil::lastPathComponent(item.path), pixelSizeText(size));
    UIAlertView::create(systemText("Too Large"), message, nullptr, systemText("OK"))->show();
}

void ImagePickerLibraryViewController::sayTooLong(double seconds, double limit) const {
    const std::string message =
        fmt(systemText("This video is %@ long. Only videos up to %@ can be chosen."),
            MoviePlayerControls::timeText(std::round(seconds)), MoviePlayerControls::timeText(limit));
    UIAlertView::create(systemText("Video Too Long"), message, nullptr, systemText("OK"))->show();
}

void ImagePickerLibraryViewController::sayTooLarge(uint64_t bytes, uint64_t limit) const {
    const std::string message = fmt(systemText("This video is %@. Only videos up to %@ can be chosen."),
                                    movieSizeText(bytes), movieSizeText(limit));
    UIAlertView::create(systemText("Video Too Large"), message, nullptr, systemText("OK"))->show();
}

void ImagePickerLibraryViewController::cancel() {
    // The worker's answer, when it comes, is dropped (isChoosing until then).
    if (choosing_) {
        // choosing_ is kept set, so a second choice waits for this answer; prepared then sees the
        // flag and hands nothing over.
        choosing_->store(true);
        showBusy(false);
    }
    // The picker is told to cancel even when no choice is pending.
    if (auto owner = picker()) ImagePickerDriver::cancel(*owner);
}

}  // namespace platform::ui
