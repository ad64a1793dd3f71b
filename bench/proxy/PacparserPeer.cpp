// pacparser's answers and libcurl's easy interface, used as their own documentation shows.
#include "bench/proxy/PacparserPeer.h"

#include <curl/curl.h>

#include <string>
#include <vector>

#include "platform/network/ProxyScript.h"

#if BENCH_HAVE_PACPARSER
#include <pacparser.h>
#endif

namespace bench_proxy {
namespace {

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

struct CurlGetter::Handle {
    CURL* easy = curl_easy_init();
    ~Handle() { curl_easy_cleanup(easy); }
};

CurlGetter::CurlGetter() : handle_(std::make_unique<Handle>()) {
    curl_easy_setopt(handle_->easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(handle_->easy, CURLOPT_NOSIGNAL, 1L);
}

CurlGetter::~CurlGetter() = default;

bool CurlGetter::get(const std::string& url, const std::string& proxy) {
    CURL* easy = handle_->easy;
    const std::string proxyUrl = proxy.empty() ? std::string() : "http://" + proxy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.c_str());
    if (curl_easy_perform(easy) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 200;
}

#if BENCH_HAVE_PACPARSER

namespace {

// The first entry of a script's answer as our client takes it: "host:port" of an HTTP proxy, ""
// for DIRECT; none for anything else.
std::optional<std::string> firstEntryProxy(const std::string& answer) {
    const std::vector<platform::net::ProxyEntry> entries = platform::net::ProxyScriptEvaluator::parseAnswer(answer);
    if (entries.empty()) return std::string();
    const platform::net::ProxyEntry& first = entries.front();
    if (first.kind != platform::net::ProxyEntry::Kind::Http) return std::nullopt;
    return first.host + ":" + std::to_string(first.port);
}

}  // namespace

bool pacparserBuilt() { return true; }

PacparserScript::PacparserScript(const std::string& path) {
    started_ = pacparser_init() != 0;
    loaded_ = started_ && pacparser_parse_pac_file(path.c_str()) != 0;
}

PacparserScript::~PacparserScript() {
    if (started_) pacparser_cleanup();
}

std::optional<std::string> PacparserScript::firstProxy(const std::string& url, const std::string& host) const {
    if (!loaded_) return std::nullopt;
    // The answer's text stays pacparser's: the documentation gives no call that frees it.
    const char* answer = pacparser_find_proxy(url.c_str(), host.c_str());
    if (!answer) return std::nullopt;
    return firstEntryProxy(answer);
}

#else

bool pacparserBuilt() { return false; }

PacparserScript::PacparserScript(const std::string&) {}

PacparserScript::~PacparserScript() = default;

std::optional<std::string> PacparserScript::firstProxy(const std::string&, const std::string&) const {
    return std::nullopt;
}

#endif

}  // namespace bench_proxy
