#pragma once
// The peer a proxy script's cost is read against: pacparser (a proxy script library that runs
// the script in the caller's own process) answering, and libcurl's easy interface used directly
// sending each GET through the proxy it names. pacparser is compiled in only where the build
// found it (bash scripts/install-deps bench); elsewhere pacparserBuilt() is false and no script
// loads. libcurl is always there.
#include <memory>
#include <optional>
#include <string>

namespace bench_proxy {

bool pacparserBuilt();

// GETs, one at a time, through one libcurl easy handle, which keeps its connection to the proxy
// between them as a client making steady requests would.
class CurlGetter {
public:
    CurlGetter();
    ~CurlGetter();
    CurlGetter(const CurlGetter&) = delete;
    CurlGetter& operator=(const CurlGetter&) = delete;
    // One GET of `url` through the HTTP proxy at `proxy` ("host:port"; empty: direct), the body
    // dropped; true when it answered 200.
    bool get(const std::string& url, const std::string& proxy);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// pacparser's engine with one script file run in it. pacparser keeps a single engine for the
// whole process: one of these at a time.
class PacparserScript {
public:
    // Starts the engine and runs the file's script in it.
    explicit PacparserScript(const std::string& path);
    ~PacparserScript();
    PacparserScript(const PacparserScript&) = delete;
    PacparserScript& operator=(const PacparserScript&) = delete;
    // False when the script did not load or pacparser is not in this build.
    bool loaded() const { return loaded_; }
    // The first entry of FindProxyForURL's answer for the URL: "host:port" of a PROXY entry,
    // empty for DIRECT; nothing when the script fails or answers anything else.
    std::optional<std::string> firstProxy(const std::string& url, const std::string& host) const;

private:
    bool started_ = false;
    bool loaded_ = false;
};

}  // namespace bench_proxy
