// The fixture backend program: started from its command and as a child process, its endpoints,
// its request log and each of its fault switches, seen through the real HTTP client.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "platform/foundation/Value.h"
#include "src/common/http/HttpFormDataRequest.h"
#include "src/common/http/HttpRequest.h"
#include "src/common/json/JSONDeserializing.h"
#include "tests/src/app/FixtureBackendProcess.h"
#include "tests/support/TestEnvironment.h"

namespace {

using common::http::HttpFormDataRequest;
using common::http::HttpRequest;
using common::http::HttpRequestRef;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::FixtureBackendProcess;

// The timeout is 10 seconds and there are no retries on timeout, so a faulted request fails once
// and is not repeated. startSynchronous blocks until the request ends, so the returned request
// already holds the status, the data and any error.
HttpRequestRef get(const std::string& url) {
    HttpRequestRef r = HttpRequest::requestWithURL(platform::net::Url::parse(url));
    r->setTimeOutSeconds(10);
    r->setNumberOfTimesToRetryOnTimeout(0);
    r->startSynchronous();
    return r;
}

// Each dictionary entry becomes one form field. The retry count keeps the request's default.
// fields is dereferenced, so only GET cases may pass a null form.
HttpRequestRef postForm(const std::string& url, const DictRef& fields) {
    auto r = HttpFormDataRequest::requestWithURL(platform::net::Url::parse(url));
    for (const auto& e : *fields) r->setPostValue(e.value, e.key);
    r->setTimeOutSeconds(10);
    r->startSynchronous();
    return r;
}

// With no response data this returns an empty Value, so callers test present() instead of parsing
// nothing. The nonjson fault case below relies on an HTML body giving a not-present result.
Value json(const HttpRequestRef& r) {
    auto data = r->responseData();
    return data ? common::json::deserializing::objectFromJSONString(*data) : Value();
}

// The variable is set only around the start, so the script launched through bash can reach the
// built program. It is removed again so that later tests in the same process do not inherit it.
TEST(FixtureBackend, StartsFromItsCommandAndServesTheConfiguration) {
    setenv("TVAPP_FIXTURE_BACKEND_BIN", FixtureBackendProcess::programPath().c_str(), 1);
    FixtureBackendProcess backend({}, {"bash", tvapp::test::sourceDir() + "/scripts/backend"});
    unsetenv("TVAPP_FIXTURE_BACKEND_BIN");
    HttpRequestRef r = get(backend.apiBase() + "/config.php");
    // The streamed message is evaluated only when the assertion fails, which is the only time
    // error() is set and safe to dereference.
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    Value config = json(r);
    ASSERT_TRUE(config["apps"].isArray());
    // Module addresses point back at the running backend.
    EXPECT_EQ(config["apps"][0]["api"]["list"].str(), backend.apiBase() + "/mod/news/query.php");
}

// One endpoint per row. key may be a dotted path such as "user.uid", which Answers walks one level
// per dot. expected is compared with description(), so numeric and string replies are both matched
// as text.
struct EndpointCase {
    const char* name;
    const char* method;  // "GET" or "POST"
    const char* path;    // below the origin
    DictRef form;
    const char* key;       // a key of the JSON reply
    const char* expected;  // its description
};

// Makes gtest print the case's name instead of the struct's bytes.
void PrintTo(const EndpointCase& c, std::ostream* os) { *os << c.name; }

class FixtureEndpointTest : public testing::TestWithParam<EndpointCase> {
protected:
    // A single backend serves every case of the suite. Its request log and any users registered by
    // one case stay visible to the cases that run after it.
    static void SetUpTestSuite() { backend_ = new FixtureBackendProcess(); }
    static void TearDownTestSuite() {
        delete backend_;
        backend_ = nullptr;
    }
    static FixtureBackendProcess* backend_;
};
FixtureBackendProcess* FixtureEndpointTest::backend_ = nullptr;

TEST_P(FixtureEndpointTest, Answers) {
    const EndpointCase& c = GetParam();
    // The path is appended to the origin, not to apiBase, because the IP-location endpoint lies
    // outside /tarn/api2.
    const std::string url = backend_->origin() + c.path;
    HttpRequestRef r = std::string(c.method) == "GET" ? get(url) : postForm(url, c.form);
    ASSERT_FALSE(r->error());
    EXPECT_EQ(r->responseStatusCode(), 200);
    Value reply = json(r);
    Value v = reply;
    std::string key = c.key;
    // The dotted key is walked one level at a time. For "user.uid", the first dot makes v =
    // reply["user"] and leaves key "uid", which the next line reads. A key with no dot skips the
    // loop entirely.
    for (size_t dot; (dot = key.find('.')) != std::string::npos; key = key.substr(dot + 1)) v = v[key.substr(0, dot)];
    // On failure, the raw response body is printed to show what the backend actually answered.
    EXPECT_EQ(v[key].description(), c.expected) << r->responseString().value_or("");
}

// The last argument names each generated test after its case, so case names must be unique and
// valid test-name identifiers.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, FixtureEndpointTest,
    testing::Values(
        EndpointCase{"Feedback", "POST", "/tarn/api2/mod/comment/?",
                     Dictionary::of({{"content", "好"}, {"mod", "feedback"}}), "status", "1"},
        EndpointCase{"FeedbackWithoutText", "POST", "/tarn/api2/mod/comment", Dictionary::of({{"mod", "feedback"}}),
                     "status", "0"},
        EndpointCase{"Login", "POST", "/tarn/api2/mod/member/login.php",
                     Dictionary::of({{"username", "viewer"}, {"password", "5eb65d433a752f20d1da4eb86c784c8a"}}),
                     "user.uid", "1001"},
        EndpointCase{"LoginWrongPassword", "POST", "/tarn/api2/mod/member/login.php",
                     Dictionary::of({{"username", "viewer"}, {"password", "00"}}), "msg", "用户名或密码错误"},
        EndpointCase{"RegisterTakenName", "POST", "/tarn/api2/mod/member/register.php",
                     Dictionary::of({{"username", "viewer"}, {"password", "x"}, {"email", "e"}}), "msg",
                     "用户名已存在"},
        EndpointCase{"Register", "POST", "/tarn/api2/mod/member/register.php",
                     Dictionary::of({{"username", "newcomer"}, {"password", "x"}, {"email", "n@example.invalid"}}),
                     "user.username", "newcomer"},
        EndpointCase{"Device", "POST", "/tarn/api2/mod/device/ios.php",
                     Dictionary::of({{"udid", "U"}, {"deviceToken", "ab"}, {"username", "U"}}), "status", "1"},
        EndpointCase{"IpLocation", "GET", "/iplookup/iplookup.php?format=json", nullptr, "city", "杭州"}),
    [](const testing::TestParamInfo<EndpointCase>& info) { return std::string(info.param.name); });

