/*
 * Turns persistent cookies into the cookie file's text and back, and runs the background writer
 * that saves that text. Each cookie is one line of nine tab-separated fields, with '%', tab, CR
 * and LF escaped as %XX so no value can break a line. schedule() leaves at most one snapshot
 * pending; the writer thread takes it under the lock, writes it with the lock released, then
 * counts it, and flush() waits on those counts.
 */
#include "platform/network/HttpCookieFile.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/foundation/FileUtil.h"

namespace platform::net {

namespace {

constexpr const char* kCookieFileHeader = "# cookies v1";
constexpr size_t kCookieFileFields = 9;

// Only the four bytes that would split fields or lines are escaped: a tab becomes "%09" and a
// literal '%' becomes "%25", so unescapeField can restore both.
void appendEscapedField(std::string& out, const std::string& s) {
    for (char c : s) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
}

std::string unescapeField(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' is decoded only when two more bytes follow it; one nearer the end is kept as it
        // is.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(std::string(s.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // On the last field tab is npos, and substr clamps the oversized length to the end of the
        // line.
        f.push_back(unescapeField(std::string_view(line).substr(start, tab - start)));
        if (tab == std::string::npos) return f;
        start = tab + 1;
    }
}

void appendCookieLine(std::string& out, const HttpCookie::Properties& p) {
    char num[64];
    for (const std::string* field : {&p.name, &p.value, &p.domain, &p.path}) {
        appendEscapedField(out, *field);
        out += '\t';
    }
    // Called only for cookies with an expiry, because cookieFileText skips session cookies; the
    // expiry keeps milliseconds and the creation time keeps microseconds.
    std::snprintf(num, sizeof num, "%.3f\t", *p.expires);
    out += num;
    out += p.secure ? "1\t" : "0\t";
    out += p.httpOnly ? "1\t" : "0\t";
    out += p.hostOnly ? "1\t" : "0\t";
    std::snprintf(num, sizeof num, "%.6f\n", p.created);
    out += num;
}

HttpCookieRef cookieFromFields(const std::vector<std::string>& f) {
    if (f.size() != kCookieFileFields) return nullptr;
    char* end = nullptr;
    double expires = std::strtod(f[4].c_str(), &end);
    // The expiry must be a complete number with no trailing text, while an unreadable creation
    // time below just becomes 0; make() still rejects a line without a name or domain.
    if (f[4].empty() || *end) return nullptr;
    HttpCookie::Properties p;
    p.name = f[0];
    p.value = f[1];
    p.domain = f[2];
    p.path = f[3];
    p.expires = expires;
    p.secure = f[5] == "1";
    p.httpOnly = f[6] == "1";
    p.hostOnly = f[7] == "1";
    p.created = std::strtod(f[8].c_str(), nullptr);
    return HttpCookie::make(p);
}

}  // namespace

std::string cookieFileText(const std::vector<HttpCookieRef>& cookies) {
    std::string out = std::string(kCookieFileHeader) + "\n";
    for (const auto& c : cookies)
        if (!c->isSessionOnly()) appendCookieLine(out, c->properties());
    return out;
}

std::vector<HttpCookieRef> cookiesFromFileText(const std::string& text, double now) {
    std::vector<HttpCookieRef> out;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kCookieFileHeader) return out;
    while (std::getline(in, line)) {
        auto c = cookieFromFields(splitFields(line));  // a damaged line loses only itself
        if (c && !c->isExpired(now)) out.push_back(c);
    }
    return out;
}

// thread_ is the last member, so every field run() reads is initialised before the thread starts.
HttpCookieFileWriter::HttpCookieFileWriter(std::string folder, std::string file)
    : folder_(std::move(folder)), file_(std::move(file)), thread_([this] { run(); }) {}

HttpCookieFileWriter::~HttpCookieFileWriter() {
    {
        platform::MutexLock lock(lock_);
        stopping_ = true;
    }
    // run() checks pending_ before stopping_, so it writes a snapshot still waiting and only then
    // returns; join waits for that write.
    changed_.notify_all();
    thread_.join();
}

void HttpCookieFileWriter::schedule(std::vector<HttpCookieRef> snapshot) {
    {
        platform::MutexLock lock(lock_);
        // Counting the dropped snapshot as done lets done_ catch up with scheduled_: schedule A
        // (scheduled 1), schedule B before A is taken (done 1, scheduled 2), write B (done 2), so
        // a flush that began at scheduled 2 ends.
        if (pending_) ++done_;  // replaced before it was written
        pending_ = std::move(snapshot);
        ++scheduled_;
    }
    changed_.notify_all();
}

bool HttpCookieFileWriter::flush(double timeoutSeconds) {
    platform::MutexLock lock(lock_);
    // Only snapshots handed over before this call are waited for; later ones do not extend the
    // wait.
    const uint64_t target = scheduled_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    return lock.waitUntil(changed_, deadline, [&]() REQUIRES(lock_) { return done_ >= target; });
}

uint64_t HttpCookieFileWriter::writeCountForTesting() {
    platform::MutexLock lock(lock_);
    return writes_;
}

// Pending snapshots are written even while stopping, so nothing handed over is lost.
void HttpCookieFileWriter::run() {
    platform::MutexLock lock(lock_);
    for (;;) {
        lock.wait(changed_, [&]() REQUIRES(lock_) { return pending_.has_value() || stopping_; });
        if (!pending_) return;
        std::vector<HttpCookieRef> snapshot = std::move(*pending_);
        pending_.reset();
        // The lock is released during the write so schedule() and flush() callers never wait for
        // the disk; a snapshot scheduled meanwhile becomes the next pending one.
        lock.unlock();
        writeSnapshot(snapshot);
        lock.lock();
        ++writes_;
        // done_ also counts a write that returned early, so flush() ends after a failed write too.
        ++done_;
        changed_.notify_all();
    }
}

namespace {
std::atomic<double> cookieWriteDelayForTesting{0};
}  // namespace

void HttpCookieFileWriter::setWriteDelayForTesting(double seconds) { cookieWriteDelayForTesting = seconds; }

void HttpCookieFileWriter::writeSnapshot(const std::vector<HttpCookieRef>& snapshot) {
    if (const double delay = cookieWriteDelayForTesting.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const std::string text = cookieFileText(snapshot);
    if (!FileUtil::createDirectories(folder_, 0700)) return;
    (void)FileUtil::writeFileAtomically(file_, text, 0600);
}

}  // namespace platform::net
