#include "platform/foundation/SetAside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"

namespace platform {

namespace {

bool entryAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// "<path><suffix>", then "<path><suffix>.1", "<path><suffix>.2"...
std::string asideName(const std::string& path, std::string_view suffix, size_t n) {
    std::string name = path + std::string(suffix);
    if (n > 0) name += "." + std::to_string(n);
    return name;
}

// Each name is free or holds an earlier copy.
bool allFreeOrEarlier(const std::vector<std::string>& names, const SetAside::EarlierCopy& isEarlierCopy) {
    for (const std::string& name : names)
        if (entryAt(name) && !isEarlierCopy(name)) return false;
    return true;
}

// Moves `from` to `to`, replacing only an earlier copy there; EEXIST when something else holds it.
bool moveReplacing(const std::string& from, const std::string& to, const SetAside::EarlierCopy& isEarlierCopy) {
    if (FileUtil::moveItem(from, to)) return true;
    if (errno != EEXIST) return false;
    if (!isEarlierCopy(to) || ::unlink(to.c_str()) != 0) {
        errno = EEXIST;
        return false;
    }
    return FileUtil::moveItem(from, to);
}

// A companion goes with its file when there is one; otherwise an earlier copy under its name
// goes, so none is left to pass for the new one's.
bool moveCompanion(const std::string& from, const std::string& to, const SetAside::EarlierCopy& isEarlierCopy) {
    if (entryAt(from)) return moveReplacing(from, to, isEarlierCopy);
    return !entryAt(to) || !isEarlierCopy(to) || ::unlink(to.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

bool SetAside::isOwnRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

std::optional<std::string> SetAside::move(const std::string& path, std::string_view suffix,
                                          std::span<const std::string_view> companions,
                                          const EarlierCopy& isEarlierCopy) {
    TVAPP_DCHECK(isEarlierCopy);
    // Each number passed over is held by an entry of the folder, so a free one comes.
    for (size_t n = 0;; ++n) {
        const std::string aside = asideName(path, suffix, n);
        std::vector<std::string> names{aside};
        for (const std::string_view companion : companions) names.push_back(aside + std::string(companion));
        if (!allFreeOrEarlier(names, isEarlierCopy)) continue;
        if (!moveReplacing(path, aside, isEarlierCopy)) {
            if (errno == EEXIST) continue;  // taken since it was looked at
            return std::nullopt;
        }
        for (size_t i = 0; i < companions.size(); ++i)
            if (!moveCompanion(path + std::string(companions[i]), names[i + 1], isEarlierCopy)) return std::nullopt;
        return aside;
    }
}

}  // namespace platform
