#pragma once
// An exclusive advisory lock (flock) on a lock file, around a read-change-write of a file that
// several processes share. Held until the object goes; the kernel lets it go when the process
// ends, however it ends, so a crashed holder never blocks a later launch.
#include <string>

#include "platform/foundation/Handle.h"

namespace platform {

class FileLock {
public:
    FileLock() = default;

    // Opens the lock file at `path` (made 0600 when missing; a regular file only: links are not
    // followed and a FIFO does not block the open) and waits for the lock. Not held, with
    // errno set, when it cannot be opened or locked.
    static FileLock acquire(const std::string& path);
    // Waits for the lock on an already open lock file.
    static FileLock acquire(UniqueFd fd);

    bool held() const { return fd_.valid(); }

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;
};

}  // namespace platform
