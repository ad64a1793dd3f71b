#include "platform/foundation/SetAside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/foundation/Check.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace {

// Numbers tried beside a folder that cannot be listed, where its entries cannot bound them.
constexpr size_t kNumbersBesideAnUnlistedFolder = 1000;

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

// After a number's name comes a companion or nothing: a companion beginning with '.' or a digit
// would make one number's names another's ("x.corrupt" + ".1" is "x.corrupt.1"). Only the debug check reads it.
[[maybe_unused]] bool keepsNumbersApart(std::span<const std::string_view> companions) {
    for (const std::string_view companion : companions)
        if (companion.empty() || companion.front() == '.' ||
            std::isdigit(static_cast<unsigned char>(companion.front())))
            return false;
    return true;
}

// Each number passed over is held by an entry of the folder of its own, so a free one comes
// within one more number than the folder has entries; a search going past that has gone wrong.
size_t numbersToTry(const std::string& path) {
    const std::string folder = FileUtil::deletingLastPathComponent(path);
    const size_t entries = FileUtil::listDirectory(folder.empty() ? "." : folder).size();
    return entries > 0 ? entries + 1 : kNumbersBesideAnUnlistedFolder;
}

// The file or one of its companions, and the name it goes to under one number.
struct Move {
    std::string from;
    std::string to;
    bool present;  // the file always; a companion when the file has it
};

std::vector<Move> groupAt(const std::string& path, std::string_view suffix,
                          std::span<const std::string_view> companions, size_t n) {
    const std::string aside = asideName(path, suffix, n);
    std::vector<Move> group{{path, aside, true}};
    for (const std::string_view companion : companions) {
        const std::string from = path + std::string(companion);
        group.push_back({from, aside + std::string(companion), entryAt(from)});
    }
    return group;
}

// How a number's names stand for the group: free (or earlier copies), taken by something else,
// or too long for an entry that has to move there (as is every later number's).
enum class Names { Usable, Taken, TooLong };

Names namesFor(const std::vector<Move>& group, const SetAside::EarlierCopy& isEarlierCopy) {
    Names names = Names::Usable;
    for (const Move& m : group) {
        struct stat st {};
        if (::lstat(m.to.c_str(), &st) == 0) {
            if (!isEarlierCopy(m.to)) names = Names::Taken;
        } else if (errno == ENAMETOOLONG && m.present) {
            return Names::TooLong;
        }
    }
    return names;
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

// An earlier copy under the name of a companion the file has not goes, so none is left to pass
// for the new one's.
bool removeEarlierCopy(const std::string& name, const SetAside::EarlierCopy& isEarlierCopy) {
    if (!entryAt(name)) return true;
    if (!isEarlierCopy(name)) {
        errno = EEXIST;  // taken since it was looked at
        return false;
    }
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

// Each moved entry goes back to the name it has just left, which nothing else may take meanwhile
// (the callers' lock); false, keeping the errno of the failure that called for it.
bool moveBack(const std::vector<const Move*>& moved) {
    const int failure = errno;
    for (auto m = moved.rbegin(); m != moved.rend(); ++m)
        if (!FileUtil::moveItem((*m)->to, (*m)->from))
            logf("[SetAside] %@ could not go back to %@ (errno %@)", (*m)->to, (*m)->from, errno);
    errno = failure;
    return false;
}

// The file and the companions it has move to their names, then earlier copies of those it has
// not go; on any failure what moved goes back.
bool moveGroup(const std::vector<Move>& group, const SetAside::EarlierCopy& isEarlierCopy) {
    std::vector<const Move*> moved;
    for (const Move& m : group) {
        if (!m.present) continue;
        if (!moveReplacing(m.from, m.to, isEarlierCopy)) return moveBack(moved);
        moved.push_back(&m);
    }
    for (const Move& m : group)
        if (!m.present && !removeEarlierCopy(m.to, isEarlierCopy)) return moveBack(moved);
    return true;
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
    TVAPP_DCHECK(keepsNumbersApart(companions));
    const size_t numbers = numbersToTry(path);
    for (size_t n = 0; n < numbers; ++n) {
        const std::vector<Move> group = groupAt(path, suffix, companions, n);
        const Names names = namesFor(group, isEarlierCopy);
        if (names == Names::TooLong) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        if (names == Names::Taken) continue;
        if (moveGroup(group, isEarlierCopy)) return group.front().to;
        if (errno != EEXIST) return std::nullopt;  // EEXIST: a name was taken since it was looked at
    }
    errno = EEXIST;
    return std::nullopt;
}

}  // namespace platform
