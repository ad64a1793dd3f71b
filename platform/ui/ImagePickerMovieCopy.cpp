#include "platform/ui/ImagePickerMovieCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/MovieAsset.h"

namespace platform::ui {

namespace {

// Between two looks at `cancelled`.
constexpr size_t kBlockBytes = 8u << 20;
constexpr size_t kBufferBytes = 1u << 20;

bool isCancelled(const std::atomic<bool>* cancelled) { return cancelled && cancelled->load(); }

// copy_file_range cannot copy between these two files (another file system on an old kernel,
// a file system without it): read and write instead.
bool kernelCopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool copyByBlocks(int in, int out, const std::atomic<bool>* cancelled) {
    std::vector<char> buffer(kBufferBytes);
    for (size_t sinceLook = 0;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(got))) return false;
        sinceLook += static_cast<size_t>(got);
        if (sinceLook >= kBlockBytes) {
            if (isCancelled(cancelled)) return false;
            sinceLook = 0;
        }
    }
}

bool copyContents(int in, int out, const std::atomic<bool>* cancelled) {
    for (bool copiedAny = false;;) {
        if (isCancelled(cancelled)) return false;
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kBlockBytes, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0) return !copiedAny && kernelCopyUnsupported(errno) && copyByBlocks(in, out, cancelled);
        if (copied == 0) return true;
        copiedAny = true;
    }
}

// A new file of the temporary folder, owner-only, named after the movie's extension.
std::optional<std::string> makeCopyFile(const std::string& moviePath, UniqueFd& fd) {
    const std::string folder = Paths::temporaryDirectory();
    if (!FileUtil::createDirectories(folder)) return std::nullopt;
    const std::string ext = FileUtil::pathExtension(moviePath);
    const std::string suffix = ext.empty() ? std::string() : "." + ext;
    std::string name = FileUtil::join(folder, "capture-XXXXXX" + suffix);
    fd = UniqueFd(::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return name;
}

}  // namespace

std::optional<double> pickedMovieLength(const std::string& path) {
    auto asset = MovieAsset::assetWithPath(path);
    if (!asset || !asset->isMovie()) return std::nullopt;
    return asset->duration().seconds();
}

bool movieExceedsLimit(double seconds, double maximumSeconds) { return std::round(seconds) > maximumSeconds; }

std::optional<std::string> copyPickedMovie(const std::string& path, const std::atomic<bool>* cancelled) {
    const UniqueFd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    UniqueFd out;
    auto copy = makeCopyFile(path, out);
    if (!copy) return std::nullopt;
    if (copyContents(in.get(), out.get(), cancelled) && out.close() == 0) return copy;
    (void)::unlink(copy->c_str());
    return std::nullopt;
}

}  // namespace platform::ui
