#pragma once
// HttpDownloadCache: the on-disk response cache of the HTTP client. One body file and one
// header file (an XML property list) per URL, in one of two stores under a root folder:
// "SessionStore", emptied whenever the root changes, and "PermanentStore".
//
// Every file of the cache is written to a temporary file in the same folder and renamed into
// place, so a reader sees the old file or the new one, never a part of one.
//
// The files of both stores are known from an in-memory index (HttpCacheIndex), listed when the
// root is set and kept true with the folders through inotify: a miss, and a stored answer whose
// headers were read before, touch no file.
//
// Threads: requests call the cache from the network thread, image loaders from the main
// thread. Every operation takes the cache's own lock once (the steps inside run under it and
// never take it again). Operations that take a request read its fields before they take the
// lock, so the cache lock is never held while waiting for a request lock (lock order: request
// lock, then cache lock).
//
// Downloads straight into the cache (a request whose downloadDestinationPath is a body file
// of the cache, as the picture loaders do) must not overwrite a stored body with an error
// page. The request side therefore writes such a body through a temporary file:
//
//   1. When the body is complete and the request did not answer from the cache, before
//      moving or inflating its download into downloadDestinationPath, it asks
//          auto tmp = cache->temporaryPathForDownloadDestination(request);
//      An empty answer means the destination is not a file of this cache: go on as usual.
//      Otherwise `tmp` names a new empty file in the destination's folder; the request moves
//      or inflates its download there instead of into the destination (replacing that empty
//      file), exactly as it would have done with the destination.
//   2. Then, whatever happened in step 1, it calls exactly once
//          cache->commitDownloadForRequest(request, *tmp, bodyWritten);
//      with bodyWritten false when the move or inflation into `tmp` failed. The cache renames
//      `tmp` over downloadDestinationPath when bodyWritten is true, the request has no error
//      and its status is one the cache stores (200, 301, 302, 303, 307); otherwise it deletes
//      `tmp`, and a body stored earlier stays as it was.
//   3. Then storeResponseForRequest() as usual.
// Both operations belong to HttpCacheDelegate, whose default bodies do nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "src/common/http/HttpCacheDelegate.h"
#include "src/common/http/HttpCacheIndex.h"
#include "src/common/http/HttpLockOrder.h"

namespace common::http {

class HttpDownloadCache;
using HttpDownloadCacheRef = std::shared_ptr<HttpDownloadCache>;

// Names of the exceptions a root change or a store clearing raises.
inline constexpr const char* kFileExistsAtCachePathException = "FileExistsAtCachePath";
inline constexpr const char* kFailedToCreateCacheDirectoryException = "FailedToCreateCacheDirectory";
inline constexpr const char* kFailedToTraverseCacheDirectoryException = "FailedToTraverseCacheDirectory";
inline constexpr const char* kFailedToRemoveCacheFileException = "FailedToRemoveCacheFile";
// The user-info key under which FileExistsAtCachePath and FailedToCreateCacheDirectory name the
// folder that could not be made.
inline constexpr const char* kCacheFolderPathKey = "path";

// Entries of the cache's own in a header file.
inline constexpr const char* kCachedExpiresHeader = "X-HttpRequest-Expires";
inline constexpr const char* kCachedStatusCodeHeader = "X-HttpRequest-Response-Status-Code";

class HttpDownloadCache : public HttpCacheDelegate {
public:
    // shouldRespectCacheControlHeaders on, default policy 4, no root.
    static HttpDownloadCacheRef create();
    // The process-wide instance, rooted at "HttpRequestCache" in the caches directory; without
    // a root (logged) when that folder cannot be made.
    static HttpDownloadCacheRef sharedCache();
    ~HttpDownloadCache() override;
    std::string className() const override { return "HttpDownloadCache"; }

    // ---- HttpCacheDelegate ----
    int defaultCachePolicy() override;
    std::optional<double> expiryDateForRequest(HttpRequest& request, double maxAge) override;
    void updateExpiryForRequest(HttpRequest& request, double maxAge) override;
    bool canUseCachedDataForRequest(HttpRequest& request) override;
    void removeCachedDataForRequest(HttpRequest& request) override;
    bool isCachedDataCurrentForRequest(HttpRequest& request) override;
    void storeResponseForRequest(HttpRequest& request, double maxAge) override;
    // Deletes the URL's header and body files from both stores.
    void removeCachedDataForURL(const platform::net::Url& url) override;
    platform::DictRef cachedResponseHeadersForURL(const platform::net::Url& url) override;
    std::optional<std::string> cachedResponseDataForURL(const platform::net::Url& url) override;
    // One look-up under the lock; the body is read after it.
    CachedResponse cachedResponseForURL(const platform::net::Url& url, bool withData) override;
    // The decision and the response under one lock and one look-up.
    std::optional<CachedResponse> usableCachedResponseForRequest(HttpRequest& request, bool withData) override;
    std::optional<std::string> pathToCachedResponseDataForURL(const platform::net::Url& url) override;
    std::optional<std::string> pathToCachedResponseHeadersForURL(const platform::net::Url& url) override;
    std::optional<std::string> pathToStoreCachedResponseHeadersForRequest(HttpRequest& request) override;
    std::optional<std::string> pathToStoreCachedResponseDataForRequest(HttpRequest& request) override;
    // Raises FailedToTraverseCacheDirectory / FailedToRemoveCacheFile.
    void clearCachedResponsesForStoragePolicy(int storagePolicy) override;

