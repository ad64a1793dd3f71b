// libsoup 3 on the default GLib main context: every answer arrives on this thread's main loop.
#include "bench/http/HttpPeers.h"

#if BENCH_HAVE_SOUP
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace bench_http {
namespace {

// State shared by every callback of one small-GET run, reached through the user-data pointer; it
// lives on the caller's stack for the whole `g_main_loop_run`.
struct SoupSmallRun {
    SoupSession* session = nullptr;
    GMainLoop* loop = nullptr;
    // Points into the caller's std::string, so it is valid only while soupSmallGets is running.
    const char* url = nullptr;
    int count = 0, width = 0, started = 0, done = 0, failed = 0;
};

// Declared ahead because the completion callback and the starter call each other.
void soupStartOne(SoupSmallRun& run);

// Completion of one GET: finishes the read, counts a failure, frees the body and error, then
// starts the next request when a width is set, and stops the loop at the last answer, in the same
// order as the Qt peer.
void soupSmallDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<SoupSmallRun*>(data);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    // The status is on the message, not in the body, so the message is fetched from the result.
    SoupMessage* message = soup_session_get_async_result_message(SOUP_SESSION(source), result);
    // Only status 200 passes; unlike the Qt peer, a 200 with an empty body still counts as
    // success.
    if (!body || soup_message_get_status(message) != SOUP_STATUS_OK) run.failed++;
    if (body) g_bytes_unref(body);
    if (error) g_error_free(error);
    run.done++;
    if (run.width > 0 && run.started < run.count) soupStartOne(run);
    if (run.done == run.count) g_main_loop_quit(run.loop);
}

void soupStartOne(SoupSmallRun& run) {
    SoupMessage* message = soup_message_new("GET", run.url);
    run.started++;
    soup_session_send_and_read_async(run.session, message, G_PRIORITY_DEFAULT, nullptr, soupSmallDone, &run);
    // The session holds the message while the request runs, so the local reference is dropped at
    // once.
    g_object_unref(message);
}

// A session with our queue's width as its connection limit.
SoupSession* soupSession() {
    // Both the total and the per-host connection limit are 4, so a single host never gets more
    // than four connections in flight; the timeout is 120 seconds.
    return soup_session_new_with_options("max-conns", 4, "max-conns-per-host", 4, "timeout", 120, nullptr);
}

double soupSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// State for one download: the loop to stop, the file stream that receives the body, and `ok`,
// which only a finished splice sets.
struct SoupDownloadRun {
    GMainLoop* loop = nullptr;
    GFileOutputStream* out = nullptr;
    bool ok = false;
};

void soupSpliced(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<SoupDownloadRun*>(data);
    GError* error = nullptr;
    // The splice returns the number of bytes moved, or -1 on error, so any non-negative count
    // means success.
    run.ok = g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) >= 0;
    if (error) g_error_free(error);
    g_main_loop_quit(run.loop);
}

// Called once the response head has arrived. A failed send stops the loop with ok still false;
// otherwise the body stream is spliced into the file, with both streams closed when the splice
// ends.
void soupHeadArrived(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<SoupDownloadRun*>(data);
    GError* error = nullptr;
    GInputStream* in = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!in) {
        if (error) g_error_free(error);
        g_main_loop_quit(run.loop);
        return;
    }
    const auto flags = static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                             G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET);
    g_output_stream_splice_async(G_OUTPUT_STREAM(run.out), in, flags, G_PRIORITY_DEFAULT, nullptr, soupSpliced, &run);
    // The splice keeps its own reference to the input stream, so this one can go.
    g_object_unref(in);
}

}  // namespace

bool soupBuilt() { return true; }

// Same driving scheme as qtSmallGets, with a fresh session and main loop per call; the loop runs
// on the default context, where the async callbacks are dispatched.
PeerRun soupSmallGets(const std::string& url, int count, int width) {
    SoupSmallRun run;
    run.session = soupSession();
    run.loop = g_main_loop_new(nullptr, FALSE);
    run.url = url.c_str();
    run.count = count;
    run.width = width;
    const auto start = std::chrono::steady_clock::now();
    // With width 0 all `count` requests are queued at once, and the session holds them to its
    // connection limit.
    for (int i = 0; i < (width > 0 ? width : count); ++i) soupStartOne(run);
    g_main_loop_run(run.loop);
    // The result is taken before the loop and the session are freed.
    PeerRun r{true, run.failed == 0, soupSecondsSince(start)};
    g_main_loop_unref(run.loop);
    g_object_unref(run.session);
    return r;
}

// Opens the target file, sends one GET, and when the head arrives splices the body into the file;
// ok needs a completed splice and a file of exactly `expected` bytes.
PeerRun soupDownload(const std::string& url, const std::string& path, size_t expected) {
    SoupSession* session = soupSession();
    SoupDownloadRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    GFile* file = g_file_new_for_path(path.c_str());
    const auto start = std::chrono::steady_clock::now();
    // Creates or replaces the file without a backup, with errors ignored; a null stream means no
    // request is sent.
    run.out = g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (run.out) {
        soup_session_send_async(session, message, G_PRIORITY_DEFAULT, nullptr, soupHeadArrived, &run);
        g_main_loop_run(run.loop);
    }
    // Timing ends once the loop returns; freeing resources and checking the size stay outside the
    // measurement.
    PeerRun r{true, false, soupSecondsSince(start)};
    std::error_code ec;
    r.ok = run.ok && std::filesystem::file_size(path, ec) == expected;
    g_object_unref(message);
    // The splice has closed the stream already, but this reference still has to be released.
    if (run.out) g_object_unref(run.out);
    g_object_unref(file);
    g_main_loop_unref(run.loop);
    g_object_unref(session);
    return r;
}

}  // namespace bench_http

#else

namespace bench_http {
bool soupBuilt() { return false; }
PeerRun soupSmallGets(const std::string&, int, int) { return {}; }
PeerRun soupDownload(const std::string&, const std::string&, size_t) { return {}; }
}  // namespace bench_http

#endif
