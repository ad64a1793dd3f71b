/*
 * Takes an exclusive, non-blocking flock on a lock file in the folder that holds the database,
 * keeping the open descriptor in one process-wide hold so the lock lasts while that descriptor
 * stays open. A repeat call for the same path answers at once. Only a lock held elsewhere answers
 * NO; a failure to open or lock is logged and answers YES.
 */
#include "src/app/report/upload/ReportUploadLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "src/app/core/Dao.h"

namespace app::report {

namespace {

constexpr const char* kUploadLockFileName = "report-upload.lock";

// The hold of this process: the lock file's path and its locked descriptor.
struct UploadLockHold {
    std::string path;
    platform::UniqueFd fd;
};

UploadLockHold& uploadLockHold() {
    // A function-local static, made on first use and kept until the process exits.
    static UploadLockHold hold;  // main thread only
    return hold;
}

}  // namespace

bool ReportUploadLock::acquire() {
    TVAPP_DCHECK(platform::RunLoop::isMainThread());
    const std::string path = platform::FileUtil::join(
        platform::FileUtil::deletingLastPathComponent(core::Dao::databasePath()), kUploadLockFileName);
    UploadLockHold& hold = uploadLockHold();
    // Answering early matters: a second open and flock of the same file here would conflict with
    // this process's own lock.
    if (hold.fd.valid() && hold.path == path) return true;
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        platform::logf("[ReportUploader] no upload lock at %@: %@", path, std::string(std::strerror(errno)));
        return true;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open file description holds the lock, the only case answered
        // NO.
        if (errno == EWOULDBLOCK) return false;
        platform::logf("[ReportUploader] upload lock %@ not taken: %@", path, std::string(std::strerror(errno)));
        return true;
    }
    hold.path = path;
    hold.fd = std::move(fd);
    return true;
}

}  // namespace app::report
