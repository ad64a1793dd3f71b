#include "src/sns/services/ServiceSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/services/evernote/ShareEvernote.h"
#include "src/sns/services/flickr/ShareFlickr.h"
#include "src/sns/sharing/SharerClass.h"

namespace sns::services {

void registerServiceSharers() {
    for (const auto& sharerClass : {diigo::ShareDiigo::makeClass(), douban::ShareDouban::makeClass(),
                                    flickr::ShareFlickr::makeClass(), evernote::ShareEvernote::makeClass()})
        sharing::SharerClass::registerClass(sharerClass);
}

}  // namespace sns::services
