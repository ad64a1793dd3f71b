#pragma once
// The cookie file: its text form (one tab-separated line per persistent cookie, after a version
// line) and the writer that puts it on disk off the caller's thread. Saves are coalesced: a
// snapshot handed over while an earlier one waits replaces it, so a burst of changes costs one
// write. Each write is atomic and durable (owner-only file, replaced by rename after fsync).
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/network/HttpCookie.h"

namespace platform::net {

// The file's text for the persistent cookies in `cookies` (session cookies are skipped).
std::string cookieFileText(const std::vector<HttpCookieRef>& cookies);
// The unexpired cookies of a file's text; damaged lines are skipped, a wrong version line
// yields nothing.
std::vector<HttpCookieRef> cookiesFromFileText(const std::string& text, double now);

class HttpCookieFileWriter {
public:
    HttpCookieFileWriter(std::string folder, std::string file);
    // Writes what is still pending, then stops the writer thread.
    ~HttpCookieFileWriter();
    HttpCookieFileWriter(const HttpCookieFileWriter&) = delete;
    HttpCookieFileWriter& operator=(const HttpCookieFileWriter&) = delete;

    // Hands over the jar's cookies as they now are; the writer thread saves them later.
    void schedule(std::vector<HttpCookieRef> snapshot);
    // Waits until every snapshot handed over so far is written (or failed to be); false when
    // that took longer than the time-out.
    [[nodiscard]] bool flush(double timeoutSeconds);
    // Files written so far.
    uint64_t writeCountForTesting();
    // Every writer waits this long before each write (a slow disk).
    static void setWriteDelayForTesting(double seconds);

private:
    void run();
    void writeSnapshot(const std::vector<HttpCookieRef>& snapshot);

    const std::string folder_, file_;
    platform::Mutex lock_;
    std::condition_variable changed_;
    std::optional<std::vector<HttpCookieRef>> pending_ GUARDED_BY(lock_);
    uint64_t scheduled_ GUARDED_BY(lock_) = 0;  // snapshots handed over
    uint64_t done_ GUARDED_BY(lock_) = 0;       // snapshots written or replaced by a later one
    uint64_t writes_ GUARDED_BY(lock_) = 0;
    bool stopping_ GUARDED_BY(lock_) = false;
    std::thread thread_;
};

}  // namespace platform::net
