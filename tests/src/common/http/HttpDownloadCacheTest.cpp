// The download cache on its own: requests are built through HttpRequest's public setters as
// they stand when the response headers (or the whole response) have arrived.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/network/Url.h"
#include "src/common/http/HttpDownloadCache.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "src/common/utils/GzipCompressor.h"
#include "tests/src/common/http/HttpRequestTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RunLoopPump.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualClock.h"

namespace {

using common::http::HttpDownloadCache;
using common::http::HttpDownloadCacheRef;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::DictRef;
using platform::FileUtil;
using platform::Value;
using platform::net::Url;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Starting time of the virtual clock. Stored expiries are checked as this value plus a lifetime in
// seconds, e.g. max-age=60 stored at once gives kNow + 60.
constexpr double kNow = 1700000000.0;
// The URL most tests store. Its path ends in .jpg, so body files get the jpg extension, and its
// key is the file name the tests spell out.
const char* const kPicture = "http://a.test/img/logo.jpg";

// Dereferences the parse result without a check, so it is used only with URL texts that parse.
Url u(const std::string& text) { return *Url::parse(text); }

// Each header pair becomes a string Value in a new dictionary, which is how HttpRequest receives
// response headers here.
DictRef headerDict(const Headers& headers) {
    DictRef d = platform::Dictionary::make();
    for (const auto& [k, v] : headers) d->set(k, Value(v));
    return d;
}

// A request as it stands before anything was received.
HttpRequestRef request(const std::string& url, int policy, int storage = 1) {
    // Uses setters only and sends nothing. Storage 1 puts files in PermanentStore and storage 0
    // puts them in SessionStore, as the file naming test shows.
    HttpRequestRef r = HttpRequest::requestWithURL(u(url));
    r->setCachePolicy(policy);
    r->setCacheStoragePolicy(storage);
    return r;
}

// A request whose response headers (and, when complete, body) have arrived.
HttpRequestRef answered(const std::string& url, int policy, int status, const Headers& headers,
                        std::optional<std::string> body = "BODY", bool complete = true, int storage = 1) {
    // Status and headers are set before the body. A nullopt body leaves the raw data unset so a
    // download file can supply it, and complete=false models headers that arrived before the body.
    HttpRequestRef r = request(url, policy, storage);
    r->setResponseStatusCode(status);
    r->setResponseHeaders(headerDict(headers));
    // The body is handed over as a shared string, the form setRawResponseData takes.
    if (body) r->setRawResponseData(std::make_shared<std::string>(*body));
    // Whether the request is complete decides, among other things, if stored validators are
    // compared, as the validator test shows.
    r->setComplete(complete);
    return r;
}

// The read's result is ignored, so a missing or unreadable file reads as an empty string.
std::string readText(const std::string& path) {
    std::string s;
    FileUtil::readFile(path, s);
    return s;
}

// Each test gets a fresh cache and a root folder that does not exist yet, so setStoragePath has to
// create the root and its store folders.
class DownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is a child of a new temporary folder, never the temporary folder itself, so
        // creating it is part of what is exercised.
        root = tvapp::test::makeTempDir("cache") + "/root";
        cache = HttpDownloadCache::create();
        cache->setStoragePath(root);
    }

    // Stores a 200 for the URL through the cache's own storing step.
    void storeOk(const std::string& url, const Headers& headers, const std::string& body = "BODY", int storage = 1) {
        // Policy 16, status 200, a complete body and a maxAge of 0. The stored expiry therefore
        // comes from the given headers alone.
        cache->storeResponseForRequest(*answered(url, 16, 200, headers, body, true, storage), 0);
    }

    std::vector<std::string> files(const char* store) const {
        // Lists one store folder under the root. Tests count or compare these names to check that
        // no temporary or stray files remain.
        return FileUtil::listDirectory(FileUtil::join(root, store));
    }

    // Reads the stored header property list straight from disk instead of through the cache's own
    // reading. It gives nullptr when the cache knows no header path for the URL.
    DictRef headerFile(const std::string& url) {
        auto path = cache->pathToCachedResponseHeadersForURL(u(url));
        if (!path) return nullptr;
        return platform::PropertyList::readFile(*path).dict();
    }

    // Declared before the cache and built before SetUp runs. clock.advance moves the time every
    // cache in the test compares expiries against.
    tvapp::test::VirtualClock clock{kNow};
    std::string root;
    HttpDownloadCacheRef cache;
};

// ---------------------------------------------------------------------------------------------
// Keys and file names

TEST(DownloadCacheKeys, KeyIsUpperCaseMd5OfTheUrlLessOneTrailingSlash) {
    // Keys are compared in upper case. With or without one trailing slash a URL gives the same
    // key, and only one slash is removed, as the double-slash row's comment states.
    struct Case {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://www.example.com", "847310EB455F9AE37CB56962213C491D"},
        {"http://www.example.com/", "847310EB455F9AE37CB56962213C491D"},
        {"http://a.test/img/logo.jpg", "A4CB89203D719E24E72851201664FA8F"},
        {"http://a.test/dir//", "A923B0293D984B32CDBB9981648CA10A"},  // MD5 of "http://a.test/dir/"
    };
    // keyForURL returns an optional, which the file naming test dereferences.
    for (const auto& c : cases) EXPECT_EQ(HttpDownloadCache::keyForURL(u(c.url)), c.key) << c.url;
}

// The last path component's extension is kept in its own case. Server-script extensions (matched
// in any case), no extension, or a dot only in a folder name give html, and a query string is
// ignored.
TEST(DownloadCacheKeys, BodyExtensionTable) {
    struct Case {
        const char* url;
        const char* ext;
    } cases[] = {
        {"http://a.test/x.jpg", "jpg"},
        {"http://a.test/x.JPG", "JPG"},
        {"http://a.test/index.php", "html"},
        {"http://a.test/a.ASPX", "html"},
        {"http://a.test/run.cgi?x=1", "html"},
        {"http://a.test/", "html"},
        {"http://a.test", "html"},
        {"http://a.test/readme", "html"},
        {"http://a.test/a.tar.gz", "gz"},
        {"http://a.test/p.png?name=x.jpg", "png"},
        {"http://a.test/dir.d/file", "html"},
        {"http://a.test/x.Py", "html"},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpDownloadCache::bodyFileExtensionForURL(u(c.url)), c.ext) << c.url;
    // The list of HTML-handled extensions is pinned in this exact order.
    EXPECT_EQ(HttpDownloadCache::fileExtensionsToHandleAsHTML(),
              (std::vector<std::string>{"asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi"}));
}

TEST_F(DownloadCacheTest, FilesAreNamedByKeyInTheRequestsStore) {
    // The trailing slash makes no difference to the key, and .php maps to the html extension.
    // Storage 1 writes into PermanentStore.
    storeOk("http://a.test/index.php/", {{"Content-Type", "text/html"}}, "page", 1);
    // Storage 0 writes the picture into SessionStore.
    storeOk(kPicture, {{"Content-Type", "image/jpeg"}}, "jpeg", 0);
    const std::string pageKey = *HttpDownloadCache::keyForURL(u("http://a.test/index.php"));
    EXPECT_EQ(files("PermanentStore"), (std::vector<std::string>{pageKey + ".cachedheaders", pageKey + ".html"}));
    EXPECT_EQ(files("SessionStore"), (std::vector<std::string>{"A4CB89203D719E24E72851201664FA8F.cachedheaders",
                                                               "A4CB89203D719E24E72851201664FA8F.jpg"}));
    // Paths for storing follow the request's own storage policy, not where a copy already is. With
    // storage 1 they point into PermanentStore even though the picture sits in SessionStore.
    auto r = request(kPicture, 16, 1);
    EXPECT_EQ(cache->pathToStoreCachedResponseDataForRequest(*r),
              root + "/PermanentStore/A4CB89203D719E24E72851201664FA8F.jpg");
    EXPECT_EQ(cache->pathToStoreCachedResponseHeadersForRequest(*r),
              root + "/PermanentStore/A4CB89203D719E24E72851201664FA8F.cachedheaders");
    // Found in the session store, where it was put.
    EXPECT_EQ(cache->pathToCachedResponseDataForURL(u(kPicture)),
              root + "/SessionStore/A4CB89203D719E24E72851201664FA8F.jpg");
    // Looked up without the slash, the page is still found because both spellings share one key.
    EXPECT_EQ(cache->cachedResponseDataForURL(u("http://a.test/index.php")), "page");
}