    // ---- downloads into the cache (see the top of this file) ----
    // A new empty file beside the request's downloadDestinationPath when that path lies in one
    // of this cache's store folders; empty otherwise.
    std::optional<std::string> temporaryPathForDownloadDestination(HttpRequest& request) override;
    // Renames `temporaryPath` over downloadDestinationPath when bodyWritten is true, the
    // request has no error and a status the cache stores; deletes it otherwise. True when the
    // new body is in place.
    bool commitDownloadForRequest(HttpRequest& request, const std::string& temporaryPath,
                                  bool bodyWritten = true) override;

    // ---- settings ----
    std::optional<std::string> storagePath();
    // Empties the old root's session store, creates the new root and its two store folders
    // (the root's parent must exist), empties the new session store. Raises
    // FileExistsAtCachePath when a file is in the way, FailedToCreateCacheDirectory when a
    // folder cannot be made (each names the folder under kCacheFolderPathKey). An absent path
    // leaves the cache without a root.
    void setStoragePath(std::optional<std::string> path);
    // 0 stores 4 (RevalidateWhenStale).
    void setDefaultCachePolicy(int policy);
    bool shouldRespectCacheControlHeaders();
    void setShouldRespectCacheControlHeaders(bool respect);

    // An existing file of that name: session store first, then permanent store.
    std::optional<std::string> pathToFile(const std::string& fileName);

    // Makes one folder of the cache in place of FileUtil::createDirectory (null restores it),
    // so tests can fail it where the superuser would not fail.
    using FolderMaker = bool (*)(const std::string& path, unsigned mode);
    static void setFolderMakerForTesting(FolderMaker maker);
    // Runs, with no lock held, each time this cache lets a request use its stored copy: when
    // canUseCachedDataForRequest answers yes, and in usableCachedResponseForRequest after the
    // look-up and before the body is read. Tests remove the copy there, as another request, the
    // size limit or a clean-up could. Null removes it.
    using UseAllowedHook = std::function<void(const platform::net::Url& url)>;
    void setUseAllowedHookForTesting(UseAllowedHook hook);

    // ---- class-wide ----
    // 32 upper-case hexadecimal digits of the MD5 of the absolute URL, less one trailing "/";
    // empty for an empty URL.
    static std::optional<std::string> keyForURL(const platform::net::Url& url);
    // Extension of the body file: the URL path's extension, or "html" when it has none or it
    // is one of fileExtensionsToHandleAsHTML (compared in lower case).
    static std::string bodyFileExtensionForURL(const platform::net::Url& url);
    static const std::vector<std::string>& fileExtensionsToHandleAsHTML();
    // False when the whole "Cache-Control" is "no-cache" or "no-store", or the whole "Pragma"
    // is "no-cache" (lower-cased).
    static bool serverAllowsResponseCachingForRequest(HttpRequest& request);
    static bool serverAllowsResponseCaching(const platform::DictRef& responseHeaders);

    // Expiry of a response with these headers, seconds since 1970: maxAge 0 lets
    // "Cache-Control: max-age" and then "Expires" decide; empty when neither gives one.
    static std::optional<double> expiryDateForResponseHeaders(const platform::DictRef& responseHeaders, double maxAge);
    // "Sun, 06 Nov 1994 08:49:37 GMT"; the day name and the seconds may be left out.
    static std::optional<double> dateFromRFC1123String(const std::string& text);

protected:
    HttpDownloadCache();

private:
    struct RequestFacts;
    RequestFacts factsOf(HttpRequest& request, bool withResponse);

