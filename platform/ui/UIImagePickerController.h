#pragma once
// UIImagePickerController: the media picker. It keeps how it was configured (source, media
// types, camera controls, video limits, bar style) and hands its delegate what ImagePickerDriver
// picks: a camera photo (no reference address), a library photo (with one), or a movie file
// copied into the temporary folder as the system hands over recordings.
//
// Shown, it is a page under its bar, made for the configuration when its view first loads: the
// library source shows the library folder's pictures and/or movies, as the media types allow
// (ImagePickerLibraryViewController over PhotoLibraryFolder::path()); the camera, which this
// device lacks, shows that it has none and offers the library (ImagePickerNoCameraViewController),
// whose grid then offers what the camera was asked for. Each page's 取消 cancels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/UINavigationController.h"

namespace platform::ui {

class UIImage;
class UIImagePickerController;

enum UIImagePickerControllerSourceType : int {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
    UIImagePickerControllerSourceTypeCamera = 1,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum = 2,
};
enum UIImagePickerControllerQualityType : int {
    UIImagePickerControllerQualityTypeHigh = 0,
    UIImagePickerControllerQualityTypeMedium = 1,
    UIImagePickerControllerQualityTypeLow = 2,
};

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";
inline constexpr const char* UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";
inline constexpr const char* UIImagePickerControllerReferenceURL = "UIImagePickerControllerReferenceURL";

// The delegate's optional operations (held weakly, asked by dynamic_cast).
class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&, const Value& /*info*/) {}
    virtual void imagePickerControllerDidCancel(UIImagePickerController&) {}
};

class UIImagePickerController : public UINavigationController {
public:
    static std::shared_ptr<UIImagePickerController> create();

    // Whether the device offers the source: the library and the saved photos; no camera.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    UIImagePickerControllerSourceType sourceType() const noexcept { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType t) { sourceType_ = t; }
    // Default: images only.
    const std::vector<std::string>& mediaTypes() const noexcept { return mediaTypes_; }
    void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
    bool showsCameraControls() const noexcept { return showsCameraControls_; }
    void setShowsCameraControls(bool b) { showsCameraControls_ = b; }
    double videoMaximumDuration() const noexcept { return videoMaximumDuration_; }
    void setVideoMaximumDuration(double seconds) { videoMaximumDuration_ = seconds; }
    // The largest movie file taken, in bytes (none by default): the application's own limit,
    // which the picker says before copying anything rather than hand over what will be refused.
    uint64_t videoMaximumFileSize() const noexcept { return videoMaximumFileSize_; }
    void setVideoMaximumFileSize(uint64_t bytes) { videoMaximumFileSize_ = bytes; }
    UIImagePickerControllerQualityType videoQuality() const noexcept { return videoQuality_; }
    void setVideoQuality(UIImagePickerControllerQualityType q) { videoQuality_ = q; }
    bool allowsEditing() const noexcept { return allowsEditing_; }
    void setAllowsEditing(bool b) { allowsEditing_ = b; }

    std::shared_ptr<Object> delegate() const { return pickerDelegate_.lock(); }
    void setDelegate(const std::shared_ptr<Object>& d) { pickerDelegate_ = d; }

    // The person takes the library instead of the missing camera: the source becomes the photo
    // library and the page its grid, of the media types asked for.
    void showLibrary();

    // A delegate that finishes with what it was handed on a worker keeps the page's spinner up
    // and its grid closed to taps until it sets this back; 取消 still cancels.
    void setDelegateBusy(bool busy);

    void loadView() override;
    std::string className() const override { return "UIImagePickerController"; }

private:
    UIViewControllerRef pageForSource() const;
    friend class ImagePickerDriver;
    void finishPicking(const Value& info);

    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> mediaTypes_{kUTTypeImage};
    bool showsCameraControls_ = true;
    double videoMaximumDuration_ = 600;
    uint64_t videoMaximumFileSize_ = UINT64_MAX;
    UIImagePickerControllerQualityType videoQuality_ = UIImagePickerControllerQualityTypeMedium;
    bool allowsEditing_ = false;
    std::weak_ptr<Object> pickerDelegate_;
};

// What a person does with a shown picker. Each answers false (and tells nothing) when the
// picker's configuration does not allow the pick: a camera photo needs the camera and the
// image type, a library photo a library source, a movie the movie type, a length within
// videoMaximumDuration (ImagePickerMovieCopy.h; a file without a movie header has none) and a
// size within videoMaximumFileSize.
class ImagePickerDriver {
public:
    [[nodiscard]] static bool takePhoto(UIImagePickerController& picker, const std::shared_ptr<UIImage>& image);
    [[nodiscard]] static bool pickLibraryPhoto(UIImagePickerController& picker, const std::shared_ptr<UIImage>& image,
                                               const std::string& referenceURL);
    // Copies the movie into the temporary folder (ImagePickerMovieCopy.h) and hands over the
    // copy's file address.
    [[nodiscard]] static bool pickMovie(UIImagePickerController& picker, const std::string& moviePath);
    // Hands over a movie already copied for the delegate, as the library's page copies it on a
    // worker after checking its length.
    [[nodiscard]] static bool handOverMovieCopy(UIImagePickerController& picker, const std::string& copyPath);
    // The person cancels.
    static void cancel(UIImagePickerController& picker);
};

}  // namespace platform::ui
