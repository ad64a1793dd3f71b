// pacparser's answers and libcurl's easy interface, used as their own documentation shows.
#include "bench/proxy/PacparserPeer.h"

#include <curl/curl.h>

#include <string_view>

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

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "PROXY host:port; ..." gives "host:port", "DIRECT; ..." gives "": the first entry only, as our
// client takes it.
std::optional<std::string> firstEntryProxy(std::string_view answer) {
    const std::string_view entry = trimmed(answer.substr(0, answer.find(';')));
    if (entry == "DIRECT") return std::string();
    constexpr std::string_view kProxy = "PROXY ";
    if (entry.substr(0, kProxy.size()) != kProxy) return std::nullopt;
    return std::string(trimmed(entry.substr(kProxy.size())));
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
