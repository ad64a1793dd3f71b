/*
 * Keeps a process-wide, newest-first list of protocol classes and picks the first one that accepts
 * a request; that class builds a UrlProtocol, which is started at once. A protocol's reports are
 * queued onto the main run loop, and each queued call checks the protocol again before it reaches
 * the client.
 */
#include "platform/network/UrlProtocol.h"

#include <algorithm>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/RunLoop.h"

namespace platform::net {

namespace {

struct Registry {
    platform::Mutex mutex;
    std::vector<std::shared_ptr<UrlProtocolClass>> classes GUARDED_BY(mutex);  // newest first
};

Registry& registry() {
    static NoDestructor<Registry> r;  // process lifetime
    return *r;
}

}  // namespace

UrlProtocol::UrlProtocol(Url request, std::shared_ptr<UrlProtocolClient> client)
    : request_(std::move(request)), client_(std::move(client)) {}

void UrlProtocol::deliver(std::function<void(UrlProtocolClient&, UrlProtocol&)> call) {
    std::weak_ptr<Object> weakSelf = weak_from_this();
    // Only a weak reference is queued, so a protocol released before the call runs gets nothing.
    // stopped_ is read when the call runs, so reports queued before markStopped() are dropped too.
    RunLoop::main().perform([weakSelf, call = std::move(call)] {
        auto self = std::static_pointer_cast<UrlProtocol>(weakSelf.lock());
        if (!self || self->stopped_ || !self->client_) return;
        call(*self->client_, *self);
    });
}

void UrlProtocol::reportData(const std::string& data) {
    deliver([data](UrlProtocolClient& c, UrlProtocol& p) { c.protocolDidLoadData(p, data); });
}

void UrlProtocol::reportFinished() {
    deliver([](UrlProtocolClient& c, UrlProtocol& p) { c.protocolDidFinishLoading(p); });
}

void UrlProtocol::reportFailure(const ErrorRef& error) {
    deliver([error](UrlProtocolClient& c, UrlProtocol& p) { c.protocolDidFailWithError(p, error); });
}

void UrlLoading::registerClass(std::shared_ptr<UrlProtocolClass> protocolClass) {
    if (!protocolClass) return;
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    const std::string name = protocolClass->name();
    // Removing any entry of the same name first keeps names unique in the list.
    std::erase_if(r.classes, [&](const auto& c) { return c->name() == name; });
    r.classes.insert(r.classes.begin(), std::move(protocolClass));
}

void UrlLoading::unregisterClass(const std::string& name) {
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    std::erase_if(r.classes, [&](const auto& c) { return c->name() == name; });
}

std::vector<std::shared_ptr<UrlProtocolClass>> UrlLoading::registeredClasses() {
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    return r.classes;
}

std::shared_ptr<UrlProtocol> UrlLoading::startLoading(const Url& request, std::shared_ptr<UrlProtocolClient> client) {
    // Iterates a copy taken under the lock, so class methods run unlocked and may register or
    // unregister classes. The first class that accepts ends the search: if its create returns
    // null, null is returned and later classes are not tried.
    for (const auto& cls : registeredClasses()) {
        if (!cls->canInitWithRequest(request)) continue;
        std::shared_ptr<UrlProtocol> protocol =
            cls->create(cls->canonicalRequestForRequest(request), std::move(client));
        if (protocol) protocol->startLoading();
        return protocol;
    }
    return nullptr;
}

}  // namespace platform::net
