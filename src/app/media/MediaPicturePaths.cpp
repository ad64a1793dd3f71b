/*
 * Keeps picture paths in one process-wide map until a flush writes them all, one UPDATE per row,
 * inside a single transaction. record() adds or replaces a row's path, hands flushHeld to Dao's
 * pending writes once, and pushes the idle timer forward. A page insert can instead write the
 * paths inside its own transaction through writeWithin(), then clear them with committed() after
 * its commit. find() lets row reads see a path before it reaches the table.
 */
#include "src/app/media/MediaPicturePaths.h"

#include <map>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Timer.h"
#include "src/app/core/Dao.h"
#include "src/app/core/MainThread.h"
#include "src/common/sqldb/SqlDatabase.h"

namespace app::media {

using common::sqldb::SqlDatabase;
using common::sqldb::SqlDatabaseRef;

namespace {

struct HeldPaths {
    // Row id to picture file; only the main thread touches it, as the store.
    std::map<int, std::string> paths;
    // Fires kPicturePathIdleSeconds after the latest record.
    platform::TimerRef idle;
    // Set once flushHeld has been handed to Dao, so later records never register it again; nothing
    // here resets it.
    bool flushAdded = false;
};

HeldPaths& heldPaths() {
    static platform::NoDestructor<HeldPaths> held;
    return *held;
}

void flushHeld(bool closing);

void logKeptForNextWrite(const std::string& problem) {
    platform::logf("[Media] %d picture paths not stored yet, kept for the next write: %@",
                   static_cast<int>(heldPaths().paths.size()), problem);
}

void addToPendingWrites(HeldPaths& held) {
    if (held.flushAdded) return;
    held.flushAdded = true;
    // Dao supplies flushHeld's closing flag; when it is true, paths that fail to write are dropped
    // instead of kept.
    core::Dao::addPendingWritesFlush(flushHeld);
}

void armIdleFlush(HeldPaths& held) {
    // e.g. records at 10.0 and 10.4 seconds move the fire date to 11.4, so a steady stream of
    // pictures keeps deferring the write.
    const double due = platform::Clock::now() + kPicturePathIdleSeconds;
    // A live timer is moved instead of replaced; one that is no longer valid is replaced by a new
    // one-shot timer.
    if (held.idle && held.idle->isValid()) {
        held.idle->setFireDate(due);
        return;
    }
    // The timer goes through flush(), not the closing path, so a failed write keeps the paths
    // held.
    held.idle = platform::Timer::scheduled(kPicturePathIdleSeconds, false,
                                           [](platform::Timer&) { (void)PendingPicturePaths::flush(); });
}

bool writeHeld(SqlDatabase& db, std::string& problem) {
    // Paths go out in ascending row id order. The first failing UPDATE stops the loop, and its
    // error message becomes the problem. An UPDATE on a row that no longer exists changes nothing
    // and still counts as success.
    for (const auto& [mediaId, path] : heldPaths().paths) {
        if (db.executeUpdate("UPDATE media SET data5=? WHERE id=?", path, mediaId)) continue;
        problem = db.lastErrorMessage();
        return false;
    }
    return true;
}

// One transaction for every held path; on any failure nothing of it stays and the paths stay held.
bool writeHeldInTransaction(std::string& problem) {
    const SqlDatabaseRef db = core::Dao::openDatabase();
    if (!db) {
        problem = "the store cannot be opened";
        return false;
    }
    if (!db->beginDeferredTransaction()) {
        problem = db->lastErrorMessage();
        return false;
    }
    if (writeHeld(*db, problem) && db->commit()) return true;
    // A failed commit leaves problem empty after writeHeld succeeded, so the database's message is
    // taken here.
    if (problem.empty()) problem = db->lastErrorMessage();
    (void)db->rollback();
    return false;
}

void flushHeld(bool closing) {
    HeldPaths& held = heldPaths();
    // With nothing held it returns at once, even on the closing path, and touches neither the
    // timer nor the store.
    if (held.paths.empty()) return;
    TVAPP_DCHECK_MAIN_THREAD();
    // The timer is stopped whether or not the write succeeds; after a failure, only the next
    // record() arms it again.
    if (held.idle) held.idle->invalidate();
    std::string problem;
    if (writeHeldInTransaction(problem)) {
        held.paths.clear();
        return;
    }
    // Outside close, the failed paths stay held and remain visible to find().
    if (!closing) {
        logKeptForNextWrite(problem);
        return;
    }
    platform::logf("[Media] %d picture paths lost at close: %@", static_cast<int>(held.paths.size()), problem);
    held.paths.clear();
}

}  // namespace

void PendingPicturePaths::record(int mediaId, std::string path) {
    TVAPP_DCHECK_MAIN_THREAD();
    HeldPaths& held = heldPaths();
    // A later record for the same row overwrites the earlier one, so only the latest path is
    // written.
    held.paths[mediaId] = std::move(path);
    addToPendingWrites(held);
    armIdleFlush(held);
}

std::optional<std::string> PendingPicturePaths::find(int mediaId) {
    const auto& paths = heldPaths().paths;
    const auto found = paths.find(mediaId);
    if (found == paths.end()) return std::nullopt;
    return found->second;
}

size_t PendingPicturePaths::count() { return heldPaths().paths.size(); }

bool PendingPicturePaths::flush() {
    flushHeld(false);
    // Answers whether the map is empty afterwards, so it is true when nothing was held.
    return heldPaths().paths.empty();
}

bool PendingPicturePaths::writeWithin(SqlDatabase& db) {
    // With nothing held it answers true, and the caller's committed() then only stops the timer.
    if (heldPaths().paths.empty()) return true;
    std::string problem;
    // On a failure the paths stay held, because the caller then skips committed(); the caller's
    // transaction is left for the caller to finish.
    if (writeHeld(db, problem)) return true;
    logKeptForNextWrite(problem);
    return false;
}

// Must follow the commit of the transaction that writeWithin wrote into; clearing earlier would
// lose paths whose UPDATEs were rolled back.
void PendingPicturePaths::committed() {
    HeldPaths& held = heldPaths();
    held.paths.clear();
    if (held.idle) held.idle->invalidate();
}

}  // namespace app::media
