#pragma once
// The rows' picture paths (the media table's "data5") held back from the frames. A list records
// each picture as it arrives while it scrolls; one update with its file sync each would stall
// the frame it lands in, so the paths are written together, in one transaction: once no picture
// has come for kPicturePathIdleSeconds, inside the next page the table takes, before any other
// change to the table, when the application goes to the background and when the store closes
// (Dao's pending writes). Until then every look-up of this process reads a row's path from here.
// A write that fails is logged and the paths stay held for the next flush; at close they are
// logged as lost. Main thread only, as the store.
#include <cstddef>
#include <optional>
#include <string>

namespace common::sqldb {
class SqlDatabase;
}

namespace app::media {

inline constexpr double kPicturePathIdleSeconds = 1.0;

class PendingPicturePaths {
public:
    // The row's picture file, held until the next flush (a later path for the row replaces it).
    static void record(int mediaId, std::string path);
    // The path held for the row, if any.
    static std::optional<std::string> find(int mediaId);
    static size_t count();

    // Writes the held paths in one transaction of their own; YES when none is left held.
    static bool flush();
    // Inside the caller's open transaction: writes the held paths and answers whether every one
    // went in; the caller calls committed() once its transaction is committed.
    static bool writeWithin(common::sqldb::SqlDatabase& db);
    static void committed();
};

}  // namespace app::media
