#include "platform/network/CurlMultiDriver.h"

#include <poll.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>

#include "platform/foundation/Check.h"

namespace platform::net {

namespace {

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // libcurl is told not to touch signals (it runs on several threads), so a write to a
        // connection the peer closed must not end the process: report EPIPE instead.
        std::signal(SIGPIPE, SIG_IGN);
    });
}

short pollEventsFor(int what) {
    return static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
}

// A socket error or hang-up is also reported as ready both ways, so that libcurl's next read
// or write meets the cause itself (a reset, the end of the stream). Told of the error alone,
// libcurl gives up with "select/poll returned error" and the cause is lost: a reset that
// comes just after the server's answer (poll can see the error before the hang-up) would pass
// for a dead connection and the request would be sent again.
int curlFlagsFor(short revents) {
    int flags = 0;
    if (revents & POLLIN) flags |= CURL_CSELECT_IN;
    if (revents & POLLOUT) flags |= CURL_CSELECT_OUT;
    if (revents & (POLLERR | POLLHUP)) flags |= CURL_CSELECT_IN | CURL_CSELECT_OUT;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) flags |= CURL_CSELECT_ERR;
    return flags;
}

}  // namespace

void appendHeaderLine(CurlHeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return;
    // The same list, one line longer (or a new list when it was empty).
    static_cast<void>(list.release());
    list.reset(grown);
}

CurlTransfer::~CurlTransfer() = default;

// ---- CurlMultiDriver ----

std::shared_ptr<CurlMultiDriver> CurlMultiDriver::forLoop(RunLoop& loop, const std::string& mode) {
    thread_local std::map<std::string, std::shared_ptr<CurlMultiDriver>> drivers;
    auto& d = drivers[mode];
    if (!d) {
        d = std::shared_ptr<CurlMultiDriver>(new CurlMultiDriver(loop, mode));
        d->start();
    }
    return d;
}

CurlMultiDriver::CurlMultiDriver(RunLoop& loop, std::string mode) : loop_(loop), mode_(std::move(mode)) {
    ensureCurl();
    multi_.reset(curl_multi_init());
}

CurlMultiDriver::~CurlMultiDriver() {
    // Only at thread exit or after the last stream: the loop may be gone, so no loop calls
    // from libcurl's callbacks while the handles are released.
    dying_ = true;
}

void CurlMultiDriver::start() {
    std::weak_ptr<CurlMultiDriver> weak = shared_from_this();
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::socketCallback);
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::timerCallback);
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
    timerSource_ = loop_.addFdSource(
        timer_.fd(), POLLIN,
        [weak](short) {
            if (auto d = weak.lock()) d->onTimer();
        },
        mode_);
}

CurlEasyHandle CurlMultiDriver::takeEasy() {
    if (spare_.empty()) return CurlEasyHandle(curl_easy_init());
    CurlEasyHandle e = std::move(spare_.back());
    spare_.pop_back();
    return e;
}

void CurlMultiDriver::giveBack(CurlEasyHandle easy, bool keepable) {
    static const bool resetIsWhole = curl_version_info(CURLVERSION_NOW)->version_num >= 0x080100;
    if (!resetIsWhole) return;
    if (!easy || !keepable || dying_ || spare_.size() >= kSpareEasies || std::this_thread::get_id() != owner_) return;
    long osErrno = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osErrno);
    if (osErrno != 0) return;
    curl_easy_reset(easy.get());
    spare_.push_back(std::move(easy));
}

void CurlMultiDriver::add(CURL* easy) {
    TVAPP_DCHECK(!addPending_);
    ++depth_;
    adding_ = true;
    curl_multi_add_handle(multi_.get(), easy);
    adding_ = false;
    --depth_;
    addPending_ = true;
}

void CurlMultiDriver::startAdded() {
    TVAPP_DCHECK(addPending_);
    addPending_ = false;
    if (depth_ > 0) {
        deadline_ = SteadyClock::now();
        postImmediateDeadline();
        return;
    }
    // libcurl calls back only when its earliest deadline changes, so it may not have said
    // "now": a handle just added is due all the same.
    runTimeouts();
}

void CurlMultiDriver::remove(CURL* easy) {
    ++depth_;
    curl_multi_remove_handle(multi_.get(), easy);
    --depth_;
}

