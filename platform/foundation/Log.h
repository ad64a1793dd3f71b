#pragma once
// The process log: one line per call on stderr with a timestamp, process and thread id.
// Callers pass the full text ("[DEBUG] ..." prefixes are theirs). Tests capture lines with
// LogCapture. Never pass secrets: hold them in platform::Secret, which prints "<redacted>".
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Format.h"

namespace platform {

void log(std::string_view message);

// log(format(fmt, args...)): "%@" and the printf conversions of Format.h.
template <class... A>
void logf(std::string_view f, const A&... a) {
    log(format(f, {Value(a)...}));
}

// While alive, collects every logged line (the message only, without timestamp) from every
// thread. Lines are not written to stderr unless `echo` is set. Several captures may be alive
// at once; each sees every line.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether any captured line contains `text`.
    bool contains(std::string_view text) const;
    // Every captured line followed by a newline.
    std::string joined() const;
    void clear();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
