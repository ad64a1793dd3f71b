/*
 * Implements the media picker controller and the driver that hands picks to its delegate. On first
 * view load the controller builds one page from its source and media types, and showLibrary
 * replaces that page with the library grid. Each ImagePickerDriver pick checks the picker's
 * configuration, builds an info dictionary (media type plus image, reference URL or file URL) and
 * passes it through finishPicking to the delegate, while cancel tells the delegate directly. The
 * delegate is held weakly as an Object and reached by dynamic_cast.
 */
#include "platform/ui/UIImagePickerController.h"

#include <algorithm>

#include "platform/foundation/FileUtil.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/ImagePickerMovieCopy.h"
#include "platform/ui/ImagePickerNoCameraViewController.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {

// An exact string match: the default {"public.image"} allows pictures but not movies.
bool imagePickerAllows(const UIImagePickerController& picker, const char* type) {
    const auto& types = picker.mediaTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

UIImagePickerControllerDelegate* imagePickerDelegate(const UIImagePickerController& picker) {
    auto d = picker.delegate();
    // Null when the delegate is gone or lacks the interface; picks then reach no one, though the
    // driver still answers true.
    return d ? dynamic_cast<UIImagePickerControllerDelegate*>(d.get()) : nullptr;
}

}  // namespace

std::shared_ptr<UIImagePickerController> UIImagePickerController::create() {
    return UIViewController::make<UIImagePickerController>();
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    // The camera is never offered.
    return type == UIImagePickerControllerSourceTypePhotoLibrary ||
           type == UIImagePickerControllerSourceTypeSavedPhotosAlbum;
}

void UIImagePickerController::loadView() {
    // Configured by now: the page goes in before the container installs its top screen.
    if (viewControllers().empty()) setViewControllers({pageForSource()}, false);
    UINavigationController::loadView();
}

UIViewControllerRef UIImagePickerController::pageForSource() const {
    const bool pictures = imagePickerAllows(*this, kUTTypeImage), movies = imagePickerAllows(*this, kUTTypeMovie);
    // The no-camera page is told whether only movies were asked for.
    if (sourceType_ == UIImagePickerControllerSourceTypeCamera)
        return ImagePickerNoCameraViewController::create(movies && !pictures);
    // Both the photo library and the saved photos album show the library grid.
    return ImagePickerLibraryViewController::create(PhotoLibraryFolder::path(), pictures, movies);
}

void UIImagePickerController::showLibrary() {
    sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    setViewControllers({pageForSource()}, false);
}

void UIImagePickerController::setDelegateBusy(bool busy) {
    // Only the library page has a busy state; other top pages ignore this.
    if (auto page = std::dynamic_pointer_cast<ImagePickerLibraryViewController>(topViewController()))
        page->setDelegateBusy(busy);
}

void UIImagePickerController::finishPicking(const Value& info) {
    // Keep the picker alive while its delegate dismisses it.
    auto self = selfAs<UIImagePickerController>();
    if (auto* d = imagePickerDelegate(*this)) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

bool ImagePickerDriver::takePhoto(UIImagePickerController& picker, const std::shared_ptr<UIImage>& image) {
    // isSourceTypeAvailable never offers the camera, so this succeeds only when a caller set the
    // camera source anyway.
    if (!image || picker.sourceType() != UIImagePickerControllerSourceTypeCamera) return false;
    if (!imagePickerAllows(picker, kUTTypeImage)) return false;
    auto info = Dictionary::make();
    info->set(UIImagePickerControllerMediaType, Value(kUTTypeImage));
    info->set(UIImagePickerControllerOriginalImage, Value(image));
    picker.finishPicking(Value(info));
    return true;
}

bool ImagePickerDriver::pickLibraryPhoto(UIImagePickerController& picker, const std::shared_ptr<UIImage>& image,
                                         const std::string& referenceURL) {
    // Any source other than the camera counts as the library.
    if (!image || picker.sourceType() == UIImagePickerControllerSourceTypeCamera) return false;
    if (!imagePickerAllows(picker, kUTTypeImage)) return false;
    auto info = Dictionary::make();
    info->set(UIImagePickerControllerMediaType, Value(kUTTypeImage));
    info->set(UIImagePickerControllerOriginalImage, Value(image));
    info->set(UIImagePickerControllerReferenceURL, Value(referenceURL));
    picker.finishPicking(Value(info));
    return true;
}

bool ImagePickerDriver::pickMovie(UIImagePickerController& picker, const std::string& moviePath) {
    if (!imagePickerAllows(picker, kUTTypeMovie)) return false;
    // With no readable length (no movie header) the duration check is skipped.
    if (const auto length = pickedMovieLength(moviePath);
        length && movieExceedsLimit(*length, picker.videoMaximumDuration()))
        return false;
    // A size that cannot be read counts as 0 and passes; the default UINT64_MAX refuses nothing.
    if (FileUtil::fileSize(moviePath).value_or(0) > picker.videoMaximumFileSize()) return false;
    const auto copy = copyPickedMovie(moviePath);
    if (!copy) return false;
    if (handOverMovieCopy(picker, *copy)) return true;
    (void)FileUtil::removeItem(*copy);
    return false;
}

bool ImagePickerDriver::handOverMovieCopy(UIImagePickerController& picker, const std::string& copyPath) {
    if (!imagePickerAllows(picker, kUTTypeMovie)) return false;
    auto info = Dictionary::make();
    info->set(UIImagePickerControllerMediaType, Value(kUTTypeMovie));
    info->set(UIImagePickerControllerMediaURL, Value("file://" + copyPath));
    picker.finishPicking(Value(info));
    return true;
}

void ImagePickerDriver::cancel(UIImagePickerController& picker) {
    // Keeps the picker alive while the delegate dismisses it on cancel.
    auto self = picker.selfAs<UIImagePickerController>();
    if (auto* d = imagePickerDelegate(picker)) d->imagePickerControllerDidCancel(picker);
}

}  // namespace platform::ui
