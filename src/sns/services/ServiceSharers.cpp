#include "src/sns/services/ServiceSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/services/foursquare/ShareFoursquareV2.h"
#include "src/sns/services/googlereader/ShareGoogleReader.h"
#include "src/sns/services/instapaper/ShareInstapaper.h"
#include "src/sns/services/pinboard/SharePinboard.h"
#include "src/sns/services/readitlater/ShareReadItLater.h"
#include "src/sns/services/tumblr/ShareTumblr.h"
#include "src/sns/sharing/SharerClass.h"

namespace sns::services {

void registerServiceSharers() {
    const std::shared_ptr<sharing::SharerClass> classes[] = {
        diigo::ShareDiigo::makeClass(),
        douban::ShareDouban::makeClass(),
        foursquare::ShareFoursquareV2::makeClass(),
        googlereader::ShareGoogleReader::makeClass(),
        instapaper::ShareInstapaper::makeClass(),
        pinboard::SharePinboard::makeClass(),
        readitlater::ShareReadItLater::makeClass(),
        tumblr::ShareTumblr::makeClass(),
    };
    for (const auto& sharerClass : classes) sharing::SharerClass::registerClass(sharerClass);
}

}  // namespace sns::services
