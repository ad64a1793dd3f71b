#include "src/common/utils/GzipFileCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Handle.h"
#include "src/common/utils/GzipCompressor.h"

namespace common::utils::gzipdetail {

namespace {

platform::ErrorRef posixError(int err) { return platform::Error::make(platform::kPosixErrorDomain, err); }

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

    platform::UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // Held while written: a process starting meanwhile does not take a temporary file for a
    // leftover of a killed one.
    if (out.valid()) (void)::flock(out.get(), LOCK_EX | LOCK_NB);
    if (!out.valid())
        return fail(gzipError(
            platform::fmt(verb + " of %@ failed because we were to create a file at %@", source, destination)));
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0)
        return fail(gzipError(platform::fmt(verb + " of %@ failed the file does not exist", source)));

    const std::string cannotRead =
        platform::fmt(verb + " of %@ failed because we were unable to read from the source data file", source);
    const std::string cannotWrite = platform::fmt(
        verb + " of %@ failed because we were unable to write to the destination data file at %@", source, destination);

    auto failPosix = [&](const std::string& message) {
        int err = errno;
        return fail(gzipError(message, posixError(err)));
    };

    // From here every failure ends the stream too; the error reported is the first one.
    platform::ScopeExit closeSteps([&] { static_cast<void>(steps.close()); });
    platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return failPosix(cannotRead);

    std::unique_ptr<char[]> chunk(new char[kGzipFileChunkSize]);
    while (steps.ready()) {
        ssize_t n = readFull(in.get(), chunk.get(), kGzipFileChunkSize);
        if (n < 0) return failPosix(cannotRead);
        if (n == 0) break;
        platform::ErrorRef blockError;
        auto produced =
            steps.block(chunk.get(), static_cast<size_t>(n), static_cast<size_t>(n) < kGzipFileChunkSize, &blockError);
        if (blockError) return fail(blockError);
        if (produced && !platform::FileUtil::writeAll(out.get(), *produced)) return failPosix(cannotWrite);
    }

    platform::ErrorRef finishError;
    auto tail = steps.finish(&finishError);
    if (finishError) return fail(finishError);
    if (tail && !platform::FileUtil::writeAll(out.get(), *tail)) return failPosix(cannotWrite);

    static_cast<void>(in.close());
    if (int err = out.close()) return fail(gzipError(cannotWrite, posixError(err)));
    closeSteps.release();
    if (auto closeError = steps.close()) return fail(closeError);
    return true;
}

}  // namespace common::utils::gzipdetail
