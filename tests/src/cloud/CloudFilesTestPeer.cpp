#include "tests/src/cloud/CloudFilesTestPeer.h"

#include <strings.h>

#include <map>
#include <vector>

#include "tests/src/cloud/PeerText.h"

namespace cloud_test {

using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

// Paths under these prefixes are storage and CDN calls; the part after the prefix names the
// account, a container or an object.
constexpr const char* kStoragePrefix = "/v1/AUTH_test";
constexpr const char* kCdnPrefix = "/cdn/AUTH_test";
// Every object in a container listing reports this same last_modified text, the value the client
// tests read as 1233638792.612278.
constexpr const char* kLastModified = "2009-02-03T05:26:32.612278";

TestResponse empty(int status) { return TestResponse::text("", status); }

// Names after `marker`, at most `limit` of them (0: no limit).
template <class Map, class Keep>
std::vector<typename Map::const_iterator> page(const Map& items, const std::map<std::string, std::string>& query,
                                               Keep keep) {
    // upper_bound leaves the marker itself out, so marker "dir/a b#?.txt" over {"dir/a b#?.txt",
    // "dir/small.bin"} starts at "dir/small.bin". With no marker the walk starts from the lowest
    // name above the empty string.
    const std::string marker = query.count("marker") ? query.at("marker") : "";
    const size_t limit = query.count("limit") ? std::stoul(query.at("limit")) : 0;
    std::vector<typename Map::const_iterator> out;
    for (auto it = items.upper_bound(marker); it != items.end(); ++it) {
        if (!keep(it->first)) continue;
        // The limit is checked only after keep accepts a name, so filtered-out names never use up
        // the page; limit 1 stops after the first kept name.
        if (limit && out.size() == limit) break;
        out.push_back(it);
    }
    return out;
}

}  // namespace

// The handler captures this, so the server must not call it once the peer is gone.
CloudFilesTestPeer::CloudFilesTestPeer() {
    server_.setHandler([this](const TestRequest& request) { return handle(request); });
}

std::string CloudFilesTestPeer::currentToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return token_;
}

void CloudFilesTestPeer::expireToken() {
    std::lock_guard<std::mutex> lock(mutex_);
    // "expired" differs from every issued "token-N", so the next storage or CDN call gets a 401
    // until authenticate runs again.
    token_ = "expired";
}

// Consumed by the next authentication only, which returns it as it stands, skips the credential
// check and leaves the current token in place.
void CloudFilesTestPeer::answerNextAuthenticationWith(TestResponse response) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextAuthentication_ = std::move(response);
}

// While hold is true, authenticate blocks on released_; notify_all runs after the lock is released
// so woken handlers can take it at once.
void CloudFilesTestPeer::holdAuthentications(bool hold) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = hold;
    }
    released_.notify_all();
}

void CloudFilesTestPeer::addContainer(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates an empty container when the name is new and leaves an existing one
    // untouched.
    containers_[name];
}

void CloudFilesTestPeer::setReportedBytes(const std::string& container, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Creates the container if needed; reportedBytes then replaces the summed object sizes in
    // every byte count the peer reports for it.
    containers_[container].reportedBytes = bytes;
}

// The flag text is kept verbatim and echoed in listings and headers, so tests can send any
// spelling ("True", "true", "").
void CloudFilesTestPeer::setCdn(const std::string& container, std::string cdnEnabledText, unsigned ttl) {
    std::lock_guard<std::mutex> lock(mutex_);
    containers_[container].cdnEnabled = std::move(cdnEnabledText);
    containers_[container].ttl = ttl;
}

void CloudFilesTestPeer::useFallbackCdnSpellings(bool fallback) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallbackSpellings_ = fallback;
}

// nullopt means no such container or object, which keeps a missing object apart from an empty body
// "".
std::optional<std::string> CloudFilesTestPeer::object(const std::string& container, const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto c = containers_.find(container);
    if (c == containers_.end() || !c->second.objects.count(path)) return std::nullopt;
    return c->second.objects.at(path).body;
}

std::map<std::string, std::string> CloudFilesTestPeer::metadata(const std::string& container,
                                                                const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto c = containers_.find(container);
    if (c == containers_.end() || !c->second.objects.count(path)) return {};
    return c->second.objects.at(path).metadata;
}

// Callers already hold mutex_.
uint64_t CloudFilesTestPeer::bytesOf(const Container& c) const {
    if (c.reportedBytes) return *c.reportedBytes;
    uint64_t bytes = 0;
    for (const auto& [name, o] : c.objects) bytes += o.body.size();
    return bytes;
}