// The same URL is stored in both stores; every read must prefer the session copy, headers
// included.
TEST_F(DownloadCacheTest, TheSessionStoreIsReadFirst) {
    storeOk(kPicture, {{"Etag", "\"p\""}}, "permanent", 1);
    storeOk(kPicture, {{"Etag", "\"s\""}}, "session", 0);
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "session");
    EXPECT_EQ(headerFile(kPicture)->get("Etag").str(), "\"s\"");
    // pathToFile finds a file by name in the stores, the session one first, and gives nullopt when
    // no store holds it.
    EXPECT_EQ(cache->pathToFile("A4CB89203D719E24E72851201664FA8F.jpg"),
              root + "/SessionStore/A4CB89203D719E24E72851201664FA8F.jpg");
    EXPECT_EQ(cache->pathToFile("nothing.jpg"), std::nullopt);

    // Removing a URL deletes its files from both stores, and both reads then report nothing.
    cache->removeCachedDataForURL(u(kPicture));
    EXPECT_TRUE(files("SessionStore").empty());
    EXPECT_TRUE(files("PermanentStore").empty());
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), std::nullopt);
    EXPECT_EQ(cache->cachedResponseHeadersForURL(u(kPicture)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Storing

TEST_F(DownloadCacheTest, HeaderFileHoldsTheResponseHeadersExpiryAndStatus) {
    // The header file keeps the response headers and adds two entries of the cache's own: the
    // expiry as a double and the status as an integer.
    storeOk(kPicture, {{"Content-Type", "image/jpeg"}, {"Etag", "\"v1\""}, {"Cache-Control", "max-age=60"}}, "jpeg");
    DictRef h = headerFile(kPicture);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->get("Content-Type").str(), "image/jpeg");
    EXPECT_EQ(h->get("Etag").str(), "\"v1\"");
    Value expires = h->get("X-HttpRequest-Expires");
    ASSERT_TRUE(expires.isNumber());
    EXPECT_EQ(expires.numberKind(), platform::NumberKind::Double);
    EXPECT_DOUBLE_EQ(expires.doubleValue(), kNow + 60);
    Value status = h->get("X-HttpRequest-Response-Status-Code");
    ASSERT_TRUE(status.isNumber());
    EXPECT_EQ(status.numberKind(), platform::NumberKind::LongLong);
    EXPECT_EQ(status.intValue(), 200);
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "jpeg");

    // Without any expiry the entry is left out; a later response replaces the pair.
    storeOk(kPicture, {{"Content-Type", "image/png"}}, "png");
    h = headerFile(kPicture);
    EXPECT_FALSE(h->has("X-HttpRequest-Expires"));
    EXPECT_FALSE(h->has("Etag"));
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "png");
}

TEST_F(DownloadCacheTest, CompressedResponsesAreStoredInflatedWithoutContentEncoding) {
    // Builds gzip bytes so the stored body can be checked against the original text.
    auto gz = common::utils::HttpDataCompressor::compressData("inflated body", nullptr);
    ASSERT_TRUE(gz);
    auto r = answered(kPicture, 16, 200, {{"Content-Encoding", "gzip"}, {"Content-Type", "text/plain"}}, *gz);
    cache->storeResponseForRequest(*r, 0);
    // The body is kept inflated and Content-Encoding is dropped from the header file, so a later
    // reader never tries to inflate plain bytes.
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "inflated body");
    DictRef h = headerFile(kPicture);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->has("Content-Encoding"));
    EXPECT_EQ(h->get("Content-Type").str(), "text/plain");

    // A body that does not inflate leaves no older body behind the new headers.
    auto broken = answered(kPicture, 16, 200, {{"Content-Encoding", "gzip"}, {"Etag", "2"}}, "not gzip");
    ASSERT_EQ(broken->responseData(), std::nullopt);
    // The new headers are written but no body is. The earlier body is removed, so the stored pair
    // is not usable.
    cache->storeResponseForRequest(*broken, 0);
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), std::nullopt);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
}

// Which responses are stored: 200 and the redirects 301, 302, 303 and 307 are, other statuses are
// not. no-store or no-cache refuse storing in any letter case, but only as the whole header value,
// and only while Cache-Control is respected. Adding 2 to the policy, or an error, prevents the
// write.
TEST_F(DownloadCacheTest, StoringRulesAndRefusals) {
    struct Case {
        const char* what;
        int status;
        Headers headers;
        int policy;
        bool withError;
        bool respect;
        bool stored;
    } cases[] = {
        {"200", 200, {}, 16, false, true, true},
        {"301", 301, {{"Location", "/x"}}, 16, false, true, true},
        {"302", 302, {{"Location", "/x"}}, 16, false, true, true},
        {"303", 303, {{"Location", "/x"}}, 16, false, true, true},
        {"307", 307, {{"Location", "/x"}}, 16, false, true, true},
        {"201", 201, {}, 16, false, true, false},
        {"206", 206, {}, 16, false, true, false},
        {"304", 304, {}, 16, false, true, false},
        {"404", 404, {}, 16, false, true, false},
        {"500", 500, {}, 16, false, true, false},
        {"no-store", 200, {{"Cache-Control", "no-store"}}, 16, false, true, false},
        {"no-cache", 200, {{"Cache-Control", "No-Cache"}}, 16, false, true, false},
        {"pragma", 200, {{"Pragma", "NO-CACHE"}}, 16, false, true, false},
        {"whole value only", 200, {{"Cache-Control", "private, no-store"}}, 16, false, true, true},
        {"not respected", 200, {{"Cache-Control", "no-store"}}, 16, false, false, true},
        {"skip write", 200, {}, 16 | 2, false, true, false},
        {"error", 200, {}, 16, true, true, false},
    };
    for (const auto& c : cases) {
        // Emptied before each row so the store's state reflects only that row.
        cache->clearCachedResponsesForStoragePolicy(1);
        // Set on every row because a previous row may have turned respect off.
        cache->setShouldRespectCacheControlHeaders(c.respect);
        auto r = answered(kPicture, c.policy, c.status, c.headers);
        // An error on the request is enough to refuse storing, whatever the status.
        if (c.withError) r->setError(platform::Error::make("HttpRequestErrorDomain", 1));
        cache->storeResponseForRequest(*r, 0);
        // Storing is judged by whether PermanentStore holds any file afterwards.
        EXPECT_EQ(!files("PermanentStore").empty(), c.stored) << c.what;
        if (c.stored) {
            // The stored status is the response's own, so a redirect is kept with its code.
            EXPECT_EQ(headerFile(kPicture)->get("X-HttpRequest-Response-Status-Code").intValue(), c.status) << c.what;
        }
    }
    // No response headers at all.
    auto bare = request(kPicture, 16);
    bare->setResponseStatusCode(200);
    bare->setRawResponseData(std::make_shared<std::string>("x"));
    cache->storeResponseForRequest(*bare, 0);
    EXPECT_TRUE(files("PermanentStore").empty());
    EXPECT_TRUE(HttpDownloadCache::serverAllowsResponseCachingForRequest(*bare));
}

TEST_F(DownloadCacheTest, DownloadedBodiesAreCopiedUnlessAlreadyInPlace) {
    // Downloaded elsewhere: copied into the cache, the download stays.
    const std::string elsewhere = tvapp::test::makeTempDir("dl") + "/file.bin";
    ASSERT_TRUE(FileUtil::writeFileAtomically(elsewhere, "downloaded"));
    // No body in memory, so the body must come from the download destination file.
    auto r = answered(kPicture, 16, 200, {}, std::nullopt);
    r->setDownloadDestinationPath(elsewhere);
    cache->storeResponseForRequest(*r, 0);
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "downloaded");
    // The download is copied, not moved: the original file keeps its bytes.
    EXPECT_EQ(readText(elsewhere), "downloaded");

    // Downloaded into the body file itself: nothing more is written.
    auto direct = answered(kPicture, 16, 200, {{"Etag", "2"}}, std::nullopt);
    // The destination is the cache's own body file, written before storing as a finished download
    // would be.
    const std::string bodyPath = *cache->pathToStoreCachedResponseDataForRequest(*direct);
    direct->setDownloadDestinationPath(bodyPath);
    ASSERT_TRUE(FileUtil::writeFileAtomically(bodyPath, "in place"));
    cache->storeResponseForRequest(*direct, 0);
    EXPECT_EQ(readText(bodyPath), "in place");
    // Only the header file is replaced; the body file is left as it was downloaded.
    EXPECT_EQ(headerFile(kPicture)->get("Etag").str(), "2");

    // A download that never reached its file leaves no older body behind the new headers.
    auto lost = answered(kPicture, 16, 200, {{"Etag", "3"}}, std::nullopt);
    // The destination file never exists, so the body is missing.
    lost->setDownloadDestinationPath(elsewhere + ".missing");
    cache->storeResponseForRequest(*lost, 0);
    // New headers are written without a body, and the earlier body is removed with nothing left to
    // pair with them.
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), std::nullopt);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
    EXPECT_EQ(files("PermanentStore").size(), 1u);  // only the header file
}

// ---------------------------------------------------------------------------------------------
// Decisions

enum class Store { Empty, Fresh, Stale };
// How far the request got when the cache is asked: not yet sent, a 200's headers without the body,
// a 304's headers without a body, or complete with an error.
enum class Stage { BeforeSending, HeadersOk, Headers304, Failed };

