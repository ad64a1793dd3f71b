// Qt 6's network access manager on a QCoreApplication event loop: every answer arrives on this
// thread's loop (Qt runs the HTTP exchange itself on a thread of its own).
#include "bench/http/HttpPeers.h"

#if BENCH_HAVE_QT
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace bench_http {
namespace {

// Wall time since `start` in seconds, read from the steady clock so that changes to the system
// clock cannot bend a measurement.
double qtSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool qtBuilt() { return true; }

void qtInitialize(int& argc, char** argv) {
    // Only the first call creates the application; later calls find an instance and do nothing, so
    // calling it twice is harmless.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives to the process end
}

// Drives `count` GETs through one manager and one local event loop: `startOne` issues a request,
// each finished reply counts itself and, with a width, starts the next, and `exec` blocks until
// the last answer quits the loop. Example: count 10, width 4 starts four, the first six answers
// start one more each, the tenth answer quits.
PeerRun qtSmallGets(const std::string& url, int count, int width) {
    QNetworkAccessManager manager;
    const QNetworkRequest request(QUrl(QString::fromStdString(url)));
    QEventLoop loop;
    int started = 0, done = 0, failed = 0;
    // Held in a std::function so that the finished handler can call `startOne` again; a plain
    // lambda cannot name itself.
    std::function<void()> startOne = [&] {
        QNetworkReply* reply = manager.get(request);
        started++;
        // The loop is the context object, so the handler runs on this thread's loop; the reply
        // pointer is captured by value because each handler needs its own.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            // A reply without an error but with an empty body also counts as failed.
            if (reply->error() != QNetworkReply::NoError || reply->readAll().isEmpty()) failed++;
            // Deferred deletion, since the reply is still emitting `finished` while this handler
            // runs.
            reply->deleteLater();
            done++;
            // The next request is started before the `done == count` check, so the loop never
            // quits while requests are still owed.
            if (width > 0 && started < count) startOne();
            if (done == count) loop.quit();
        });
    };
    const auto start = std::chrono::steady_clock::now();
    // With width 0 the whole count is handed over here, and the manager queues what exceeds its
    // per-host limit.
    for (int i = 0; i < (width > 0 ? width : count); ++i) startOne();
    loop.exec();
    return {true, failed == 0, qtSecondsSince(start)};
}

// The body goes to the file chunk by chunk as `readyRead` fires; `finished` writes what is left
// and quits. The run is ok only with no network error and a file of exactly `expected` bytes. If
// the file cannot be opened, no request is sent and ok stays false.
PeerRun qtDownload(const std::string& url, const std::string& path, size_t expected) {
    QNetworkAccessManager manager;
    QFile file(QString::fromStdString(path));
    QEventLoop loop;
    bool ok = false;
    const auto start = std::chrono::steady_clock::now();
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromStdString(url))));
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&, reply] { file.write(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            file.write(reply->readAll());
            ok = reply->error() == QNetworkReply::NoError;
            reply->deleteLater();
            loop.quit();
        });
        loop.exec();
        file.close();
    }
    // The time is taken before the size check, so the check is not counted in the measurement.
    PeerRun r{true, false, qtSecondsSince(start)};
    std::error_code ec;
    // The error_code overload cannot throw; a missing file yields an error value instead of its
    // size, which fails the comparison.
    r.ok = ok && std::filesystem::file_size(path, ec) == expected;
    return r;
}

}  // namespace bench_http

#else

namespace bench_http {
// Without Qt, every entry point returns a default PeerRun (ran false) and initialization does
// nothing.
bool qtBuilt() { return false; }
void qtInitialize(int&, char**) {}
PeerRun qtSmallGets(const std::string&, int, int) { return {}; }
PeerRun qtDownload(const std::string&, const std::string&, size_t) { return {}; }
}  // namespace bench_http

#endif