TestResponse CloudFilesTestPeer::handle(const TestRequest& request) {
    const std::string path = rawPath(request);
    if (path == "/v1.0") return authenticate(request);
    // rfind with position 0 only matches at the start, so these are starts-with tests.
    const bool storageCall = path.rfind(kStoragePrefix, 0) == 0;
    const bool cdnCall = path.rfind(kCdnPrefix, 0) == 0;
    if (!storageCall && !cdnCall) return empty(404);
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty token never passes, so no storage or CDN call succeeds until a token is issued; a
    // missing header also fails the comparison.
    if (token_.empty() || request.header("X-Auth-Token") != token_) return TestResponse::text("Unauthorized", 401);
    // Stripping the prefix leaves "" or "/" for the account, otherwise "/" followed by the
    // percent-encoded rest.
    if (storageCall) return storage(request, path.substr(std::string(kStoragePrefix).size()));
    return cdn(request, path.substr(std::string(kCdnPrefix).size()));
}

TestResponse CloudFilesTestPeer::authenticate(const TestRequest& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait releases mutex_ while holdAuthentications keeps holding_ true, and re-takes it before
    // going on.
    released_.wait(lock, [this] { return !holding_; });
    // A queued reply wins over the real check and is reset so it serves a single authentication.
    if (nextAuthentication_) {
        TestResponse reply = std::move(*nextAuthentication_);
        nextAuthentication_.reset();
        return reply;
    }
    if (request.header("X-Auth-User") != kUser || request.header("X-Auth-Key") != kKey)
        return TestResponse::text("Unauthorized", 401);
    // Each success issues a fresh "token-N" from the counter, so tests can tell one authentication
    // from the next.
    token_ = "token-" + std::to_string(++tokens_);
    TestResponse r = empty(204);
    r.header("X-Storage-Url", storageURL());
    r.header("X-Auth-Token", token_);
    // The CDN management header's spelling follows the fallback flag at authentication time, so a
    // client must authenticate again to see a change.
    r.header(fallbackSpellings_ ? "X-Cdn-Management-Url" : "X-CDN-Management-Url", cdnURL());
    return r;
}

TestResponse CloudFilesTestPeer::storage(const TestRequest& request, const std::string& rest) {
    if (rest.empty() || rest == "/") return account(request);
    // The path is decoded before splitting, and only the first slash splits:
    // "/photos/dir/a%20b..." gives container "photos" and object "dir/a b...", so object names may
    // hold slashes.
    const std::string decoded = percentDecode(rest.substr(1), false);
    const size_t slash = decoded.find('/');
    if (slash == std::string::npos) return container(request, decoded);
    return objectCall(request, decoded.substr(0, slash), decoded.substr(slash + 1));
}

TestResponse CloudFilesTestPeer::account(const TestRequest& request) const {
    uint64_t bytes = 0;
    // The account byte total sums bytesOf over every container, reported overrides included.
    for (const auto& [name, c] : containers_) bytes += bytesOf(c);
    if (request.method == "HEAD") {
        TestResponse r = empty(204);
        r.header("X-Account-Container-Count", std::to_string(containers_.size()));
        r.header("X-Account-Bytes-Used", std::to_string(bytes));
        return r;
    }
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<account name=\"AUTH_test\">";
    // Account listings page over every container; only marker and limit apply here.
    for (auto it : page(containers_, parseQuery(request.query(), false), [](const std::string&) { return true; }))
        body += "<container><name>" + xmlEscape(it->first) + "</name><count>" +
                std::to_string(it->second.objects.size()) + "</count><bytes>" + std::to_string(bytesOf(it->second)) +
                "</bytes></container>";
    body += "</account>";
    return TestResponse::text(body, 200, "application/xml; charset=utf-8");
}

TestResponse CloudFilesTestPeer::container(const TestRequest& request, const std::string& name) {
    if (request.method == "PUT") {
        // PUT on an existing container keeps its objects and settings.
        containers_[name];
        return empty(201);
    }
    auto c = containers_.find(name);
    if (c == containers_.end()) return empty(404);
    if (request.method == "DELETE") {
        // A container that still holds objects is refused with 409 and kept.
        if (!c->second.objects.empty()) return empty(409);
        containers_.erase(c);
        return empty(204);
    }
    if (request.method == "HEAD") {
        TestResponse r = empty(204);
        r.header("X-Container-Object-Count", std::to_string(c->second.objects.size()));
        r.header("X-Container-Bytes-Used", std::to_string(bytesOf(c->second)));
        return r;
    }
    const auto query = parseQuery(request.query(), false);
    // With no prefix the empty string matches every name.
    const std::string prefix = query.count("prefix") ? query.at("prefix") : "";
    const std::optional<std::string> path = query.count("path") ? std::optional(query.at("path")) : std::nullopt;
    auto keep = [&](const std::string& objectName) {
        if (objectName.rfind(prefix, 0) != 0) return false;
        if (!path) return true;
        // "path": the objects directly below that folder.
        const std::string folder = path->empty() || path->back() == '/' ? *path : *path + "/";
        return objectName.rfind(folder, 0) == 0 && objectName.find('/', folder.size()) == std::string::npos;
    };
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container name=\"" + xmlEscape(name) + "\">";
    for (auto it : page(c->second.objects, query, keep))
        body += "<object><name>" + xmlEscape(it->first) + "</name><hash>" + std::to_string(it->second.body.size()) +
                "abc</hash><bytes>" + std::to_string(it->second.body.size()) + "</bytes><content_type>" +
                xmlEscape(it->second.contentType) + "</content_type><last_modified>" + kLastModified +
                "</last_modified></object>";
    body += "</container>";
    return TestResponse::text(body, 200, "application/xml; charset=utf-8");
}

