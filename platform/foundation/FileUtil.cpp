/*
 * File helpers over POSIX calls that report failure as false or an empty result, with errno set.
 * Whole-file writes go to a temporary file that is flushed and renamed over the target. Moves try
 * a kernel rename first and fall back to an exclusive, flushed copy when the two paths lie on
 * different devices, removing the source only after the copy is in place. Copies use
 * copy_file_range and drop to read/write blocks when the kernel cannot do it. A mutex-guarded test
 * seam makes moveItem behave as if every move crossed devices. The path helpers work on strings
 * alone and never touch the disk.
 */
#include "platform/foundation/FileUtil.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform {

namespace {

// Between two looks at a copy's `cancelled`.
constexpr size_t kCopyBlockBytes = 8u << 20;
// The read/write fallback reads 1 MiB at a time, so cancellation is looked at about every eight
// full reads.
constexpr size_t kCopyBufferBytes = 1u << 20;

// A null flag means the copy can never be cancelled.
bool isCancelled(const std::atomic<bool>* cancelled) { return cancelled && cancelled->load(); }

// copy_file_range cannot copy between these two files (another file system on an old kernel,
// a file system without it): read and write instead.
bool kernelCopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

bool copyByBlocks(int in, int out, const std::atomic<bool>* cancelled) {
    std::vector<char> buffer(kCopyBufferBytes);
    // sinceLook counts bytes since the last cancellation check; with 1 MiB reads it reaches 8 MiB
    // after eight reads, is checked, then reset.
    for (size_t sinceLook = 0;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // An interrupted read is retried and nothing is counted.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!FileUtil::writeAll(out, std::string_view(buffer.data(), static_cast<size_t>(got)))) return false;
        sinceLook += static_cast<size_t>(got);
        if (sinceLook >= kCopyBlockBytes) {
            if (isCancelled(cancelled)) return false;
            sinceLook = 0;
        }
    }
}

// The test seam of setCrossDeviceMovesForTesting.
struct CrossDeviceSeam {
    Mutex mutex;  // guards beforeCopy
    // Held by shared_ptr so a caller can copy it out under the lock and run it after releasing the
    // lock, even while another thread replaces it.
    std::shared_ptr<const std::function<void()>> beforeCopy GUARDED_BY(mutex);
};

CrossDeviceSeam& crossDeviceSeam() {
    static NoDestructor<CrossDeviceSeam> seam;
    return *seam;
}

std::shared_ptr<const std::function<void()>> crossDeviceMovesForTesting() {
    MutexLock lock(crossDeviceSeam().mutex);
    return crossDeviceSeam().beforeCopy;
}

void syncDirectory(const std::string& dir) {
    // An empty directory means the current one, matching what deletingLastPathComponent gives for
    // a bare name; a failed open or fsync is ignored.
    UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

// Copies the open file `in` from its start to a new file at `to` (created exclusively, with
// `in`'s mode) and flushes it to disk, for moves across devices. On failure nothing stays at
// `to` and errno says why (the descriptors' handles keep it).
bool copyOpenFileExclusive(int in, const std::string& to) {
    struct stat st {};
    // Rewinds so the copy starts at the beginning, whatever offset the descriptor was left at.
    if (::fstat(in, &st) != 0 || ::lseek(in, 0, SEEK_SET) != 0) return false;
    // O_EXCL never overwrites an existing file; the new file takes the source's permission bits.
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (!out.valid()) return false;
    bool ok = FileUtil::copyContents(in, out.get());
    // errno is saved at each failing step because later calls (close, unlink) can overwrite it.
    int e = ok ? 0 : errno;
    if (ok && ::fsync(out.get()) != 0) {
        ok = false;
        e = errno;
    }
    // A close error counts only when every step before succeeded, so the first error is the one
    // reported.
    if (const int closeError = out.close(); closeError != 0 && ok) {
        ok = false;
        e = closeError;
    }
    if (!ok) {
        ::unlink(to.c_str());
        // EIO stands in when no errno was recorded.
        errno = e ? e : EIO;
    }
    return ok;
}

bool copyFileExclusive(const std::string& from, const std::string& to) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    return in.valid() && copyOpenFileExclusive(in.get(), to);
}

// A name beside `path` that nothing holds yet, for a file put there and renamed over `path`.
std::string nameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    // The pid and a per-process counter keep names from colliding between processes and between
    // calls.
    return path + ".move." + std::to_string(::getpid()) + "." + std::to_string(++counter);
}

