#pragma once
// The HTTP clients a Linux developer would pick for the same contract as HttpRequest (answers
// on the application's main loop), driven through the same workloads: libsoup 3 on a GLib main
// loop and Qt 6's network access manager on a QCoreApplication event loop. Each is compiled in
// only when scripts/bench found it installed; otherwise its calls answer "not run".
#include <cstddef>
#include <string>

namespace bench_http {

struct PeerRun {
    bool ran = false;  // false: the library is not in this build
    bool ok = false;   // every request succeeded, every byte arrived
    double seconds = 0;
};

// `count` GETs of `url`, `width` at a time (each answer starts the next), or with width 0 all
// handed to the client at once (it keeps to its own connection limit: libsoup is set to 4 per
// host as our queue; Qt 6.4 fixes 6 per host).
PeerRun soupSmallGets(const std::string& url, int count, int width);
PeerRun qtSmallGets(const std::string& url, int count, int width);
// One GET of `url` written to the file at `path`; ok when the file has `expected` bytes.
PeerRun soupDownload(const std::string& url, const std::string& path, size_t expected);
PeerRun qtDownload(const std::string& url, const std::string& path, size_t expected);

bool soupBuilt();
bool qtBuilt();
// Creates the QCoreApplication once, on the main thread, before any Qt run.
void qtInitialize(int& argc, char** argv);

}  // namespace bench_http