TestResponse CloudFilesTestPeer::objectCall(const TestRequest& request, const std::string& containerName,
                                            const std::string& path) {
    auto c = containers_.find(containerName);
    if (c == containers_.end()) return empty(404);
    auto& objects = c->second.objects;
    // Header names match "X-Object-Meta-" (14 characters) in any letter case, and the key is
    // whatever follows; a bare prefix with nothing after it is ignored.
    auto readMetadata = [&request] {
        std::map<std::string, std::string> metadata;
        for (const auto& [name, value] : request.headers)
            if (name.size() > 14 && strncasecmp(name.c_str(), "X-Object-Meta-", 14) == 0)
                metadata[name.substr(14)] = value;
        return metadata;
    };
    if (request.method == "PUT") {
        // PUT replaces the whole object, body, type and metadata alike; with no Content-Type
        // header the type becomes application/octet-stream.
        objects[path] =
            Object{request.body, request.header("Content-Type").value_or("application/octet-stream"), readMetadata()};
        return empty(201);
    }
    auto o = objects.find(path);
    if (o == objects.end()) return empty(404);
    if (request.method == "DELETE") {
        objects.erase(o);
        return empty(204);
    }
    if (request.method == "POST") {
        // POST replaces the whole metadata map, so keys not sent again are dropped.
        o->second.metadata = readMetadata();
        return empty(202);
    }
    // HEAD sends no body, but contentLength carries the real size so the client can read the
    // object's bytes from it.
    TestResponse r = TestResponse::text(request.method == "HEAD" ? "" : o->second.body, 200, o->second.contentType);
    if (request.method == "HEAD") r.contentLength = o->second.body.size();
    r.header("ETag", "etag-of-" + std::to_string(o->second.body.size()));
    // A fixed date, the same instant as the listing date without its fraction (1233638792.0).
    r.header("Last-Modified", "Tue, 03 Feb 2009 05:26:32 GMT");
    for (const auto& [key, value] : o->second.metadata) r.header("X-Object-Meta-" + key, value);
    // Holds the words, but not at the start of its name: not metadata.
    r.header("X-Trans-X-Object-Meta-Id", "tx1");
    return r;
}

TestResponse CloudFilesTestPeer::cdn(const TestRequest& request, const std::string& rest) {
    // The flag is read once here and picks the header spellings for this reply.
    const bool f = fallbackSpellings_;
    if (rest.empty() || rest == "/") {
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<account name=\"AUTH_test\">";
        for (auto it : page(containers_, parseQuery(request.query(), false), [](const std::string&) { return true; }))
            body += "<container><name>" + xmlEscape(it->first) + "</name><cdn_enabled>" + it->second.cdnEnabled +
                    "</cdn_enabled><ttl>" + std::to_string(it->second.ttl) + "</ttl><cdn_url>http://cdn.test/" +
                    xmlEscape(it->first) + "</cdn_url><log_retention>False</log_retention></container>";
        body += "</account>";
        return TestResponse::text(body, 200, "application/xml; charset=utf-8");
    }
    const std::string name = percentDecode(rest.substr(1), false);
    // operator[] creates the container when it is new, so a CDN PUT on an unknown name such as
    // "pics" makes one.
    Container& c = containers_[name];
    if (request.method == "PUT" || request.method == "POST") {
        // PUT enables the CDN unless an X-CDN-Enabled header says otherwise; the TTL changes only
        // when an X-Ttl header arrives.
        if (request.method == "PUT") c.cdnEnabled = "True";
        if (auto enabled = request.header("X-CDN-Enabled")) c.cdnEnabled = *enabled;
        if (auto ttl = request.header("X-Ttl")) c.ttl = static_cast<unsigned>(std::stoul(*ttl));
        return empty(request.method == "PUT" ? 201 : 202);
    }
    TestResponse r = empty(204);
    // The default spellings are all capitals (X-CDN-URI) and the fallback ones mixed case
    // (X-Cdn-Uri), so the client must read both.
    r.header(f ? "X-Cdn-Enabled" : "X-CDN-Enabled", c.cdnEnabled);
    r.header(f ? "X-Cdn-Uri" : "X-CDN-URI", "http://cdn.test/" + name);
    r.header(f ? "X-Cdn-Ssl-Uri" : "X-CDN-SSL-URI", "https://ssl.cdn.test/" + name);
    r.header(f ? "X-Ttl" : "X-TTL", std::to_string(c.ttl));
    return r;
}

}  // namespace cloud_test
