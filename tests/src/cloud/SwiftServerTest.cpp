// The Cloud Files and S3 requests against a real object store: OpenStack Swift on 127.0.0.1
// (tempauth answering v1.0 authentication, s3api speaking S3 with signature version 2), started
// and stopped by tests/src/cloud/swift/swift-server.sh. Skipped, saying so, where Swift or
// memcached is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Secret.h"
#include "src/cloud/CloudXml.h"
#include "src/cloud/HttpCloudFilesContainerRequest.h"
#include "src/cloud/HttpCloudFilesObjectRequest.h"
#include "src/cloud/HttpS3BucketRequest.h"
#include "src/cloud/HttpS3ObjectRequest.h"
#include "src/cloud/HttpS3ServiceRequest.h"
#include "src/common/http/HttpRequestError.h"
#include "tests/support/TestEnvironment.h"

namespace {

using cloud::HttpCloudFilesContainerRequest;
using cloud::HttpCloudFilesObjectRequest;
using cloud::HttpCloudFilesRequest;
using cloud::HttpS3BucketRequest;
using cloud::HttpS3ObjectRequest;
using cloud::HttpS3Request;
using cloud::HttpS3ServiceRequest;

// Used as both the Cloud Files username and API key and the S3 access key and secret.
constexpr const char* kAccount = "test:tester";
constexpr const char* kKey = "testing";
// The S3 key with a blank and "#", and a name for its copy.
constexpr const char* kObjectKey = "photos/2026/a b#1.jpg";

// The script takes the subcommands check, start <folder> and stop <folder>.
std::string script() { return tvapp::test::sourceDir() + "/tests/src/cloud/swift/swift-server.sh"; }

// Single quotes keep blanks in a path together as one shell word.
std::string shellQuoted(const std::string& text) { return "'" + text + "'"; }

// Runs a command, answering its standard output and whether it exited 0.
bool runCommand(const std::string& command, std::string* output) {
    // Only standard output is read. The start call appends 2>&1 so its errors land in the
    // assertion message. A nonzero exit status, or a pipe that cannot be opened, gives false.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output->append(buffer, n);
    return pclose(pipe) == 0;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls what the store makes true a moment after a change (its account listing and
// statistics). The deadline is generous and counted on the clock, not in tries: a loaded
// machine answers each look slowly, and only a store that never gets there fails.
bool eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!holds()) {
        // The deadline is checked only after a failing look, so at least one look is made.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// An empty string for no error lets ASSERT_EQ(describe(...), "") print the error's description
// when a request fails.
std::string describe(const platform::ErrorRef& error) { return error ? error->description() : std::string(); }

// Prefers the S3 error code from userInfo and falls back to the localized description, as when a
// HEAD reply has no body and so carries no code.
std::string s3Code(const platform::ErrorRef& error) {
    if (!error) return "(no error)";
    platform::Value code = error->userInfo()->get(cloud::kS3ErrorCodeKey);
    return code.isString() ? code.str() : error->localizedDescription();
}

class SwiftServer : public ::testing::Test {
protected:
    // Each test checks for an installed store, starts one in a fresh temporary folder, and reads
    // the port from the script's output.
    void SetUp() override {
        std::string ignored;
        if (!runCommand("bash " + shellQuoted(script()) + " check", &ignored))
            GTEST_SKIP() << "OpenStack Swift (Debian python3-swift) or memcached is not installed: the real-server "
                            "leg is skipped (bash scripts/install-deps installs both)";
        folder_ = tvapp::test::makeTempDir("swift");
        std::string output;
        ASSERT_TRUE(runCommand("bash " + shellQuoted(script()) + " start " + shellQuoted(folder_) + " 2>&1", &output))
            << output;
        // The start script's output is parsed as the port number with std::stoi.
        port_ = std::stoi(output);
        // Set only after a successful start, so TearDown never stops a server that did not start.
        started_ = true;
        // Class-wide settings such as hosts, keys and tokens are reset so that one test's settings
        // cannot reach another.
        HttpCloudFilesRequest::resetForTesting();
        HttpS3Request::resetForTesting();
    }
    // Resets even for a skipped test, then stops the server only if SetUp started it.
    void TearDown() override {
        HttpCloudFilesRequest::resetForTesting();
        HttpS3Request::resetForTesting();
        if (!started_) return;
        std::string ignored;
        runCommand("bash " + shellQuoted(script()) + " stop " + shellQuoted(folder_), &ignored);
    }

    // Cloud Files requests reach the proxy by address and port.
    std::string proxy() const { return "127.0.0.1:" + std::to_string(port_); }
    // Writes the bytes into the test's folder and returns the path for upload requests.
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    template <class R>
    static platform::ErrorRef run(const std::shared_ptr<R>& r) {
        r->startSynchronous();
        return r->error();
    }
    template <class R>
    static platform::ErrorRef runS3(const std::shared_ptr<R>& r) {
        r->setRequestScheme("http");
        return run(r);
    }

    std::string folder_;
    int port_ = 0;
    bool started_ = false;
};

TEST_F(SwiftServer, CloudFilesRequestsRoundTrip) {
    HttpCloudFilesRequest::setAuthenticationURL("http://" + proxy() + "/auth/v1.0");
    HttpCloudFilesRequest::setUsername(std::string(kAccount));
    // A wrong key must make authenticate return an error and leave no token.
    HttpCloudFilesRequest::setApiKey(platform::Secret("wrong"));
    ASSERT_TRUE(HttpCloudFilesRequest::authenticate());
    EXPECT_FALSE(HttpCloudFilesRequest::authToken());
    HttpCloudFilesRequest::setApiKey(platform::Secret(kKey));
    ASSERT_EQ(describe(HttpCloudFilesRequest::authenticate()), "");
    // The storage URL is the account path under the same proxy.
    EXPECT_EQ(HttpCloudFilesRequest::storageURL(), "http://" + proxy() + "/v1/AUTH_test");

    ASSERT_EQ(describe(run(HttpCloudFilesContainerRequest::createContainerRequest("my files"))), "");
    // The blank, '#' and '?' test that the name is escaped in the URL path. The 150 KiB body goes
    // up from a file.
    const std::string name = "dir/a b#?.txt";
    const std::string body(150 * 1024, 'q');
    ASSERT_EQ(describe(run(HttpCloudFilesObjectRequest::putObjectRequestWithContainerAndFile(
                  "my files", name, "text/plain", writeFile("cf.txt", body), {{"Colour", "blue"}}))),
              "");
    ASSERT_EQ(describe(run(HttpCloudFilesObjectRequest::putObjectRequestWithContainer(
                  "my files", "dir/sub/x.bin", "application/octet-stream", "xyz", {}))),
              "");
    ASSERT_EQ(describe(run(HttpCloudFilesObjectRequest::putObjectRequestWithContainer(
                  "my files", "top.bin", "application/octet-stream", "t", {}))),
              "");

    // The account's listing follows its containers a moment later.
    std::vector<std::string> names;
    // Keeps asking until the container appears in the account listing.
    ASSERT_TRUE(eventually([&] {
        auto containers = HttpCloudFilesContainerRequest::listRequest();
        if (run(containers)) return false;
        names.clear();
        for (const auto& c : containers->containers()) names.push_back(c->name);
        return !names.empty();
    }));
    EXPECT_EQ(names, std::vector<std::string>{"my files"});

    struct Listing {
        const char* name;
        unsigned limit;
        std::optional<std::string> marker, prefix, path;
        std::vector<std::string> names;
    };
    // A limit of 0 is expected to list every object. The marker resumes after the given name, and
    // path "dir" returns only direct children, so "dir/sub/x.bin" is left out.
    const Listing listings[] = {
        {"all", 0, {}, {}, {}, {name, "dir/sub/x.bin", "top.bin"}},
        {"limit and marker", 1, name, {}, {}, {"dir/sub/x.bin"}},
        {"prefix", 0, {}, "dir/s", {}, {"dir/sub/x.bin"}},
        {"path", 0, {}, {}, "dir", {name}},
    };
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.name);
        auto r = HttpCloudFilesObjectRequest::listRequestWithContainer("my files", l.limit, l.marker, l.prefix, l.path);
        ASSERT_EQ(describe(run(r)), "");
        std::vector<std::string> names;
        for (const auto& o : r->objects()) names.push_back(o->name);
        EXPECT_EQ(names, l.names);
        // Every listed object must carry a modification time.
        for (const auto& o : r->objects()) EXPECT_TRUE(o->lastModified) << o->name;
    }

    auto head = HttpCloudFilesObjectRequest::objectInfoRequest("my files", name);
    ASSERT_EQ(describe(run(head)), "");
    EXPECT_EQ(head->object()->bytes, body.size());
    EXPECT_EQ(head->object()->contentType, "text/plain");
    EXPECT_EQ(head->object()->metadata, (std::map<std::string, std::string>{{"Colour", "blue"}}));
    // The POST replaces the metadata: the GET afterwards must show only Size, with Colour gone.
    ASSERT_EQ(
        describe(run(HttpCloudFilesObjectRequest::postObjectRequestWithContainer("my files", name, {{"Size", "l"}}))),
        "");
    auto get = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("my files", name);
    const std::string downloaded = folder_ + "/cf-down.txt";
    get->setDownloadDestinationPath(downloaded);
    ASSERT_EQ(describe(run(get)), "");
    EXPECT_EQ(readFile(downloaded), body);
    EXPECT_EQ(get->object()->metadata, (std::map<std::string, std::string>{{"Size", "l"}}));

    auto info = HttpCloudFilesObjectRequest::containerInfoRequest("my files");
    ASSERT_EQ(describe(run(info)), "");
    EXPECT_EQ(info->containerObjectCount(), 3u);
    for (const char* path : {name.c_str(), "dir/sub/x.bin", "top.bin"})
        ASSERT_EQ(describe(run(HttpCloudFilesObjectRequest::deleteObjectRequestWithContainer("my files", path))), "");
    ASSERT_EQ(describe(run(HttpCloudFilesContainerRequest::deleteContainerRequest("my files"))), "");
    // The account statistics follow the container's deletion a moment later.
    EXPECT_TRUE(eventually([] {
        auto account = HttpCloudFilesContainerRequest::accountInfoRequest();
        return !run(account) && account->containerCount() == 0;
    }));
}

TEST_F(SwiftServer, S3RequestsRoundTrip) {
    HttpS3Request::setS3Host("localhost:" + std::to_string(port_));
    HttpS3Request::setSharedAccessKey(std::string(kAccount));
    HttpS3Request::setSharedSecretAccessKey(platform::Secret(kKey));

    // The new bucket must be the only one listed and must carry a creation date.
    ASSERT_EQ(describe(runS3(HttpS3BucketRequest::PUTRequestWithBucket("tvapp-bucket"))), "");
    auto service = HttpS3ServiceRequest::serviceRequest();
    ASSERT_EQ(describe(runS3(service)), "");
    ASSERT_EQ(service->buckets().size(), 1u);
    EXPECT_EQ(service->buckets()[0]->name, "tvapp-bucket");
    EXPECT_TRUE(service->buckets()[0]->creationDate);

    std::string body(256 * 1024, '\0');
    // Since 7 is odd, i*7 taken modulo 256 runs through every byte value, NUL included.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    // The key contains a blank and '#', which must survive signing and the URL path.
    auto put = HttpS3ObjectRequest::PUTRequestForFile(writeFile("up.jpg", body), "tvapp-bucket", kObjectKey);
    ASSERT_EQ(describe(runS3(put)), "") << put->error()->description() << put->responseString().value_or("-");
    // Keys under two years and one at top level give the delimiter listing something to roll up.
    for (const char* key : {"photos/2026/b.jpg", "photos/2025/c.jpg", "photos/2025/d.jpg", "readme.txt"})
        ASSERT_EQ(describe(runS3(HttpS3ObjectRequest::PUTRequestForData("x", "tvapp-bucket", key))), "");

    auto get = HttpS3ObjectRequest::requestWithBucket("tvapp-bucket", kObjectKey);
    const std::string downloaded = folder_ + "/down.jpg";
    get->setDownloadDestinationPath(downloaded);
    ASSERT_EQ(describe(runS3(get)), "");
    EXPECT_EQ(readFile(downloaded), body);

    ASSERT_EQ(describe(runS3(HttpS3ObjectRequest::COPYRequestFromBucket("tvapp-bucket", kObjectKey, "tvapp-bucket",
                                                                        "copies/a b#1.jpg"))),
              "");
    auto head = HttpS3ObjectRequest::HEADRequestWithBucket("tvapp-bucket", "copies/a b#1.jpg");
    ASSERT_EQ(describe(runS3(head)), "");
    // The copy must report the source's full length and its image/jpeg type.
    EXPECT_EQ(cloud::headerValue(head->responseHeaders(), "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(cloud::headerValue(head->responseHeaders(), "Content-Type"), "image/jpeg");

    // With prefix "photos/" and delimiter "/", every key rolls up, so no objects remain and two
    // sorted common prefixes come back.
    auto listing = HttpS3BucketRequest::requestWithBucket("tvapp-bucket");
    listing->setPrefix(std::string("photos/"));
    listing->setDelimiter(std::string("/"));
    ASSERT_EQ(describe(runS3(listing)), "");
    EXPECT_TRUE(listing->objects().empty());
    EXPECT_EQ(listing->commonPrefixes(), (std::vector<std::string>{"photos/2025/", "photos/2026/"}));
    // The first key under "photos/2026/" is kObjectKey, because 'a' sorts before 'b'. A limit of 1
    // leaves "b.jpg" out and marks the listing truncated.
    auto page = HttpS3BucketRequest::requestWithBucket("tvapp-bucket");
    page->setPrefix(std::string("photos/2026/"));
    page->setMaxResultCount(1);
    ASSERT_EQ(describe(runS3(page)), "");
    ASSERT_EQ(page->objects().size(), 1u);
    EXPECT_EQ(page->objects()[0]->key, kObjectKey);
    EXPECT_EQ(page->objects()[0]->size, body.size());
    EXPECT_TRUE(page->objects()[0]->lastModified);
    EXPECT_TRUE(page->isTruncated());

    auto wrong = HttpS3BucketRequest::requestWithBucket("tvapp-bucket");
    // The secret is overridden for this one request only, so the store must refuse its signature.
    wrong->setSecretAccessKey(platform::Secret("not the key"));
    EXPECT_EQ(s3Code(runS3(wrong)), "SignatureDoesNotMatch");

    for (const char* key :
         {kObjectKey, "copies/a b#1.jpg", "photos/2026/b.jpg", "photos/2025/c.jpg", "photos/2025/d.jpg", "readme.txt"})
        ASSERT_EQ(describe(runS3(HttpS3ObjectRequest::DELETERequestWithBucket("tvapp-bucket", key))), "");
    // After the delete, HEAD finds nothing. Its 404 has no body, so the description takes the
    // code's place.
    EXPECT_EQ(s3Code(runS3(HttpS3ObjectRequest::HEADRequestWithBucket("tvapp-bucket", kObjectKey))),
              "S3 request failed with HTTP status 404");
    ASSERT_EQ(describe(runS3(HttpS3BucketRequest::DELETERequestWithBucket("tvapp-bucket"))), "");
}

// A get into a file, fresh or resumed, through both interfaces: the good file at the destination
// is replaced only by the object, the kept partial file only completes it, and a reply that is
// not the object leaves both as they were (for Cloud Files an error reply's body is the
// download: the caller reads the status).
TEST_F(SwiftServer, DownloadsReplaceAGoodFileOnlyWithTheObject) {
    HttpCloudFilesRequest::setAuthenticationURL("http://" + proxy() + "/auth/v1.0");
    HttpCloudFilesRequest::setUsername(std::string(kAccount));
    HttpCloudFilesRequest::setApiKey(platform::Secret(kKey));
    ASSERT_EQ(describe(HttpCloudFilesRequest::authenticate()), "");
    HttpS3Request::setS3Host("localhost:" + std::to_string(port_));
    HttpS3Request::setSharedAccessKey(std::string(kAccount));
    HttpS3Request::setSharedSecretAccessKey(platform::Secret(kKey));
    ASSERT_EQ(describe(runS3(HttpS3BucketRequest::PUTRequestWithBucket("kept"))), "");
    std::string object(128 * 1024, '\0');
    // The i/509 term shifts the pattern so it does not repeat every 256 bytes, and a resume that
    // writes at the wrong offset gives different bytes.
    for (size_t i = 0; i < object.size(); ++i) object[i] = static_cast<char>(i * 13 + i / 509);
    // The S3 bucket is the Cloud Files container of the same name.
    ASSERT_EQ(describe(runS3(HttpS3ObjectRequest::PUTRequestForData(object, "kept", "object.bin"))), "");

    // Its bytes at the destination afterwards show that the destination was left untouched.
    const std::string good = "the good file";
    struct Outcome {
        bool fails;
        std::string destination;
        std::optional<std::string> temporary;  // what stands at the temporary path after
    };
    struct Row {
        const char* name;
        std::optional<std::string> kept;  // a partial file kept for resuming
        Outcome cloudFiles, s3;
    };
    // A whole download: it succeeds, the destination holds the object, and nothing is left at the
    // temporary path.
    const Outcome whole{false, object, {}};
    // A kept file longer than the object: the request fails, and both the good file and the kept
    // file stay as they were.
    const Outcome longerKept{true, good, object + "more"};
    const Row rows[] = {
        {"whole object", {}, whole, whole},
        {"rest of a kept half", object.substr(0, 65536), whole, whole},
        // Swift's S3 layer answers this 416 naming no size: whole or not cannot be told, and
        // the kept file waits.
        {"kept file already whole", object, whole, {true, good, object}},
        {"kept file longer than the object", object + "more", longerKept, longerKept},
    };
    const std::string dir = folder_ + "/downloads";
    ASSERT_TRUE(platform::FileUtil::createDirectory(dir));
    const std::string destination = dir + "/object.bin";
    const std::string temporary = dir + "/object.bin.part";
    // Every run restores the good destination and clears the temporary path. Resuming and the
    // temporary path are set only when a kept file is given.
    auto prepare = [&](const std::optional<std::string>& kept, common::http::HttpRequest& r) {
        platform::FileUtil::removeItem(temporary);
        std::ofstream(destination, std::ios::binary | std::ios::trunc) << good;
        r.setDownloadDestinationPath(destination);
        if (!kept) return;
        std::ofstream(temporary, std::ios::binary) << *kept;
        r.setAllowResumeForFileDownloads(true);
        r.setTemporaryFileDownloadPath(temporary);
    };
    // The sizes, then the bytes compared without printing them (binary, and large).
    auto standing = [](const std::string& path) {
        return platform::FileUtil::fileExists(path) ? std::optional<std::string>(readFile(path)) : std::nullopt;
    };
    // Presence must match first. The size and bytes are then compared with EXPECT_TRUE so that a
    // mismatch does not print binary content.
    auto expectHolds = [&](const std::string& path, const std::optional<std::string>& bytes) {
        const std::optional<std::string> there = standing(path);
        ASSERT_EQ(there.has_value(), bytes.has_value()) << path;
        if (!bytes) return;
        EXPECT_EQ(there->size(), bytes->size()) << path;
        EXPECT_TRUE(*there == *bytes) << path;
    };
    // Each row runs once through each interface, and prepare resets the files before each run.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            SCOPED_TRACE("Cloud Files");
            auto get = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("kept", "object.bin");
            prepare(row.kept, *get);
            // A non-null error counts as a failure, which must match the row's expectation.
            EXPECT_EQ(run(get) != nullptr, row.cloudFiles.fails) << describe(get->error());
            expectHolds(destination, row.cloudFiles.destination);
            expectHolds(temporary, row.cloudFiles.temporary);
        }
        {
            SCOPED_TRACE("S3");
            auto get = HttpS3ObjectRequest::requestWithBucket("kept", "object.bin");
            prepare(row.kept, *get);
            EXPECT_EQ(runS3(get) != nullptr, row.s3.fails) << describe(get->error());
            expectHolds(destination, row.s3.destination);
            expectHolds(temporary, row.s3.temporary);
        }
    }

    // A missing object: S3 fails with the store's code and keeps the good file; Cloud Files
    // finishes with the status and the store's page as the download.
    for (bool resuming : {false, true}) {
        SCOPED_TRACE(resuming ? "a kept half" : "nothing kept");
        const std::optional<std::string> kept =
            resuming ? std::optional<std::string>(object.substr(0, 65536)) : std::nullopt;
        auto s3 = HttpS3ObjectRequest::requestWithBucket("kept", "missing.bin");
        prepare(kept, *s3);
        // S3 fails with the store's code, keeps the good file and leaves the kept half, or its
        // absence, as it was.
        EXPECT_EQ(s3Code(runS3(s3)), "NoSuchKey");
        EXPECT_EQ(readFile(destination), good);
        expectHolds(temporary, kept);

        auto cf = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("kept", "missing.bin");
        prepare(kept, *cf);
        // Cloud Files reports no error, and the 404 is read from the status code.
        EXPECT_EQ(describe(run(cf)), "");
        EXPECT_EQ(cf->responseStatusCode(), 404);
        // A resume's error reply never costs the kept file; otherwise the page is the download.
        if (resuming) EXPECT_EQ(readFile(destination), good);
        else EXPECT_NE(readFile(destination), good);
        expectHolds(temporary, kept);
    }

    // A token the store refuses (an expired one): the request fails with code 3, and the
    // store's "Unauthorized" page moves nothing, whatever stands at the two paths.
    struct Refused {
        const char* name;
        std::optional<std::string> destination, temporary;  // before, and after
        bool resume;
    };
    const Refused refusals[] = {
        {"a good file", good, {}, false},
        {"no file", {}, {}, false},
        {"a leftover at the temporary path", good, "a leftover", false},
        {"a kept half", good, object.substr(0, 65536), true},
    };
    for (const Refused& row : refusals) {
        SCOPED_TRACE(std::string("refused token: ") + row.name);
        // Both paths are cleared and rewritten from the row, so no state carries over from earlier
        // runs.
        platform::FileUtil::removeItem(destination);
        platform::FileUtil::removeItem(temporary);
        if (row.destination) std::ofstream(destination, std::ios::binary) << *row.destination;
        if (row.temporary) std::ofstream(temporary, std::ios::binary) << *row.temporary;
        auto cf = HttpCloudFilesObjectRequest::getObjectRequestWithContainer("kept", "object.bin");
        // A token set in the request header, which the store refuses, so each run gets a 401.
        cf->addRequestHeader("X-Auth-Token", "AUTH_tk00000000000000000000000000000000");
        cf->setDownloadDestinationPath(destination);
        // The temporary path is set only when the row has something there, and resuming follows
        // the row.
        if (row.temporary) cf->setTemporaryFileDownloadPath(temporary);
        cf->setAllowResumeForFileDownloads(row.resume);
        const platform::ErrorRef error = run(cf);
        // With no error the code counts as 0, so a missing failure fails this check.
        EXPECT_EQ(error ? error->code() : 0, common::http::AuthenticationErrorType) << describe(error);
        EXPECT_EQ(cf->responseStatusCode(), 401);
        expectHolds(destination, row.destination);
        expectHolds(temporary, row.temporary);
    }
    // After every run, only the destination and the temporary file may remain in the folder.
    EXPECT_EQ(platform::FileUtil::listDirectory(dir), (std::vector<std::string>{"object.bin", "object.bin.part"}));
}

}  // namespace
