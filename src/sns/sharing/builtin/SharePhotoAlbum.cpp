/*
 * Saves an image item to the saved photos album. send starts the write only for an item that is an
 * image and has one; the write's completion later reports failure with the album's error, or
 * "Saved!" and finish.
 */
#include "src/sns/sharing/builtin/SharePhotoAlbum.h"

#include "platform/ui/PhotoAlbum.h"

namespace sns::sharing {

std::shared_ptr<SharerClass> SharePhotoAlbum::makeClass() {
    return SimpleSharerClass::create("SharePhotoAlbum",
                                     {.title = "Save to Photo Album", .types = {ShareTypeImage}, .make = [] {
                                          return platform::ui::UIViewController::make<SharePhotoAlbum>();
                                      }});
}

bool SharePhotoAlbum::send() {
    setQuiet(true);
    // A non-image item, or an image item without an image, finishes at once with "Saved!" although
    // nothing was written.
    if (item()->shareType() == ShareTypeImage && item()->image()) writeImageToAlbum();
    else finishWithCompletedText("Saved!");
    return true;
}

void SharePhotoAlbum::writeImageToAlbum() {
    // The completion captures this strong reference, so the sharer outlives send until the album
    // calls back.
    const std::shared_ptr<SharePhotoAlbum> self = selfAs<SharePhotoAlbum>();
    platform::ui::UIImageWriteToSavedPhotosAlbum(
        item()->image(), [self](const std::shared_ptr<platform::ui::UIImage>&, const platform::ErrorRef& error) {
            if (error) self->sendDidFailWithError(error);
            else self->finishWithCompletedText("Saved!");
        });
}

}  // namespace sns::sharing
