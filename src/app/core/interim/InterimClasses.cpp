#include "src/app/core/interim/InterimCalls.h"

namespace app::core::interim {

// The stand-ins left are called directly; none is looked up by name any more.
void registerInterimClasses() {}

}  // namespace app::core::interim
