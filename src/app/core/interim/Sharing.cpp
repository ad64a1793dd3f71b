/*
 * Logs a sharer class out through ShareCenter and shows a fading "Logged Out!" message; a name
 * with no registered sharer class returns false before either happens.
 */
#include "src/app/core/interim/Sharing.h"

#include <string>

#include "src/common/ext/BIndicator.h"
#include "src/sns/sharing/ShareCenter.h"
#include "src/sns/sharing/SharerClass.h"

namespace app::core::interim {

bool ShareLogout::send(std::string_view sharerClass) {
    if (!sns::sharing::SharerClass::named(sharerClass)) return false;
    sns::sharing::ShareCenter::logoutOfService(sharerClass);
    common::ext::BIndicator::showMessageAndFadeOut(std::string("Logged Out!"));
    return true;
}

}  // namespace app::core::interim
