#pragma once
// SharePrint ("Print"): an image item through the system's print sheet (photo output, no page
// range); on a tablet the sheet comes from the middle of the screen the framework presents
// from. The sheet's end reports finished when the job completed, else failed with its error.
// Never sent at once: the person chooses to print.
#include <memory>

#include "src/sns/sharing/builtin/SimpleSharer.h"

namespace sns::sharing {

class SharePrint : public SimpleSharer {
public:
    static std::shared_ptr<SharerClass> makeClass();

    bool send() override;
    // NO when the device has no print controller.
    bool print();
};

}  // namespace sns::sharing