// Each row gives canUseCachedDataForRequest's expected answer for an empty, a fresh and a stale
// store. The table shows, for example, that 32 answers even with nothing stored, 16 takes fresh or
// stale copies, and adding 1 turns 16 or 32 off before sending.
TEST_F(DownloadCacheTest, PolicyTable) {
    struct Case {
        int policy;
        bool empty, fresh, stale;
    };
    struct StageCases {
        Stage stage;
        std::vector<Case> cases;
    } table[] = {
        {Stage::BeforeSending,
         {
             {0, false, false, false},
             {1, false, false, false},
             {1 | 16, false, false, false},
             {1 | 32, false, false, false},
             {2, false, false, false},
             {4, false, true, false},
             {8, false, false, false},
             {16, false, true, true},
             {32, true, true, true},
             {64, false, false, false},
             {4 | 64, false, true, false},
         }},
        // A 200 has arrived, the body not yet: under 8 a copy that is still fresh answers.
        {Stage::HeadersOk,
         {
             {4, false, true, false},
             {8, false, true, false},
             {16, false, true, true},
             {64, false, false, false},
         }},
        {Stage::Headers304,
         {
             {4, false, true, true},
             {8, false, true, true},
             {1 | 8, false, false, false},
         }},
        // The load failed (complete, with an error).
        {Stage::Failed,
         {
             {64, false, true, true},
             {4 | 64, false, true, true},
             {4, false, true, false},
             {1 | 64, false, false, false},
         }},
    };
    // The store state is the outer loop, so every stage and row is checked against the same files
    // before the store is rebuilt.
    for (Store store : {Store::Empty, Store::Fresh, Store::Stale}) {
        cache->clearCachedResponsesForStoragePolicy(1);
        // Stored at kNow with max-age=60, so the copy is fresh for the whole loop, since the clock
        // does not move here.
        if (store == Store::Fresh) storeOk(kPicture, {{"Cache-Control", "max-age=60"}, {"Etag", "\"v1\""}});
        // An Expires long before kNow makes the copy stale from the start.
        if (store == Store::Stale)
            storeOk(kPicture, {{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Etag", "\"v1\""}});
        for (const auto& stage : table) {
            for (const auto& c : stage.cases) {
                HttpRequestRef r;
                switch (stage.stage) {
                    case Stage::BeforeSending: r = request(kPicture, c.policy); break;
                    case Stage::HeadersOk:
                        // An incomplete 200 with a different Etag. Validators are not compared
                        // before the body is complete, so the new Etag alone does not rule the
                        // copy out.
                        r = answered(kPicture, c.policy, 200, {{"Etag", "\"v2\""}}, "", false);
                        break;
                    case Stage::Headers304: r = answered(kPicture, c.policy, 304, {}, "", false); break;
                    case Stage::Failed:
                        r = request(kPicture, c.policy);
                        // Failed is modelled as complete with an error and no response, which is
                        // what lets 64 fall back on a stored copy.
                        r->setError(platform::Error::make("HttpRequestErrorDomain", 1));
                        r->setComplete(true);
                        break;
                }
                // Picks the expected column for the current store state.
                const bool expected = store == Store::Empty ? c.empty : store == Store::Fresh ? c.fresh : c.stale;
                const std::string which = "policy " + std::to_string(c.policy) + " stage " +
                                          std::to_string(static_cast<int>(stage.stage)) + " store " +
                                          std::to_string(static_cast<int>(store));
                EXPECT_EQ(cache->canUseCachedDataForRequest(*r), expected) << which;
                // The decision taken with the response, in one look-up, is the same decision.
                const auto usable = cache->usableCachedResponseForRequest(*r, true);
                ASSERT_EQ(usable.has_value(), expected) << which;
                if (!usable) continue;
                // Under 32 with an empty store the answer is usable yet carries neither headers
                // nor data.
                EXPECT_EQ(usable->headers != nullptr, store != Store::Empty) << which;
                EXPECT_EQ(usable->data.has_value(), store != Store::Empty) << which;
            }
        }
    }
}

TEST_F(DownloadCacheTest, FreshUntilTheExpiryMomentInclusive) {
    // Spaces around the equals sign and an upper-case name are still read as max-age 30.
    storeOk(kPicture, {{"Cache-Control", "public, MAX-AGE = 30"}});
    auto r = request(kPicture, 4);
    EXPECT_TRUE(cache->isCachedDataCurrentForRequest(*r));
    clock.advance(30);
    // Exactly at kNow + 30 the copy is still current: the expiry moment itself counts as fresh.
    EXPECT_TRUE(cache->isCachedDataCurrentForRequest(*r));
    clock.advance(0.5);
    // Half a second later it is no longer current, yet 16 still uses the now stale copy.
    EXPECT_FALSE(cache->isCachedDataCurrentForRequest(*r));
    EXPECT_TRUE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
    // Without respect for the response's headers nothing expires.
    cache->setShouldRespectCacheControlHeaders(false);
    // With the response headers not respected, the stored expiry is ignored and nothing is ever
    // stale.
    EXPECT_TRUE(cache->isCachedDataCurrentForRequest(*r));
}

