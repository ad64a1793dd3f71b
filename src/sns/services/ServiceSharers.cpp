#include "src/sns/services/ServiceSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/services/evernote/ShareEvernote.h"
#include "src/sns/services/facebook/ShareFacebook.h"
#include "src/sns/services/flickr/ShareFlickr.h"
#include "src/sns/services/linkedin/ShareLinkedIn.h"
#include "src/sns/services/readability/ShareReadability.h"
#include "src/sns/services/renren/ShareRenRen.h"
#include "src/sns/services/tencent/ShareTencentWeibo.h"
#include "src/sns/services/vkontakte/ShareVkontakte.h"
#include "src/sns/sharing/SharerClass.h"

namespace sns::services {

void registerServiceSharers() {
    // One class a line (the trailing comma keeps it so), in the order of their folders.
    for (const auto& sharerClass : {
             diigo::ShareDiigo::makeClass(),
             douban::ShareDouban::makeClass(),
             evernote::ShareEvernote::makeClass(),
             facebook::ShareFacebook::makeClass(),
             flickr::ShareFlickr::makeClass(),
             linkedin::ShareLinkedIn::makeClass(),
             readability::ShareReadability::makeClass(),
             renren::ShareRenRen::makeClass(),
             tencent::ShareTencentWeibo::makeClass(),
             vkontakte::ShareVkontakte::makeClass(),
         })
        sharing::SharerClass::registerClass(sharerClass);
}

}  // namespace sns::services
