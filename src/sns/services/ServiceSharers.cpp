#include "src/sns/services/ServiceSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/services/facebook/ShareFacebook.h"
#include "src/sns/services/vkontakte/ShareVkontakte.h"
#include "src/sns/sharing/SharerClass.h"

namespace sns::services {

void registerServiceSharers() {
    for (const auto& sharerClass : {diigo::ShareDiigo::makeClass(), douban::ShareDouban::makeClass(),
                                    vkontakte::ShareVkontakte::makeClass(), facebook::ShareFacebook::makeClass()})
        sharing::SharerClass::registerClass(sharerClass);
}

}  // namespace sns::services
