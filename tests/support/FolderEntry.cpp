/*
 * Describes a file system entry as text without following links, recursing into folders so a whole
 * tree becomes one string: a folder holding a file a with text x gives "a folder of a (a file of
 * x)".
 */
#include "tests/support/FolderEntry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/foundation/FileUtil.h"

namespace tvapp::test {

std::string describeEntry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISREG(st.st_mode)) {
        std::string bytes;
        (void)platform::FileUtil::readFile(path, bytes);
        return "a file of " + bytes;
    }
    if (S_ISDIR(st.st_mode)) {
        std::string listing = "a folder of";
        for (const std::string& name : platform::FileUtil::listDirectory(path))
            listing += " " + name + " (" + describeEntry(platform::FileUtil::join(path, name)) + ")";
        return listing;
    }
    if (S_ISFIFO(st.st_mode)) return "a fifo";
    if (S_ISLNK(st.st_mode)) {
        // For a link, lstat's size is the target's length; one byte more leaves room, and a failed
        // readlink gives an empty target.
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        return "a link to " + std::string(target.data(), n > 0 ? static_cast<size_t>(n) : 0);
    }
    return "something else";
}

}  // namespace tvapp::test
