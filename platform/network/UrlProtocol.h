#pragma once
// The URL loading stand-in that web views load through: protocol classes are registered by the
// application and asked, newest first, whether they take a request's URL; the one that does
// makes a protocol object that loads the URL and reports to the loading client. Every client
// call is delivered on the main run loop.
//
//   auto loading = UrlLoading::startLoading(url, client);   // null: no class takes the URL
//   ...
//   loading->stopLoading();                                  // the loader no longer wants it
//
// No response object is handed over: a client gets data, then the end of loading or a failure.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/network/Url.h"

namespace platform::net {

class UrlProtocol;

// The loader's side: what a protocol object reports. Called on the main thread.
class UrlProtocolClient {
public:
    virtual ~UrlProtocolClient() = default;
    virtual void protocolDidLoadData(UrlProtocol& protocol, const std::string& data) = 0;
    virtual void protocolDidFinishLoading(UrlProtocol& protocol) = 0;
    virtual void protocolDidFailWithError(UrlProtocol& protocol, const ErrorRef& error) = 0;
};

// One load of one URL.
class UrlProtocol : public Object {
public:
    const Url& request() const noexcept { return request_; }
    std::shared_ptr<UrlProtocolClient> client() const noexcept { return client_; }
    virtual void startLoading() = 0;
    virtual void stopLoading() = 0;

protected:
    UrlProtocol(Url request, std::shared_ptr<UrlProtocolClient> client);
    // Reports to the client on the main run loop (inline when already there). Nothing is
    // reported after stopLoading() asked the object to stop.
    void reportData(const std::string& data);
    void reportFinished();
    void reportFailure(const ErrorRef& error);
    void markStopped() noexcept { stopped_ = true; }

private:
    void deliver(std::function<void(UrlProtocolClient&, UrlProtocol&)> call);

    Url request_;
    std::shared_ptr<UrlProtocolClient> client_;
    bool stopped_ = false;  // main thread only
};

// A protocol class as registered: its class-level operations and its factory.
class UrlProtocolClass {
public:
    virtual ~UrlProtocolClass() = default;
    virtual std::string name() const = 0;
    virtual bool canInitWithRequest(const Url& request) const = 0;
    virtual Url canonicalRequestForRequest(const Url& request) const { return request; }
    virtual std::shared_ptr<UrlProtocol> create(const Url& request,
                                                std::shared_ptr<UrlProtocolClient> client) const = 0;
};

class UrlLoading {
public:
    // registerClass: the class is asked first from now on; registering a class of the same
    // name again moves it to the front instead of adding it twice.
    static void registerClass(std::shared_ptr<UrlProtocolClass> protocolClass);
    static void unregisterClass(const std::string& name);
    // The registered classes, newest first.
    static std::vector<std::shared_ptr<UrlProtocolClass>> registeredClasses();
    // Makes the protocol object of the first class that takes the URL and starts it; null when
    // no class takes it. Main thread.
    static std::shared_ptr<UrlProtocol> startLoading(const Url& request, std::shared_ptr<UrlProtocolClient> client);
};

}  // namespace platform::net
