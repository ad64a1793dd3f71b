#include "src/app/news/NewsClasses.h"

#include "platform/foundation/ClassRegistry.h"

namespace app::news {

void registerNewsClasses() {}

}  // namespace app::news
