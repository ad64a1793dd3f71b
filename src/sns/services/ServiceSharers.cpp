/*
 * Builds the class object of each outside service's sharer and registers it with the sharing
 * framework's class registry, in a single call made at start-up. Each makeClass returns a shared
 * SharerClass describing one sharer; the braced list gathers them into an initializer_list that
 * the loop walks in order, so the registry receives them in the listed order. Adding a service
 * means including its header and adding its makeClass line to the list.
 */
#include "src/sns/services/ServiceSharers.h"

#include "src/sns/services/diigo/ShareDiigo.h"
#include "src/sns/services/douban/ShareDouban.h"
#include "src/sns/services/evernote/ShareEvernote.h"
#include "src/sns/services/facebook/ShareFacebook.h"
#include "src/sns/services/flickr/ShareFlickr.h"
#include "src/sns/services/foursquare/ShareFoursquareV2.h"
#include "src/sns/services/googlereader/ShareGoogleReader.h"
#include "src/sns/services/instapaper/ShareInstapaper.h"
#include "src/sns/services/linkedin/ShareLinkedIn.h"
#include "src/sns/services/netease/ShareNetEaseWeibo.h"
#include "src/sns/services/pinboard/SharePinboard.h"
#include "src/sns/services/plurk/SharePlurk.h"
#include "src/sns/services/readability/ShareReadability.h"
#include "src/sns/services/readitlater/ShareReadItLater.h"
#include "src/sns/services/renren/ShareRenRen.h"
#include "src/sns/services/sina/ShareSinaWeibo.h"
#include "src/sns/services/tencent/ShareTencentWeibo.h"
#include "src/sns/services/tumblr/ShareTumblr.h"
#include "src/sns/services/twitter/ShareTwitter.h"
#include "src/sns/services/twitter/ShareiOS5Twitter.h"
#include "src/sns/services/vkontakte/ShareVkontakte.h"
#include "src/sns/sharing/lifecycle/SharerClass.h"

namespace sns::services {

// Every class object in the list is built before the first registerClass call, since the
// initializer_list is constructed whole before the loop starts.
void registerServiceSharers() {
    // One class a line (the trailing comma keeps it so), in the order of their folders.
    for (const auto& sharerClass : {
             // Twenty-one entries; the twitter folder contributes two separate classes,
             // ShareTwitter and ShareiOS5Twitter, each registered on its own.
             diigo::ShareDiigo::makeClass(),
             douban::ShareDouban::makeClass(),
             evernote::ShareEvernote::makeClass(),
             facebook::ShareFacebook::makeClass(),
             flickr::ShareFlickr::makeClass(),
             foursquare::ShareFoursquareV2::makeClass(),
             googlereader::ShareGoogleReader::makeClass(),
             instapaper::ShareInstapaper::makeClass(),
             linkedin::ShareLinkedIn::makeClass(),
             netease::ShareNetEaseWeibo::makeClass(),
             pinboard::SharePinboard::makeClass(),
             plurk::SharePlurk::makeClass(),
             readability::ShareReadability::makeClass(),
             readitlater::ShareReadItLater::makeClass(),
             renren::ShareRenRen::makeClass(),
             sina::ShareSinaWeibo::makeClass(),
             tencent::ShareTencentWeibo::makeClass(),
             tumblr::ShareTumblr::makeClass(),
             twitter::ShareTwitter::makeClass(),
             twitter::ShareiOS5Twitter::makeClass(),
             vkontakte::ShareVkontakte::makeClass(),
         })
        sharing::SharerClass::registerClass(sharerClass);
}

}  // namespace sns::services