TEST(FixtureBackend, GeocodesTextAndCoordinatesAndUnknownTextToNone) {
    FixtureBackendProcess backend;
    // The query is percent-encoded text. The coordinate is compared with exact double equality, so
    // the backend must return exactly 39.9288. Then a coordinate pair is reverse-looked-up to an
    // address, and unknown text must give a dictionary with no Placemark.
    Value byText = json(get(backend.origin() + "/maps/geo?q=%E5%8C%97%E4%BA%AC&output=json&hl=zh_CN"));
    ASSERT_EQ(byText["Placemark"].array()->count(), 1u);
    EXPECT_EQ(byText["Placemark"][0]["Point"]["coordinates"][1].doubleValue(), 39.9288);
    Value near = json(get(backend.origin() + "/maps/geo?q=39.90,116.40&output=json&hl=zh_CN"));
    EXPECT_EQ(near["Placemark"][0]["address"].str(), "中国北京市东城区");
    Value none = json(get(backend.origin() + "/maps/geo?q=nowhere&output=json&hl=zh_CN"));
    EXPECT_TRUE(none.isDictionary());
    EXPECT_FALSE(none["Placemark"].present());
}

TEST(FixtureBackend, LogsMethodPathQueryAndFormFields) {
    FixtureBackendProcess backend;
    get(backend.apiBase() + "/mod/about/?lang=zh");
    // The form value contains '&', '=' and spaces, so the test proves they are encoded in transit
    // and logged decoded back to the original text.
    postForm(backend.apiBase() + "/mod/comment/", Dictionary::of({{"content", "a&b = c"}, {"mod", "feedback"}}));
    platform::ArrayRef log = backend.requests();
    // Exactly two entries: the requests() call itself goes through a control path and is not
    // logged.
    ASSERT_EQ(log->count(), 2u);
    EXPECT_EQ(log->at(0)["method"].str(), "GET");
    EXPECT_EQ(log->at(0)["path"].str(), "/tarn/api2/mod/about/");
    EXPECT_EQ(log->at(0)["query"].str(), "lang=zh");
    EXPECT_EQ(log->at(1)["method"].str(), "POST");
    EXPECT_EQ(log->at(1)["form"], Value(Dictionary::of({{"content", "a&b = c"}, {"mod", "feedback"}})));
    backend.clearRequests();
    EXPECT_EQ(backend.requests()->count(), 0u);
}