// A folder at `to` is never replaced: true (errno EISDIR) when one stands there.
bool refuseFolderAt(const std::string& to) {
    struct stat st {};
    // lstat, so a symbolic link to a folder is not treated as a folder here.
    if (::lstat(to.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    errno = EISDIR;
    return true;
}

// Renames the file made beside `to` over it in one step; on failure the file beside goes and
// errno says why.
bool renameBesideOver(const std::string& beside, const std::string& to) {
    if (::rename(beside.c_str(), to.c_str()) == 0) return true;
    const int e = errno;
    ::unlink(beside.c_str());
    errno = e;
    return false;
}

// Whether `path` names the file open at `fd` (a link to it does not).
bool namesOpenFile(const std::string& path, int fd) {
    struct stat atPath {};
    struct stat open {};
    // lstat at the path, so a symbolic link there is compared by its own inode and never matches
    // the open file.
    return ::lstat(path.c_str(), &atPath) == 0 && ::fstat(fd, &open) == 0 && atPath.st_dev == open.st_dev &&
           atPath.st_ino == open.st_ino;
}

// A new name for the file open at `fd`, at `to` (which must not exist): a hard link to it
// through /proc when it is still linked somewhere on the same file system.
bool linkOpenFile(int fd, const std::string& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW makes linkat follow the /proc entry to the open file itself; when linking
    // fails, placeOpenFile copies instead.
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Opens a regular file with `flags`. O_NONBLOCK is added for the open, so that a FIFO or a
// device is never waited on, and taken off after; anything but a regular file is refused.
UniqueFd openRegular(const std::string& path, int flags, mode_t mode = 0) {
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        // EISDIR for a folder, ENXIO for anything else, such as a FIFO or a socket.
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return UniqueFd();
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    // Clears O_NONBLOCK so later reads and writes block as usual.
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return UniqueFd();
    return fd;
}

}  // namespace

bool FileUtil::readFile(const std::string& path, std::string& out) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return false;
    // Only folders are refused; other kinds are read until they report end of file.
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    std::string data;
    // The size is only a hint; reading runs to end of file, so a file that grows, or one that
    // reports size 0, is still read whole.
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    // out is changed only on success.
    out = std::move(data);
    return true;
}

bool FileUtil::writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    static std::atomic<unsigned> counter{0};
    const std::string dir = deletingLastPathComponent(path);
    // The temporary file sits beside the target, so the rename stays on one file system.
    std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
    // Created 0600 and given its final mode before the rename, so the file appears at path already
    // complete and with its mode.
    UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    bool ok = FileUtil::writeAll(fd.get(), bytes) && ::fchmod(fd.get(), static_cast<mode_t>(mode & 07777)) == 0 &&
              ::fsync(fd.get()) == 0;
    int e = errno;
    if (const int closeError = fd.close(); closeError != 0 && ok) {
        ok = false;
        e = closeError;
    }
    // rename replaces path in one step; readers see either the old or the new content, never a
    // partial write.
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = e;
        return false;
    }
    // Flushes the directory entry so the rename survives a crash; a failure here is not reported.
    syncDirectory(dir);
    return true;
}

bool FileUtil::fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link answers false.
    return ::stat(path.c_str(), &st) == 0;
}

bool FileUtil::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtil::isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileUtil::createDirectory(const std::string& path, unsigned mode) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    const int e = errno;
    // An existing folder counts as success; an existing file at path keeps EEXIST.
    if (e == EEXIST && isDirectory(path)) return true;
    errno = e;
    return false;
}

bool FileUtil::createDirectories(const std::string& path, unsigned mode) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (isDirectory(path)) return true;
    std::string parent = deletingLastPathComponent(path);
    // Parents are created first: "a/b/c" with only "a" present makes "a/b", then "a/b/c"; parent
    // != path stops the recursion at "/", whose parent is itself.
    if (!parent.empty() && parent != path && !isDirectory(parent)) {
        if (!createDirectories(parent, mode)) return false;
    }
    return createDirectory(path, mode);
}

