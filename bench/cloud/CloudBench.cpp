// The S3 requests against the libraries a Linux developer would use directly, in one run:
//  - a 200 MB object put from a file and got back to a file through HttpS3ObjectRequest, and
//    the same two transfers through libcurl's easy interface, against one loopback server;
//  - a 1,000-key bucket listing read by HttpS3BucketRequest (records and all), and the same
//    document read by libxml2's SAX interface into the same fields.
// The rates and the ratio of ours to the library's are printed at the end.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/BenchMachine.h"
#include "platform/foundation/Secret.h"
#include "src/cloud/HttpS3BucketRequest.h"
#include "src/cloud/HttpS3ObjectRequest.h"
#include "tests/support/HttpTestServer.h"

namespace {

using cloud::HttpS3BucketRequest;
using cloud::HttpS3ObjectRequest;
using cloud::HttpS3Request;
using tvapp::test::HttpTestServer;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

// Both transfer benchmarks move exactly this many bytes, 209,715,200. A download counts only if
// the file it leaves has this size.
constexpr size_t kObjectSize = 200u * 1024 * 1024;
// Each listing holds this many Contents records, and each timed iteration reads the document
// kListingReads times, so one pass yields 200 × 1,000 = 200,000 objects.
constexpr int kListingKeys = 1000;
constexpr int kListingReads = 200;

// A store of bodies by path: PUT keeps the body, GET answers it.
HttpTestServer& server() {
    // Built on first call and never freed, so the map and mutex captured by raw pointer stay valid
    // for every request until the process ends. A PUT stores the body under its path and replaces
    // any earlier body there. Any other method looks the path up and answers 404 when nothing was
    // stored. The curl and S3 benchmarks use different keys, so their objects never overwrite each
    // other.
    static HttpTestServer* s = [] {
        auto* srv = new HttpTestServer();
        auto* bodies = new std::map<std::string, std::string>();
        auto* lock = new std::mutex();
        srv->setHandler([bodies, lock](const TestRequest& r) {
            // The lock serializes every read and write of the map across handler calls.
            std::lock_guard<std::mutex> guard(*lock);
            if (r.method == "PUT") {
                (*bodies)[r.path()] = r.body;
                return TestResponse::text("", 200);
            }
            auto it = bodies->find(r.path());
            if (it == bodies->end()) return TestResponse::text("", 404);
            TestResponse answer;
            answer.body = it->second;
            // The stored body goes back unchanged as opaque bytes, so the downloaded file can be
            // checked by its size against the source.
            answer.headers.emplace_back("Content-Type", "application/octet-stream");
            return answer;
        });
        return srv;
    }();
    return *s;
}

// The temporary files this program makes are removed after use: each download target at the end of
// its benchmark, and the source at the end of main.
std::string tempFile(const std::string& name) { return (std::filesystem::temp_directory_path() / name).string(); }

const std::string& sourceFile() {
    // Written once, on first use, as 200 copies of one 1 MiB chunk (200 × 1,048,576 =
    // kObjectSize). Both put benchmarks read this same file.
    static const std::string path = [] {
        std::string p = tempFile("bench_cloud_source.bin");
        FILE* f = std::fopen(p.c_str(), "wb");
        std::string chunk(1 << 20, '\0');
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + 7);
        for (size_t written = 0; written < kObjectSize; written += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Samples by name, in bytes or listings per second, one per repetition. They are kept apart from
// Google Benchmark's own reporting so main can compare medians.
std::map<std::string, std::vector<double>>& rates() {
    static std::map<std::string, std::vector<double>> r;
    return r;
}
void record(const std::string& name, double rate) { rates()[name].push_back(rate); }
// Sorts a copy and takes the element at size/2. For example, {90, 110, 100} gives 100, and an even
// count gives the upper middle. No samples give 0, which main treats as absent.
double median(const std::string& name) {
    std::vector<double> v = rates()[name];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Uses the monotonic clock, so a wall-clock adjustment during a transfer cannot distort a rate.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- 200 MB through the S3 requests ----

void BM_PutGet_S3Requests(benchmark::State& state) {
    // Set through static setters before any request here is built, pointing at the loopback
    // server's port and a fixed key pair.
    HttpS3Request::setS3Host("localhost:" + std::to_string(server().port()));
    HttpS3Request::setSharedAccessKey(std::string("AKIABENCH"));
    HttpS3Request::setSharedSecretAccessKey(platform::Secret("bench-secret"));
    const std::string target = tempFile("bench_cloud_ours.bin");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto put = HttpS3ObjectRequest::PUTRequestForFile(sourceFile(), "bucket", "ours/object.bin");
        // Plain HTTP, the same scheme the curl benchmark uses against the same server.
        put->setRequestScheme("http");
        put->setTimeOutSeconds(120);
        put->startSynchronous();
        // The put time covers building the request as well as sending it, as the curl timing
        // covers opening the file and the easy handle.
        const double putSeconds = secondsSince(start);

        start = std::chrono::steady_clock::now();
        auto get = HttpS3ObjectRequest::requestWithBucket("bucket", "ours/object.bin");
        get->setRequestScheme("http");
        get->setTimeOutSeconds(120);
        get->setDownloadDestinationPath(target);
        get->startSynchronous();
        const double getSeconds = secondsSince(start);
        // Any request error, or a target file not exactly kObjectSize bytes long, marks the run as
        // errored.
        if (put->error() || get->error() || std::filesystem::file_size(target) != kObjectSize)
            state.SkipWithError("transfer failed");
        // Rates are in bytes per second. For example, 209,715,200 bytes in 2 s records
        // 104,857,600, which main prints as 105 MB/s.
        record("put_ours", kObjectSize / putSeconds);
        record("get_ours", kObjectSize / getSeconds);
    }
    std::filesystem::remove(target);
}

// ---- 200 MB through libcurl directly ----

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    // libcurl passes size 1, so the item count fwrite returns is the byte count libcurl expects
    // back. Returning less makes the transfer fail.
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}
size_t readFromFile(char* data, size_t size, size_t count, void* file) {
    // Returns the bytes read. A return of 0 at end of file tells libcurl the upload body is
    // complete.
    return std::fread(data, size, count, static_cast<FILE*>(file));
}

void BM_PutGet_Curl(benchmark::State& state) {
    // The bucket goes in the host name and the key in the path, so the server stores this object
    // under /curl/object.bin.
    const std::string url = "http://bucket.localhost:" + std::to_string(server().port()) + "/curl/object.bin";
    const std::string target = tempFile("bench_cloud_curl.bin");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        FILE* in = std::fopen(sourceFile().c_str(), "rb");
        CURL* put = curl_easy_init();
        curl_easy_setopt(put, CURLOPT_URL, url.c_str());
        // An upload over HTTP is a PUT. Giving the size below sends a Content-Length rather than a
        // chunked body.
        curl_easy_setopt(put, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(put, CURLOPT_READFUNCTION, readFromFile);
        curl_easy_setopt(put, CURLOPT_READDATA, in);
        curl_easy_setopt(put, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kObjectSize));
        // No "Expect: 100-continue" (our client sends none): libcurl would wait up to a second
        // for an interim answer the server does not give.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(put, CURLOPT_HTTPHEADER, headers);
        // Blocks until the upload ends. Its result is checked only after the get, so both halves
        // are timed even when the put fails.
        const CURLcode putResult = curl_easy_perform(put);
        curl_easy_cleanup(put);
        curl_slist_free_all(headers);
        std::fclose(in);
        const double putSeconds = secondsSince(start);

        start = std::chrono::steady_clock::now();
        FILE* out = std::fopen(target.c_str(), "wb");
        CURL* get = curl_easy_init();
        curl_easy_setopt(get, CURLOPT_URL, url.c_str());
        curl_easy_setopt(get, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(get, CURLOPT_WRITEDATA, out);
        const CURLcode getResult = curl_easy_perform(get);
        curl_easy_cleanup(get);
        std::fclose(out);
        const double getSeconds = secondsSince(start);
        // Same rule as the S3 benchmark: either transfer failing, or a short target file, errors
        // the run.
        if (putResult != CURLE_OK || getResult != CURLE_OK || std::filesystem::file_size(target) != kObjectSize)
            state.SkipWithError("transfer failed");
        record("put_curl", kObjectSize / putSeconds);
        record("get_curl", kObjectSize / getSeconds);
    }
    std::filesystem::remove(target);
}

// ---- a 1,000-key listing ----

const std::string& listingDocument() {
    static const std::string document = [] {
        // Built once. Every key carries an &amp; entity and every ETag &quot; entities, so both
        // readers must decode entities rather than only copy text. Each Size differs by record.
        std::string d =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
            "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>bucket</Name><Prefix></Prefix>"
            "<Marker></Marker><MaxKeys>1000</MaxKeys><IsTruncated>true</IsTruncated>";
        for (int i = 0; i < kListingKeys; ++i) {
            d += "<Contents><Key>photos/2026/" + std::to_string(i) +
                 "/picture &amp; caption.jpg</Key>"
                 "<LastModified>2026-10-12T17:50:30.123Z</LastModified><ETag>&quot;fba9dede5f27731c9771645a3986" +
                 std::to_string(1000 + i) + "&quot;</ETag><Size>" + std::to_string(434234 + i) +
                 "</Size><Owner><ID>75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a</ID>"
                 "<DisplayName>owner@example.com</DisplayName></Owner><StorageClass>STANDARD</StorageClass></Contents>";
        }
        return d + "</ListBucketResult>";
    }();
    return document;
}

void BM_Listing_S3Request(benchmark::State& state) {
    const std::string& document = listingDocument();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        size_t keys = 0;
        for (int i = 0; i < kListingReads; ++i) {
            auto r = HttpS3BucketRequest::requestWithBucket("bucket");
            if (r->readReplyDocumentForTesting(document)) state.SkipWithError("listing did not read");
            keys += r->objects().size();
        }
        // 200 reads of 1,000 records must yield 200,000 objects. Fewer means records were dropped.
        if (keys != size_t{kListingReads} * kListingKeys) state.SkipWithError("keys lost");
        // Listings per second over the whole batch of 200 reads.
        record("listing_ours", kListingReads / secondsSince(start));
    }
}

// The same fields through libxml2's SAX interface: a record per "Contents", its text fields
// kept as they end.
struct SaxObject {
    // Text of Key, LastModified, ETag, ID and DisplayName, stored as libxml2 delivers it with the
    // predefined entities replaced.
    std::string key, lastModified, etag, ownerID, ownerName;
    unsigned long long size = 0;
};
// Parser state shared by the three callbacks through the user-data pointer: the records so far,
// whether a Contents record is open, and the text gathered since the last element boundary.
struct SaxListing {
    std::vector<SaxObject> objects;
    std::vector<std::string> commonPrefixes;
    bool truncated = false;
    // True from a Contents start to its end, so same-named elements outside a record are ignored.
    bool inContents = false;
    std::string text;
};

void saxStart(void* ctx, const xmlChar* name, const xmlChar**) {
    auto* l = static_cast<SaxListing*>(ctx);
    // Text before a child element, such as whitespace inside Contents, is dropped when the child
    // starts.
    l->text.clear();
    if (std::strcmp(reinterpret_cast<const char*>(name), "Contents") == 0) {
        l->objects.emplace_back();
        l->inContents = true;
    }
}
void saxCharacters(void* ctx, const xmlChar* text, int length) {
    // One element's text can arrive in several calls, for instance around an entity, so it is
    // appended, not assigned.
    static_cast<SaxListing*>(ctx)->text.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}
void saxEnd(void* ctx, const xmlChar* rawName) {
    auto* l = static_cast<SaxListing*>(ctx);
    const std::string_view name(reinterpret_cast<const char*>(rawName));
    // Only the exact text true sets the flag.
    if (name == "IsTruncated") l->truncated = l->text == "true";
    else if (name == "Contents") l->inContents = false;
    else if (l->inContents) {
        // Owner's ID and DisplayName close while inContents is still true, so they land on the
        // current record.
        SaxObject& o = l->objects.back();
        if (name == "Key") o.key = l->text;
        else if (name == "LastModified") o.lastModified = l->text;
        else if (name == "ETag") o.etag = l->text;
        else if (name == "Size") o.size = std::stoull(l->text);
        else if (name == "ID") o.ownerID = l->text;
        else if (name == "DisplayName") o.ownerName = l->text;
    }
    // Cleared so the next element's text starts empty.
    l->text.clear();
}

void BM_Listing_LibxmlSax(benchmark::State& state) {
    const std::string& document = listingDocument();
    // Zero-initialized, so every callback not set below stays null. These are libxml2's SAX1
    // element callbacks. Because the document uses only a default namespace, names such as
    // Contents arrive without a prefix.
    xmlSAXHandler handler{};
    handler.startElement = saxStart;
    handler.endElement = saxEnd;
    handler.characters = saxCharacters;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        size_t keys = 0;
        for (int i = 0; i < kListingReads; ++i) {
            // A fresh listing per read, so each read builds its 1,000 records from empty, as each
            // new S3 request does.
            SaxListing listing;
            // xmlSAXUserParseMemory returns 0 on success.
            if (xmlSAXUserParseMemory(&handler, &listing, document.data(), static_cast<int>(document.size())) != 0)
                state.SkipWithError("listing did not read");
            keys += listing.objects.size();
        }
        if (keys != size_t{kListingReads} * kListingKeys) state.SkipWithError("keys lost");
        record("listing_sax", kListingReads / secondsSince(start));
    }
}

