#include "src/common/http/HttpCacheIndex.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/foundation/FileUtil.h"

namespace common::http {

namespace {

// Every change that can make a name appear, go, or change its facts. A file written in place
// reports IN_MODIFY on each write; the kernel folds repeats that were not read yet into one.
constexpr uint32_t kCacheIndexWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                          IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

using CacheIndexDir = platform::UniqueHandle<DIR, closedir>;

}  // namespace

void HttpCacheIndex::reset(const std::vector<std::string>& folders) {
    // One inotify instance for the index's life: closing one waits for the kernel's grace period
    // (milliseconds), while a watch removed is freed later. What was reported about the old
    // folders no longer matters: the new ones are listed below.
    if (!inotify_.valid()) inotify_ = platform::UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    discardReported();
    ++version_;
    for (const auto& folder : folders_)
        if (folder.watch >= 0) ::inotify_rm_watch(inotify_.get(), folder.watch);
    folders_.clear();
    for (const auto& path : folders) {
        Folder folder;
        folder.path = path;
        // Watched before it is listed, so that nothing changed in between goes unseen.
        if (inotify_.valid()) folder.watch = ::inotify_add_watch(inotify_.get(), path.c_str(), kCacheIndexWatchMask);
        if (folder.watch >= 0) list(folder);
        folders_.push_back(std::move(folder));
    }
}

void HttpCacheIndex::list(Folder& folder) {
    folder.files.clear();
    const CacheIndexDir dir(::opendir(folder.path.c_str()));
    if (!dir) {
        // A folder that cannot be read cannot be indexed.
        if (inotify_.valid()) ::inotify_rm_watch(inotify_.get(), folder.watch);
        folder.watch = -1;
        return;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") folder.files.emplace(name, std::nullopt);
    }
}

void HttpCacheIndex::discardReported() {
    if (!inotify_.valid()) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

void HttpCacheIndex::refresh() {
    if (!inotify_.valid()) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;  // EAGAIN: nothing more reported
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            take(event->wd, event->mask, event->len ? event->name : nullptr);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void HttpCacheIndex::take(int watch, uint32_t mask, const char* name) {
    ++version_;
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: list every watched folder again.
        for (auto& folder : folders_)
            if (folder.watch >= 0) list(folder);
        return;
    }
    for (auto& folder : folders_) {
        if (folder.watch != watch) continue;
        if (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The folder itself went or moved: ask the file system from now on.
            folder.watch = -1;
            folder.files.clear();
        } else if (name && (mask & (IN_DELETE | IN_MOVED_FROM))) {
            folder.files.erase(name);
        } else if (name) {
            folder.files[name] = std::nullopt;  // present; its facts are taken at the next look-up
        }
        return;
    }
}

std::optional<HttpCacheIndex::FileFacts> HttpCacheIndex::statFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileFacts facts;
    facts.regular = S_ISREG(st.st_mode);
    facts.size = static_cast<uint64_t>(st.st_size);
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
    facts.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return facts;
}

std::optional<HttpCacheIndex::FileFacts> HttpCacheIndex::find(size_t index, const std::string& name) {
    if (index >= folders_.size()) return std::nullopt;
    Folder& folder = folders_[index];
    if (folder.watch < 0) return statFile(platform::FileUtil::join(folder.path, name));
    auto it = folder.files.find(name);
    if (it == folder.files.end()) return std::nullopt;
    if (!it->second) {
        it->second = statFile(platform::FileUtil::join(folder.path, name));
        if (!it->second) {
            folder.files.erase(it);
            ++version_;
            return std::nullopt;
        }
        it->second->generation = ++generations_;
    }
    return it->second;
}

bool HttpCacheIndex::watching(size_t index) const { return index < folders_.size() && folders_[index].watch >= 0; }

bool HttpCacheIndex::watchingAll() const {
    return std::all_of(folders_.begin(), folders_.end(), [](const Folder& folder) { return folder.watch >= 0; });
}

}  // namespace common::http
