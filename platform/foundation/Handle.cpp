#include "platform/foundation/Handle.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

UniqueFd::~UniqueFd() {
    const int saved = errno;
    static_cast<void>(close());
    errno = saved;
}

int UniqueFd::close() noexcept {
    int fd = std::exchange(fd_, -1);
    if (fd < 0) return 0;
    // Linux frees the descriptor even when close fails, so it is never retried.
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace platform
