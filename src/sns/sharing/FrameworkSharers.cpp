#include "src/sns/sharing/FrameworkSharers.h"

namespace sns::sharing {

// No sharer of the framework's own is built yet: the names the application asks for (the
// Tencent and Renren services) answer absent, and their shares are skipped.
void registerFrameworkSharers() {}

}  // namespace sns::sharing
