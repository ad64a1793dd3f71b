#include "src/sns/services/ServiceSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/services/netease/ShareNetEaseWeibo.h"
#include "src/sns/services/plurk/SharePlurk.h"
#include "src/sns/services/sina/ShareSinaWeibo.h"
#include "src/sns/services/tencent/ShareTencentWeibo.h"
#include "src/sns/services/twitter/ShareTwitter.h"
#include "src/sns/services/twitter/ShareiOS5Twitter.h"
#include "src/sns/sharing/SharerClass.h"

namespace sns::services {

void registerServiceSharers() {
    for (const auto& sharerClass :
         {diigo::ShareDiigo::makeClass(), douban::ShareDouban::makeClass(), tencent::ShareTencentWeibo::makeClass(),
          sina::ShareSinaWeibo::makeClass(), twitter::ShareTwitter::makeClass(), twitter::ShareiOS5Twitter::makeClass(),
          netease::ShareNetEaseWeibo::makeClass(), plurk::SharePlurk::makeClass()})
        sharing::SharerClass::registerClass(sharerClass);
}

}  // namespace sns::services