TEST_F(DownloadCacheTest, ValidatorsOfACompleteResponseMustMatchTheStoredOnes) {
    // The stored copy has an Etag and a Last-Modified; a complete response must match both to keep
    // it current.
    storeOk(kPicture,
            {{"Cache-Control", "max-age=60"}, {"Etag", "\"v1\""}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}});
    struct Case {
        const char* what;
        Headers headers;
        bool current;
    } cases[] = {
        {"both equal", {{"Etag", "\"v1\""}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}, true},
        {"any spelling of the name", {{"ETag", "\"v1\""}, {"last-modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}, true},
        {"other etag", {{"Etag", "\"v2\""}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}, false},
        {"no etag", {{"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}}, false},
        {"no last-modified", {{"Etag", "\"v1\""}}, false},
    };
    for (const auto& c : cases) {
        // Header names match in any letter case. A different Etag, or a missing Etag or
        // Last-Modified, makes the stored copy not current.
        EXPECT_EQ(cache->isCachedDataCurrentForRequest(*answered(kPicture, 4, 200, c.headers, "x", true)), c.current)
            << c.what;
        // Before the body is complete the validators are not compared.
        EXPECT_TRUE(cache->isCachedDataCurrentForRequest(*answered(kPicture, 4, 200, c.headers, "x", false))) << c.what;
    }
}

TEST_F(DownloadCacheTest, HeaderFileWithoutBodyOrBodyWithoutHeaderFileIsNothingStored) {
    storeOk(kPicture, {{"Cache-Control", "max-age=60"}});
    const std::string body = *cache->pathToCachedResponseDataForURL(u(kPicture));
    const std::string head = *cache->pathToCachedResponseHeadersForURL(u(kPicture));

    // With the body file gone, the header file alone counts as nothing stored, both for use and
    // for freshness.
    ASSERT_EQ(::unlink(body.c_str()), 0);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
    EXPECT_FALSE(cache->isCachedDataCurrentForRequest(*request(kPicture, 4)));

    ASSERT_TRUE(FileUtil::writeFileAtomically(body, "orphan"));
    // A body without its header file is unusable for requests, yet reading the body by URL still
    // returns it.
    ASSERT_EQ(::unlink(head.c_str()), 0);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "orphan");

    // An unreadable header file counts as none.
    ASSERT_TRUE(FileUtil::writeFileAtomically(head, "<plist><dict><key>x"));
    EXPECT_EQ(cache->cachedResponseHeadersForURL(u(kPicture)), nullptr);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
}

// The cache knows its files from memory, so what others do to them must show at once: a second
// cache on the same root (another process) storing and removing, and a cache made over a root
// that already holds answers (a new launch) finding them.
TEST_F(DownloadCacheTest, AnswersStayTrueWithWhatOthersDoToTheFiles) {
    // A second cache on the same root stands for another process working on the same files.
    auto other = HttpDownloadCache::create();
    other->setStoragePath(root);
    const auto usable = [](const HttpDownloadCacheRef& c) {
        return c->canUseCachedDataForRequest(*request(kPicture, 16));
    };
    EXPECT_FALSE(usable(cache));

    // Stored by the other cache only. The first cache must still see it at once, though the first
    // cache never wrote it.
    other->storeResponseForRequest(*answered(kPicture, 16, 200, {{"Content-Length", "4"}}, "BODY"), 0);
    EXPECT_TRUE(usable(cache));
    EXPECT_EQ(cache->cachedResponseForURL(u(kPicture), true).data, "BODY");

    // Replaced by the other cache with a new Etag and body. The first cache must answer with the
    // new pair, not a version it kept.
    other->storeResponseForRequest(*answered(kPicture, 16, 200, {{"Content-Length", "5"}, {"Etag", "\"2\""}}, "BODY2"),
                                   0);
    const auto second = cache->cachedResponseForURL(u(kPicture), true);
    ASSERT_NE(second.headers, nullptr);
    EXPECT_EQ(second.headers->get("Etag").str(), "\"2\"");
    EXPECT_EQ(second.data, "BODY2");

    // A cache made over a root that already holds files finds them without storing anything
    // itself.
    auto relaunched = HttpDownloadCache::create();
    relaunched->setStoragePath(root);
    EXPECT_TRUE(usable(relaunched));
    EXPECT_EQ(relaunched->cachedResponseForURL(u(kPicture), true).data, "BODY2");

    // A removal by one cache shows at once in every other cache on the root.
    other->removeCachedDataForURL(u(kPicture));
    EXPECT_FALSE(usable(cache));
    EXPECT_FALSE(usable(relaunched));
    EXPECT_FALSE(cache->pathToCachedResponseDataForURL(u(kPicture)));
}

// A store folder removed and made again can no longer be watched: look-ups in it ask the files
// again each time, so what is done to them is still seen at once.
TEST_F(DownloadCacheTest, AnswersStayTrueInAStoreFolderNoLongerWatched) {
    storeOk(kPicture, {{"Content-Length", "4"}}, "BODY");
    const auto usable = [&] { return cache->canUseCachedDataForRequest(*request(kPicture, 16)); };
    // Asked twice so the second answer could come from what the cache keeps in memory.
    ASSERT_TRUE(usable());
    ASSERT_TRUE(usable());
    const std::string body = *cache->pathToCachedResponseDataForURL(u(kPicture));
    const std::string headers = *cache->pathToCachedResponseHeadersForURL(u(kPicture));
    // The store folder is the body file's parent; the bytes are read first so the pair can be put
    // back.
    const std::string store = FileUtil::deletingLastPathComponent(body);
    std::string headerBytes, bodyBytes;
    ASSERT_TRUE(FileUtil::readFile(headers, headerBytes));
    ASSERT_TRUE(FileUtil::readFile(body, bodyBytes));
    // The whole store folder goes away, and the cache must notice without being told.
    std::filesystem::remove_all(store);
    EXPECT_FALSE(usable());
    // Recreated with the same bytes: the pair is usable again, though the new folder is not
    // watched as the first one was.
    std::filesystem::create_directories(store);
    ASSERT_TRUE(FileUtil::writeFileAtomically(headers, headerBytes));
    ASSERT_TRUE(FileUtil::writeFileAtomically(body, bodyBytes));
    EXPECT_TRUE(usable());
    EXPECT_EQ(cache->cachedResponseForURL(u(kPicture), true).data, "BODY");
    // Deleting the body must show on the next look-up even in the recreated folder.
    ASSERT_EQ(::unlink(body.c_str()), 0);
    EXPECT_FALSE(usable());
    EXPECT_FALSE(cache->cachedResponseForURL(u(kPicture), true).dataPath);
}

// A body answered once is kept in memory for the next answer; any change to its file since, even
// one that keeps its size (and, within the clock's tick, its time stamp), is answered from the
// file, by every way of asking.
TEST_F(DownloadCacheTest, AKeptBodyNeverOutlivesAChangeToItsFile) {
    storeOk(kPicture, {{"Content-Length", "4"}}, "BODY");
    const std::string body = *cache->pathToCachedResponseDataForURL(u(kPicture));
    struct Change {
        const char* what;
        std::function<void()> apply;
        const char* expected;
    } changes[] = {
        {"rewritten in place, same size", [&] { std::ofstream(body, std::ios::binary | std::ios::trunc) << "BOD2"; },
         "BOD2"},
        {"replaced by rename", [&] { ASSERT_TRUE(FileUtil::writeFileAtomically(body, "BOD3")); }, "BOD3"},
        {"stored again through another cache",
         [&] {
             auto other = HttpDownloadCache::create();
             other->setStoragePath(root);
             other->storeResponseForRequest(*answered(kPicture, 16, 200, {{"Content-Length", "4"}}, "BOD4"), 0);
         },
         "BOD4"},
    };
    // Two look-ups: the first reads the file and the second may answer from memory, which the
    // changes below must invalidate.
    EXPECT_EQ(cache->cachedResponseForURL(u(kPicture), true).data, "BODY");
    EXPECT_EQ(cache->cachedResponseForURL(u(kPicture), true).data, "BODY");
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        // Each change is asked twice through the single look-up and once through
        // cachedResponseDataForURL, so no way of asking serves the kept bytes.
        EXPECT_EQ(cache->cachedResponseForURL(u(kPicture), true).data, change.expected);
        EXPECT_EQ(cache->cachedResponseForURL(u(kPicture), true).data, change.expected);
        EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), change.expected);
    }
    ASSERT_EQ(::unlink(body.c_str()), 0);
    // After the body file is deleted, no data comes back at all.
    EXPECT_FALSE(cache->cachedResponseForURL(u(kPicture), true).data);
}

// The one look-up a request answering from the cache makes gives what the three separate calls
// give (the delegate's default), for every state of the files, and a URL asked after another
// never finds the other's files.
TEST_F(DownloadCacheTest, OneLookUpGivesWhatTheSeparateCallsGive) {
    const char* const kOther = "http://a.test/img/other.jpg";
    struct State {
        const char* name;
        std::function<void(const std::string& head, const std::string& body)> apply;
        bool headers, body;
    } states[] = {
        {"both stored", [](const std::string&, const std::string&) {}, true, true},
        {"body gone", [](const std::string&, const std::string& b) { ::unlink(b.c_str()); }, true, false},
        {"headers gone", [](const std::string& h, const std::string&) { ::unlink(h.c_str()); }, false, true},
        {"body cut short",
         [](const std::string&, const std::string& b) { ASSERT_TRUE(FileUtil::writeFileAtomically(b, "BO")); }, false,
         false},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        // Emptied and refilled for each state so one state's damage never carries into the next.
        cache->clearCachedResponsesForStoragePolicy(1);
        // A second URL is stored so there is another key to look up in between.
        storeOk(kOther, {{"Content-Length", "5"}}, "other");
        storeOk(kPicture, {{"Content-Length", "4"}, {"Etag", "\"p\""}}, "BODY");
        // Each state changes only the picture's files, through the paths the cache reports while
        // both files are whole.
        state.apply(*cache->pathToCachedResponseHeadersForURL(u(kPicture)),
                    *cache->pathToCachedResponseDataForURL(u(kPicture)));
        for (bool withData : {true, false}) {
            // The other URL first, so the picture's look-up follows another key.
            EXPECT_EQ(cache->cachedResponseForURL(u(kOther), true).data, "other");
            const auto one = cache->cachedResponseForURL(u(kPicture), withData);
            // The qualified call runs the base delegate's version, which the file comment says
            // composes the three separate calls; both results must agree.
            const auto separate = cache->common::http::HttpCacheDelegate::cachedResponseForURL(u(kPicture), withData);
            EXPECT_EQ(one.headers != nullptr, state.headers);
            EXPECT_EQ(one.dataPath.has_value(), state.body);
            // Data comes back only when asked for and when both files are present and whole.
            EXPECT_EQ(one.data.has_value(), withData && state.headers && state.body);
            if (one.data) {
                EXPECT_EQ(*one.data, "BODY");
            }
            if (one.headers) {
                EXPECT_EQ(one.headers->get("Etag").str(), "\"p\"");
            }
            EXPECT_EQ(one.dataPath, separate.dataPath);
            EXPECT_EQ(one.data, separate.data);
            // Only the presence of headers is compared, since the two calls may return separate
            // dictionaries.
            EXPECT_EQ(one.headers != nullptr, separate.headers != nullptr);
        }
    }
}

TEST_F(DownloadCacheTest, HeaderFilesAreReadAgainWhenReplaced) {
    // A second cache on the same root sees every replacement of the first one's files.
    auto other = HttpDownloadCache::create();
    other->setStoragePath(root);
    storeOk(kPicture, {{"Cache-Control", "max-age=60"}, {"Etag", "1"}});
    // The other cache sees the first cache's fresh copy as usable under 4.
    EXPECT_TRUE(other->canUseCachedDataForRequest(*request(kPicture, 4)));
    // max-age is read before Expires, so this replacement is still fresh despite the past Expires,
    // and the other cache must read the new Etag.
    storeOk(kPicture, {{"Cache-Control", "max-age=60"}, {"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Etag", "2"}});
    EXPECT_EQ(other->cachedResponseHeadersForURL(u(kPicture))->get("Etag").str(), "2");
    // Now only the past Expires gives a lifetime, so the copy is stale and the other cache must
    // refuse it under 4.
    storeOk(kPicture, {{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Etag", "3"}});
    EXPECT_FALSE(other->canUseCachedDataForRequest(*request(kPicture, 4)));
    cache->removeCachedDataForURL(u(kPicture));
    // The first cache's removal leaves the other cache with no headers.
    EXPECT_EQ(other->cachedResponseHeadersForURL(u(kPicture)), nullptr);
}

TEST_F(DownloadCacheTest, RevalidationRenewsTheStoredExpiry) {
    storeOk(kPicture, {{"Cache-Control", "max-age=10"}, {"Etag", "\"v1\""}}, "jpeg");
    // 20 seconds against max-age=10: the copy is stale, so 4 refuses it before sending.
    clock.advance(20);
    auto stale = request(kPicture, 4);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*stale));

    // The server says 304 with a new lifetime: the request may answer from the cache and
    // renews the header file's expiry; everything else in the pair stays.
    auto notModified = answered(kPicture, 4, 304, {{"Cache-Control", "max-age=100"}}, "", false);
    ASSERT_TRUE(cache->canUseCachedDataForRequest(*notModified));
    // With maxAge 0 the new expiry comes from the 304: kNow + 20 + 100. The Etag, the stored 200
    // and the body are left as they were.
    cache->updateExpiryForRequest(*notModified, 0);
    DictRef h = headerFile(kPicture);
    EXPECT_DOUBLE_EQ(h->get("X-HttpRequest-Expires").doubleValue(), kNow + 20 + 100);
    EXPECT_EQ(h->get("Etag").str(), "\"v1\"");
    EXPECT_EQ(h->get("X-HttpRequest-Response-Status-Code").intValue(), 200);
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "jpeg");
    EXPECT_TRUE(cache->canUseCachedDataForRequest(*request(kPicture, 4)));

    // A given maxAge wins over the response; a 304 without any lifetime changes nothing.
    cache->updateExpiryForRequest(*notModified, 5);
    EXPECT_DOUBLE_EQ(headerFile(kPicture)->get("X-HttpRequest-Expires").doubleValue(), kNow + 20 + 5);
    // A 304 with no lifetime at all leaves the stored expiry untouched.
    cache->updateExpiryForRequest(*answered(kPicture, 4, 304, {}, "", false), 0);
    EXPECT_DOUBLE_EQ(headerFile(kPicture)->get("X-HttpRequest-Expires").doubleValue(), kNow + 20 + 5);
    // Only the request's own store is renewed.
    cache->updateExpiryForRequest(*answered(kPicture, 4, 304, {{"Cache-Control", "max-age=1"}}, "", false, 0), 0);
    EXPECT_DOUBLE_EQ(headerFile(kPicture)->get("X-HttpRequest-Expires").doubleValue(), kNow + 20 + 5);
}

// ---------------------------------------------------------------------------------------------
// Expiry helpers

TEST_F(DownloadCacheTest, ExpiryTable) {
    // Each row gives the expiry for its headers and maxAge. max-age is read in any letter case,
    // with spaces, with fractions and first occurrence first; 0 or no readable max-age falls back
    // to Expires; a non-zero maxAge argument wins.
    struct Case {
        const char* what;
        Headers headers;
        double maxAge;
        std::optional<double> expiry;
    } cases[] = {
        {"max-age", {{"Cache-Control", "max-age=60"}}, 0, kNow + 60},
        {"spaced and upper case", {{"Cache-Control", "public, MAX-AGE = 30, must-revalidate"}}, 0, kNow + 30},
        {"fraction", {{"Cache-Control", "max-age=1.5"}}, 0, kNow + 1.5},
        {"first max-age wins", {{"Cache-Control", "max-age=5, max-age=50"}}, 0, kNow + 5},
        {"max-age 0 falls back to Expires",
         {{"Cache-Control", "max-age=0"}, {"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}},
         0,
         784111777},
        {"unreadable max-age falls back", {{"Cache-Control", "max-age=soon"}}, 0, std::nullopt},
        {"no max-age", {{"Cache-Control", "public"}}, 0, std::nullopt},
        {"Expires", {{"Expires", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 0, 784111777},
        {"bad Expires", {{"Expires", "0"}}, 0, std::nullopt},
        {"nothing", {}, 0, std::nullopt},
        {"given maxAge wins", {{"Cache-Control", "max-age=60"}}, 7, kNow + 7},
    };
    for (const auto& c : cases) {
        // The static helper and the request-based one must give the same answer for every row.
        EXPECT_EQ(HttpDownloadCache::expiryDateForResponseHeaders(headerDict(c.headers), c.maxAge), c.expiry) << c.what;
        EXPECT_EQ(cache->expiryDateForRequest(*answered(kPicture, 4, 200, c.headers), c.maxAge), c.expiry) << c.what;
    }
}

// The weekday and the seconds are optional, with missing seconds read as zero (37 seconds fewer in
// the third row). A GMT suffix is required, and other date layouts are refused.
TEST(DownloadCacheDates, Rfc1123Table) {
    struct Case {
        const char* text;
        std::optional<double> date;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 08:49 GMT", 784111740},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Sun, 06 Nov 1994 16:49:37 GMT+08:00", std::nullopt},  // four parts at ":": no seconds
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun Nov  6 08:49:37 1994", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"garbage", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpDownloadCache::dateFromRFC1123String(c.text), c.date) << c.text;
}

// ---------------------------------------------------------------------------------------------
// Settings, root changes and clearing

TEST(DownloadCacheSettings, DefaultsAndDefaultPolicy) {
    // A new cache has no root, respects Cache-Control, and uses 4 as its default policy.
    auto cache = HttpDownloadCache::create();
    EXPECT_EQ(cache->defaultCachePolicy(), 4);
    EXPECT_TRUE(cache->shouldRespectCacheControlHeaders());
    EXPECT_EQ(cache->storagePath(), std::nullopt);
    cache->setDefaultCachePolicy(16);
    EXPECT_EQ(cache->defaultCachePolicy(), 16);
    // Setting 0 reads back as 4, so 0 never becomes the default.
    cache->setDefaultCachePolicy(0);
    EXPECT_EQ(cache->defaultCachePolicy(), 4);
}

TEST(DownloadCacheSettings, WithoutARootNothingIsFoundOrWritten) {
    auto cache = HttpDownloadCache::create();
    auto r = answered(kPicture, 16, 200, {{"Cache-Control", "max-age=60"}});
    // With no root, storing writes nothing and the store paths come back as nullopt.
    cache->storeResponseForRequest(*r, 0);
    EXPECT_EQ(cache->pathToStoreCachedResponseDataForRequest(*r), std::nullopt);
    EXPECT_EQ(cache->pathToStoreCachedResponseHeadersForRequest(*r), std::nullopt);
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), std::nullopt);
    EXPECT_EQ(cache->pathToFile("x"), std::nullopt);
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
    // 32 is still usable without any root, as it is with an empty store in the policy table.
    EXPECT_TRUE(cache->canUseCachedDataForRequest(*request(kPicture, 32)));
    EXPECT_FALSE(cache->isCachedDataCurrentForRequest(*request(kPicture, 4)));
    // Clearing, removing and renewing must all return quietly when there is no root.
    cache->clearCachedResponsesForStoragePolicy(0);
    cache->removeCachedDataForURL(u(kPicture));
    cache->updateExpiryForRequest(*r, 0);
}

TEST_F(DownloadCacheTest, RootChangesEmptySessionStoresOnly) {
    // One copy in each store of the old root.
    storeOk(kPicture, {}, "session", 0);
    storeOk("http://a.test/keep.png", {}, "permanent", 1);
    const std::string other = tvapp::test::makeTempDir("cache") + "/other";
    ASSERT_TRUE(FileUtil::createDirectories(other + "/SessionStore"));
    ASSERT_TRUE(FileUtil::writeFileAtomically(other + "/SessionStore/left-over", "x"));

    // Changing the root empties the session stores of both the old and the new root. It keeps the
    // old permanent store and creates the new one's.
    cache->setStoragePath(other);
    EXPECT_EQ(cache->storagePath(), other);
    EXPECT_TRUE(files("SessionStore").empty());                             // old root's session store emptied
    EXPECT_EQ(files("PermanentStore").size(), 2u);                          // old root's permanent store kept
    EXPECT_TRUE(FileUtil::listDirectory(other + "/SessionStore").empty());  // new one emptied
    EXPECT_TRUE(FileUtil::isDirectory(other + "/PermanentStore"));
    // The new root's permanent store is empty; the old one's copy is not found through the new
    // root.
    EXPECT_EQ(cache->cachedResponseDataForURL(u("http://a.test/keep.png")), std::nullopt);

    // Setting the same root again keeps the permanent store.
    cache->setStoragePath(root);
    cache->setStoragePath(root);
    EXPECT_EQ(cache->cachedResponseDataForURL(u("http://a.test/keep.png")), "permanent");

    storeOk(kPicture, {}, "s", 0);
    // Clearing with 0 empties only the session store.
    cache->clearCachedResponsesForStoragePolicy(0);
    EXPECT_TRUE(files("SessionStore").empty());
    EXPECT_EQ(files("PermanentStore").size(), 2u);
    // Clearing with 7 empties the permanent store as well.
    cache->clearCachedResponsesForStoragePolicy(7);
    EXPECT_TRUE(files("PermanentStore").empty());
}

TEST(DownloadCacheSettings, RootChangeExceptions) {
    const std::string dir = tvapp::test::makeTempDir("roots");
    // The test fails when no exception is raised. Name and reason must match exactly, and any
    // other exception type escapes to the test runner.
    auto expectRaise = [](const std::function<void()>& f, const std::string& name, const std::string& reason) {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << name;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.name(), name);
            EXPECT_EQ(e.reason(), reason);
        }
    };
    auto cache = HttpDownloadCache::create();

    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/file", "x"));
    // A plain file where the root should be is refused by name.
    expectRaise([&] { cache->setStoragePath(dir + "/file"); }, "FileExistsAtCachePath",
                "Cannot create a directory for the cache at '" + dir + "/file', because a file already exists");

    ASSERT_TRUE(FileUtil::createDirectory(dir + "/busy"));
    // A file in place of a store folder is refused the same way, with the store's path in the
    // reason.
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/busy/PermanentStore", "x"));
    expectRaise(
        [&] { cache->setStoragePath(dir + "/busy"); }, "FileExistsAtCachePath",
        "Cannot create a directory for the cache at '" + dir + "/busy/PermanentStore', because a file already exists");

    // A root whose parent does not exist is refused, and the parent is not created.
    expectRaise([&] { cache->setStoragePath(dir + "/missing/root"); }, "FailedToCreateCacheDirectory",
                "Failed to create a directory for the cache at '" + dir + "/missing/root'");
    EXPECT_FALSE(FileUtil::fileExists(dir + "/missing"));

    // The lock was released on the way out: the cache still works.
    cache->setStoragePath(dir + "/good");
    EXPECT_TRUE(FileUtil::isDirectory(dir + "/good/SessionStore"));
}

// Lets the process open only descriptors numbered below `limit` while it lives: a fault that
// binds the superuser too, unlike file permissions.
class DescriptorLimit {
public:
    // Saves the current limit and lowers only the soft limit. ok_ stays false when either call
    // fails, and then nothing is restored.
    explicit DescriptorLimit(int limit) {
        ok_ = ::getrlimit(RLIMIT_NOFILE, &saved_) == 0;
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(limit);
        ok_ = ok_ && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    ~DescriptorLimit() {
        if (ok_) ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // Not copyable, so the saved limit is restored exactly once, by the one object that lowered
    // it.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

// The number the next descriptor opened gets (the lowest free one).
int lowestFreeDescriptor() {
    // The open call returns the lowest free number, which is closed again at once. It gives -1
    // when the open fails.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd;
}

// Clears the permanent store with descriptors limited; answers what it threw. The exception is
// looked at only once the limit is gone: the sanitizer's own checks need descriptors too. Its
// type check (clang's UBSan checks an object's dynamic type once per type, through a pipe) is
// made before the limit, by an exception made and dropped here.
std::exception_ptr clearWithDescriptorsBelow(HttpDownloadCache& cache, int limit) {
    static_cast<void>(platform::Exception("TypeCheckedBeforeTheLimit", "").name());
    DescriptorLimit lowered(limit);
    // A std::runtime_error, not a platform::Exception, so expectCacheException reports the unset
    // limit as a test failure.
    if (!lowered.ok()) return std::make_exception_ptr(std::runtime_error("the descriptor limit cannot be set"));
    try {
        cache.clearCachedResponsesForStoragePolicy(1);
    } catch (...) {
        // The exception is only captured here; the limit is lifted when lowered leaves scope,
        // before the caller inspects it.
        return std::current_exception();
    }
    return nullptr;
}

void expectCacheException(const std::exception_ptr& thrown, const std::string& name, const std::string& reason) {
    // ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(thrown) << "no exception";
    try {
        std::rethrow_exception(thrown);
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_EQ(e.reason(), reason);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

TEST(DownloadCacheSettings, ClearingExceptions) {
    const std::string dir = tvapp::test::makeTempDir("clear") + "/root";
    auto cache = HttpDownloadCache::create();
    cache->setStoragePath(dir);
    // A file, plus folders two levels deep, so that removing them needs more descriptors open at
    // once than listing does.
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/PermanentStore/a", "x"));
    ASSERT_TRUE(FileUtil::createDirectory(dir + "/PermanentStore/b", 0700));
    ASSERT_TRUE(FileUtil::createDirectory(dir + "/PermanentStore/b/c", 0700));
    ASSERT_TRUE(FileUtil::writeFileAtomically(dir + "/PermanentStore/b/c/d", "y"));
    // Measured after setup, so the limits below are relative to the descriptors the process
    // already has open.
    const int next = lowestFreeDescriptor();
    ASSERT_GE(next, 0);

    // The listing gets its descriptor (and gives it back); removing the folders inside needs two
    // at once.
    expectCacheException(clearWithDescriptorsBelow(*cache, next + 1), "FailedToRemoveCacheFile",
                         "Failed to remove cached data at path '" + dir + "/PermanentStore'");
    // Not even the listing can open the folder.
    expectCacheException(clearWithDescriptorsBelow(*cache, next), "FailedToTraverseCacheDirectory",
                         "Listing cache directory failed at path '" + dir + "/PermanentStore'");
    // Without a limit the same clear succeeds and leaves the store empty.
    cache->clearCachedResponsesForStoragePolicy(1);
    EXPECT_TRUE(FileUtil::listDirectory(dir + "/PermanentStore").empty());
}

// ---------------------------------------------------------------------------------------------
// Writes through temporary files

TEST_F(DownloadCacheTest, AnErrorPageNeverReplacesAStoredPicture) {
    // A picture download straight into the cache's body file, as the picture loaders do.
    auto download = [&](int status, const std::string& bytes) {
        auto r = answered(kPicture, 16, status, {{"Content-Type", "image/jpeg"}}, std::nullopt);
        // The destination is the cache's own body file, as a picture loader would set it.
        r->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*r));
        // The temporary file sits in the same store folder, so committing can replace the body
        // file in one step.
        auto tmp = cache->temporaryPathForDownloadDestination(*r);
        EXPECT_TRUE(tmp);
        if (!tmp) return false;
        EXPECT_EQ(FileUtil::deletingLastPathComponent(*tmp), root + "/PermanentStore");
        EXPECT_TRUE(FileUtil::writeFileAtomically(*tmp, bytes));
        // commitDownloadForRequest reports whether the new bytes took the body file's place.
        // Storing runs afterwards either way, as a finished request would.
        bool placed = cache->commitDownloadForRequest(*r, *tmp);
        cache->storeResponseForRequest(*r, 0);
        // The temporary file is gone whether the commit placed it or not.
        EXPECT_FALSE(FileUtil::fileExists(*tmp));
        return placed;
    };
    EXPECT_TRUE(download(200, "good picture"));
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "good picture");

    // Error, not-modified and partial statuses must all be refused: neither the body nor the
    // stored 200 in the header file changes.
    for (int status : {404, 500, 304, 206}) {
        EXPECT_FALSE(download(status, "<html>error</html>")) << status;
        EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "good picture") << status;
        EXPECT_EQ(headerFile(kPicture)->get("X-HttpRequest-Response-Status-Code").intValue(), 200);
    }
    EXPECT_TRUE(cache->canUseCachedDataForRequest(*request(kPicture, 16)));
    // Only the header and body pair remain, with no leftover temporary files.
    EXPECT_EQ(files("PermanentStore").size(), 2u);  // the pair and nothing else

    EXPECT_TRUE(download(200, "new picture"));
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "new picture");
}

TEST_F(DownloadCacheTest, FailedDownloadsIntoTheCacheAreDiscarded) {
    storeOk(kPicture, {}, "good");
    auto r = answered(kPicture, 16, 200, {}, std::nullopt);
    r->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*r));

    auto tmp = cache->temporaryPathForDownloadDestination(*r);
    ASSERT_TRUE(tmp);
    // Passing false tells the commit that moving the download failed, so nothing is placed.
    EXPECT_FALSE(cache->commitDownloadForRequest(*r, *tmp, false));  // the move failed
    // A new temporary path for the second attempt, since the first was discarded.
    tmp = cache->temporaryPathForDownloadDestination(*r);
    ASSERT_TRUE(tmp);
    // A request ending with an error never replaces the stored body.
    r->setError(platform::Error::make("HttpRequestErrorDomain", 1));
    EXPECT_FALSE(cache->commitDownloadForRequest(*r, *tmp));
    EXPECT_EQ(cache->cachedResponseDataForURL(u(kPicture)), "good");
    EXPECT_EQ(files("PermanentStore").size(), 2u);

    // Destinations outside the stores are none of the cache's business.
    auto outside = answered(kPicture, 16, 200, {}, std::nullopt);
    outside->setDownloadDestinationPath(tvapp::test::makeTempDir("dl") + "/x.jpg");
    // A destination outside the stores, or no destination at all, gets no temporary path from the
    // cache.
    EXPECT_EQ(cache->temporaryPathForDownloadDestination(*outside), std::nullopt);
    EXPECT_EQ(cache->temporaryPathForDownloadDestination(*request(kPicture, 16)), std::nullopt);
}

