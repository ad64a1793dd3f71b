#pragma once
// The temporary files the HTTP client writes: downloads in the temporary folder, and cache
// stores beside the file they replace. A process holds an advisory lock (flock) on each while
// writing it; one that nobody holds and whose name says it is ours was left by a process that
// was killed, and is removed when the next process starts using that folder.
#include <cstddef>
#include <string>
#include <string_view>

namespace common::http {

class HttpTemporaryFiles {
public:
    // "<uuid>.download" in the temporary folder; a file copied to it is first written as
    // "<uuid>.download.copy-XXXXXX", which is also ours.
    static std::string newDownloadPath();
    static bool isDownloadName(std::string_view name);
    // "<file>.tmp-XXXXXX" and "<file>.download-XXXXXX" beside a cache file.
    static bool isCacheStoreName(std::string_view name);

    // Takes the writer's lock on an open file; false when another process holds it.
    static bool lockForWriting(int fd);

    // Removes the unheld leftovers in the folder; how many went.
    static size_t removeLeftoverDownloads(const std::string& folder);
    static size_t removeLeftoverCacheStores(const std::string& folder);
};

}  // namespace common::http
