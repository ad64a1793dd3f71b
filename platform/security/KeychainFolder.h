#pragma once
// The keychain folder and the files kept in it (the device key, the store, their lock files),
// trusted only when they are the user's own, as ssh trusts its folder: a folder another account
// owns, or that group or others may write in, is refused, because whoever could write there
// could have put a key or store of their own choosing in it. A file in it must be a regular
// file the user owns: a link, a FIFO or a device is refused at once (the open never blocks). A
// file the user owns that others may read has its mode repaired to 0600; one that others may
// write is refused when its content is trusted (the key), repaired when it is authenticated or
// carries nothing (the sealed store, a lock file). Refusals and repairs are logged with the
// path and the reason.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Handle.h"

namespace platform::security {

class KeychainFolder {
public:
    // What a file in the folder is trusted with.
    enum class Content {
        Trusted,        // used as it stands (the device key)
        Authenticated,  // checked before use, or no content at all (the store, lock files)
    };
    enum class Outcome { Opened, Missing, Refused, Failed };
    struct File {
        Outcome outcome = Outcome::Failed;
        UniqueFd fd;
    };

    // The folder's path; empty (logged) when it is refused or cannot be made.
    static std::optional<std::string> path();
    // Opens a file of the folder with `flags` (O_RDONLY, or O_RDWR | O_CREAT to make it 0600).
    static File open(const std::string& path, int flags, Content content);
    // Moves a file that does not open as what it should be aside, logging one line with the
    // reason, so a new one can start in its place: to "<path>.corrupt", replacing an earlier
    // copy there (a regular file of the user's own), or to the first free name of
    // "<path>.corrupt.1", "<path>.corrupt.2"... when something else holds it (a folder, a link,
    // a FIFO, another account's file), which is left as it is, never followed or removed.
    static bool setAside(const std::string& path, std::string_view why);

    // Tests: the account the folder and its files must belong to; none: this process's user.
    static void setOwnerForTesting(std::optional<uid_t> uid);
    // Tests: the account the file at `path` is taken to belong to, whoever owns it (none: its
    // owner), so one file of another account can stand in the user's own folder.
    static void setFileOwnerForTesting(std::string path, std::optional<uid_t> uid);
};

}  // namespace platform::security
