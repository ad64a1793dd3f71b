/*
 * Resolves the folder the picker shows and sorts its files. path() returns the setting when one is
 * set; otherwise it works out the default on every call, reading the environment and
 * user-dirs.dirs each time. itemsIn looks at each regular, non-hidden file's first bytes: a
 * decodable picture is a picture, else a movie box makes a movie, and the file's name plays no
 * part. referenceURL builds a file URL by escaping bytes.
 */
#include "platform/ui/PhotoLibraryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ImageCodec.h"

namespace platform::ui {

namespace {

constexpr const char* kSamplesFolder = "PhotoSamples";

struct FolderSetting {
    platform::Mutex mutex;
    std::string path GUARDED_BY(mutex);
};

FolderSetting& folderSetting() {
    static NoDestructor<FolderSetting> setting;
    return *setting;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: "$HOME/" or an absolute path; "$HOME"
// alone means the user has no such folder.
std::string xdgPicturesFolder(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) config = FileUtil::join(home, ".config");
    std::ifstream in(FileUtil::join(config, "user-dirs.dirs"));
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        // The first line of the form XDG_PICTURES_DIR="..." decides, and other lines are skipped.
        // For XDG_PICTURES_DIR="$HOME/Photos" the value is $HOME/Photos, which becomes home joined
        // with Photos.
        if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        // A value that is neither under $HOME/ nor absolute, such as $HOME alone, means no folder.
        // Trailing slashes are trimmed, but a lone / is kept, and a value that is the home folder
        // itself also means none.
        if (value.rfind("$HOME/", 0) == 0) value = FileUtil::join(home, value.substr(6));
        else if (value.empty() || value.front() != '/') return {};
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        return value == home ? std::string() : value;
    }
    return FileUtil::join(home, "Pictures");
}

std::string defaultFolder() {
    // The variable is used as given, without checking that it is a folder.
    if (std::string set = environment("TVAPP_PICTURES_DIR"); !set.empty()) return set;
    if (const std::string home = Paths::homeDirectory(); !home.empty())
        if (std::string pictures = xdgPicturesFolder(home); !pictures.empty() && FileUtil::isDirectory(pictures))
            return pictures;
    return FileUtil::join(Bundle::resourcesDirectory(), kSamplesFolder);
}

// The file's first bytes; fewer when it is shorter or cannot be read (a FIFO is never waited on).
std::string firstBytes(const std::string& path) {
    // O_NOCTTY keeps a terminal device opened here from becoming the controlling terminal.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return {};
    std::array<char, kPictureHeadBytes> head{};
    // A single read: a shorter answer is kept as it is, and an error or an empty file gives no
    // bytes.
    const ssize_t got = ::read(fd.get(), head.data(), head.size());
    return got > 0 ? std::string(head.data(), static_cast<size_t>(got)) : std::string();
}

// A movie file starts with a box: four bytes of size, then its type. (So does a HEIF picture,
// which isDecodablePicture tells by its brands first.)
bool looksLikeMovie(std::string_view head) {
    if (head.size() < 8) return false;
    // Bytes 4 to 7 are the box type: a file starting 00 00 00 18 followed by ftyp has the type
    // ftyp.
    const std::string_view type = head.substr(4, 4);
    for (std::string_view box : {"ftyp", "moov", "mdat", "wide", "free"})
        if (type == box) return true;
    return false;
}

bool isShownFile(const std::string& folder, const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is shown and a link to a folder is
    // not.
    return ::stat(FileUtil::join(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string PhotoLibraryFolder::path() {
    {
        auto& setting = folderSetting();
        platform::MutexLock lock(setting.mutex);
        if (!setting.path.empty()) return setting.path;
    }
    return defaultFolder();
}

void PhotoLibraryFolder::setPath(std::string path) {
    auto& setting = folderSetting();
    platform::MutexLock lock(setting.mutex);
    setting.path = std::move(path);
}

bool PhotoLibraryFolder::folderExists(const std::string& folder) { return FileUtil::isDirectory(folder); }

std::vector<PhotoLibraryItem> PhotoLibraryFolder::itemsIn(const std::string& folder, bool pictures, bool movies) {
    std::vector<PhotoLibraryItem> items;
    for (const std::string& name : FileUtil::listDirectory(folder)) {
        if (!isShownFile(folder, name)) continue;
        std::string file = FileUtil::join(folder, name);
        const std::string head = firstBytes(file);
        // A picture is never taken for a movie, whichever kinds are asked for.
        const bool picture = isDecodablePicture(head);
        // Reads as picture ? pictures : (movies && looksLikeMovie). A picture is offered only when
        // pictures are asked for; anything else is offered only when movies are asked for and its
        // head is a movie box.
        if (picture ? pictures : movies && looksLikeMovie(head)) items.push_back({std::move(file), !picture});
    }
    return items;
}

std::string PhotoLibraryFolder::referenceURL(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/-._~").find(c) != std::string_view::npos) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

}  // namespace platform::ui
