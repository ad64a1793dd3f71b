#pragma once
// ShareSafari ("Open in Safari"): hands a link to the system browser. Only http and https
// addresses leave the application; any other scheme (a file, another application's) fails with
// the framework's error and opens nothing.
#include <memory>

#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class ShareSafari : public SimpleSharer {
public:
    static std::shared_ptr<SharerClass> makeClass();

    // YES: the outcome is reported (finished, or failed for an address that is not the web's).
    bool send() override;
};

}  // namespace sns::sharing
