#pragma once
// ImagePickerNoCameraViewController: what the media picker shows for the camera on a device
// without one: that there is no camera, and a button that takes the library instead
// (UIImagePickerController::showLibrary), under the picker's bar with 取消. Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UIViewController.h"

namespace platform::ui {

class UIButton;
class UIImagePickerController;

class ImagePickerNoCameraViewController : public UIViewController {
public:
    // `movies`: the camera was asked for a video (the texts say so).
    static std::shared_ptr<ImagePickerNoCameraViewController> create(bool movies);

    const std::shared_ptr<UIButton>& libraryButton() const noexcept { return libraryButton_; }

    void viewDidLoad() override;
    std::string className() const override { return "ImagePickerNoCameraViewController"; }

    explicit ImagePickerNoCameraViewController(bool movies) : movies_(movies) {}

private:
    std::shared_ptr<UIImagePickerController> picker() const;
    bool movies_;
    std::shared_ptr<UIButton> libraryButton_;
};

}  // namespace platform::ui
