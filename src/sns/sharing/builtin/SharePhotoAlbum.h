#pragma once
// SharePhotoAlbum ("Save to Photo Album"): writes an image item's image to the saved photos
// album; when the album has taken it, "Saved!" and sendDidFinish; when it refuses, the send
// fails with the album's error. Other items save nothing and finish at once.
#include <memory>

#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class SharePhotoAlbum : public SimpleSharer {
public:
    static std::shared_ptr<SharerClass> makeClass();

    bool send() override;
    // The album reports on a later turn; the write keeps this sharer alive until then.
    void writeImageToAlbum();
};

}  // namespace sns::sharing
