#include "src/sns/sharing/FrameworkSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/sharing/ShareCopy.h"
#include "src/sns/sharing/ShareLogout.h"
#include "src/sns/sharing/ShareMail.h"
#include "src/sns/sharing/SharePhotoAlbum.h"
#include "src/sns/sharing/SharePrint.h"
#include "src/sns/sharing/ShareSafari.h"
#include "src/sns/sharing/ShareTextMessage.h"

namespace sns::sharing {

// The sharers that need no service of their own, and the bookmark and status sharers that live
// with the framework. The other services' sharers (the Tencent and Renren ones the application
// asks for among them) register beside their services.
void registerFrameworkSharers() {
    for (const auto& sharerClass :
         {ShareCopy::makeClass(), ShareMail::makeClass(), ShareLogout::makeClass(), ShareSafari::makeClass(),
          SharePrint::makeClass(), SharePhotoAlbum::makeClass(), ShareTextMessage::makeClass(),
          services::diigo::ShareDiigo::makeClass(), services::douban::ShareDouban::makeClass()})
        SharerClass::registerClass(sharerClass);
}

}  // namespace sns::sharing
