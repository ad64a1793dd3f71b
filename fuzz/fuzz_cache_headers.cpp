// The download cache's header files are read back from disk, where anything may have been
// written: any bytes in a header file must be read or refused cleanly, and every decision
// the cache makes from them must be made without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpRequest.h"

using common::http::HttpDownloadCache;
using common::http::HttpRequest;
using platform::FileUtil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The scratch directory is made once per process with mkdtemp, which aborts the run if it
    // fails, and is removed at exit; the inner static copy lets the capture-less atexit lambda
    // reach the path.
    static const std::string root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-cache-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) abort();
        static const std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return made;
    }();
    // One cache serves every input, storing under that directory.
    static const auto cache = [] {
        auto c = HttpDownloadCache::create();
        c->setStoragePath(root);
        return c;
    }();
    static const platform::net::Url url = *platform::net::Url::parse("http://a.test/list.php?id=1");
    // The header file path comes from a request with storage policy 1, so each input is written
    // where the cache stores this URL's response headers.
    static const std::string headerPath = [] {
        auto r = HttpRequest::requestWithURL(url);
        r->setCacheStoragePolicy(1);
        return *cache->pathToStoreCachedResponseHeadersForRequest(*r);
    }();
    // The body file sits beside the header file, named by the URL's key plus ".html".
    static const std::string bodyPath =
        FileUtil::join(FileUtil::deletingLastPathComponent(headerPath), *HttpDownloadCache::keyForURL(url) + ".html");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Both files are rewritten on each run, so nothing from an earlier input remains; a failed
    // write aborts rather than fuzzing stale files.
    if (!FileUtil::writeFileAtomically(headerPath, bytes) || !FileUtil::writeFileAtomically(bodyPath, "0123456789"))
        abort();
    // The expiry, caching and Date parsers are only driven when the bytes were read as a header
    // dictionary.
    if (platform::DictRef headers = cache->cachedResponseHeadersForURL(url)) {
        (void)HttpDownloadCache::expiryDateForResponseHeaders(headers, 0);
        (void)HttpDownloadCache::serverAllowsResponseCaching(headers);
        const platform::Value date = headers->get("Date");
        if (date.isString()) (void)HttpDownloadCache::dateFromRFC1123String(date.str());
    }
    // Each of the four policy values makes a request bound to the cache, so both freshness checks
    // run against the fuzzed headers.
    for (int policy : {4, 8, 16, 32}) {
        auto r = HttpRequest::requestWithURL(url, cache, policy);
        r->setCacheStoragePolicy(1);
        (void)cache->canUseCachedDataForRequest(*r);
        (void)cache->isCachedDataCurrentForRequest(*r);
    }
    (void)cache->cachedResponseDataForURL(url);
    return 0;
}
