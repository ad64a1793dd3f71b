#include "src/sns/sharing/FrameworkSharers.h"

#include "src/sns/sharing/ShareCopy.h"
#include "src/sns/sharing/ShareLogout.h"
#include "src/sns/sharing/ShareMail.h"
#include "src/sns/sharing/SharePhotoAlbum.h"
#include "src/sns/sharing/SharePrint.h"
#include "src/sns/sharing/ShareSafari.h"
#include "src/sns/sharing/ShareTextMessage.h"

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
