#include "platform/ui/UIImagePickerController.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ImagePickerLibraryViewController.h"
#include "platform/ui/ImagePickerNoCameraViewController.h"
#include "platform/ui/PhotoLibraryFolder.h"
#include "platform/ui/UIImage.h"

namespace platform::ui {

namespace {

bool imagePickerAllows(const UIImagePickerController& picker, const char* type) {
    const auto& types = picker.mediaTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

UIImagePickerControllerDelegate* imagePickerDelegate(const UIImagePickerController& picker) {
    auto d = picker.delegate();
    return d ? dynamic_cast<UIImagePickerControllerDelegate*>(d.get()) : nullptr;
}

}  // namespace

std::shared_ptr<UIImagePickerController> UIImagePickerController::create() {
    return UIViewController::make<UIImagePickerController>();
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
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
    if (sourceType_ == UIImagePickerControllerSourceTypeCamera)
        return ImagePickerNoCameraViewController::create(movies && !pictures);
    return ImagePickerLibraryViewController::create(PhotoLibraryFolder::path(), pictures, movies);
}

void UIImagePickerController::showLibrary() {
    sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    setViewControllers({pageForSource()}, false);
}

void UIImagePickerController::finishPicking(const Value& info) {
    // Keep the picker alive while its delegate dismisses it.
    auto self = selfAs<UIImagePickerController>();
    if (auto* d = imagePickerDelegate(*this)) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

bool ImagePickerDriver::takePhoto(UIImagePickerController& picker, const std::shared_ptr<UIImage>& image) {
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
    std::string bytes;
    if (!FileUtil::readFile(moviePath, bytes)) return false;
    static std::atomic<int> counter{0};
    const std::string ext = FileUtil::pathExtension(moviePath);
    const std::string name = "capture-" + std::to_string(++counter) + (ext.empty() ? "" : "." + ext);
    const std::string folder = Paths::temporaryDirectory();
    if (!FileUtil::createDirectories(folder)) return false;
    const std::string copy = FileUtil::join(folder, name);
    if (!FileUtil::writeFileAtomically(copy, bytes)) return false;
    auto info = Dictionary::make();
    info->set(UIImagePickerControllerMediaType, Value(kUTTypeMovie));
    info->set(UIImagePickerControllerMediaURL, Value("file://" + copy));
    picker.finishPicking(Value(info));
    return true;
}

void ImagePickerDriver::cancel(UIImagePickerController& picker) {
    auto self = picker.selfAs<UIImagePickerController>();
    if (auto* d = imagePickerDelegate(picker)) d->imagePickerControllerDidCancel(picker);
}

}  // namespace platform::ui
