#include "src/app/core/interim/Microblog.h"

namespace app::core::interim {

std::shared_ptr<WeiboShareViewController> WeiboShareViewController::create() {
    return make<WeiboShareViewController>();
}

}  // namespace app::core::interim
