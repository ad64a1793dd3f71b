// The fixture backend's report routes on their own: block stores that outlive the program,
// the wipe switch, fids that cannot reach outside the store, and the form's de-duplication.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/network/Url.h"
#include "src/app/core/Utils.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/support/TestEnvironment.h"

namespace app::report::test {
namespace {

using common::http::HttpRequest;
using platform::Value;

// POSTs body to block.php for an URL-escaped fid with uid 1 and returns the parsed reply; its
// "offset" is the number of bytes stored for that fid so far.
Value blockReply(const tvapp::test::FixtureBackendProcess& backend, const std::string& fid, const std::string& body) {
    auto r = HttpRequest::requestWithURL(platform::net::Url::parse(
        backend.apiBase() + "/mod/ugc/block.php?fid=" + core::Utils::escapeURLComponent(fid) + "&uid=1"));
    r->appendPostData(body);
    r->startSynchronous();
    return common::json::deserializing::objectFromJSONString(r->responseString().value_or(""));
}

// Sends the report form with uid, pubdate and pic fixed to "v-" values, so that only content
// varies and two calls with the same content send identical forms.
Value postForm(const tvapp::test::FixtureBackendProcess& backend, const std::string& content) {
    auto r = common::http::HttpFormDataRequest::requestWithURL(
        platform::net::Url::parse(backend.apiBase() + "/mod/ugc/?mod=report"));
    for (const char* key : {"uid", "pubdate", "pic"}) r->setPostValue(Value(std::string("v-") + key), key);
    r->setPostValue(Value(content), "content");
    r->startSynchronous();
    return common::json::deserializing::objectFromJSONString(r->responseString().value_or(""));
}

TEST(ReportRoutes, BlockStoresAndRecordsOutliveTheProgramUntilWiped) {
    const std::string store = tvapp::test::makeTempDir("routes");
    {
        tvapp::test::FixtureBackendProcess first({"--store", store});
        // Offsets grow by the body length: an empty body gives 0, ten bytes give 10, three more
        // give 13.
        EXPECT_EQ(blockReply(first, "a.jpg", "")["offset"].intValue(), 0);
        EXPECT_EQ(blockReply(first, "a.jpg", "0123456789")["offset"].intValue(), 10);
        EXPECT_EQ(blockReply(first, "a.jpg", "abc")["offset"].intValue(), 13);
        EXPECT_EQ(postForm(first, "kept")["param"]["id"].intValue(), 1001);
    }
    // The first process has ended with its scope; a second one on the same store directory still
    // sees the 13 bytes and record 1001.
    tvapp::test::FixtureBackendProcess second({"--store", store});
    EXPECT_EQ(blockReply(second, "a.jpg", "")["offset"].intValue(), 13);
    // The same form again is the same record, counted as a duplicate.
    EXPECT_EQ(postForm(second, "kept")["param"]["id"].intValue(), 1001);
    // Different content is a new record with the next id, 1002.
    EXPECT_EQ(postForm(second, "other")["param"]["id"].intValue(), 1002);
    Value state = common::json::deserializing::objectFromJSONString(second.control("/_fixture/report/state"));
    EXPECT_EQ(state["duplicates"].intValue(), 1);
    EXPECT_EQ(state["records"].array()->count(), 2u);
    EXPECT_EQ(state["files"]["a.jpg"]["size"].intValue(), 13);

    // The wipe route empties the store, so a.jpg starts again at offset 0.
    second.control("/_fixture/report/wipe");
    EXPECT_EQ(blockReply(second, "a.jpg", "")["offset"].intValue(), 0);
}

TEST(ReportRoutes, FidsNeverNameAPathOutsideTheStore) {
    const std::string store = tvapp::test::makeTempDir("routes");
    tvapp::test::FixtureBackendProcess backend({"--store", store});
    // A parent-directory escape, an absolute path and nested directories are each accepted as a
    // fid and each get their own three-byte store.
    for (const std::string fid : {"../../escaped", "/tmp/absolute", "a/b/c"}) {
        EXPECT_EQ(blockReply(backend, fid, "xyz")["offset"].intValue(), 3) << fid;
    }
    size_t entries = 0;
    // Only regular files are counted, not directories.
    for (const auto& e : std::filesystem::recursive_directory_iterator(store)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 3u * 2);  // each store and its name file, all inside blocks/
    // Nothing named "escaped" appeared beside the store directory.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(store).parent_path() / "escaped"));
}

}  // namespace
}  // namespace app::report::test
