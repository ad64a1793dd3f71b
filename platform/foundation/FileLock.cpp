/*
 * Opens a lock file and blocks on flock until it holds an exclusive lock; on any failure the
 * returned FileLock holds no descriptor and errno says why.
 */
#include "platform/foundation/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {

FileLock FileLock::acquire(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.valid()) return FileLock();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return FileLock();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return FileLock();
    }
    return acquire(std::move(fd));
}

FileLock FileLock::acquire(UniqueFd fd) {
    if (!fd.valid()) {
        errno = EBADF;
        return FileLock();
    }
    // A signal interrupting the wait retries it; any other error gives up.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return FileLock();
    }
    return FileLock(std::move(fd));
}

}  // namespace platform