TEST_F(DownloadCacheTest, ReadersNeverSeeHalfAFile) {
    // Two 256 KiB bodies (1 << 18 bytes each), large enough that a write in place could be seen
    // half done.
    const std::string a(1 << 18, 'a');
    const std::string b(1 << 18, 'b');
    storeOk(kPicture, {{"Etag", "a"}}, a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            auto body = cache->cachedResponseDataForURL(u(kPicture));
            // Any body that is neither whole version, or no body at all, counts as a torn read.
            if (!body || (*body != a && *body != b)) ++torn;
            DictRef h = cache->cachedResponseHeadersForURL(u(kPicture));
            // Headers must be present on every read, even while the header file is being
            // rewritten.
            if (!h) ++torn;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Alternates the two versions, starting with b over a at i = 0, and follows each with an
        // expiry renewal that rewrites the header file too.
        storeOk(kPicture, {{"Etag", i % 2 ? "a" : "b"}}, i % 2 ? a : b);
        cache->updateExpiryForRequest(*answered(kPicture, 4, 304, {{"Cache-Control", "max-age=5"}}, "", false), 0);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // After all the rewrites the store holds exactly the pair, so no temporary file was left
    // behind.
    EXPECT_EQ(files("PermanentStore").size(), 2u);  // no temporary files left behind
}

// ---------------------------------------------------------------------------------------------
// Against the loopback server, through real requests

using tvapp::test::HttpTestServer;
using tvapp::test::run;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// The server's Last-Modified. The policy table expects it back in If-Modified-Since when a request
// revalidates.
const char* const kLastModified = "Mon, 01 Jan 2024 00:00:00 GMT";

class DownloadCacheLoopbackTest : public DownloadCacheTest {
protected:
    void SetUp() override {
        DownloadCacheTest::SetUp();
        // The picture's current version "v1"; a request naming it gets a 304 with a new lifetime.
        server.route("/pic.jpg", [this](const TestRequest& r) {
            // Read on the server's thread while tests set it, hence the atomic.
            if (closeWithoutReply) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
            // Only a request naming the current Etag gets the 304, with no body and a fresh
            // max-age of 100.
            if (r.header("If-None-Match") == "\"v1\"") {
                return TestResponse::text("", 304).header("Cache-Control", "max-age=100");
            }
            // content and status are fields so a test can change what the next full response
            // carries.
            TestResponse ok = TestResponse::text(content, status, "image/jpeg");
            ok.header("Etag", "\"v1\"").header("Last-Modified", kLastModified);
            ok.header("Cache-Control", "max-age=60");
            return ok;
        });
        picture = server.url("/pic.jpg");
    }

    HttpRequestRef cached(int policy, std::optional<std::string> url = std::nullopt) {
        // Passing the cache and policy to requestWithURL ties the request to this test's cache;
        // storage 1 sends its files to PermanentStore.
        auto r = HttpRequest::requestWithURL(u(url.value_or(picture)), cache, policy);
        r->setCacheStoragePolicy(1);
        return r;
    }

    void storeFresh() {
        // Policy 1 always goes to the network, so this stores the server's full 200 at the current
        // clock time with max-age 60.
        ASSERT_TRUE(run(cached(1)));
        ASSERT_EQ(cache->cachedResponseDataForURL(u(picture)), "picture v1");
        // The server's log is cleared so each test counts only its own requests.
        server.clearLog();
    }

    std::string content = "picture v1";
    int status = 200;
    std::atomic<bool> closeWithoutReply{false};
    HttpTestServer server;
    std::string picture;
};

TEST_F(DownloadCacheLoopbackTest, PolicyTableAgainstEmptyFreshAndStaleStores) {
    // Network means a plain request, Revalidated a conditional one answered 304, Cache no request,
    // and Nothing no request and no answer.
    enum class Way { Network, Revalidated, Cache, Nothing };
    struct Case {
        int policy;
        Way empty, fresh, stale;
        bool storesResponse;  // from the network
    } cases[] = {
        {0, Way::Network, Way::Cache, Way::Revalidated, true},  // the cache's default: 4
        {1, Way::Network, Way::Network, Way::Network, true},
        {2, Way::Network, Way::Network, Way::Network, false},
        {4, Way::Network, Way::Cache, Way::Revalidated, true},
        {8, Way::Network, Way::Revalidated, Way::Revalidated, true},
        {16, Way::Network, Way::Cache, Way::Cache, true},
        {32, Way::Nothing, Way::Cache, Way::Cache, true},
        {64, Way::Network, Way::Network, Way::Network, true},
    };
    for (const auto& c : cases) {
        for (Store store : {Store::Empty, Store::Fresh, Store::Stale}) {
            SCOPED_TRACE("policy " + std::to_string(c.policy) + " store " + std::to_string(static_cast<int>(store)));
            cache->clearCachedResponsesForStoragePolicy(1);
            if (store != Store::Empty) storeFresh();
            // 61 seconds passes the 60 of max-age, so the copy is stale. storeFresh stores again
            // on each pass, so the clock moving across passes does not matter.
            if (store == Store::Stale) clock.advance(61);
            // Taken after any advance, so a renewed expiry is expected at start + 100.
            const double start = platform::Clock::now();

            auto r = cached(c.policy);
            ASSERT_TRUE(run(r));
            const Way way = store == Store::Empty ? c.empty : store == Store::Fresh ? c.fresh : c.stale;
            const auto received = server.requests();
            // A network or revalidated load sends exactly one request; answers from the cache send
            // none.
            ASSERT_EQ(received.size(), way == Way::Cache || way == Way::Nothing ? 0u : 1u);
            if (!received.empty()) {
                // Validators go out only under 4 and 8, and only with something stored.
                const bool validators = way == Way::Revalidated;
                EXPECT_EQ(received[0].header("If-None-Match"),
                          validators ? std::optional<std::string>("\"v1\"") : std::nullopt);
                EXPECT_EQ(received[0].header("If-Modified-Since"),
                          validators ? std::optional<std::string>(kLastModified) : std::nullopt);
            }
            EXPECT_EQ(r->didUseCachedResponse(), way == Way::Cache || way == Way::Revalidated);
            if (way == Way::Nothing) {
                EXPECT_EQ(r->responseHeaders(), nullptr);
                EXPECT_FALSE(r->responseData() && !r->responseData()->empty());
            } else {
                EXPECT_EQ(r->responseStatusCode(), 200);
                EXPECT_EQ(r->responseString(), "picture v1");
            }
            if (way == Way::Network) {
                // After a network load the body is stored, except under 2 with an empty store.
                // When a copy was already there it stays.
                EXPECT_EQ(cache->cachedResponseDataForURL(u(picture)).has_value(),
                          c.storesResponse || store != Store::Empty);
            }
            if (way == Way::Revalidated) {
                // The 304 renewed the stored expiry.
                EXPECT_DOUBLE_EQ(headerFile(picture)->get("X-HttpRequest-Expires").doubleValue(), start + 100);
            }
            server.clearLog();
        }
    }
}

// Each damage changes the stored body's size behind the cache's back.
TEST_F(DownloadCacheLoopbackTest, ABodyDamagedOnDiskIsNothingStored) {
    struct Damage {
        const char* name;
        std::function<std::string(const std::string&)> apply;
    } damages[] = {
        {"cut short", [](const std::string& b) { return b.substr(0, 5); }},
        {"emptied", [](const std::string&) { return std::string(); }},
        {"grown", [](const std::string& b) { return b + "+trailing bytes"; }},
    };
    for (const auto& damage : damages) {
        for (int policy : {0, 4, 8, 16, 32}) {
            SCOPED_TRACE(std::string(damage.name) + ", policy " + std::to_string(policy));
            cache->clearCachedResponsesForStoragePolicy(1);
            storeFresh();
            const std::string bodyPath = *cache->pathToCachedResponseDataForURL(u(picture));
            // Rewritten in place of the cache's own body file, with ordinary permissions, so only
            // the content is wrong.
            ASSERT_TRUE(FileUtil::writeFileAtomically(bodyPath, damage.apply(readText(bodyPath)), 0644));

            auto r = cached(policy);
            run(r);
            EXPECT_FALSE(r->didUseCachedResponse());
            // Under 32 there is no network to turn to: no request is sent, no success comes back,
            // and the damaged pair is removed.
            if (policy == 32) {
                // Nothing stored and no network: the policy's failure, never the damaged bytes.
                EXPECT_EQ(server.requestCount(), 0u);
                EXPECT_NE(r->responseStatusCode(), 200);
                EXPECT_FALSE(r->responseData() && !r->responseData()->empty());
                EXPECT_FALSE(cache->pathToCachedResponseDataForURL(u(picture)));
                EXPECT_FALSE(cache->pathToCachedResponseHeadersForURL(u(picture)));
            } else {
                // Fetched again, without validators for a copy that is not there.
                ASSERT_EQ(server.requestCount(), 1u);
                // Sent without If-None-Match, so the server returns a full 200 instead of a 304
                // for a copy that is gone.
                EXPECT_EQ(server.requests()[0].header("If-None-Match"), std::nullopt);
                EXPECT_EQ(r->responseStatusCode(), 200);
                EXPECT_EQ(r->responseString(), "picture v1");
                // The refetched body replaces the damaged one in the store.
                EXPECT_EQ(cache->cachedResponseDataForURL(u(picture)), "picture v1");
            }
            server.clearLog();
        }
    }
}

// A fresh stored answer for a request started on the main thread is found there, but still
// delivered as an asynchronous answer: nothing before startAsynchronous returns, then the
// callbacks in their order. A request the cache cannot answer after all (a form that turns
// into a POST) goes to the network; one cancelled at once ends once, either way.
TEST_F(DownloadCacheLoopbackTest, StoredAnswersStartedOnTheMainThreadArriveAsynchronously) {
    storeFresh();
    enum class Kind { PlainGet, FormPost, CancelledAtOnce };
    struct Case {
        const char* name;
        Kind kind;
        bool fromCache;
        size_t serverRequests;
    } cases[] = {
        {"plain GET", Kind::PlainGet, true, 0},
        {"form that becomes a POST", Kind::FormPost, false, 1},
        {"cancelled at once", Kind::CancelledAtOnce, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequestRef r;
        if (c.kind == Kind::FormPost) {
            auto form = common::http::HttpFormDataRequest::requestWithURL(u(picture));
            // Posting a value turns the form request into a POST, which the stored GET answer
            // cannot serve.
            form->setPostValue(Value("1"), std::string("field"));
            r = form;
        } else {
            r = HttpRequest::requestWithURL(u(picture));
        }
        r->setDownloadCache(cache);
        r->setCachePolicy(16);
        tvapp::test::Recorder rec;
        rec.attach(*r);

        r->startAsynchronous();
        // Cancelled right after starting, before control returns to the run loop.
        if (c.kind == Kind::CancelledAtOnce) r->cancel();
        // Nothing, not even an answer taken from the cache, may be delivered inside
        // startAsynchronous.
        EXPECT_TRUE(rec.log->entries().empty()) << "delivered before startAsynchronous returned";
        ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
        // Runs whatever is still queued so the counts below are final.
        tvapp::test::pumpPending();

        if (c.kind == Kind::CancelledAtOnce) {
            // The cancel goes through the network thread: the stored answer may come first.
            EXPECT_EQ(rec.log->count("block:failed") + rec.log->count("block:finished"), 1u);
            if (rec.log->count("block:failed")) {
                ASSERT_NE(r->error(), nullptr);
                EXPECT_EQ(r->error()->code(), common::http::RequestCancelledErrorType);
                EXPECT_FALSE(r->didUseCachedResponse());
            } else {
                EXPECT_EQ(r->responseString(), "picture v1");
            }
        } else {
            EXPECT_EQ(rec.log->count("block:finished"), 1u);
            EXPECT_EQ(rec.log->count("block:failed"), 0u);
            EXPECT_EQ(r->responseString(), "picture v1");
            const auto entries = rec.log->entries();
            ASSERT_GE(entries.size(), 3u);
            // The last three callbacks must come in this order: delegate, then block, then queue.
            const std::vector<std::string> tail(entries.end() - 3, entries.end());
            EXPECT_EQ(tail, (std::vector<std::string>{"delegate:finished", "block:finished", "queue:finished"}));
        }
        // The cancelled case may end either way, so whether the cache was used is checked only for
        // the other two.
        if (c.kind != Kind::CancelledAtOnce) {
            EXPECT_EQ(r->didUseCachedResponse(), c.fromCache);
        }
        const auto received = server.requests();
        ASSERT_EQ(received.size(), c.serverRequests);
        if (!received.empty()) {
            // The only request that reaches the server is the form's POST.
            EXPECT_EQ(received[0].method, "POST");
        }
        server.clearLog();
    }
}

// A cancel asked for before the request starts travels to the network thread; the request then
// starts on the main thread while that cancel still waits there. The stored answer is not taken
// on the main thread meanwhile (the cancel and the answer would work the one load from two
// threads at once): the request ends cancelled, once.
TEST_F(DownloadCacheLoopbackTest, ACancelOnItsWayToTheNetworkThreadKeepsTheStartOffTheMainThread) {
    storeFresh();
    auto r = HttpRequest::requestWithURL(u(picture));
    r->setDownloadCache(cache);
    r->setCachePolicy(16);
    tvapp::test::Recorder rec;
    rec.attach(*r);

    // The run loop of the thread requests use for their network work.
    platform::RunLoop& network = HttpRequest::threadForRequest().runLoop();
    auto holding = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    auto cancelPassed = std::make_shared<std::promise<void>>();
    std::shared_future<void> held = release->get_future().share();
    // This block holds the network thread until release is set, so the cancel posted later waits
    // behind it.
    network.post([holding, held] {
        holding->set_value();
        held.wait();
    });
    constexpr auto kLimit = std::chrono::seconds(60);
    // Waits until the network thread is really held before cancelling, or the cancel might run at
    // once.
    ASSERT_EQ(holding->get_future().wait_for(kLimit), std::future_status::ready);
    // The cancel comes before the start, and the start happens while that cancel still waits on
    // the held thread.
    r->cancel();
    r->startAsynchronous();
    // Posted after the cancel from the same thread, so it runs once the cancel has.
    network.post([cancelPassed] { cancelPassed->set_value(); });
    std::future<void> passed = cancelPassed->get_future();
    // Lets the network thread go on: first the cancel, then the marker posted after it.
    release->set_value();
    ASSERT_EQ(passed.wait_for(kLimit), std::future_status::ready);

    ASSERT_TRUE(tvapp::test::pumpUntil([&] { return rec.ended() && r->isFinished(); }));
    tvapp::test::pumpPending();
    EXPECT_EQ(rec.log->count("block:failed"), 1u);
    EXPECT_EQ(rec.log->count("block:finished"), 0u);
    ASSERT_NE(r->error(), nullptr);
    EXPECT_EQ(r->error()->code(), common::http::RequestCancelledErrorType);
    // The cancelled request never reached the server, and it did not take the stored answer
    // either.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DownloadCacheLoopbackTest, FallBackToTheStoredCopyWhenTheServerIsGone) {
    storeFresh();
    // An hour on, the copy is long stale, and the server is then stopped so the load fails.
    clock.advance(3600);
    const std::string storedUrl = picture;
    server.stop();

    // 64 answers with the stored copy after the failure, with no error left on the request.
    auto r = cached(64, storedUrl);
    EXPECT_TRUE(run(r));  // through the completion block
    EXPECT_TRUE(r->didUseCachedResponse());
    EXPECT_EQ(r->error(), nullptr);
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->responseString(), "picture v1");

    // Nothing stored: the failure stands.
    cache->clearCachedResponsesForStoragePolicy(1);
    auto none = cached(64, storedUrl);
    // With nothing stored, the failure stands and the error stays on the request.
    EXPECT_FALSE(run(none));
    ASSERT_NE(none->error(), nullptr);
    EXPECT_EQ(none->error()->code(), 1);
}

// A stored copy that goes right after the cache allowed its use (another request, the size
// limit or a clean-up; here the cache's test hook) is never answered as a success without
// headers or body, wherever the request asks: it is loaded from the server instead (without
// validators for a copy that is not there), or the request ends as it would with nothing
// stored.
TEST_F(DownloadCacheLoopbackTest, ACopyGoneOnceItsUseIsAllowedIsNeverABlankAnswer) {
    enum class Start { OnTheMainThread, Synchronous };
    enum class Outcome { Loaded, NothingStored, Failed };
    struct Case {
        const char* name;
        Start start;
        int policy;
        bool stale;
        bool serverFails;
        Outcome outcome;
        size_t serverRequests;
    } cases[] = {
        // Before sending: on the main thread, or on the request's own thread.
        {"any stored copy, started on the main thread", Start::OnTheMainThread, 16, false, false, Outcome::Loaded, 1},
        {"any stored copy, synchronous", Start::Synchronous, 16, false, false, Outcome::Loaded, 1},
        {"fresh copy, synchronous", Start::Synchronous, 4, false, false, Outcome::Loaded, 1},
        {"cache only, synchronous", Start::Synchronous, 32, false, false, Outcome::NothingStored, 0},
        // When the server's 304 arrives: asked again without validators.
        {"stale copy revalidated", Start::OnTheMainThread, 4, true, false, Outcome::Loaded, 2},
        {"always revalidated", Start::OnTheMainThread, 8, false, false, Outcome::Loaded, 2},
        // When the load fails.
        {"fall back on failure", Start::OnTheMainThread, 64, false, true, Outcome::Failed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook and the server fault are cleared before storeFresh so the setup load is not
        // disturbed.
        cache->setUseAllowedHookForTesting(nullptr);
        closeWithoutReply = false;
        cache->clearCachedResponsesForStoragePolicy(1);
        storeFresh();
        if (c.stale) clock.advance(61);
        std::atomic<int> allowed{0};
        // Called each time the cache allows use of a copy. It removes the copy on the first call
        // only, so a retry finds nothing to remove.
        cache->setUseAllowedHookForTesting([&](const Url& url) {
            if (allowed++ == 0) cache->removeCachedDataForURL(url);
        });
        // Set only after storeFresh, so the fault affects only the request under test.
        closeWithoutReply = c.serverFails;

        auto r = cached(c.policy);
        bool finished = false;
        if (c.start == Start::Synchronous) {
            r->startSynchronous();
            // A synchronous start counts as finished when it ends without an error.
            finished = !r->error();
        } else {
            finished = run(r);
        }
        cache->setUseAllowedHookForTesting(nullptr);
        // Use was allowed exactly once in every row.
        EXPECT_EQ(allowed.load(), 1);
        EXPECT_FALSE(r->didUseCachedResponse());
        switch (c.outcome) {
            case Outcome::Loaded:
                EXPECT_TRUE(finished);
                EXPECT_EQ(r->responseStatusCode(), 200);
                ASSERT_TRUE(r->responseHeaders());
                EXPECT_EQ(r->responseHeaders()->get("Etag").str(), "\"v1\"");
                EXPECT_EQ(r->responseString(), "picture v1");
                EXPECT_EQ(cache->cachedResponseDataForURL(u(picture)), "picture v1");
                break;
            case Outcome::NothingStored:
                EXPECT_NE(r->responseStatusCode(), 200);
                EXPECT_EQ(r->responseHeaders(), nullptr);
                EXPECT_FALSE(r->responseData() && !r->responseData()->empty());
                break;
            case Outcome::Failed:
                EXPECT_FALSE(finished);
                ASSERT_NE(r->error(), nullptr);
                EXPECT_EQ(r->error()->code(), common::http::ConnectionFailureErrorType);
                break;
        }
        const auto received = server.requests();
        if (c.serverFails) {
            // A failing server may log more requests than expected, so only a lower bound is
            // checked.
            EXPECT_GE(received.size(), c.serverRequests);
        } else {
            ASSERT_EQ(received.size(), c.serverRequests);
        }
        if (!received.empty() && !c.serverFails) {
            // The last request carries no validator, since the copy it would name is gone.
            EXPECT_EQ(received.back().header("If-None-Match"), std::nullopt);
        }
        server.clearLog();
    }
}

TEST_F(DownloadCacheLoopbackTest, PictureDownloadsLandInTheCacheFile) {
    auto load = [&] {
        auto r = cached(16);
        // The download goes straight into the cache's body file for this URL.
        r->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*r));
        run(r);
        return r;
    };
    auto first = load();
    const std::string bodyPath = *first->downloadDestinationPath();
    EXPECT_EQ(readText(bodyPath), "picture v1");
    EXPECT_EQ(FileUtil::deletingLastPathComponent(bodyPath), root + "/PermanentStore");
    EXPECT_EQ(server.requestCount(), 1u);

    // Later loads are answered by the file, with no network.
    auto second = load();
    EXPECT_TRUE(second->didUseCachedResponse());
    // The second load is answered from the cache, and the request reports the same file path as
    // the first.
    EXPECT_EQ(second->downloadDestinationPath(), bodyPath);
    // Still one request: the second load never reached the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(DownloadCacheLoopbackTest, GzipResponsesAreStoredInflated) {
    server.route("/list.php", [](const TestRequest&) {
        TestResponse r = TestResponse::text("{\"list\":[1,2,3]}", 200, "application/json");
        // The server gzips this route, so the request sees a compressed response.
        r.gzip = true;
        return r;
    });
    const std::string list = server.url("/list.php");
    auto r = cached(64, list);
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(r->isResponseCompressed());
    // Stored inflated. The .php path gives the body file the html extension.
    EXPECT_EQ(cache->cachedResponseDataForURL(u(list)), "{\"list\":[1,2,3]}");
    DictRef h = headerFile(list);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->has("Content-Encoding"));
    EXPECT_EQ(FileUtil::lastPathComponent(*cache->pathToCachedResponseDataForURL(u(list))),
              *HttpDownloadCache::keyForURL(u(list)) + ".html");

    // Answered from the store later, the body needs no inflating.
    server.stop();
    auto again = cached(64, list);
    ASSERT_TRUE(run(again));
    EXPECT_TRUE(again->didUseCachedResponse());
    EXPECT_EQ(again->responseString(), "{\"list\":[1,2,3]}");
}

