#pragma once
// The libcurl multi driver under the HTTP read stream; internal to platform/network.
//
// One multi handle per (thread, run-loop mode): its connection cache is what lets consecutive
// streams share connections. Its sockets are that run loop's file-descriptor sources and its
// deadline a monotonic timer descriptor, so libcurl runs only on the loop's thread. Finished
// transfers are handed back to the CurlTransfer their easy handle names as CURLINFO_PRIVATE.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Handle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/MonotonicTimerFd.h"

namespace platform::net {

using CurlEasyHandle = UniqueHandle<CURL, curl_easy_cleanup>;
using CurlMultiHandle = UniqueHandle<CURLM, curl_multi_cleanup>;
using CurlHeaderList = UniqueHandle<curl_slist, curl_slist_free_all>;

// Appends one line; the list is left as it was when libcurl cannot grow it.
void appendHeaderLine(CurlHeaderList& list, const std::string& line);

// What the driver calls back when an easy handle's transfer ends.
class CurlTransfer {
public:
    virtual ~CurlTransfer();
    // Keeps the transfer alive while its completion runs.
    virtual std::shared_ptr<void> retainForCompletion() = 0;
    virtual void onTransferDone(CURLcode rc) = 0;
};

class CurlMultiDriver : public std::enable_shared_from_this<CurlMultiDriver> {
public:
    // The calling thread's driver for the loop's mode (made on first use).
    static std::shared_ptr<CurlMultiDriver> forLoop(RunLoop& loop, const std::string& mode);
    ~CurlMultiDriver();
    CurlMultiDriver(const CurlMultiDriver&) = delete;
    CurlMultiDriver& operator=(const CurlMultiDriver&) = delete;

    // Transfer handles are kept for the next stream: making one costs more than a small
    // exchange. Only a handle that never spoke TLS (it would hold sessions) and never saw a
    // system error (the error number is not cleared) is kept; reset, it is as new. Before
    // libcurl 8.1 a reset handle still points at the last header of its previous response, and
    // a folded first header line in the next one is read through that freed pointer, so no
    // handle is kept there.
    CurlEasyHandle takeEasy();
    void giveBack(CurlEasyHandle easy, bool keepable);

    // The easy handle's CURLINFO_PRIVATE must be a CurlTransfer* while it is added. libcurl's
    // first pass over a new handle waits for startAdded(), which the caller makes once it is
    // ready for the transfer's callbacks (they may run, and the transfer even end, inside it):
    // running it there saves a posted task and a turn of the loop per transfer.
    void add(CURL* easy);
    void startAdded();
    void remove(CURL* easy);
    void pause(CURL* easy, int bits);
    // Inside one of libcurl's calls (pausing must wait for the next turn then).
    bool inCallback() const { return depth_ > 0; }
    // Whether a connection record number was seen before on this thread (and remembers it).
    bool knowsConnection(uint64_t id) { return !knownIds_.insert(id).second; }

    // Rewrites what poll reported for a socket before libcurl hears of it, on every thread's
    // driver (nullptr: as reported). Lets a test hold a socket in a state poll shows only
    // briefly.
    static void setPollEventsFilterForTesting(short (*filter)(short revents));

private:
    using SteadyClock = std::chrono::steady_clock;
    CurlMultiDriver(RunLoop& loop, std::string mode);
    void start();

    static int socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*);
    static int timerCallback(CURLM*, long timeoutMs, void* userp);
    void watchSocket(curl_socket_t s, int what);
    void forgetSocket(curl_socket_t s);
    void setDeadline(long timeoutMs);
    void postImmediateDeadline();
    void armTimerFor(SteadyClock::time_point deadline);
    void onSocket(curl_socket_t s, short revents);
    void onTimer();
    void onDeadline();
    void runTimeouts();
    void drainMessages();

    RunLoop& loop_;
    std::string mode_;
    CurlMultiHandle multi_;
    MonotonicTimerFd timer_;
    RunLoop::SourceId timerSource_ = 0;
    std::optional<SteadyClock::time_point> deadline_;  // libcurl's, when it wants one
    std::optional<SteadyClock::time_point> armedAt_;   // when timer_ fires, while set
    bool immediatePending_ = false;
    bool adding_ = false;      // inside add(): "now" waits for startAdded()
    bool addPending_ = false;  // added, not yet started
    std::unordered_map<curl_socket_t, RunLoop::SourceId> sockets_;
    std::set<uint64_t> knownIds_;
    static constexpr size_t kSpareEasies = 8;
    std::vector<CurlEasyHandle> spare_;
    std::thread::id owner_ = std::this_thread::get_id();
    int depth_ = 0;
    bool dying_ = false;
};

}  // namespace platform::net
