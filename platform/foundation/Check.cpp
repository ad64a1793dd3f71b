#include "platform/foundation/Check.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Sanitizers.h"

#if TVAPP_ADDRESS_SANITIZER || TVAPP_THREAD_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform::detail {

namespace {

// Where the check failed from: a failure seen once on a busy machine is often not seen again.
void printFailingStack() noexcept {
#if TVAPP_ADDRESS_SANITIZER || TVAPP_THREAD_SANITIZER
    __sanitizer_print_stack_trace();  // symbolized
#else
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, 2);
#endif
}

}  // namespace

void dcheckFailed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "DCHECK failed: %s at %s:%d\n", condition, file, line);
    std::fflush(stderr);
    printFailingStack();
    std::abort();
}

}  // namespace platform::detail
