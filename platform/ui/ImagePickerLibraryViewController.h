#pragma once
// ImagePickerLibraryViewController: the media picker's library page. It shows the pictures and/or
// movies of a folder (PhotoLibraryFolder::itemsIn) as square thumbnails, four to a row, under
// the picker's bar with the page's title and 取消. The folder is listed on a worker, with a
// spinner until it is; an empty folder shows a note naming it, a missing one a note saying so
// with its path.
//
// Cells exist only for the rows near the visible area (a screen's worth on either side), and
// go with their thumbnails when they leave it, so a folder of thousands costs a few screens.
// Thumbnails are made on workers of the page's own, which yield the processor to the main loop
// (ImagePickerWorkers), at the screen's scale (UIScreen): a
// picture's from a reduced decode, never a full-size bitmap
// (UIImage::reducedImageWithContentsOfFile, up to kMaximumLibraryPixels), a movie's from its
// first frame with its length on a band. A file that turns out to hold no picture (or no movie)
// keeps its place with a tile that says it cannot be opened; a photo refused for its size (past
// the library's budget, or past what a decode may hold: ImageCodec.h) one that says it is too
// large, with the size it declares.
//
// A tap hands the item to the picker's delegate as ImagePickerDriver does, once a worker has
// made it ready; meanwhile the page shows the picker's spinner and takes no other tap. A
// picture is decoded at its full size and handed over with its file address as the reference,
// whatever its tile showed (the whole decode has bounds of its own); a large decode of it takes
// the next turn ahead of the tiles' (LargeDecodeGate::ChoiceScope). A movie's length is held
// against the picker's videoMaximumDuration and its size against its videoMaximumFileSize, then
// the file is copied into the temporary folder (ImagePickerMovieCopy.h). A longer or larger
// movie is refused, before anything is copied, by an alert that says the limit. An item that
// does not read (damaged, or gone since it was listed) is refused by an alert that says it
// cannot be opened, a photo refused for its size by one that says it is too large with its
// size; its tile says so from then on, and a tap again says so at once. 取消 tells the delegate
// the person cancelled, at any time: a copy under way stops and leaves nothing. The page does
// nothing outside a UIImagePickerController. Main thread only.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ImageCodec.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"

namespace platform {
class OperationQueue;
}

namespace platform::ui {

class ImagePickerWorkers;
class UIActivityIndicatorView;
class UIControl;
class UIImagePickerController;
class UIImageView;
class UILabel;
class UIView;

class ImagePickerLibraryViewController : public UIViewController, public UIScrollViewDelegate {
public:
    static std::shared_ptr<ImagePickerLibraryViewController> create(std::string folder, bool pictures, bool movies);
    ~ImagePickerLibraryViewController() override;

    const std::string& folder() const noexcept { return folder_; }
    // The items shown, in order, once listed.
    const std::vector<PhotoLibraryItem>& items() const noexcept { return items_; }
    // The item's thumbnail cell while it is near the visible area, else null.
    std::shared_ptr<UIView> cellAtIndex(size_t index) const;
    // The item's thumbnail once made (and while its cell lasts), else null.
    UIImageRef thumbnailAtIndex(size_t index) const;
    // The item's tile says it cannot be opened.
    bool cannotOpenItemAtIndex(size_t index) const;
    // The photo's tile says it is too large: the size it declares, else none.
    std::optional<PictureSize> tooLargeItemAtIndex(size_t index) const;
    // The folder is being listed, or a thumbnail asked for is being made.
    bool isLoading() const;
    // A tapped item is being made ready: the spinner shows, unless 取消 called it off, until
    // the worker has answered and the delegate has finished with it.
    bool isChoosing() const noexcept { return choosing_ != nullptr || delegateBusy_; }
    // The delegate works on what it was handed (UIImagePickerController::setDelegateBusy).
    void setDelegateBusy(bool busy);
    const std::shared_ptr<UIScrollView>& gridView() const noexcept { return grid_; }
    // Made once listed (null before), shown only while there is nothing to choose.
    const std::shared_ptr<UIView>& emptyNote() const noexcept { return emptyNote_; }

    // What a tap on the item's thumbnail does.
    void chooseItemAtIndex(size_t index);
    // What 取消 does.
    void cancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    std::string className() const override { return "ImagePickerLibraryViewController"; }

    ImagePickerLibraryViewController(std::string folder, bool pictures, bool movies);

    // What a worker made of a tapped item (ImagePickerLibraryViewController.cpp).
    struct Prepared;

private:
    enum class Thumb { NotAsked, Loading, Made, CannotOpen, TooLarge };
    struct Entry {
        Thumb state = Thumb::NotAsked;
        UIImageRef thumbnail;
        double seconds = 0;                   // a movie's length
        PictureSize size;                     // a photo too large: the size it declares
        bool refusedWhenChosen = false;       // chosen, it was refused as its tile says
        std::shared_ptr<const bool> request;  // the thumbnail asked for, while it is wanted
    };
    struct Cell {
        std::shared_ptr<UIControl> view;
        std::shared_ptr<UIImageView> image;
        std::shared_ptr<UILabel> length;  // movies only
    };
    std::shared_ptr<UIImagePickerController> picker() const;
    void startListing();
    void listed(bool folderExists, std::vector<PhotoLibraryItem> items);
    void addNote(bool folderExists);
    void layOutGrid();
    void updateCellsNearView();
    Cell makeCell(size_t index);
    void showThumbnail(size_t index);
    void loadThumbnail(size_t index);
    void thumbnailMade(size_t index, const std::shared_ptr<const bool>& request, const UIImageRef& image,
                       double seconds, std::optional<PictureSize> tooLarge);
    void markRefused(size_t index, Thumb state, PictureSize size, bool whenChosen);
    void sayRefused(size_t index) const;
    void showBusy(bool busy);
    void prepared(size_t index, Prepared& result);
    void handOver(UIImagePickerController& owner, size_t index, Prepared& result);
    void sayCannotOpen(const PhotoLibraryItem& item) const;
    void sayPhotoTooLarge(const PhotoLibraryItem& item, PictureSize size) const;
    void sayTooLong(double seconds, double limit) const;
    void sayTooLarge(uint64_t bytes, uint64_t limit) const;
    size_t indexOfCell(const UIControl* view) const;

    std::string folder_;
    bool pictures_, movies_;
    bool listing_ = false;
    std::vector<PhotoLibraryItem> items_;
    std::vector<Entry> entries_;    // one per item, in the same order
    std::map<size_t, Cell> cells_;  // by item index, near the visible area only
    std::shared_ptr<UIScrollView> grid_;
    std::shared_ptr<UIView> emptyNote_;
    std::shared_ptr<UIActivityIndicatorView> listingSpinner_;
    std::shared_ptr<UIView> busyView_;  // the picker's spinner over the page while choosing
    std::unique_ptr<ImagePickerWorkers> worker_;
    std::shared_ptr<OperationQueue> chooser_;
    std::shared_ptr<std::atomic<bool>> choosing_;  // while a worker prepares; true: called off
    bool delegateBusy_ = false;
};

}  // namespace platform::ui
