#include "src/sns/sharing/builtin/FrameworkSharers.h"

#include "src/sns/sharing/builtin/ShareCopy.h"
#include "src/sns/sharing/builtin/ShareLogout.h"
#include "src/sns/sharing/builtin/ShareMail.h"
#include "src/sns/sharing/builtin/SharePhotoAlbum.h"
#include "src/sns/sharing/builtin/SharePrint.h"
#include "src/sns/sharing/builtin/ShareSafari.h"
#include "src/sns/sharing/builtin/ShareTextMessage.h"

namespace sns::sharing {

// The sharers that need no service of their own; the services' sharers register through
// registerServiceSharers.
void registerFrameworkSharers() {
    for (const auto& sharerClass :
         {ShareCopy::makeClass(), ShareMail::makeClass(), ShareLogout::makeClass(), ShareSafari::makeClass(),
          SharePrint::makeClass(), SharePhotoAlbum::makeClass(), ShareTextMessage::makeClass()})
        SharerClass::registerClass(sharerClass);
}

}  // namespace sns::sharing