void CurlMultiDriver::pause(CURL* easy, int bits) {
    ++depth_;
    curl_easy_pause(easy, bits);
    --depth_;
    drainMessages();
}

int CurlMultiDriver::socketCallback(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* d = static_cast<CurlMultiDriver*>(userp);
    if (d->dying_) return 0;
    if (what == CURL_POLL_REMOVE) d->forgetSocket(s);
    else d->watchSocket(s, what);
    return 0;
}

void CurlMultiDriver::watchSocket(curl_socket_t s, int what) {
    const short events = pollEventsFor(what);
    auto it = sockets_.find(s);
    if (it != sockets_.end()) {
        loop_.updateFdSource(it->second, events);
        return;
    }
    std::weak_ptr<CurlMultiDriver> weak = shared_from_this();
    sockets_[s] = loop_.addFdSource(
        s, events,
        [weak, s](short revents) {
            if (auto d = weak.lock()) d->onSocket(s, revents);
        },
        mode_);
}

void CurlMultiDriver::forgetSocket(curl_socket_t s) {
    auto it = sockets_.find(s);
    if (it == sockets_.end()) return;
    loop_.removeFdSource(it->second);
    sockets_.erase(it);
}

// libcurl moves its deadline on nearly every call. Setting a kernel timer each time costs
// more than the transfer, so the timer is only set when it would fire too late (or not at
// all); firing early just sets it again. "Now" goes through a posted task instead.
int CurlMultiDriver::timerCallback(CURLM*, long timeoutMs, void* userp) {
    auto* d = static_cast<CurlMultiDriver*>(userp);
    if (!d->dying_) d->setDeadline(timeoutMs);
    return 0;
}

void CurlMultiDriver::setDeadline(long timeoutMs) {
    if (timeoutMs < 0) {
        deadline_.reset();
        return;
    }
    deadline_ = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    if (timeoutMs == 0 && adding_) return;  // startAdded() runs it
    if (timeoutMs == 0) postImmediateDeadline();
    else armTimerFor(*deadline_);
}

void CurlMultiDriver::postImmediateDeadline() {
    if (immediatePending_) return;
    immediatePending_ = true;
    std::weak_ptr<CurlMultiDriver> weak = shared_from_this();
    loop_.post(
        [weak] {
            if (auto d = weak.lock()) {
                d->immediatePending_ = false;
                d->onDeadline();
            }
        },
        mode_);
}

void CurlMultiDriver::armTimerFor(SteadyClock::time_point deadline) {
    if (armedAt_ && *armedAt_ <= deadline) return;
    timer_.armAt(deadline);
    armedAt_ = deadline;
}

namespace {
std::atomic<short (*)(short)> pollEventsFilter{nullptr};
}  // namespace

void CurlMultiDriver::setPollEventsFilterForTesting(short (*filter)(short revents)) { pollEventsFilter = filter; }

void CurlMultiDriver::onSocket(curl_socket_t s, short revents) {
    if (auto filter = pollEventsFilter.load(std::memory_order_relaxed)) revents = filter(revents);
    // Closed without a word to us: forget it rather than wake for it forever.
    if (revents & POLLNVAL) forgetSocket(s);
    auto keep = shared_from_this();
    int running = 0;
    ++depth_;
    curl_multi_socket_action(multi_.get(), s, curlFlagsFor(revents), &running);
    --depth_;
    drainMessages();
}

void CurlMultiDriver::onTimer() {
    timer_.clear();
    armedAt_.reset();
    onDeadline();
}

void CurlMultiDriver::onDeadline() {
    if (!deadline_) return;
    if (*deadline_ > SteadyClock::now()) {
        // Moved later since the timer was set.
        armTimerFor(*deadline_);
        return;
    }
    runTimeouts();
}

void CurlMultiDriver::runTimeouts() {
    deadline_.reset();
    auto keep = shared_from_this();
    int running = 0;
    ++depth_;
    curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    --depth_;
    drainMessages();
}

void CurlMultiDriver::drainMessages() {
    if (depth_ > 0) return;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_.get(), &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CurlTransfer* transfer = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &transfer);
        const CURLcode rc = m->data.result;
        if (transfer) {
            std::shared_ptr<void> keep = transfer->retainForCompletion();
            transfer->onTransferDone(rc);
        }
    }
}

}  // namespace platform::net