bool FileUtil::removeItem(const std::string& path) {
    std::error_code ec;
    // remove_all deletes folders recursively and returns how many entries went.
    const auto n = std::filesystem::remove_all(std::filesystem::path(path), ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    // Nothing at the path counts as failure, with ENOENT.
    if (n == 0) {
        errno = ENOENT;
        return false;
    }
    return true;
}

void FileUtil::setCrossDeviceMovesForTesting(std::function<void()> beforeCopy) {
    MutexLock lock(crossDeviceSeam().mutex);
    // An empty function turns the seam off.
    crossDeviceSeam().beforeCopy =
        beforeCopy ? std::make_shared<const std::function<void()>>(std::move(beforeCopy)) : nullptr;
}

bool FileUtil::moveItem(const std::string& from, const std::string& to) {
    const auto acrossDevices = crossDeviceMovesForTesting();
    // RENAME_NOREPLACE fails with EEXIST instead of replacing what is at to.
    if (!acrossDevices && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // With the seam on, the move acts as if the rename had failed across devices, then the
    // callback runs before any copy.
    int e = acrossDevices ? EXDEV : errno;
    if (acrossDevices) (*acrossDevices)();
    if (e == EINVAL || e == ENOSYS) {
        // File systems without no-replace renames: check, then link (which never replaces).
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        // When linking fails, a plain rename is tried; its errno feeds the cross-device check
        // below.
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        e = errno;
    }
    // Only regular files are copied across devices; anything else fails with EXDEV.
    if (e == EXDEV && isRegularFile(from)) {
        // The copy is exclusive, so an existing file at to fails with EEXIST, and the source
        // stays.
        if (!copyFileExclusive(from, to)) return false;
        ::unlink(from.c_str());
        return true;
    }
    errno = e;
    return false;
}

UniqueFd FileUtil::openRegularFile(const std::string& path, Links links) {
    return openRegular(path, O_RDONLY | (links == Links::Refuse ? O_NOFOLLOW : 0));
}

UniqueFd FileUtil::openRegularFileForWriting(const std::string& path, bool append) {
    return openRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0600);
}

bool FileUtil::writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is reported as EIO instead of looping forever.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool FileUtil::copyContents(int in, int out, const std::atomic<bool>* cancelled) {
    // Falls back to read/write only when the very first kernel copy fails with an unsupported
    // error; a failure after some bytes went over is reported as it is.
    for (bool copiedAny = false;;) {
        if (isCancelled(cancelled)) return false;
        // Each call moves at most 8 MiB, so cancellation is checked between blocks.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kCopyBlockBytes, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0) return !copiedAny && kernelCopyUnsupported(errno) && copyByBlocks(in, out, cancelled);
        // Zero means the input is at its end.
        if (copied == 0) return true;
        copiedAny = true;
    }
}

bool FileUtil::moveFileReplacing(const std::string& from, const std::string& to) {
    if (refuseFolderAt(to)) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    struct stat st {};
    // Across devices, only a regular file is copied; anything else keeps EXDEV.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EXDEV;
        return false;
    }
    const std::string copy = nameBeside(to);
    // Copied beside to and renamed over it, so to holds either the old or the new file in full;
    // the source goes only after that.
    if (!copyFileExclusive(from, copy) || !renameBesideOver(copy, to)) return false;
    ::unlink(from.c_str());
    return true;
}

bool FileUtil::placeOpenFile(int fd, const std::string& from, const std::string& to) {
    if (refuseFolderAt(to)) return false;
    const std::string beside = nameBeside(to);
    // A hard link costs no data copy; the file is copied only when linking fails.
    if (!linkOpenFile(fd, beside) && !copyOpenFileExclusive(fd, beside)) return false;
    if (!renameBesideOver(beside, to)) return false;
    // from is removed only if it still names the open file, so a different file put at from
    // meanwhile is kept.
    if (namesOpenFile(from, fd)) ::unlink(from.c_str());
    return true;
}

std::optional<uint64_t> FileUtil::fileSize(const std::string& path) {
    struct stat st {};
    // stat follows links; anything but a regular file answers nullopt.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::vector<std::string> FileUtil::listDirectory(const std::string& path) {
    std::vector<std::string> names;
    UniqueHandle<DIR, ::closedir> d(::opendir(path.c_str()));
    if (!d) return names;
    // readdir gives no set order, so the names are sorted for a stable result; a folder that
    // cannot be opened gives an empty list.
    while (dirent* ent = ::readdir(d.get())) {
        const std::string_view n = ent->d_name;
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<double> FileUtil::modificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The modification time with its nanoseconds, in seconds.
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::string FileUtil::join(std::string_view dir, std::string_view name) {
    // join("", "b") is "b"; join("a/", "/b") is "a/b", since leading slashes of name are dropped.
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    if (out.back() != '/') out += '/';
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    out.append(name);
    return out;
}

std::string FileUtil::lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FileUtil::deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    // "name" gives "", "/a" gives "/", "a/b/" gives "a".
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string FileUtil::pathExtension(std::string_view path) {
    const std::string last = lastPathComponent(path);
    const size_t dot = last.rfind('.');
    // A leading dot is no extension, so ".profile" gives ""; "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return "";
    return last.substr(dot + 1);
}

}  // namespace platform
