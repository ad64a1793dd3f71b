#pragma once
// Moving a file that cannot be used (or whatever stands where one of ours belongs) out of the
// way, keeping it for a look, so a new one can start in its place. It goes to "<path><suffix>",
// or, when something other than an earlier copy holds that name, to the first of
// "<path><suffix>.1", "<path><suffix>.2"... that is free. An earlier copy (by default a regular
// file of this process's user) is replaced; anything else there (a folder, a link, a FIFO,
// another account's file) is left as it is, never followed or removed, so a name taken by
// something else never blocks the set-aside and never costs what the user keeps there.
//
// Companions (a store's journals, "<path><companion>") go with their file under the same name,
// "<aside><companion>", so they stay paired; a number is taken only when every one of those
// names is free or an earlier copy, and earlier copies of companions the file no longer has are
// removed, so nothing of an older set-aside is taken for part of the new one.
//
// All or nothing: the file and its companions move together or stay where they are. A name
// too long for a companion is found before anything moves; a move that fails on the way is
// undone (each entry goes back to the name it has just left), though an earlier copy already
// replaced is not brought back.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class SetAside {
public:
    // Whether the entry at a set-aside name is an earlier copy, which a new one may replace.
    using EarlierCopy = std::function<bool(const std::string& path)>;

    // A regular file of this process's user (a link is not followed).
    static bool isOwnRegularFile(const std::string& path);

    // Moves `path` and each "<path><companion>" there aside as above. The name `path` went to;
    // none, with errno set, when they cannot all be moved, and then none of them has moved
    // (ENOENT: nothing at `path`; ENAMETOOLONG: a companion's name would be too long; EEXIST:
    // no number is free). A companion begins with neither '.' nor a digit, so the names of two
    // numbers never meet. Not safe against another process setting the same file aside at
    // once: callers that may race hold a lock around it.
    static std::optional<std::string> move(const std::string& path, std::string_view suffix,
                                           std::span<const std::string_view> companions = {},
                                           const EarlierCopy& isEarlierCopy = isOwnRegularFile);
};

}  // namespace platform
