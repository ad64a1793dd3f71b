#pragma once
// ShareCopy ("Copy"): puts a link's address, a text or an image on the general pasteboard and
// shows "Copied!" (also for a file item, which puts nothing there).
#include <memory>

#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class ShareCopy : public SimpleSharer {
public:
    static std::shared_ptr<SharerClass> makeClass();

    bool send() override;
    void placeImageOnPasteboard();
};

}  // namespace sns::sharing
