#pragma once
// Small file helpers shared by the stand-ins and the application. Paths are UTF-8 text.
// Functions answering bool leave errno set when they fail.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Handle.h"

namespace platform {

class FileUtil {
public:
    // Reads the whole file into `out` (replaced). False when it cannot be read.
    static bool readFile(const std::string& path, std::string& out);
    // Writes a temporary file beside `path`, flushes it to disk and renames it over `path`, so
    // readers see the old or the new content, never a part. The file gets `mode` (not masked):
    // by default the owner's alone, as every file the application keeps is.
    static bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

    enum class Links { Follow, Refuse };
    // A regular file opened for reading; invalid for anything else (a FIFO or a device, which
    // could block or never end, is never waited on: ENXIO; a folder: EISDIR), for a symbolic
    // link when links are refused (ELOOP), or when it cannot be opened.
    static UniqueFd openRegularFile(const std::string& path, Links links = Links::Follow);
    // A regular file opened for reading and writing, created owner-only when missing, emptied
    // or appended to (every write goes to its end). Never through a symbolic link (ELOOP), and
    // never anything but a regular file, which is left as it is (a FIFO, never waited on, or a
    // device: ENXIO; a folder: EISDIR).
    static UniqueFd openRegularFileForWriting(const std::string& path, bool append);
    // Writes every byte, going on after interrupted writes.
    static bool writeAll(int fd, std::string_view bytes);
    // Copies what is left to read of `in` to `out`: by the kernel (copy_file_range) where it
    // can, else read and written a block at a time, never the whole file in memory. False when
    // a read or write fails or `cancelled` turned true (looked at every few megabytes).
    static bool copyContents(int in, int out, const std::atomic<bool>* cancelled = nullptr);

    // Something exists at the path (symbolic links followed).
    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);
    static bool isRegularFile(const std::string& path);
    // One folder; its parent must exist. True when a folder is there afterwards.
    static bool createDirectory(const std::string& path, unsigned mode = 0755);
    // The folder and any missing parents. True when a folder is there afterwards.
    static bool createDirectories(const std::string& path, unsigned mode = 0755);
    // Removes a file, a link or a whole folder tree. False when nothing was there or it failed.
    static bool removeItem(const std::string& path);
    // Moves a file or folder; fails (EEXIST) when something exists at the target.
    [[nodiscard]] static bool moveItem(const std::string& from, const std::string& to);
    // While set, moveItem moves as between two file systems (a file copied, then the source
    // removed), calling `beforeCopy` on the moving thread first. Empty ends it.
    static void setCrossDeviceMovesForTesting(std::function<void()> beforeCopy);
    // Moves a file onto `to` in one rename, replacing a file or link there (across file systems
    // it is copied beside `to` first), so `to` holds the old file or the new one, never a part.
    // A folder at `to` is never replaced: that fails with EISDIR and leaves both as they were.
    [[nodiscard]] static bool moveFileReplacing(const std::string& from, const std::string& to);
    // Puts the regular file open at `fd`, opened at `from`, at `to` the same way (a file or a
    // link there replaced in one rename, never a folder: EISDIR, both kept). What lands at `to`
    // is the file behind `fd`, whatever stands at `from` by now: it is linked (or, across file
    // systems or once unlinked, copied) to a new name beside `to`, which is renamed over `to`.
    // `from` is then removed if it still names that file, and left as it is otherwise.
    [[nodiscard]] static bool placeOpenFile(int fd, const std::string& from, const std::string& to);
    // Size of a regular file in bytes; empty when it is missing or not a regular file.
    static std::optional<uint64_t> fileSize(const std::string& path);
    // Names in the folder (no "." and ".."), sorted; empty when it cannot be read.
    static std::vector<std::string> listDirectory(const std::string& path);
    // Last modification, seconds since 1970; empty when missing.
    static std::optional<double> modificationTime(const std::string& path);

    // Path helpers.
    static std::string join(std::string_view dir, std::string_view name);
    static std::string lastPathComponent(std::string_view path);
    static std::string deletingLastPathComponent(std::string_view path);
    // Extension without the dot; empty when the last component has none.
    static std::string pathExtension(std::string_view path);
};

}  // namespace platform