// One iteration per repetition: each repetition runs its transfer once and records one sample, so
// main's medians come from three transfer runs and five listing runs. Real time includes time
// spent waiting on the transfer. Benchmarks run in registration order, so libcurl runs before the
// S3 requests and SAX before the S3 listing read.
BENCHMARK(BM_PutGet_Curl)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PutGet_S3Requests)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Listing_LibxmlSax)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Listing_S3Request)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Global libcurl setup, done before any easy handle is created.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    // Load sampled before the benchmarks run, then printed again beside the end load afterwards.
    const auto loadAtStart = bench_support::machineLoad();
    bench_support::printMachineLoad("at start", loadAtStart);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The 200 MB source is removed only after all benchmarks, since both put benchmarks read it.
    std::filesystem::remove(sourceFile());
    auto line = [](const char* what, const char* unit, double scale, const char* ours, const char* theirs,
                   const char* library) {
        // Skips the line when either side has no sample. A ratio above 1 means the S3 requests
        // were faster: 150 MB/s against 100 MB/s gives 1.50.
        const double a = median(ours), b = median(theirs);
        if (a > 0 && b > 0)
            std::printf("%s: S3 requests %.0f %s, %s %.0f %s, ratio %.2f\n", what, a / scale, unit, library, b / scale,
                        unit, a / b);
    };
    // Dividing bytes per second by 1e6 prints decimal megabytes per second.
    line("200 MB put from a file", "MB/s", 1e6, "put_ours", "put_curl", "libcurl");
    line("200 MB get to a file", "MB/s", 1e6, "get_ours", "get_curl", "libcurl");
    line("1,000-key listing read", "listings/s", 1, "listing_ours", "listing_sax", "libxml2 SAX");
    bench_support::printMachineLoadAtStartAndEnd(loadAtStart);
    return 0;
}
