/*
 * Writes each log message as one stderr line with a timestamp, the short program name, the process
 * id and the thread id, and hands the bare message to every live LogCapture. Captures register
 * their State in a registry guarded by registryMutex(). log() takes that mutex and then each
 * capture's own mutex, so the order is registry before capture. The capture readers take only
 * their own mutex. Nothing reaches stderr while every live capture has echo off.
 */
#include "platform/foundation/Log.h"

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"

namespace platform {

// Shared between a LogCapture and the registry. The registry keeps a raw pointer, which the
// destructor removes under registryMutex() before the State can go.
struct LogCapture::State {
    bool echo = false;
    mutable platform::Mutex mutex;
    std::vector<std::string> lines GUARDED_BY(mutex);
};

namespace {

// Captures alive; guarded by registryMutex(), which also serialises writes to stderr so that
// lines from several threads never interleave.
platform::Mutex& registryMutex() {
    static NoDestructor<platform::Mutex> m;  // outlives static destructors: logging at exit is fine
    return *m;
}

std::vector<LogCapture::State*>& captures() REQUIRES(registryMutex()) {
    static NoDestructor<std::vector<LogCapture::State*>> v;
    return *v;
}

// Local time to the millisecond: for 12:00:05.250 the cast truncates to 12:00:05, and the
// remainder gives 250.
std::string stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto secs = time_point_cast<seconds>(now);
    const auto millis = duration_cast<milliseconds>(now - secs).count();
    const std::time_t t = system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buf;
}

void writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    size_t left = s.size();
    // A short write resumes where it stopped and EINTR retries; any other error drops the rest of
    // the line silently.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

void log(std::string_view message) {
    platform::MutexLock lock(registryMutex());
    // With no capture alive, every line reaches stderr; otherwise a line is echoed only if some
    // capture asks for echo.
    bool echo = captures().empty();
    for (LogCapture::State* c : captures()) {
        platform::MutexLock cl(c->mutex);
        c->lines.emplace_back(message);
        echo = echo || c->echo;
    }
    if (!echo) return;
    std::string line = stamp();
    line += ' ';
    line += program_invocation_short_name;
    line += '[';
    line += std::to_string(::getpid());
    line += ':';
    line += std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    line += "] ";
    line.append(message.data(), message.size());
    line += '\n';
    writeAll(STDERR_FILENO, line);
}

LogCapture::LogCapture(bool echo) : state_(std::make_shared<State>()) {
    state_->echo = echo;
    platform::MutexLock lock(registryMutex());
    captures().push_back(state_.get());
}

LogCapture::~LogCapture() {
    platform::MutexLock lock(registryMutex());
    auto& v = captures();
    v.erase(std::remove(v.begin(), v.end(), state_.get()), v.end());
}

std::vector<std::string> LogCapture::lines() const {
    platform::MutexLock lock(state_->mutex);
    return state_->lines;
}

bool LogCapture::contains(std::string_view text) const {
    platform::MutexLock lock(state_->mutex);
    for (const auto& l : state_->lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::string LogCapture::joined() const {
    platform::MutexLock lock(state_->mutex);
    std::string out;
    for (const auto& l : state_->lines) {
        out += l;
        out += '\n';
    }
    return out;
}

void LogCapture::clear() {
    platform::MutexLock lock(state_->mutex);
    state_->lines.clear();
}

}  // namespace platform
