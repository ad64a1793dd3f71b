#pragma once
// ImagePickerLibraryViewController: the media picker's library page. It shows the pictures and/or
// movies of a folder (PhotoLibraryFolder::itemsIn) as square thumbnails, four to a row, under
// the picker's bar with the page's title and 取消; an empty folder shows a note naming it.
//
// Thumbnails are made on a worker of the page's own as their rows come near the visible area
// (a movie's from its first frame, with its length on a band); a file that turns out to hold no
// picture (or no movie) leaves the grid. A tap on a thumbnail hands the item to the picker's
// delegate as ImagePickerDriver does (a picture with its file address as the reference, a movie
// copied into the temporary folder); 取消 tells the delegate the person cancelled. The page does
// nothing outside a UIImagePickerController. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"

namespace platform {
class OperationQueue;
}

namespace platform::ui {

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
    // The items shown, in order, and each one's thumbnail cell.
    const std::vector<PhotoLibraryItem>& items() const noexcept { return items_; }
    std::shared_ptr<UIView> cellAtIndex(size_t index) const;
    // The item's thumbnail once made, else null.
    UIImageRef thumbnailAtIndex(size_t index) const;
    // Some thumbnail asked for is still being made.
    bool isLoadingThumbnails() const;
    const std::shared_ptr<UIScrollView>& gridView() const noexcept { return grid_; }
    // Shown only while there is nothing to choose.
    const std::shared_ptr<UIView>& emptyNote() const noexcept { return emptyNote_; }

    // What a tap on the item's thumbnail does; an item that no longer reads leaves the grid.
    void chooseItemAtIndex(size_t index);
    // What 取消 does.
    void cancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    std::string className() const override { return "ImagePickerLibraryViewController"; }

    ImagePickerLibraryViewController(std::string folder, bool pictures, bool movies);

private:
    enum class Thumb { NotAsked, Loading, Made };
    struct Cell {
        std::shared_ptr<UIControl> view;
        std::shared_ptr<UIImageView> image;
        std::shared_ptr<UILabel> length;  // movies only
        Thumb state = Thumb::NotAsked;
    };
    std::shared_ptr<UIImagePickerController> picker() const;
    void addEmptyNote();
    void addCell(const PhotoLibraryItem& item);
    void layOutCells();
    void loadThumbnailsNearView();
    void loadThumbnail(size_t index);
    void thumbnailMade(const std::string& path, const UIImageRef& image, double seconds);
    void removeItem(size_t index);
    size_t indexOfCell(const UIControl* view) const;

    std::string folder_;
    bool pictures_, movies_;
    std::vector<PhotoLibraryItem> items_;
    std::vector<Cell> cells_;  // one per item, in the same order
    std::shared_ptr<UIScrollView> grid_;
    std::shared_ptr<UIView> emptyNote_;
    std::shared_ptr<OperationQueue> worker_;
};

}  // namespace platform::ui
