#pragma once
// HttpCacheIndex: what the download cache's store folders hold, kept in memory so that a
// look-up touches no file: the names in each folder, listed when the folder is indexed, and each
// file's facts (kind, size, identity), taken at its first look-up and kept.
//
// It stays true with the files through inotify: every change in a watched folder (the cache's
// own writes, another cache's or process's, a hand's) names the file it touched, and the next
// refresh() forgets that file's facts (or the file); a lost event (queue overflow) lists the
// folders again. A folder that cannot be watched (no inotify descriptor to be had, the folder
// removed) is asked directly at every look-up, as a cache without an index would.
//
// Not thread-safe: the download cache calls it under its own lock.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Handle.h"

namespace common::http {

class HttpCacheIndex {
public:
    struct FileFacts {
        bool regular = false;
        uint64_t size = 0;
        uint64_t device = 0, inode = 0;
        int64_t mtimeNs = 0;
        // New each time the facts are taken after a change was reported (0: the folder is not
        // watched): equal generations mean no change to the file in between, even one that kept
        // its size and time stamp.
        uint64_t generation = 0;
    };

    HttpCacheIndex() = default;
    HttpCacheIndex(const HttpCacheIndex&) = delete;
    HttpCacheIndex& operator=(const HttpCacheIndex&) = delete;

    // Forgets everything and indexes these folders, numbered in the order given (the same inotify
    // instance throughout).
    void reset(const std::vector<std::string>& folders);
    // Takes in the changes reported since the last call: one read of the inotify descriptor
    // when nothing changed.
    void refresh();
    // The facts of a file of folder `folder`; empty when there is none.
    std::optional<FileFacts> find(size_t folder, const std::string& name);
    // Whether folder `folder` is watched (look-ups in it touch no file once its facts are known).
    bool watching(size_t folder) const;
    // Whether every folder is watched: then the answers of find() change only with version().
    bool watchingAll() const;
    // Moves on whenever a name appears or goes, a file's facts are to be taken again, or the
    // folders are indexed anew: an answer worked out from find() stays true while it stands.
    uint64_t version() const noexcept { return version_; }
    // A file's facts from the file system; empty when there is none.
    static std::optional<FileFacts> statFile(const std::string& path);

private:
    struct Folder {
        std::string path;
        int watch = -1;  // -1: not watched, every look-up asks the file system
        // Names present; facts empty until the first look-up after the file last changed.
        std::unordered_map<std::string, std::optional<FileFacts>> files;
    };
    void list(Folder& folder);
    // Reads and drops every event reported so far.
    void discardReported();
    void take(int watch, uint32_t mask, const char* name);

    platform::UniqueFd inotify_;
    std::vector<Folder> folders_;
    uint64_t generations_ = 0;
    uint64_t version_ = 0;
};

}  // namespace common::http
