// Where a request chooses its proxy before the stream opens: the caller's proxy, else the
// system settings for the URL, which may name a proxy auto-configuration script. A script is
// read from a file or fetched over HTTP and its text kept a while for later requests (see
// ProxyScriptTexts), then run by the proxy script evaluator off the network thread; any
// failure (no script, a time-out, an error, a script that never ends, one longer than the
// evaluator takes) leaves the request direct.
#include "src/common/http/HttpRequestProxies.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/ProxyScript.h"
#include "platform/network/SystemProxySettings.h"
#include "src/common/http/HttpRequestEngine.h"
#include "src/common/http/HttpRequestError.h"

namespace common::http {

// When and under which settings a script's fetch began. Outside the file's anonymous namespace:
// the engine's load record holds one.
struct ProxyScriptFetch {
    unsigned long long settings = 0;
    double startedAt = 0;
};

namespace {

constexpr size_t kProxyScriptReadChunk = 16384;
// A script longer than the evaluator takes is refused as soon as that is known: the bytes read
// so far, a file's size or a reply's declared length, never read whole first.
constexpr size_t kProxyScriptMaxBytes = platform::net::ProxyScriptEvaluator::kMaxScriptBytes;

using ProxyScriptText = std::shared_ptr<const std::string>;

// How long a fetched script text serves before it is read again: the script at an address
// may change.
constexpr double kProxyScriptKeepSeconds = 60;

// The text of the script last fetched, handed out shared, not copied: a script can be large and
// every request runs it. It serves requests for its address while the settings it was fetched
// under are in force, until a request names another address, and for kProxyScriptKeepSeconds
// from the fetch's start (a clock gone back since makes it old as well).
class ProxyScriptTexts {
public:
    using Fetch = ProxyScriptFetch;
    static Fetch now() { return {platform::net::SystemProxySettings::generation(), platform::Clock::now()}; }

