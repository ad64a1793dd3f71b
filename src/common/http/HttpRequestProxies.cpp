// Where a request chooses its proxy before the stream opens: the caller's proxy, else the
// system settings for the URL, which may name a proxy auto-configuration script. A script is
// read from a file or fetched over HTTP once per script address, then run by the proxy script
// evaluator off the network thread; any failure (no script, a time-out, an error, a script
// that never ends) leaves the request direct.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <map>

#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/network/ProxyScript.h"
#include "platform/network/SystemProxySettings.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"

namespace common::http {

namespace {

constexpr size_t kProxyScriptReadChunk = 16384;

// Script texts by script address, fetched once.
class ProxyScriptTexts {
public:
    std::optional<std::string> find(const std::string& url) {
        platform::MutexLock lock(lock_);
        auto it = texts_.find(url);
        if (it == texts_.end()) return std::nullopt;
        return it->second;
    }
    void keep(const std::string& url, const std::string& text) {
        platform::MutexLock lock(lock_);
        texts_[url] = text;
    }
    void clear() {
        platform::MutexLock lock(lock_);
        texts_.clear();
    }

private:
    platform::Mutex lock_;  // guards texts_
    std::map<std::string, std::string> texts_ GUARDED_BY(lock_);
};

ProxyScriptTexts& proxyScriptTexts() {
    static auto* t = new ProxyScriptTexts();
    return *t;
}

// The shared queue runs one more request while a script request runs for a request that holds
// a slot. Read and written under one lock so that concurrent changes do not lose a step.
platform::Mutex proxyScriptQueueWidthLock;

void widenSharedQueue(int by) {
    platform::MutexLock lock(proxyScriptQueueWidthLock);
    auto& q = HttpRequest::sharedQueue();
    q.setMaxConcurrentOperationCount(q.maxConcurrentOperationCount() + by);
}

// UTF-8 when the bytes are valid UTF-8, else ISO Latin-1 turned into UTF-8.
std::string scriptText(const std::string& bytes) {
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

}  // namespace

// What is under way while a script loads.
struct HttpRequest::ProxyScriptLoad {
    platform::UniqueFd file;
    platform::RunLoop* loop = nullptr;
    platform::RunLoop::SourceId source = 0;
    platform::RunLoop::PerformId timeout = 0;
    std::string data;
    HttpRequestRef scriptRequest;
};

bool HttpRequest::configureProxies() {
    std::lock_guard lock(cancelledLock_);
    if (isPACFileRequest_ || proxyHost_ || proxyPort_ || !url_) return true;
    if (!PACurl_) {
        auto proxies = platform::net::SystemProxySettings::proxiesForURL(*url_);
        if (!proxies) {
            destroyReadStream();
            failWithError(
                HttpRequestError::make(InternalErrorWhileBuildingRequestType, HttpRequestError::kNoProxyInformation));
            return false;
        }
        if (proxies->empty()) return true;
        const platform::net::ProxyEntry& first = proxies->front();
        if (first.kind != platform::net::ProxyEntry::Kind::AutoConfigurationScript) {
            useProxy(first);
            return true;
        }
        PACurl_ = first.scriptUrl;
    }
    fetchPACFile();
    return false;
}

void HttpRequest::fetchPACFile() {
    std::lock_guard lock(cancelledLock_);
    if (auto known = proxyScriptTexts().find(PACurl_->absoluteString())) {
        runPACScriptThenStart(std::move(known));
        return;
    }
    const std::string scheme = PACurl_->schemeLower();
    if (scheme == "file") {
        pacLoad_ = std::make_shared<ProxyScriptLoad>();
        pacLoad_->file = platform::UniqueFd(::open(PACurl_->path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!pacLoad_->file.valid()) {
            finishPACFileRead(false);
            return;
        }
        HttpRequestRef me = self();
        std::weak_ptr<HttpRequest> weak = me;
        pacLoad_->loop = &platform::RunLoop::current();
        const std::string mode = runLoopMode_.empty() ? std::string(platform::RunLoop::kDefaultMode) : runLoopMode_;
        pacLoad_->source = pacLoad_->loop->addFdSource(
            pacLoad_->file.get(), POLLIN, [weak](short) {
                if (auto r = weak.lock()) r->readPACFile();
            },
            mode);
        pacLoad_->timeout = pacLoad_->loop->performAfter(
            timeOutSeconds_, [weak] {
                if (auto r = weak.lock()) r->timeOutPACRead();
            },
            mode);
        return;
    }
    if (scheme != "http" && scheme != "https") {
        startAfterProxyScript();
        return;
    }
    HttpRequestRef script = HttpRequest::requestWithURL(PACurl_);
    script->setIsPACFileRequest(true);
    script->setTimeOutSeconds(timeOutSeconds_);
    if (isSynchronous_) {
        // Run on the caller's loop once this request's lock is let go: a request never holds
        // its lock while another request runs.
        HttpRequestRef me = self();
        platform::RunLoop::current().post(
            [me, script] {
                script->startSynchronous();
                me->finishedDownloadingPACFile(script);
            },
            runLoopMode_);
        return;
    }
    pacLoad_ = std::make_shared<ProxyScriptLoad>();
    pacLoad_->scriptRequest = script;
    script->setQueuePriority(platform::Operation::High);
    std::weak_ptr<HttpRequest> weak = self(), weakScript = script;
    // The script request ends holding its own lock; this request's lock is taken only after it
    // let go (a later turn of the same loop), so the two locks are never held in both orders.
    auto done = [weak, weakScript] {
        platform::RunLoop::current().post(
            [weak, weakScript] {
                auto r = weak.lock();
                auto s = weakScript.lock();
                if (r && s) r->finishedDownloadingPACFile(s);
            },
            platform::RunLoop::kCommonModes);
    };
    script->setCompletionBlock(done);
    script->setFailedBlock(done);
    widenSharedQueue(1);
    script->startAsynchronous();
}

void HttpRequest::readPACFile() {
    std::lock_guard lock(cancelledLock_);
    if (!pacLoad_ || !pacLoad_->file.valid()) return;
    char chunk[kProxyScriptReadChunk];
    const ssize_t n = ::read(pacLoad_->file.get(), chunk, sizeof chunk);
    if (n > 0) {
        pacLoad_->data.append(chunk, static_cast<size_t>(n));
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    finishPACFileRead(n == 0);
}

// A script file that takes longer than the time-out is ignored.
void HttpRequest::timeOutPACRead() {
    std::lock_guard lock(cancelledLock_);
    if (pacLoad_ && pacLoad_->file.valid()) pacLoad_->timeout = 0;
    finishPACFileRead(false);
}

void HttpRequest::finishPACFileRead(bool atEnd) {
    std::string data = pacLoad_ ? std::move(pacLoad_->data) : std::string();
    stopProxyScriptLoad();
    std::optional<std::string> script;
    if (atEnd) {
        script = scriptText(data);
        proxyScriptTexts().keep(PACurl_->absoluteString(), *script);
    }
    runPACScriptThenStart(std::move(script));
}

void HttpRequest::finishedDownloadingPACFile(const HttpRequestRef& scriptRequest) {
    std::optional<std::string> script;
    if (!scriptRequest->error() && scriptRequest->responseStatusCode() == 200) {
        script = scriptRequest->responseString();
        if (script) proxyScriptTexts().keep(PACurl_->absoluteString(), *script);
    }
    std::lock_guard lock(cancelledLock_);
    if (pacLoad_ && pacLoad_->scriptRequest == scriptRequest) {
        widenSharedQueue(-1);
        pacLoad_.reset();
    } else if (!isSynchronous_) {
        return;  // cancelled meanwhile: the width was given back then
    }
    runPACScriptThenStart(std::move(script));
}

void HttpRequest::stopProxyScriptLoad() {
    std::lock_guard lock(cancelledLock_);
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

// The script runs in the evaluator process. A synchronous request waits for it on its own
// loop once its lock is let go; on the network thread the question is asked without waiting
// and answered through the run loop, so streams keep moving meanwhile.
void HttpRequest::runPACScriptThenStart(std::optional<std::string> script) {
    if (!script) {
        startAfterProxyScript();
        return;
    }
    HttpRequestRef me = self();
    if (isSynchronous_) {
        platform::RunLoop::current().post(
            [me, script = std::move(script)] {
                me->runPACScript(script);
                me->startAfterProxyScript();
            },
            runLoopMode_);
        return;
    }
    platform::net::ProxyScriptChannel::forCurrentThread().evaluate(
        *script, *url_, [me](std::optional<std::vector<platform::net::ProxyEntry>> proxies) {
            if (proxies && !proxies->empty()) me->useProxy(proxies->front());
            me->startAfterProxyScript();
        });
}

void HttpRequest::runPACScript(const std::optional<std::string>& script) {
    if (!script) return;
    std::optional<Url> target = url();
    if (!target) return;
    auto proxies = platform::net::ProxyScriptEvaluator::shared().proxiesForURL(*script, *target);
    if (proxies && !proxies->empty()) useProxy(proxies->front());
}

void HttpRequest::useProxy(const platform::net::ProxyEntry& proxy) {
    std::lock_guard lock(cancelledLock_);
    proxyHost_ = proxy.host;
    proxyPort_ = proxy.port;
    proxyType_ = proxy.typeName();
}

void HttpRequest::startAfterProxyScript() {
    std::lock_guard lock(cancelledLock_);
    if (isCancelled() || error_) return;
    startRequest();
}

}  // namespace common::http
