/*
 * Copies a source file through a caller's FileCopySteps into a destination, for compression and
 * decompression alike. copyFile checks and opens the source, then makes a temporary file beside
 * the destination. copyOpenFile reads chunks, runs them through block, writes the results and
 * calls finish. copyFile then renames the temporary over the destination. Past the source check,
 * steps.close runs on each path, and the temporary is unlinked unless the rename succeeded.
 */
#include "src/common/utils/GzipFileCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Handle.h"
#include "src/common/utils/GzipCompressor.h"

namespace common::utils::gzipdetail {

namespace {

platform::ErrorRef posixError(int err) { return platform::Error::make(platform::kPosixErrorDomain, err); }

// Reads until len bytes or end of file and retries after EINTR. A count below len therefore means
// end of file, and -1 means a read error with errno set.
ssize_t readFull(int fd, char* buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = ::read(fd, buf + got, len - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string cannotReadMessage(const std::string& verb, const std::string& source) {
    return platform::fmt(verb + " of %@ failed because we were unable to read from the source data file", source);
}

std::string cannotWriteMessage(const std::string& verb, const std::string& source, const std::string& destination) {
    return platform::fmt(verb + " of %@ failed because we were unable to write to the destination data file at %@",
                         source, destination);
}

// A new file beside `destination` (its name in `name`), for the copy to be renamed over it
// once whole. Invalid when something other than a regular file stands at the destination (a
// FIFO, a folder, a link: never replaced) or no file can be made there. It takes the mode of
// the file it is to replace.
platform::UniqueFd openFileBeside(const std::string& destination, std::string& name) {
    struct stat st {};
    // lstat rather than stat, so a symbolic link at the destination is seen as a link and refused,
    // not followed.
    const bool replaces = ::lstat(destination.c_str(), &st) == 0;
    if (replaces && !S_ISREG(st.st_mode)) {
        // errno tells why: EISDIR for a folder, ELOOP for a link, ENXIO for anything else.
        errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : ENXIO;
        return platform::UniqueFd();
    }
    std::string pattern = destination + ".copy-XXXXXX";
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively;
    // O_CLOEXEC keeps it out of child processes.
    platform::UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd.valid()) return fd;
    // Held while written: a process starting meanwhile does not take it for a killed one's leftover.
    static_cast<void>(::flock(fd.get(), LOCK_EX | LOCK_NB));
    name = pattern;
    // The copy takes the permission bits of the file it replaces; for a new destination it keeps
    // the mode mkostemp gave it.
    if (replaces) static_cast<void>(::fchmod(fd.get(), st.st_mode & 07777));
    return fd;
}

}  // namespace

platform::ErrorRef gzipError(std::string message, platform::ErrorRef underlying) {
    return platform::Error::make(kGzipErrorDomain, kGzipErrorCode, std::move(message), std::move(underlying));
}

bool copyFile(const std::string& source, const std::string& destination, const FileCopySteps& steps,
              platform::ErrorRef* error) {
    auto fail = [&](platform::ErrorRef e) {
        if (error) *error = std::move(e);
        return false;
    };
    const std::string verb = steps.verb;

    // The source first: a copy that cannot start never touches the destination.
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return fail(gzipError(platform::fmt(verb + " of %@ failed the file does not exist", source)));
    platform::UniqueFd in = platform::FileUtil::openRegularFile(source);
    if (!in.valid()) {
        // errno is saved before steps.close, which may change it.
        const int err = errno;
        // The stream behind the steps is closed on this path too, although nothing was read.
        static_cast<void>(steps.close());
        return fail(gzipError(cannotReadMessage(verb, source), posixError(err)));
    }

    std::string written;
    platform::UniqueFd out = openFileBeside(destination, written);
    if (!out.valid()) {
        static_cast<void>(steps.close());
        return fail(gzipError(
            platform::fmt(verb + " of %@ failed because we were to create a file at %@", source, destination)));
    }
    // Until it is released, the temporary file is unlinked on every return, so a failed copy
    // leaves only the old destination.
    platform::ScopeExit removeWritten([&] { ::unlink(written.c_str()); });
    // copyOpenFile has already set the error and closed the steps.
    if (!copyOpenFile(in.get(), out.get(), source, destination, steps, error)) return false;
    static_cast<void>(in.close());
    // A write error can surface only at close, so its result is checked before the rename.
    if (int err = out.close()) return fail(gzipError(cannotWriteMessage(verb, source, destination), posixError(err)));
    if (!platform::FileUtil::moveFileReplacing(written, destination)) {
        const int err = errno;
        return fail(gzipError(cannotWriteMessage(verb, source, destination), posixError(err)));
    }
    // After the rename the temporary name is the destination itself and must not be unlinked.
    removeWritten.release();
    return true;
}

bool copyOpenFile(int in, int out, const std::string& source, const std::string& destination,
                  const FileCopySteps& steps, platform::ErrorRef* error) {
    auto fail = [&](platform::ErrorRef e) {
        if (error) *error = std::move(e);
        return false;
    };
    const std::string verb = steps.verb;
    const std::string cannotRead = cannotReadMessage(verb, source);
    const std::string cannotWrite = cannotWriteMessage(verb, source, destination);
    auto failPosix = [&](const std::string& message) {
        int err = errno;
        return fail(gzipError(message, posixError(err)));
    };

    // From here every failure ends the stream too; the error reported is the first one.
    platform::ScopeExit closeSteps([&] { static_cast<void>(steps.close()); });
    // The caller's offset on in is ignored: reading always starts at byte 0.
    if (::lseek(in, 0, SEEK_SET) != 0) return failPosix(cannotRead);

    std::unique_ptr<char[]> chunk(new char[kGzipFileChunkSize]);
    // ready is checked before each chunk; once it is false, reading ends and finish still runs.
    while (steps.ready()) {
        ssize_t n = readFull(in, chunk.get(), kGzipFileChunkSize);
        if (n < 0) return failPosix(cannotRead);
        if (n == 0) break;
        platform::ErrorRef blockError;
        auto produced =
            steps.block(chunk.get(), static_cast<size_t>(n), static_cast<size_t>(n) < kGzipFileChunkSize, &blockError);
        // A block error wins over any bytes the block returned, which are then not written.
        if (blockError) return fail(blockError);
        if (produced && !platform::FileUtil::writeAll(out, *produced)) return failPosix(cannotWrite);
    }

    platform::ErrorRef finishError;
    auto tail = steps.finish(&finishError);
    if (finishError) return fail(finishError);
    if (tail && !platform::FileUtil::writeAll(out, *tail)) return failPosix(cannotWrite);

    // Released first, so a successful copy closes the steps exactly once and reports close's own
    // error.
    closeSteps.release();
    if (auto closeError = steps.close()) return fail(closeError);
    return true;
}

}  // namespace common::utils::gzipdetail