// Each fault, switched on the control path of one running backend.
TEST(FixtureBackend, ControlPathSwitchesEachFault) {
    // All faults run in sequence on one backend, and each setFault applies only to later requests,
    // so the order of the steps below matters. The body of the first, unfaulted reply is kept to
    // compare against the slow and restored replies.
    FixtureBackendProcess backend;
    const std::string url = backend.apiBase() + "/config.php";
    HttpRequestRef normal = get(url);
    ASSERT_FALSE(normal->error());
    const std::string body = *normal->responseData();

    backend.setFault("500");
    HttpRequestRef failed = get(url);
    EXPECT_EQ(failed->responseStatusCode(), 500);

    backend.setFault("nonjson");
    HttpRequestRef html = get(url);
    EXPECT_EQ(html->responseStatusCode(), 200);
    EXPECT_FALSE(json(html).present());

    backend.setFault("truncate");
    HttpRequestRef cut = get(url);
    EXPECT_TRUE(cut->error()) << "a body cut short must fail";

    backend.setFault("close");
    HttpRequestRef closed = get(url);
    EXPECT_TRUE(closed->error()) << "a connection closed unanswered must fail";

    // Each reply is dripped out with a 160 ms delay. The total must stay under get's 10-second
    // timeout for the request to succeed.
    backend.setFault("slow", 160);
    HttpRequestRef slow = get(url);
    ASSERT_FALSE(slow->error());
    EXPECT_EQ(slow->responseData(), body);  // dripped out, but whole

    backend.setFault("none");
    EXPECT_EQ(get(url)->responseData(), body);
    // Control requests are not logged.
    platform::ArrayRef log = backend.requests();
    // Faulted requests are logged as well, so every entry here is the config path, and none is a
    // setFault call.
    for (const Value& entry : *log) EXPECT_EQ(entry["path"].str(), "/tarn/api2/config.php");
}

// The channel list names, for each channel, the programme its guide has on at the live head
// (which the guide marks as on air), at any time of day: so each guide covers its whole day.
TEST(FixtureBackend, LiveListNamesTheProgrammeItsGuideHasOnAtTheLiveHead) {
    FixtureBackendProcess backend;
    // Subtracts the local hour, minute and second from the instant, which gives the local start of
    // its day. For example, at 14:30:05 the code subtracts 52205 seconds.
    auto dayStartOf = [](int64_t at) {
        const auto t = static_cast<time_t>(at);
        std::tm parts{};
        localtime_r(&t, &parts);
        return at - (parts.tm_hour * 3600LL + parts.tm_min * 60LL + parts.tm_sec);
    };
    // A past day, and times at its edges, on and between its programmes.
    const int64_t day = dayStartOf(1700000000);
    // Second 0 and second 86399 are the day's first and last seconds. The other values are points
    // within the day, including 21599 and 21600, which sit one second apart.
    for (const int64_t second : {0LL, 21599LL, 21600LL, 44000LL, 50400LL, 60000LL, 86399LL}) {
        SCOPED_TRACE(second);
        const int64_t head = day + second;
        // The live head is moved through a control path, so the backend treats this instant as now
        // for the channel list below.
        ASSERT_FALSE(get(backend.origin() + "/_fixture/live/head?s=" + std::to_string(head))->error());
        const Value channels = json(get(backend.apiBase() + "/mod/live"))["list"];
        ASSERT_TRUE(channels.isArray());
        int named = 0;
        for (const Value& channel : *channels.array()) {
            const Value guide =
                json(get(backend.apiBase() + "/mod/live/epg.php?channelid=" + channel["channelId"].str() +
                         "&timestamp=" + std::to_string(day + 86399)))["result"][0];
            ASSERT_TRUE(guide.isArray());
            Value onAir = Value::null();
            // covered starts at the day's start, and each programme must begin exactly where the
            // previous one ended. The on-air test is half-open, so a head that falls on a boundary
            // belongs to the programme that starts there.
            int64_t covered = day;
            for (const Value& p : *guide.array()) {
                EXPECT_EQ(p["start_time"].longLongValue(), covered) << "a gap or overlap before " << p["name"].str();
                covered = p["end_time"].longLongValue();
                if (p["start_time"].longLongValue() <= head && head < covered) onAir = p["name"];
            }
            // Only a non-empty guide has to reach the next midnight. An empty guide leaves onAir
            // null.
            if (guide.array()->count() > 0) EXPECT_EQ(covered, day + 86400) << "the day's end has no programme";
            // Descriptions are compared, so a channel with no programme at the head must also give
            // no liveEpgName.
            EXPECT_EQ(channel["liveEpgName"].description(), onAir.description()) << channel["name"].str();
            named += onAir.isString() ? 1 : 0;
        }
        // At each head, at least two channels must actually name a programme.
        EXPECT_GE(named, 2);
    }
}