TEST_F(DownloadCacheLoopbackTest, A404ForAPictureLeavesTheStoredBodyIntact) {
    auto load = [&](int policy) {
        auto r = cached(policy);
        r->setDownloadDestinationPath(cache->pathToStoreCachedResponseDataForRequest(*r));
        run(r);
        return r;
    };
    load(16);
    ASSERT_EQ(cache->cachedResponseDataForURL(u(picture)), "picture v1");

    status = 404;
    content = "<html>Not Found</html>";
    // 1 skips the stored copy, so the 404 comes from the server into the same body file path.
    auto r = load(1);  // skip the stored copy: the 404 comes from the network
    EXPECT_EQ(r->responseStatusCode(), 404);
    // The 404 leaves the stored body, its 200 status and exactly two files untouched.
    EXPECT_EQ(cache->cachedResponseDataForURL(u(picture)), "picture v1");
    EXPECT_EQ(headerFile(picture)->get("X-HttpRequest-Response-Status-Code").intValue(), 200);
    EXPECT_EQ(FileUtil::listDirectory(root + "/PermanentStore").size(), 2u);
}

TEST(DownloadCacheShared, OneInstanceRootedInTheCachesFolder) {
    auto shared = HttpDownloadCache::sharedCache();
    // Two calls return the same instance.
    EXPECT_EQ(shared, HttpDownloadCache::sharedCache());
    ASSERT_TRUE(shared->storagePath());
    // Its root folder is named HttpRequestCache, and PermanentStore already exists inside it.
    EXPECT_EQ(FileUtil::lastPathComponent(*shared->storagePath()), "HttpRequestCache");
    EXPECT_TRUE(FileUtil::isDirectory(*shared->storagePath() + "/PermanentStore"));
}

}  // namespace
