/*
 * Does the picker's work on a chosen movie: its length comes from the movie header through
 * MovieAsset, the limit check rounds that length, the size text rounds up, and the copy goes into
 * the temporary folder. copyPickedMovie opens the source as a regular file, waits while a test
 * hold names that file, makes a uniquely named owner-only file that keeps the movie's extension,
 * then copies with `cancelled` checked along the way and unlinks the copy if anything fails. The
 * hold is one process-wide name behind a mutex, so any thread may set or read it.
 */
#include "platform/ui/ImagePickerMovieCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/MovieAsset.h"

namespace platform::ui {

namespace {

// A new file of the temporary folder, owner-only, named after the movie's extension.
std::optional<std::string> makeCopyFile(const std::string& moviePath, UniqueFd& fd) {
    const std::string folder = Paths::temporaryDirectory();
    if (!FileUtil::createDirectories(folder)) return std::nullopt;
    const std::string ext = FileUtil::pathExtension(moviePath);
    const std::string suffix = ext.empty() ? std::string() : "." + ext;
    std::string name = FileUtil::join(folder, "capture-XXXXXX" + suffix);
    // mkostemps replaces the six X's in `name` in place and leaves the last suffix.size()
    // characters alone (".mov" gives 4). The file it creates is readable and writable by the owner
    // only, and O_CLOEXEC keeps the descriptor out of spawned processes.
    fd = UniqueFd(::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return name;
}

// The file name whose copies wait until called off (empty: none); set before any copy starts.
struct HeldName {
    std::mutex lock;
    std::string name;  // guarded by lock
};

HeldName& heldName() {
    static HeldName held;
    return held;
}

bool isHeld(const std::string& path) {
    HeldName& held = heldName();
    std::lock_guard<std::mutex> guard(held.lock);
    // Only the last path component is compared, so "/a/b/clip.mov" is held when the name is
    // "clip.mov". An empty name holds nothing.
    return !held.name.empty() && FileUtil::lastPathComponent(path) == held.name;
}

// Until `cancelled` turns true, or a few minutes at most.
void waitUntilCalledOff(const std::atomic<bool>* cancelled) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // A null `cancelled` returns at once. Otherwise this polls every 20 ms for up to three
    // minutes.
    while (cancelled && !cancelled->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

void holdCopiesOfFileForTesting(std::string name) {
    HeldName& held = heldName();
    std::lock_guard<std::mutex> guard(held.lock);
    held.name = std::move(name);
}

std::optional<double> pickedMovieLength(const std::string& path) {
    auto asset = MovieAsset::assetWithPath(path);
    if (!asset || !asset->isMovie()) return std::nullopt;
    return asset->duration().seconds();
}

// The length is rounded to whole seconds before the check. Against a 60 s limit, 60.4 s rounds to
// 60 and passes, while 60.5 s rounds to 61 and is refused.
bool movieExceedsLimit(double seconds, double maximumSeconds) { return std::round(seconds) > maximumSeconds; }

std::string movieSizeText(uint64_t bytes) {
    constexpr uint64_t kGiB = uint64_t{1} << 30, kMiB = uint64_t{1} << 20;
    // Below 1 GiB the size is shown in whole MiB, rounded up: 1 byte reads "1 MB" and 1048577
    // bytes read "2 MB".
    if (bytes < kGiB) return std::to_string((bytes + kMiB - 1) / kMiB) + " MB";
    // The size is rounded up to tenths of a GiB. 2.5 GiB gives 25, shown as "2.5 GB"; exactly 4
    // GiB gives 40, shown as "4 GB"; 4 GiB plus one byte gives 41, shown as "4.1 GB".
    const auto tenths = static_cast<uint64_t>(std::ceil(static_cast<double>(bytes) * 10 / static_cast<double>(kGiB)));
    const std::string whole = std::to_string(tenths / 10);
    return (tenths % 10 == 0 ? whole : whole + "." + std::to_string(tenths % 10)) + " GB";
}

std::optional<std::string> copyPickedMovie(const std::string& path, const std::atomic<bool>* cancelled) {
    const UniqueFd in = FileUtil::openRegularFile(path);
    if (!in.valid()) return std::nullopt;
    // The hold waits after the source is open and before any copy file exists in the temporary
    // folder.
    if (isHeld(path)) waitUntilCalledOff(cancelled);
    UniqueFd out;
    auto copy = makeCopyFile(path, out);
    if (!copy) return std::nullopt;
    // The copy counts only when close succeeds too, since close can report a failed write. On any
    // failure the partial file is unlinked while `out` may still be open, which POSIX allows.
    if (FileUtil::copyContents(in.get(), out.get(), cancelled) && out.close() == 0) return copy;
    (void)::unlink(copy->c_str());
    return std::nullopt;
}

}  // namespace platform::ui