    // The text to use for the address; null when there is none (a text for another address or
    // an old one is dropped).
    ProxyScriptText find(const std::string& url) {
        const Fetch asked = now();
        platform::MutexLock lock(lock_);
        if (kept_ && !(kept_->url == url && serves(kept_->fetch, asked))) kept_.reset();
        return kept_ ? kept_->text : nullptr;
    }
    // Keeps what a fetch brought, unless the settings changed while it ran.
    void keep(const std::string& url, const Fetch& fetch, ProxyScriptText text) {
        if (fetch.settings != platform::net::SystemProxySettings::generation()) return;
        platform::MutexLock lock(lock_);
        kept_ = Kept{url, fetch, std::move(text)};
    }
    void clear() {
        platform::MutexLock lock(lock_);
        kept_.reset();
    }

private:
    static bool serves(const Fetch& fetched, const Fetch& asked) {
        const double age = asked.startedAt - fetched.startedAt;
        return fetched.settings == asked.settings && age >= 0 && age < kProxyScriptKeepSeconds;
    }
    struct Kept {
        std::string url;
        Fetch fetch;
        ProxyScriptText text;
    };
    platform::Mutex lock_{lock_order::kLeaf};  // guards kept_
    std::optional<Kept> kept_ GUARDED_BY(lock_);
};

ProxyScriptTexts& proxyScriptTexts() {
    static platform::NoDestructor<ProxyScriptTexts> t;
    return *t;
}

// The shared queue runs one more request while a script request runs for a request that holds
// a slot. Read and written under one lock so that concurrent changes do not lose a step.
platform::Mutex proxyScriptQueueWidthLock{lock_order::kProxyScriptQueueWidth};

void widenSharedQueue(int by) {
    platform::MutexLock lock(proxyScriptQueueWidthLock);
    auto& q = HttpRequest::sharedQueue();
    q.setMaxConcurrentOperationCount(q.maxConcurrentOperationCount() + by);
}

// UTF-8 when the bytes are valid UTF-8 (the same string, not a copy), else ISO Latin-1 turned
// into UTF-8.
std::string scriptText(std::string bytes) {
    size_t i = 0;
    bool valid = true;
    while (i < bytes.size() && valid) {
        auto c = static_cast<unsigned char>(bytes[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > bytes.size()) valid = false;
        for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
        i += n ? n : 1;
    }
    if (valid) return bytes;
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// A regular file's size is known before its first byte is read: one the evaluator would refuse
// is not read at all, and one it takes is read into room made once.
bool fitsProxyScriptBound(int file, std::string& data) {
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (static_cast<unsigned long long>(st.st_size) > kProxyScriptMaxBytes) return false;
    data.reserve(static_cast<size_t>(st.st_size));
    return true;
}

// A script served over HTTP: kept in memory no longer than the evaluator takes, and dropped as
// soon as its declared length says it is longer (known once the head has come).
void refuseOversizedScript(const HttpRequestRef& script) {
    script->setMaxBodyInMemory(kProxyScriptMaxBytes);
    std::weak_ptr<HttpRequest> weakScript = script;
    script->setHeadersReceivedBlock([weakScript](const platform::DictRef&) {
        auto s = weakScript.lock();
        if (s && s->contentLength() > kProxyScriptMaxBytes) s->cancel();
    });
}

}  // namespace

void resetProxyScriptsForTesting() {
    proxyScriptTexts().clear();
    platform::net::ProxyScriptEvaluator::shared().resetForTesting();
    platform::net::ProxyScriptChannel::restartAllForTesting();
}

// What is under way while a script loads. `data` holds a file's bytes read so far, never more
// than kProxyScriptMaxBytes.
struct HttpRequestEngine::ProxyScriptLoad {
    ProxyScriptFetch fetch;
    platform::UniqueFd file;
    platform::RunLoop* loop = nullptr;
    platform::RunLoop::SourceId source = 0;
    platform::RunLoop::PerformId timeout = 0;
    std::string data;
    HttpRequestRef scriptRequest;
};

bool HttpRequestEngine::configureProxies() {
    HttpRequest& r = face_;
    if (r.isPACFileRequest_ || r.proxyHost() || r.proxyPort_ || !r.url_) return true;
    if (!r.PACurl()) {
        auto proxies = platform::net::SystemProxySettings::proxiesForURL(*r.url_);
        if (!proxies) {
            destroyReadStream();
            r.failWithError(
                HttpRequestError::make(InternalErrorWhileBuildingRequestType, HttpRequestError::kNoProxyInformation));
            return false;
        }
        if (proxies->empty()) return true;
        const platform::net::ProxyEntry& first = proxies->front();
        if (first.kind != platform::net::ProxyEntry::Kind::AutoConfigurationScript) {
            useProxy(first);
            return true;
        }
        r.setPACurl(first.scriptUrl);
    }
    fetchPACFile();
    return false;
}

void HttpRequestEngine::fetchPACFile() {
    HttpRequest& r = face_;
    const Url scriptUrl = *r.PACurl();
    if (auto known = proxyScriptTexts().find(scriptUrl.absoluteString())) {
        runPACScriptThenStart(std::move(known));
        return;
    }
    const std::string scheme = scriptUrl.schemeLower();
    if (scheme != "file" && scheme != "http" && scheme != "https") {
        startAfterProxyScript();
        return;
    }
    pacLoad_ = std::make_shared<ProxyScriptLoad>();
    pacLoad_->fetch = ProxyScriptTexts::now();
    if (scheme == "file") {
        pacLoad_->file = platform::UniqueFd(::open(scriptUrl.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!pacLoad_->file.valid() || !fitsProxyScriptBound(pacLoad_->file.get(), pacLoad_->data)) {
            finishPACFileRead(false);
            return;
        }
        std::weak_ptr<HttpRequest> weak = self();
        pacLoad_->loop = &platform::RunLoop::current();
        const std::string mode = r.runLoopMode_.empty() ? std::string(platform::RunLoop::kDefaultMode) : r.runLoopMode_;
        pacLoad_->source = pacLoad_->loop->addFdSource(
            pacLoad_->file.get(), POLLIN,
            [weak](short) {
                if (auto req = weak.lock()) req->engine_->readPACFile();
            },
            mode);
        pacLoad_->timeout = pacLoad_->loop->performAfter(
            r.timeOutSeconds_,
            [weak] {
                if (auto req = weak.lock()) req->engine_->timeOutPACRead();
            },
            mode);
        return;
    }
    HttpRequestRef script = HttpRequest::requestWithURL(scriptUrl);
    script->setIsPACFileRequest(true);
    script->setTimeOutSeconds(r.timeOutSeconds_);
    refuseOversizedScript(script);
    if (r.isSynchronous_) {
        // Run on the caller's loop after this step: one request's step never runs another
        // request inside it.
        HttpRequestRef me = self();
        platform::RunLoop::current().post(
            [me, script] {
                script->startSynchronous();
                me->engine_->finishedDownloadingPACFile(script);
            },
            r.runLoopMode_);
        return;
    }
    pacLoad_->scriptRequest = script;
    script->setQueuePriority(platform::Operation::High);
    std::weak_ptr<HttpRequest> weak = self(), weakScript = script;
    // Taken up on a later turn of the same loop, after the script request's step has ended.
    auto done = [weak, weakScript] {
        platform::RunLoop::current().post(
            [weak, weakScript] {
                auto req = weak.lock();
                auto s = weakScript.lock();
                if (req && s) req->engine_->finishedDownloadingPACFile(s);
            },
            platform::RunLoop::kCommonModes);
    };
    script->setCompletionBlock(done);
    script->setFailedBlock(done);
    widenSharedQueue(1);
    script->startAsynchronous();
}

void HttpRequestEngine::readPACFile() {
    sequence_.check();
    if (!pacLoad_ || !pacLoad_->file.valid()) return;
    char chunk[kProxyScriptReadChunk];
    const ssize_t n = ::read(pacLoad_->file.get(), chunk, sizeof chunk);
    if (n > 0) {
        if (pacLoad_->data.size() + static_cast<size_t>(n) > kProxyScriptMaxBytes) {
            finishPACFileRead(false);  // longer than the evaluator takes: the rest is not read
            return;
        }
        pacLoad_->data.append(chunk, static_cast<size_t>(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    finishPACFileRead(n == 0);
}

// A script file that takes longer than the time-out is ignored.
void HttpRequestEngine::timeOutPACRead() {
    sequence_.check();
    if (pacLoad_ && pacLoad_->file.valid()) pacLoad_->timeout = 0;
    finishPACFileRead(false);
}

void HttpRequestEngine::finishPACFileRead(bool atEnd) {
    const std::shared_ptr<ProxyScriptLoad> load = pacLoad_;
    stopProxyScriptLoad();
    ProxyScriptText script;
    if (atEnd && load) {
        script = std::make_shared<const std::string>(scriptText(std::move(load->data)));
        proxyScriptTexts().keep(face_.PACurl()->absoluteString(), load->fetch, script);
    }
    runPACScriptThenStart(std::move(script));
}

void HttpRequestEngine::finishedDownloadingPACFile(const HttpRequestRef& scriptRequest) {
    sequence_.check();
    const bool current = pacLoad_ && pacLoad_->scriptRequest == scriptRequest;
    if (!current && !face_.isSynchronous_) return;  // cancelled meanwhile: the width was given back then
    if (current) widenSharedQueue(-1);
    // A synchronous request's load has no script request of its own (the queue is not widened).
    const std::shared_ptr<ProxyScriptLoad> load = std::move(pacLoad_);
    ProxyScriptText script;
    if (!scriptRequest->error() && scriptRequest->responseStatusCode() == 200) {
        if (std::optional<std::string> text = scriptRequest->responseString()) {
            script = std::make_shared<const std::string>(std::move(*text));
            if (load) proxyScriptTexts().keep(face_.PACurl()->absoluteString(), load->fetch, script);
        }
    }
    runPACScriptThenStart(std::move(script));
}

void HttpRequestEngine::stopProxyScriptLoad() {
    if (!pacLoad_) return;
    std::shared_ptr<ProxyScriptLoad> load = std::move(pacLoad_);
    if (load->loop) {
        if (load->source) load->loop->removeFdSource(load->source);
        if (load->timeout) load->loop->cancelPerform(load->timeout);
    }
    if (load->scriptRequest) {
        widenSharedQueue(-1);
        load->scriptRequest->clearDelegatesAndCancel();
    }
}

// The script runs in the evaluator process. A synchronous request waits for it here, on its own
// thread, holding no lock (as it would wait for its stream next); on the network thread the
// question is asked without waiting and answered through the run loop, so streams keep moving
// meanwhile.
void HttpRequestEngine::runPACScriptThenStart(ProxyScriptText script) {
    if (!script) {
        startAfterProxyScript();
        return;
    }
    if (face_.isSynchronous_) {
        runPACScript(script);
        startAfterProxyScript();
        return;
    }
    HttpRequestRef me = self();
    platform::net::ProxyScriptChannel::forCurrentThread().evaluate(
        std::move(script), *face_.url_, [me](std::optional<std::vector<platform::net::ProxyEntry>> proxies) {
            if (proxies && !proxies->empty()) me->engine_->useProxy(proxies->front());
            me->engine_->startAfterProxyScript();
        });
}

void HttpRequestEngine::runPACScript(const ProxyScriptText& script) {
    std::optional<Url> target = face_.url();
    if (!target) return;
    auto proxies = platform::net::ProxyScriptEvaluator::shared().proxiesForURL(script, *target);
    if (proxies && !proxies->empty()) useProxy(proxies->front());
}

void HttpRequestEngine::useProxy(const platform::net::ProxyEntry& proxy) {
    sequence_.check();
    HttpRequest& r = face_;
    platform::MutexLock lock(r.cancelledLock_);
    r.proxyHost_ = proxy.host;
    r.proxyPort_ = proxy.port;
    r.proxyType_ = proxy.typeName();
}

void HttpRequestEngine::startAfterProxyScript() {
    sequence_.check();
    if (face_.isCancelled() || face_.error()) return;
    startRequest();
}

}  // namespace common::http