    // The steps below all run under accessLock_, taken once by the public call that uses them.
    std::optional<std::string> storeFolder(int storagePolicy) REQUIRES(accessLock_);
    std::optional<std::string> pathToFileLocked(const std::string& fileName) REQUIRES(accessLock_);
    // The first store holding the file, with its facts (from the index; refreshIndex() first).
    std::optional<std::string> findFile(const std::string& fileName, HttpCacheIndex::FileFacts& facts)
        REQUIRES(accessLock_);
    // Takes in what changed in the store folders since the last look-up.
    void refreshIndex() REQUIRES(accessLock_);
    // The URL's key (null for an empty URL) and file names.
    const std::string* keyLocked(const platform::net::Url& url) REQUIRES(accessLock_);
    std::optional<std::string> fileNameFor(const platform::net::Url& url, bool headers) REQUIRES(accessLock_);
    std::optional<std::string> pathToStore(const std::optional<platform::net::Url>& url, int storagePolicy,
                                           bool headers) REQUIRES(accessLock_);
    // What is stored for a URL; a body whose size disagrees with the stored length is removed
    // with its headers and reported missing.
    struct Stored {
        std::optional<std::string> headersPath;
        platform::DictRef headers;  // null when missing or unreadable
        std::optional<std::string> bodyPath;
        HttpCacheIndex::FileFacts bodyFacts;
    };
    // Answered from located_ while the index reports no change since; the reference holds
    // until the next call.
    const Stored& locate(const platform::net::Url& url, bool withBody) REQUIRES(accessLock_);
    Stored locateInIndex(const platform::net::Url& url, const std::string& key, bool withBody) REQUIRES(accessLock_);
    std::optional<std::string> pathToCached(const platform::net::Url& url, bool headers) REQUIRES(accessLock_);
    void removeStoredLocked(const platform::net::Url& url) REQUIRES(accessLock_);
    platform::DictRef readHeaders(const std::string& path) REQUIRES(accessLock_);
    platform::DictRef readHeaders(const std::string& path, const HttpCacheIndex::FileFacts& facts)
        REQUIRES(accessLock_);
    platform::DictRef cachedHeaders(const platform::net::Url& url) REQUIRES(accessLock_);
    // A small body read before and unchanged since (same index generation), or null.
    std::shared_ptr<const std::string> keptBody(const std::string& path, const HttpCacheIndex::FileFacts& facts)
        REQUIRES(accessLock_);
    void keepBody(const std::string& path, const HttpCacheIndex::FileFacts& facts, const std::string& bytes)
        REQUIRES(accessLock_);
    bool isCurrent(const RequestFacts& facts, const platform::DictRef& stored) REQUIRES(accessLock_);
    // The policy's verdict on what was found stored for the request (the read-skipping and
    // cache-only policies are decided before any look-up).
    bool mayUseStored(const RequestFacts& facts, const Stored& stored) REQUIRES(accessLock_);
    // The response as found, with the body's bytes when withData and they are kept in memory;
    // readMissingBody() reads them otherwise, outside the lock.
    CachedResponse responseFrom(const Stored& stored, bool withData) REQUIRES(accessLock_);
    void readMissingBody(CachedResponse& response, const HttpCacheIndex::FileFacts& bodyFacts, bool withData)
        EXCLUDES(accessLock_);
    void runUseAllowedHook(const std::optional<platform::net::Url>& url) EXCLUDES(accessLock_);
    static void clearStore(const std::string& root, const char* folder);
    static void makeFolder(const std::string& path);
    static void dropRoot(HttpDownloadCache& cache);

    // Parsed header files by path, each with the identity of the file it came from (files are
    // only ever replaced by rename, so a changed file has a new identity).
    struct ParsedHeaders {
        unsigned long long device = 0, inode = 0, size = 0;
        long long mtimeNs = 0;
        platform::DictRef headers;
    };
    // Guards the settings, the parsed-header memo, the index and every change to the store's files, so a
    // store, an expiry rewrite and a removal of one URL never interleave. Never held while the
    // cache reads a request (the request's lock comes first).
    platform::Mutex accessLock_{lock_order::kDownloadCache};
    std::unordered_map<std::string, ParsedHeaders> parsedHeaders_ GUARDED_BY(accessLock_);
    // The store folders' files: index 0 the session store, 1 the permanent store.
    HttpCacheIndex index_ GUARDED_BY(accessLock_);
    // Small bodies answered before, by path, each with the index generation of the file it was
    // read from: a stored answer asked again is not read from its file again. Only files of
    // watched folders (generation > 0); forgotten whole when they pass kKeptBodiesBytes.
    struct KeptBody {
        uint64_t generation = 0;
        std::shared_ptr<const std::string> bytes;
    };
    std::unordered_map<std::string, KeptBody> keptBodies_ GUARDED_BY(accessLock_);
    size_t keptBodiesBytes_ GUARDED_BY(accessLock_) = 0;
    // What locate() found for each URL asked lately, with whether the body was looked for and
    // the index version it was found at: any change to the store folders since makes it stale.
    // Only while every store folder is watched; forgotten whole when it passes kLocatedLimit.
    struct Located {
        uint64_t indexVersion = 0;
        bool withBody = false;
        Stored stored;
    };
    std::unordered_map<std::string, Located> located_ GUARDED_BY(accessLock_);
    Stored notLocated_ GUARDED_BY(accessLock_);         // what locate() answers when it keeps nothing
    std::string lastKeyedURL_ GUARDED_BY(accessLock_);  // the URL whose key lastKey_ holds
    std::string lastKey_ GUARDED_BY(accessLock_);
    std::optional<std::string> storagePath_ GUARDED_BY(accessLock_);
    int defaultCachePolicy_ GUARDED_BY(accessLock_) = RevalidateWhenStaleCachePolicy;
    std::shared_ptr<const UseAllowedHook> useAllowedHook_ GUARDED_BY(accessLock_);
    bool shouldRespectCacheControlHeaders_ GUARDED_BY(accessLock_) = true;
};

}  // namespace common::http