TEST(FixtureBackend, FaultByFlag) {
    // The fault given on the command line applies from the very first request, with no control
    // call needed.
    FixtureBackendProcess backend({"--fault", "500"});
    EXPECT_EQ(get(backend.apiBase() + "/config.php")->responseStatusCode(), 500);
}

TEST(FixtureBackend, RefuseFlagLeavesThePortUnlistened) {
    FixtureBackendProcess backend({"--refuse"});
    HttpRequestRef r = get(backend.apiBase() + "/config.php");
    // The port is still printed, but nothing answers it: the request errors with status 0, meaning
    // no HTTP response arrived.
    ASSERT_TRUE(r->error());
    EXPECT_EQ(r->responseStatusCode(), 0);
}

// The report store: a folder the program made for itself (in the temporary folder, which here
// is the test's root) goes when it stops; a folder it was given stays.
TEST(FixtureBackend, RemovesOnlyTheStoreFolderItMadeWhenItStops) {
    namespace fs = std::filesystem;
    auto ownStores = [] {
        std::set<std::string> names;
        // rfind with position 0 is a prefix test, so only entries whose names start with
        // "fixture-store-" are collected.
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            if (entry.path().filename().string().rfind("fixture-store-", 0) == 0) names.insert(entry.path());
        return names;
    };
    // Taking a snapshot first means folders left over from other runs do not count.
    const std::set<std::string> before = ownStores();
    {
        FixtureBackendProcess backend;
        // While the backend runs, exactly one new folder of its own exists.
        EXPECT_EQ(ownStores().size(), before.size() + 1) << "no store folder of its own";
    }
    // After the destructor has run, the set matches the snapshot again.
    EXPECT_EQ(ownStores(), before);

    // Given with --store, the backend is created and destroyed inside the block on the next line.
    // The given folder must survive, and no folder of the backend's own may be left behind.
    const std::string given = tvapp::test::makeTempDir("given-store");
    { FixtureBackendProcess backend({"--store", given}); }
    EXPECT_TRUE(fs::is_directory(given));
    EXPECT_EQ(ownStores(), before);
}

TEST(FixtureBackend, TlsListener) {
    FixtureBackendProcess backend({"--tls"});
    // --tls must switch the origin's scheme to https.
    ASSERT_EQ(backend.origin().rfind("https://", 0), 0u);
    HttpRequestRef r = HttpRequest::requestWithURL(platform::net::Url::parse(backend.apiBase() + "/config.php"));
    r->setValidatesSecureCertificate(false);  // the listener's certificate comes from a test CA
    r->setTimeOutSeconds(10);
    r->startSynchronous();
    ASSERT_FALSE(r->error()) << r->error()->localizedDescription();
    EXPECT_TRUE(json(r)["apps"].isArray());
}

}  // namespace
