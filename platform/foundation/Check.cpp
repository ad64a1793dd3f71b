#include "platform/foundation/Check.h"

#include <cstdio>
#include <cstdlib>

namespace platform::detail {

void dcheckFailed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "DCHECK failed: %s at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform::detail
