/*
 * Stores HTTP responses as two files per URL under a root path: a property-list headers file and a
 * body file, both named by the MD5 hex of the URL. They live in either a session folder or a
 * permanent folder. Public calls read facts from the request without the lock, then take
 * accessLock_ to find files through index_. The index version lets located_ reuse earlier
 * look-ups, while parsedHeaders_ and keptBodies_ reuse parsed headers and small bodies as long as
 * the file's identity or generation holds. Decisions weigh the request's cache policy bits,
 * revalidation headers and a stored expiry, and storing writes temporary files that are renamed
 * over the old ones.
 */
#include "src/common/http/HttpDownloadCache.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NoDestructor.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpTemporaryFiles.h"

namespace common::http {

using platform::DictRef;
using platform::FileUtil;
using platform::Value;
using platform::net::Url;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSessionStore = "SessionStore";
constexpr const char* kPermanentStore = "PermanentStore";
// The headers file always has this extension, while the body file takes one from the URL's path,
// so the two files of one key differ.
constexpr const char* kHeaderExtension = "cachedheaders";
// Bodies kept in memory after their first answer: each at most 256 KB, 8 MB in all.
constexpr size_t kKeptBodyBytes = size_t{256} * 1024;
// Going over the total clears every kept body at once rather than evicting one (see keepBody).
constexpr size_t kKeptBodiesBytes = size_t{8} * 1024 * 1024;
// URLs whose look-up is kept (see HttpDownloadCache::located_).
constexpr size_t kLocatedLimit = 256;

std::string lowerCase(std::string s) {
    // tolower gets an unsigned char so bytes above 127 are passed as valid values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Header dictionaries use the platform's canonical names; any other spelling is found too.
Value headerValue(const DictRef& headers, std::string_view name) {
    // A null dictionary gives an empty Value, which callers treat as absent because isString() is
    // false.
    if (!headers) return {};
    // The exact name is tried first, then a case-insensitive scan where the first match in entry
    // order wins; for example 'etag' finds a stored 'ETag'.
    if (const Value* v = headers->find(name)) return *v;
    for (const auto& e : headers->entries()) {
        if (e.key.size() == name.size() && std::equal(e.key.begin(), e.key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return e.value;
        }
    }
    return {};
}

void removeHeader(const DictRef& headers, std::string_view name) {
    // Keys are collected first and removed afterwards, so the dictionary is not changed during
    // iteration, and every spelling of the name is removed.
    std::vector<std::string> doomed;
    for (const auto& e : headers->entries()) {
        if (lowerCase(e.key) == lowerCase(std::string(name))) doomed.push_back(e.key);
    }
    for (const auto& k : doomed) headers->remove(k);
}

bool isStorableStatus(int status) {
    // Only these statuses are stored or committed as downloads, so 304, 206 and error responses
    // never are.
    return status == 200 || status == 301 || status == 302 || status == 303 || status == 307;
}

// The length stored headers announce for the body; none when they give no plain decimal one.
std::optional<uint64_t> storedBodyLength(const DictRef& headers) {
    const Value v = headerValue(headers, "Content-Length");
    // More than 18 digits is refused so n * 10 + digit cannot overflow 64 bits; values such as
    // '+5' or '12 ' give none.
    if (!v.isString() || v.str().empty() || v.str().size() > 18) return std::nullopt;
    uint64_t n = 0;
    for (char c : v.str()) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

// The size of the body a response stores: in memory, else in its downloaded file.
std::optional<uint64_t> bodySize(const std::optional<std::string>& body, const std::optional<std::string>& file) {
    // A body held in memory wins over the file; otherwise the size is what FileUtil reports for
    // the downloaded file.
    if (body) return body->size();
    return file ? FileUtil::fileSize(*file) : std::nullopt;
}

const char* storeName(int storagePolicy) {
    // Any policy other than the session one maps to the permanent store.
    return storagePolicy == SessionCacheStoragePolicy ? kSessionStore : kPermanentStore;
}

// A new empty file "<path><suffix>XXXXXX" beside `path`; empty when none can be made. With
// `fdOut` the file stays open there, locked for writing; without, it is closed at once.
std::optional<std::string> makeTemporaryFile(const std::string& path, const char* suffix, platform::UniqueFd* fdOut) {
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively, beside
    // path so a later rename stays in one folder.
    std::string name = path + suffix + "XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    platform::UniqueFd fd(::mkostemp(buf.data(), O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    if (fdOut) {
        (void)HttpTemporaryFiles::lockForWriting(fd.get());
        *fdOut = std::move(fd);
    }
    return std::string(buf.data());
}

// Closes the written temporary file and renames it over `path`, or removes it when anything
// failed (a failed close is a failed write).
bool commitTemporaryFile(platform::UniqueFd& fd, const std::string& tmp, const std::string& path, bool ok) {
    // close runs first and always, so the descriptor is released even when the write already
    // failed.
    if (fd.close() != 0) ok = false;
    // rename replaces the target in one step, and on failure the temporary is unlinked below.
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Temporary file in the same folder, then rename: readers see the old or the new file. No
// fsync: these are cache files, and every store would stall the one network thread.
bool replaceFileWithBytes(const std::string& path, std::string_view bytes) {
    platform::UniqueFd fd;
    auto tmp = makeTemporaryFile(path, ".tmp-", &fd);
    if (!tmp) return false;
    const bool ok = platform::FileUtil::writeAll(fd.get(), bytes);
    return commitTemporaryFile(fd, *tmp, path, ok);
}

bool replaceFileWithCopy(const std::string& path, const std::string& source) {
    const platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return false;
    platform::UniqueFd out;
    auto tmp = makeTemporaryFile(path, ".tmp-", &out);
    if (!tmp) return false;
    // A source that cannot be opened returns before any temporary exists; a failed copy is removed
    // through commitTemporaryFile.
    const bool ok = platform::FileUtil::copyContents(in.get(), out.get());
    return commitTemporaryFile(out, *tmp, path, ok);
}

bool replaceHeaderFile(const std::string& path, const DictRef& headers) {
    std::string xml;
    // A dictionary that will not serialize leaves the old headers file untouched.
    if (!platform::PropertyList::serialize(Value(headers), xml)) return false;
    return replaceFileWithBytes(path, xml);
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // equivalent needs both paths to exist; when either is missing, ec is set and the lexical form
    // decides, so 'a/./b' equals 'a/b'.
    if (fs::equivalent(fs::path(a), fs::path(b), ec)) return true;
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// A decimal number as a scanner reads one: optional sign, digits, fraction, exponent.
std::optional<double> scanDecimal(std::string_view s, size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // start comes after the leading spaces, so strtod gets only the sign and the number.
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // A lone sign or dot gives none, while '.5' counts one digit and is accepted.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is taken only when a digit follows the 'e' and its optional sign, so '3e'
        // and '3e+' both read as 3.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            i = j;
        }
    }
    // strtod parses exactly the span checked above; for example ' 60,private' gives 60.
    return std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
}

// A stored body's bytes, read straight into the string sized from the open file (a cached answer
// copies its body once, from the kernel); empty when the file cannot be read.
std::optional<std::string> readBody(const std::string& path) {
    // fstat on the opened descriptor sizes the string from the very file being read, even if the
    // path is replaced meanwhile.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Directories and other non-regular files give none.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t filled = 0;
    for (;;) {
        // One byte more than the file had: a file that grew meanwhile is read to its end.
        if (filled == bytes.size()) bytes.resize(bytes.size() + std::max<size_t>(bytes.size() / 2, 4096));
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            // An interrupted read is retried, and any other error drops the whole body.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    // Trims the spare bytes that were added for growth.
    bytes.resize(filled);
    return bytes;
}

}  // namespace

// What the cache reads from a request, read before the cache lock is taken.
struct HttpDownloadCache::RequestFacts {
    std::optional<Url> url;
    int cachePolicy = 0;
    int storagePolicy = 0;
    DictRef responseHeaders;
    int status = 0;
    bool hasError = false;
    bool complete = false;
    std::optional<std::string> downloadDestinationPath;
};

// Without withResponse only the URL and the policies are filled; status stays 0 and the headers
// stay null, which the path look-ups do not need.
HttpDownloadCache::RequestFacts HttpDownloadCache::factsOf(HttpRequest& request, bool withResponse) {
    RequestFacts f;
    f.url = request.url();
    f.cachePolicy = request.cachePolicy();
    f.storagePolicy = request.cacheStoragePolicy();
    if (withResponse) {
        f.responseHeaders = request.responseHeaders();
        f.status = request.responseStatusCode();
        f.hasError = request.error() != nullptr;
        f.complete = request.complete();
        f.downloadDestinationPath = request.downloadDestinationPath();
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// Creation and settings

HttpDownloadCache::HttpDownloadCache() = default;
HttpDownloadCache::~HttpDownloadCache() = default;

HttpDownloadCacheRef HttpDownloadCache::create() { return HttpDownloadCacheRef(new HttpDownloadCache()); }

HttpDownloadCacheRef HttpDownloadCache::sharedCache() {
    // Never destroyed: requests on the network thread may still reach it while the process exits.
    static const platform::NoDestructor<HttpDownloadCacheRef> shared([] {
        auto cache = create();
        // The root is a folder in the platform caches directory, and setStoragePath makes it along
        // with its two stores.
        const std::string root = FileUtil::join(platform::Paths::cachesDirectory(), "HttpRequestCache");
        try {
            cache->setStoragePath(root);
        } catch (const platform::Exception& e) {
            // A folder that cannot be made must not end the process: no disk store until a
            // caller sets a root that works.
            platform::logf("[HttpDownloadCache] no disk store: %@", e.reason());
            // setStoragePath sets storagePath_ before makeFolder can throw, so the root is cleared
            // again here.
            dropRoot(*cache);
        }
        return cache;
    }());
    return *shared;
}

// Leaves the cache as it would be with no root, but without emptying any session folder on disk.
void HttpDownloadCache::dropRoot(HttpDownloadCache& cache) {
    platform::MutexLock lock(cache.accessLock_);
    cache.storagePath_.reset();
    cache.index_.reset({});
    cache.keptBodies_.clear();
    cache.keptBodiesBytes_ = 0;
}

namespace {
// Null: FileUtil::createDirectory.
std::atomic<HttpDownloadCache::FolderMaker> downloadCacheFolderMaker{nullptr};
}  // namespace

// Atomic so it can be swapped while another thread makes folders; it takes effect at the next
// makeFolder.
void HttpDownloadCache::setFolderMakerForTesting(FolderMaker maker) { downloadCacheFolderMaker = maker; }

void HttpDownloadCache::setUseAllowedHookForTesting(UseAllowedHook hook) {
    platform::MutexLock lock(accessLock_);
    // Held as a shared_ptr so runUseAllowedHook can copy it under the lock and call it after
    // releasing the lock.
    useAllowedHook_ = hook ? std::make_shared<const UseAllowedHook>(std::move(hook)) : nullptr;
}

void HttpDownloadCache::runUseAllowedHook(const std::optional<Url>& url) {
    std::shared_ptr<const UseAllowedHook> hook;
    {
        platform::MutexLock lock(accessLock_);
        hook = useAllowedHook_;
    }
    // Called outside accessLock_, so the hook may call back into the cache.
    if (hook && url) (*hook)(*url);
}

std::optional<std::string> HttpDownloadCache::storagePath() {
    platform::MutexLock lock(accessLock_);
    return storagePath_;
}

void HttpDownloadCache::setStoragePath(std::optional<std::string> path) {
    platform::MutexLock lock(accessLock_);
    // The previous root's session store is emptied first, so session responses do not carry over
    // to a new root.
    if (storagePath_) clearStore(*storagePath_, kSessionStore);
    index_.reset({});
    keptBodies_.clear();
    keptBodiesBytes_ = 0;
    // The path is set before the folders exist, so if makeFolder throws the path stays set with an
    // empty index_ (sharedCache then calls dropRoot).
    storagePath_ = std::move(path);
    if (!storagePath_) return;
    const std::string root = *storagePath_;
    makeFolder(root);
    makeFolder(FileUtil::join(root, kSessionStore));
    makeFolder(FileUtil::join(root, kPermanentStore));
    // Stores a killed process left half-written.
    HttpTemporaryFiles::removeLeftoverCacheStores(FileUtil::join(root, kPermanentStore));
    // The new root's session store is emptied too, so session files already in that folder are
    // never found.
    clearStore(root, kSessionStore);
    // Built from the files as they are now; kept true from here on by the folders' events.
    index_.reset({FileUtil::join(root, kSessionStore), FileUtil::join(root, kPermanentStore)});
}

void HttpDownloadCache::makeFolder(const std::string& path) {
    const platform::DictRef where = platform::Dictionary::of({{kCacheFolderPathKey, path}});
    // A plain file at the path throws instead of being replaced.
    if (FileUtil::fileExists(path) && !FileUtil::isDirectory(path)) {
        throw platform::Exception(
            kFileExistsAtCachePathException,
            platform::fmt("Cannot create a directory for the cache at '%@', because a file already exists", path),
            where);
    }
    if (!FileUtil::fileExists(path)) {
        const FolderMaker maker = downloadCacheFolderMaker;
        // The maker's result is ignored and the isDirectory check below decides, so a maker that
        // reports success without making the folder still throws.
        if (maker) (void)maker(path, 0700);
        else FileUtil::createDirectory(path, 0700);
        if (!FileUtil::isDirectory(path)) {
            throw platform::Exception(kFailedToCreateCacheDirectoryException,
                                      platform::fmt("Failed to create a directory for the cache at '%@'", path), where);
        }
    }
}

int HttpDownloadCache::defaultCachePolicy() {
    platform::MutexLock lock(accessLock_);
    return defaultCachePolicy_;
}

void HttpDownloadCache::setDefaultCachePolicy(int policy) {
    platform::MutexLock lock(accessLock_);
    // UseDefaultCachePolicy cannot itself be the default, so it is turned into
    // RevalidateWhenStaleCachePolicy.
    defaultCachePolicy_ = policy == UseDefaultCachePolicy ? RevalidateWhenStaleCachePolicy : policy;
}

bool HttpDownloadCache::shouldRespectCacheControlHeaders() {
    platform::MutexLock lock(accessLock_);
    return shouldRespectCacheControlHeaders_;
}

void HttpDownloadCache::setShouldRespectCacheControlHeaders(bool respect) {
    platform::MutexLock lock(accessLock_);
    shouldRespectCacheControlHeaders_ = respect;
}

// ---------------------------------------------------------------------------------------------
// Keys and paths

const std::vector<std::string>& HttpDownloadCache::fileExtensionsToHandleAsHTML() {
    // Never destroyed: the network thread may still name a cache file while the process exits.
    static const platform::NoDestructor<std::vector<std::string>> list(
        std::vector<std::string>{"asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi"});
    return *list;
}

std::optional<std::string> HttpDownloadCache::keyForURL(const Url& url) {
    std::string text = url.absoluteString();
    if (text.empty()) return std::nullopt;
    if (text.back() == '/') text.pop_back();
    return platform::crypto::toHex(platform::crypto::md5(text), true);
}

std::string HttpDownloadCache::bodyFileExtensionForURL(const Url& url) {
    std::string ext = url.pathExtension();
    // A URL with no extension stores its body as .html; script extensions such as 'PHP' match
    // case-insensitively and also map to html, and any other extension is kept as given.
    if (ext.empty()) return "html";
    const auto& html = fileExtensionsToHandleAsHTML();
    if (std::find(html.begin(), html.end(), lowerCase(ext)) != html.end()) return "html";
    return ext;
}

// The key of the URL asked last is kept: a request asks about its URL several times in a row,
// and the digest costs more than the comparison.
const std::string* HttpDownloadCache::keyLocked(const Url& url) {
    accessLock_.assertHeld();
    const std::string& text = url.absoluteString();
    if (text.empty()) return nullptr;
    // An empty lastKey_ means nothing has been hashed yet.
    if (text != lastKeyedURL_ || lastKey_.empty()) {
        // keyForURL cannot give nullopt here, because the same text was checked non-empty above.
        lastKey_ = *keyForURL(url);
        lastKeyedURL_ = text;
    }
    // The pointer refers to a member that the next call for another URL overwrites, so callers
    // copy it before calling again.
    return &lastKey_;
}

std::optional<std::string> HttpDownloadCache::fileNameFor(const Url& url, bool headers) {
    const std::string* key = keyLocked(url);
    if (!key) return std::nullopt;
    return *key + "." + (headers ? std::string(kHeaderExtension) : bodyFileExtensionForURL(url));
}

std::optional<std::string> HttpDownloadCache::storeFolder(int storagePolicy) {
    accessLock_.assertHeld();
    if (!storagePath_) return std::nullopt;
    return FileUtil::join(*storagePath_, storeName(storagePolicy));
}

std::optional<std::string> HttpDownloadCache::pathToFile(const std::string& fileName) {
    platform::MutexLock lock(accessLock_);
    return pathToFileLocked(fileName);
}

std::optional<std::string> HttpDownloadCache::pathToFileLocked(const std::string& fileName) {
    HttpCacheIndex::FileFacts facts;
    // The facts of the match are thrown away, and only the path is returned.
    refreshIndex();
    return findFile(fileName, facts);
}

void HttpDownloadCache::refreshIndex() {
    accessLock_.assertHeld();
    index_.refresh();
}

std::optional<std::string> HttpDownloadCache::findFile(const std::string& fileName, HttpCacheIndex::FileFacts& facts) {
    accessLock_.assertHeld();
    if (!storagePath_) return std::nullopt;
    size_t folder = 0;
    // The session store is searched first, so a response stored in both is answered from its
    // session copy; indexes 0 and 1 follow the order given to index_.reset.
    for (const char* store : {kSessionStore, kPermanentStore}) {
        if (auto found = index_.find(folder++, fileName)) {
            facts = *found;
            return FileUtil::join(FileUtil::join(*storagePath_, store), fileName);
        }
    }
    return std::nullopt;
}

// One look-up of what is stored for a URL: the key worked out once, each file found in the
// index, which also gives its identity (headers) or size (body).
//
// A body file whose size disagrees with the length its stored headers announce (cut short,
// emptied, grown) is no stored body: both files go, so the next load fetches the response again
// or fails as its policy says.
const HttpDownloadCache::Stored& HttpDownloadCache::locate(const Url& url, bool withBody) {
    accessLock_.assertHeld();
    const std::string* key = keyLocked(url);
    // notLocated_ holds answers that are not kept in located_, so the returned reference is valid
    // only until the next locate.
    if (!key || !storagePath_) {
        notLocated_ = Stored{};
        return notLocated_;
    }
    refreshIndex();
    // Only an index that sees every change can tell that nothing changed since.
    if (!index_.watchingAll()) {
        notLocated_ = locateInIndex(url, *key, withBody);
        return notLocated_;
    }
    const uint64_t version = index_.version();
    // A kept look-up is reused only when the index version is unchanged and, if the body is wanted
    // now, the earlier look-up covered it; a headers-only entry is replaced once a body is needed.
    if (auto it = located_.find(url.absoluteString());
        it != located_.end() && it->second.indexVersion == version && (it->second.withBody || !withBody)) {
        return it->second.stored;
    }
    Stored found = locateInIndex(url, *key, withBody);
    // When the map is full, all 256 entries are dropped at once.
    if (located_.size() >= kLocatedLimit) located_.clear();
    Located& kept = located_[url.absoluteString()];
    // The version is read again because locateInIndex may have removed files.
    kept.indexVersion = index_.version();
    kept.withBody = withBody;
    kept.stored = std::move(found);
    return kept.stored;
}

HttpDownloadCache::Stored HttpDownloadCache::locateInIndex(const Url& url, const std::string& key, bool withBody) {
    accessLock_.assertHeld();
    Stored found;
    HttpCacheIndex::FileFacts facts;
    found.headersPath = findFile(key + "." + kHeaderExtension, facts);
    // The headers are read with the facts findFile just filled in, so parsedHeaders_ can reuse a
    // parse of an unchanged file.
    if (found.headersPath) found.headers = readHeaders(*found.headersPath, facts);
    if (!withBody) return found;
    found.bodyPath = findFile(key + "." + bodyFileExtensionForURL(url), facts);
    if (!found.bodyPath) return found;
    found.bodyFacts = facts;
    const std::optional<uint64_t> announced = found.headers ? storedBodyLength(found.headers) : std::nullopt;
    // With no announced length, any size is accepted; otherwise the body must be a regular file of
    // exactly that size, so headers saying 1200 with an 1100-byte file remove both files.
    const bool sizeAgrees = !announced || (facts.regular && facts.size == *announced);
    if (!sizeAgrees) {
        // Unlinks the headers and body files for this URL from both stores.
        removeStoredLocked(url);
        return Stored{};
    }
    return found;
}

std::optional<std::string> HttpDownloadCache::pathToCached(const Url& url, bool headers) {
    // A headers request skips the body check, so a headers path can come back even where the body
    // would fail that check.
    const Stored& stored = locate(url, !headers);
    return headers ? stored.headersPath : stored.bodyPath;
}

std::optional<std::string> HttpDownloadCache::pathToStore(const std::optional<Url>& url, int storagePolicy,
                                                          bool headers) {
    // Builds the path a store writes to, without checking that anything exists there; the folder
    // follows the storage policy.
    if (!url) return std::nullopt;
    auto name = fileNameFor(*url, headers);
    if (!name) return std::nullopt;
    auto folder = storeFolder(storagePolicy);
    if (!folder) return std::nullopt;
    return FileUtil::join(*folder, *name);
}

std::optional<std::string> HttpDownloadCache::pathToCachedResponseDataForURL(const Url& url) {
    platform::MutexLock lock(accessLock_);
    return pathToCached(url, false);
}

std::optional<std::string> HttpDownloadCache::pathToCachedResponseHeadersForURL(const Url& url) {
    platform::MutexLock lock(accessLock_);
    return pathToCached(url, true);
}

std::optional<std::string> HttpDownloadCache::pathToStoreCachedResponseHeadersForRequest(HttpRequest& request) {
    RequestFacts f = factsOf(request, false);
    platform::MutexLock lock(accessLock_);
    return pathToStore(f.url, f.storagePolicy, true);
}

std::optional<std::string> HttpDownloadCache::pathToStoreCachedResponseDataForRequest(HttpRequest& request) {
    RequestFacts f = factsOf(request, false);
    platform::MutexLock lock(accessLock_);
    return pathToStore(f.url, f.storagePolicy, false);
}

// ---------------------------------------------------------------------------------------------
// Reading

DictRef HttpDownloadCache::readHeaders(const std::string& path) {
    // The path is statted first so the parse cache can be checked against the file's current
    // identity, and a missing file gives null.
    const auto facts = HttpCacheIndex::statFile(path);
    return facts ? readHeaders(path, *facts) : nullptr;
}

DictRef HttpDownloadCache::readHeaders(const std::string& path, const HttpCacheIndex::FileFacts& facts) {
    accessLock_.assertHeld();
    if (!facts.regular) return nullptr;
    ParsedHeaders id;
    id.device = facts.device;
    id.inode = facts.inode;
    id.size = facts.size;
    id.mtimeNs = facts.mtimeNs;

    // A cached parse is reused only while device, inode, size and modification time all match, so
    // a file replaced by rename, which gets a new inode, is read again.
    auto it = parsedHeaders_.find(path);
    if (it != parsedHeaders_.end() && it->second.device == id.device && it->second.inode == id.inode &&
        it->second.size == id.size && it->second.mtimeNs == id.mtimeNs) {
        return it->second.headers;
    }
    Value v = platform::PropertyList::readFile(path);
    // Content that is not a dictionary gives null and is not remembered.
    if (!v.isDictionary()) return nullptr;
    // Immutable, so one parsed dictionary can be handed to several threads.
    id.headers = v.dict();
    // Past 256 entries the parse cache is emptied at once.
    if (parsedHeaders_.size() >= 256) parsedHeaders_.clear();
    parsedHeaders_[path] = id;
    return id.headers;
}

DictRef HttpDownloadCache::cachedHeaders(const Url& url) { return locate(url, false).headers; }

DictRef HttpDownloadCache::cachedResponseHeadersForURL(const Url& url) {
    platform::MutexLock lock(accessLock_);
    return cachedHeaders(url);
}

HttpCacheDelegate::CachedResponse HttpDownloadCache::cachedResponseForURL(const Url& url, bool withData) {
    CachedResponse r;
    HttpCacheIndex::FileFacts bodyFacts;
    {
        platform::MutexLock lock(accessLock_);
        const Stored& stored = locate(url, true);
        // responseFrom uses only kept bytes; reading the file waits until the lock is released.
        r = responseFrom(stored, withData);
        bodyFacts = stored.bodyFacts;
    }
    readMissingBody(r, bodyFacts, withData);
    return r;
}

HttpCacheDelegate::CachedResponse HttpDownloadCache::responseFrom(const Stored& stored, bool withData) {
    accessLock_.assertHeld();
    // dataPath is set to the body path even without withData, and data then stays empty.
    CachedResponse r{stored.headers, stored.bodyPath, std::nullopt};
    if (withData && r.headers && r.dataPath) {
        if (auto kept = keptBody(*r.dataPath, stored.bodyFacts)) r.data = *kept;
    }
    return r;
}

void HttpDownloadCache::readMissingBody(CachedResponse& r, const HttpCacheIndex::FileFacts& bodyFacts, bool withData) {
    // Nothing is read when data was not wanted, when headers or body path are missing, or when
    // kept bytes were already found.
    if (!withData || !r.headers || !r.dataPath || r.data) return;
    // As cachedResponseDataForURL, outside the lock; kept for the next answer when small. Should
    // the file have changed since the look-up, its event gives it a new generation, so bytes kept
    // under the old one are never answered.
    r.data = readBody(*r.dataPath);
    if (r.data) {
        platform::MutexLock lock(accessLock_);
        keepBody(*r.dataPath, bodyFacts, *r.data);
    }
}

std::shared_ptr<const std::string> HttpDownloadCache::keptBody(const std::string& path,
                                                               const HttpCacheIndex::FileFacts& facts) {
    accessLock_.assertHeld();
    auto it = keptBodies_.find(path);
    if (it == keptBodies_.end()) return nullptr;
    // Generation 0 never matches, and a stale entry is dropped here with its bytes subtracted from
    // the total.
    if (facts.generation != 0 && it->second.generation == facts.generation) return it->second.bytes;
    keptBodiesBytes_ -= it->second.bytes->size();
    keptBodies_.erase(it);
    return nullptr;
}

void HttpDownloadCache::keepBody(const std::string& path, const HttpCacheIndex::FileFacts& facts,
                                 const std::string& bytes) {
    accessLock_.assertHeld();
    // A 300 KB body, or any body whose file has generation 0, is never kept.
    if (facts.generation == 0 || bytes.size() > kKeptBodyBytes) return;
    // With 7.9 MB kept, adding a 200 KB body would pass 8 MB, so every kept body goes before this
    // one is added.
    if (keptBodiesBytes_ + bytes.size() > kKeptBodiesBytes) {
        keptBodies_.clear();
        keptBodiesBytes_ = 0;
    }
    auto& kept = keptBodies_[path];
    // Replacing the entry for the same path first subtracts its old size, so the total stays the
    // sum of the kept bytes.
    if (kept.bytes) keptBodiesBytes_ -= kept.bytes->size();
    kept.generation = facts.generation;
    kept.bytes = std::make_shared<const std::string>(bytes);
    keptBodiesBytes_ += bytes.size();
}

std::optional<std::string> HttpDownloadCache::cachedResponseDataForURL(const Url& url) {
    // The body is read outside the lock: a body file is only ever replaced whole, by rename.
    auto path = pathToCachedResponseDataForURL(url);
    if (!path) return std::nullopt;
    return readBody(*path);
}

// ---------------------------------------------------------------------------------------------
// Decisions

bool HttpDownloadCache::canUseCachedDataForRequest(HttpRequest& request) {
    RequestFacts f = factsOf(request, true);
    const int policy = f.cachePolicy;
    // SkipCacheReadCachePolicy overrides every other bit, including cache-only.
    if (policy & SkipCacheReadCachePolicy) return false;
    // Cache-only allows use without any look-up, even when nothing is stored.
    bool allowed = policy & CacheOnlyNoLoadCachePolicy;
    if (!allowed && f.url) {
        platform::MutexLock lock(accessLock_);
        allowed = mayUseStored(f, locate(*f.url, true));
    }
    // The hook runs only when use is allowed, and after the lock is released.
    if (allowed) runUseAllowedHook(f.url);
    return allowed;
}

std::optional<HttpCacheDelegate::CachedResponse> HttpDownloadCache::usableCachedResponseForRequest(HttpRequest& request,
                                                                                                   bool withData) {
    RequestFacts f = factsOf(request, true);
    const int policy = f.cachePolicy;
    if (policy & SkipCacheReadCachePolicy) return std::nullopt;
    const bool cacheOnly = policy & CacheOnlyNoLoadCachePolicy;
    // Without a URL, cache-only still answers an empty response rather than none.
    if (!f.url) return cacheOnly ? std::optional<CachedResponse>(CachedResponse{}) : std::nullopt;
    CachedResponse r;
    HttpCacheIndex::FileFacts bodyFacts;
    {
        platform::MutexLock lock(accessLock_);
        const Stored& stored = locate(*f.url, true);
        // Returning here releases the lock through the guard, and the hook is not run for a
        // refused response.
        if (!cacheOnly && !mayUseStored(f, stored)) return std::nullopt;
        r = responseFrom(stored, withData);
        bodyFacts = stored.bodyFacts;
    }
    runUseAllowedHook(f.url);
    readMissingBody(r, bodyFacts, withData);
    return r;
}

bool HttpDownloadCache::mayUseStored(const RequestFacts& f, const Stored& stored) {
    accessLock_.assertHeld();
    const int policy = f.cachePolicy;
    // Every policy needs both the headers and a body file.
    if (!stored.headers || !stored.bodyPath) return false;
    if (policy & PreferCachedCopyCachePolicy) return true;
    // The fallback applies only when the request reports that it is complete.
    if (f.complete && (policy & FallBackToCacheOnFailureCachePolicy)) return true;
    // The bits are checked in this order, so RevalidateWhenStale wins over AlwaysRevalidate, and
    // AlwaysRevalidate refuses while no response headers exist yet.
    if (policy & RevalidateWhenStaleCachePolicy) return isCurrent(f, stored.headers);
    if (policy & AlwaysRevalidateCachePolicy) return f.responseHeaders ? isCurrent(f, stored.headers) : false;
    return false;
}

bool HttpDownloadCache::isCachedDataCurrentForRequest(HttpRequest& request) {
    RequestFacts f = factsOf(request, true);
    platform::MutexLock lock(accessLock_);
    if (!storagePath_ || !f.url) return false;
    const Stored& stored = locate(*f.url, true);
    if (!stored.headers || !stored.bodyPath) return false;
    return isCurrent(f, stored.headers);
}

// Whether the stored copy (whose headers and body were found) is current for the request.
bool HttpDownloadCache::isCurrent(const RequestFacts& f, const DictRef& stored) {
    accessLock_.assertHeld();
    // A 304 confirms the stored copy whatever the headers or expiry say.
    if (f.status == 304) return true;
    // For a complete response, Etag and Last-Modified must both be strings on both sides and be
    // equal, so a response lacking either is not current; before completion this check is skipped.
    if (f.responseHeaders && f.complete) {
        for (const char* name : {"Etag", "Last-Modified"}) {
            Value fresh = headerValue(f.responseHeaders, name);
            Value kept = headerValue(stored, name);
            if (!fresh.isString() || !kept.isString() || fresh.str() != kept.str()) return false;
        }
    }
    if (shouldRespectCacheControlHeaders_) {
        // The stored expiry number is compared with the clock, so a copy stored without one is
        // never current while Cache-Control is respected.
        Value expires = stored->get(kCachedExpiresHeader);
        return expires.isNumber() && expires.doubleValue() >= platform::Clock::now();
    }
    return true;
}

bool HttpDownloadCache::serverAllowsResponseCaching(const DictRef& headers) {
    Value cacheControl = headerValue(headers, "Cache-Control");
    if (cacheControl.isString()) {
        const std::string v = lowerCase(cacheControl.str());
        // The whole lowercased value is compared, so only a header that is exactly 'no-cache' or
        // 'no-store' refuses.
        if (v == "no-cache" || v == "no-store") return false;
    }
    Value pragma = headerValue(headers, "Pragma");
    if (pragma.isString() && lowerCase(pragma.str()) == "no-cache") return false;
    return true;
}

bool HttpDownloadCache::serverAllowsResponseCachingForRequest(HttpRequest& request) {
    return serverAllowsResponseCaching(request.responseHeaders());
}

// ---------------------------------------------------------------------------------------------
// Expiry

std::optional<double> HttpDownloadCache::dateFromRFC1123String(const std::string& text) {
    // A comma selects the pattern with a day name and two colons the one with seconds, giving for
    // example 'EEE, dd MMM yyyy HH:mm:ss z'.
    const bool withDayName = text.find(',') != std::string::npos;
    const bool withSeconds = std::count(text.begin(), text.end(), ':') == 2;
    std::string pattern =
        std::string(withDayName ? "EEE, " : "") + "dd MMM yyyy HH:mm" + (withSeconds ? ":ss" : "") + " z";

    UErrorCode status = U_ZERO_ERROR;
    // en_US_POSIX fixes English month and day names whatever the user's locale is.
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    formatter.setLenient(false);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    const UDate date = formatter.parse(input, position);
    // Parsing is strict and must consume the whole input, so any trailing text fails.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // ICU gives milliseconds, so dividing by 1000 gives seconds on the same scale as Clock::now()
    // + maxAge below.
    return date / 1000.0;
}

std::optional<double> HttpDownloadCache::expiryDateForResponseHeaders(const DictRef& headers, double maxAge) {
    // A maxAge of 0 means the caller gave none, so the header's max-age is used instead; 'public,
    // max-age = 600' gives 600.
    if (maxAge == 0) {
        Value cacheControl = headerValue(headers, "Cache-Control");
        if (cacheControl.isString()) {
            const std::string v = lowerCase(cacheControl.str());
            const size_t at = v.find("max-age");
            if (at != std::string::npos) {
                size_t i = at + 7;
                while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
                // Spaces before '=' are skipped here, and scanDecimal skips the ones after it.
                if (i < v.size() && v[i] == '=') ++i;
                if (auto n = scanDecimal(v, i)) maxAge = *n;
            }
        }
    }
    // A parsed max-age of 0 also falls through to Expires, and without an Expires header there is
    // no expiry.
    if (maxAge == 0) {
        Value expires = headerValue(headers, "Expires");
        if (!expires.isString()) return std::nullopt;
        return dateFromRFC1123String(expires.str());
    }
    // A negative maxAge gives a time already in the past.
    return platform::Clock::now() + maxAge;
}

std::optional<double> HttpDownloadCache::expiryDateForRequest(HttpRequest& request, double maxAge) {
    return expiryDateForResponseHeaders(request.responseHeaders(), maxAge);
}

void HttpDownloadCache::updateExpiryForRequest(HttpRequest& request, double maxAge) {
    RequestFacts f = factsOf(request, true);
    const auto expiry = expiryDateForResponseHeaders(f.responseHeaders, maxAge);
    // Under the lock, so a store running at the same time cannot be undone by this rewrite.
    platform::MutexLock lock(accessLock_);
    auto path = pathToStore(f.url, f.storagePolicy, true);
    if (!path) return;
    DictRef headers = readHeaders(*path);
    // A missing headers file or no expiry leaves the file untouched; a mutable copy is needed
    // because parsed dictionaries are shared.
    if (!headers || !expiry) return;
    DictRef updated = headers->mutableCopy();
    updated->set(kCachedExpiresHeader, Value(*expiry));
    replaceHeaderFile(*path, updated);
}

// ---------------------------------------------------------------------------------------------
// Storing and removing

void HttpDownloadCache::storeResponseForRequest(HttpRequest& request, double maxAge) {
    RequestFacts f = factsOf(request, true);
    // Errors, missing headers and SkipCacheWriteCachePolicy store nothing; the Cache-Control check
    // below uses the locking getter before this function takes the lock.
    if (f.hasError || !f.responseHeaders || (f.cachePolicy & SkipCacheWriteCachePolicy)) return;
    if (!isStorableStatus(f.status)) return;
    if (shouldRespectCacheControlHeaders() && !serverAllowsResponseCaching(f.responseHeaders)) return;

    const std::optional<std::string> body = request.responseData();
    DictRef headers = f.responseHeaders->mutableCopy();
    // The body file holds the inflated bytes, and the stored length is theirs.
    if (request.isResponseCompressed()) {
        removeHeader(headers, "Content-Encoding");
        removeHeader(headers, "Content-Length");
        // A 4 KB gzip body that inflates to 20480 bytes is stored with Content-Length 20480, so
        // locateInIndex accepts its file.
        if (auto size = bodySize(body, f.downloadDestinationPath))
            headers->set("Content-Length", Value(std::to_string(*size)));
    }
    if (auto expiry = expiryDateForResponseHeaders(f.responseHeaders, maxAge)) {
        headers->set(kCachedExpiresHeader, Value(*expiry));
    }
    // The original status code is stored alongside the headers.
    headers->set(kCachedStatusCodeHeader, Value(f.status));

    platform::MutexLock lock(accessLock_);
    auto headerPath = pathToStore(f.url, f.storagePolicy, true);
    auto bodyPath = pathToStore(f.url, f.storagePolicy, false);
    // Without a root or a URL key, nothing is stored.
    if (!headerPath || !bodyPath) return;

    // A failed write leaves no file behind that could pair with the other half of an older
    // response.
    if (!replaceHeaderFile(*headerPath, headers)) ::unlink(headerPath->c_str());
    if (body) {
        if (!replaceFileWithBytes(*bodyPath, *body)) ::unlink(bodyPath->c_str());
    } else if (f.downloadDestinationPath) {
        // A download already written into the body path is kept as it is; otherwise its file is
        // copied in.
        if (!samePath(*f.downloadDestinationPath, *bodyPath) &&
            !replaceFileWithCopy(*bodyPath, *f.downloadDestinationPath)) {
            ::unlink(bodyPath->c_str());
        }
    } else {
        // No body to be had (a gzip body that does not inflate).
        ::unlink(bodyPath->c_str());
    }
}

void HttpDownloadCache::removeCachedDataForRequest(HttpRequest& request) {
    if (auto url = request.url()) removeCachedDataForURL(*url);
}

void HttpDownloadCache::removeCachedDataForURL(const Url& url) {
    platform::MutexLock lock(accessLock_);
    removeStoredLocked(url);
}

void HttpDownloadCache::removeStoredLocked(const Url& url) {
    accessLock_.assertHeld();
    if (!storagePath_) return;
    for (bool headers : {true, false}) {
        auto name = fileNameFor(url, headers);
        // A URL with no key returns before anything is unlinked, and unlink errors such as a
        // missing file are ignored.
        if (!name) return;
        for (const char* store : {kSessionStore, kPermanentStore}) {
            ::unlink(FileUtil::join(FileUtil::join(*storagePath_, store), *name).c_str());
        }
    }
}

void HttpDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) {
    platform::MutexLock lock(accessLock_);
    if (!storagePath_) return;
    // Kept bodies from both stores are dropped, whichever store is being cleared.
    keptBodies_.clear();
    keptBodiesBytes_ = 0;
    clearStore(*storagePath_, storeName(storagePolicy));
}

void HttpDownloadCache::clearStore(const std::string& root, const char* folder) {
    const std::string dir = FileUtil::join(root, folder);
    if (!FileUtil::isDirectory(dir)) return;
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // Every entry is listed before any is removed, so deleting does not disturb the iteration.
    for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) {
        throw platform::Exception(kFailedToTraverseCacheDirectoryException,
                                  platform::fmt("Listing cache directory failed at path '%@'", dir));
    }
    for (const auto& entry : entries) {
        // Subfolders are removed recursively, and the first failure throws with the folder's path,
        // leaving the later entries in place.
        fs::remove_all(entry, ec);
        if (ec) {
            throw platform::Exception(kFailedToRemoveCacheFileException,
                                      platform::fmt("Failed to remove cached data at path '%@'", dir));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Downloads into the cache

std::optional<std::string> HttpDownloadCache::temporaryPathForDownloadDestination(HttpRequest& request) {
    const auto destination = request.downloadDestinationPath();
    if (!destination) return std::nullopt;
    const std::string folder = FileUtil::deletingLastPathComponent(*destination);
    platform::MutexLock lock(accessLock_);
    if (!storagePath_) return std::nullopt;
    bool inStore = false;
    for (const char* store : {kSessionStore, kPermanentStore}) {
        // Only a destination directly inside one of the two stores gets a temporary file.
        if (samePath(folder, FileUtil::join(*storagePath_, store))) inStore = true;
    }
    if (!inStore) return std::nullopt;
    // The empty temporary is closed at once, but its unique name is taken, so two downloads never
    // share one.
    return makeTemporaryFile(*destination, ".download-", nullptr);
}

bool HttpDownloadCache::commitDownloadForRequest(HttpRequest& request, const std::string& temporaryPath,
                                                 bool bodyWritten) {
    RequestFacts f = factsOf(request, true);
    platform::MutexLock lock(accessLock_);
    // The rename runs only when the body was written, there is no error, a destination is set and
    // the status is storable; otherwise, and after a failed rename, the temporary is unlinked and
    // false is returned.
    if (bodyWritten && !f.hasError && f.downloadDestinationPath && isStorableStatus(f.status) &&
        ::rename(temporaryPath.c_str(), f.downloadDestinationPath->c_str()) == 0) {
        return true;
    }
    ::unlink(temporaryPath.c_str());
    return false;
}

}  // namespace common::http
