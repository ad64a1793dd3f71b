#pragma once
// The phone's saved-photos album: UIImageWriteToSavedPhotosAlbum keeps the images here, in the
// order saved, and reports the outcome on the next turn of the run loop. Tests can make the
// next saves fail.
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Error.h"

namespace platform::ui {

class UIImage;

class PhotoAlbum {
public:
    static std::vector<std::shared_ptr<UIImage>> savedImages();
    static void clearForTesting();
    // While set, saves fail with the error and keep nothing (null: saves succeed again).
    static void setFailure(ErrorRef error);
};

// The completion gets the image and the error (null on success), as image:didFinishSavingWith
// Error:contextInfo: does. A null image saves nothing and reports nothing.
using PhotoAlbumCompletion = std::function<void(const std::shared_ptr<UIImage>& image, const ErrorRef& error)>;
void UIImageWriteToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image, PhotoAlbumCompletion completion = {});

}  // namespace platform::ui
