#pragma once
// The fixture backend: the broadcaster's backend, the device registry and the two location
// services, answered from the files of one fixture folder on the loopback HTTP server core.
//
// Endpoints (below the base path "/tarn/api2"; a trailing "/" before the query is optional):
//   GET  /config.php                 fixtures/config.json ("${BASE}" and "${SNS}" filled in)
//   GET  /mod/about                  fixtures/about.html
//   POST /mod/comment                a StatusReply; "mod" and "content" are required; feedback
//                                    whose content is kRefusedFeedbackText gets status 0; other
//                                    comments and GET pages are CommentRoutes' (see there)
//   POST /mod/member/login.php       {"user": ...} for a known name and password digest, else {"msg": ...}
//   POST /mod/member/register.php    a new user record, or {"msg": ...} for a taken name
//                                    (both answer the reply fixtures/account-replies.json holds
//                                    under the user name, as it stands, when there is one)
//   POST /mod/device/ios.php         a StatusReply
//   GET  /mod/weather?code=C         fixtures/weather.json: "replies" holds the forecast of each
//                                    code as it stands; "special" holds codes with other answers:
//                                    {"status", "contentType", "body" (an object is sent as
//                                    JSON, text as it is), "as" (another code's reply), "delayMs"
//                                    (answer that much later), "refuse" (close without a reply)};
//                                    any other code gets an error object
//   GET  /mod/news/category.php?type one level of news types (fixtures/news_category.json)
//   GET  /mod/vod/category.php?type  two levels of video types (fixtures/vod_category.json);
//                                    on both, "&slow=MS" holds back half the body for MS ms
// and, outside the base path, the IP lookup GET /iplookup/iplookup.php?format=json
// (fixtures/ip.json) and the geocoder GET /maps/geo?q=...&output=json (the reply that
// fixtures/geocode-replies.json holds under q exactly, as it stands; else places of
// fixtures/geocode.json whose address holds q, or the nearest one to "lat,lng").
//
// The content lists and their pictures are ListRoutes' (see there), the video module's VodRoutes'.
// The microblog mirror ("/mod/sns/") is SnsRoutes', the microblog provider (outside the base
// path, below "/sina") SinaRoutes' (see there); the Tencent microblog (below "/tencent")
// TencentRoutes'; the social network below "/renren" RenrenRoutes'.
// The report endpoints are ReportRoutes', the live module's LiveRoutes' (see there, with their
// own control paths).
// The news article's pictures are NewsRoutes'. The streams (videos, live and time-shift
// playlists and their segments) are StreamRoutes'.
//
// Control paths (never logged, never faulted): /_fixture/fault?mode=M[&ms=N] switches the fault
// of every other request (none, close, 500, nonjson, slow, truncate); /_fixture/requests
// answers the request log as a JSON array of {"method", "path", "query", "form", "bodyBytes"};
// /_fixture/requests/clear empties it and restarts the in-flight count; /_fixture/inflight
// answers {"current", "max"}: how many requests are being answered now, and the most at once;
// /_fixture/plan plans replies for a path (PlannedReplies).
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/fixture-backend/CommentRoutes.h"
#include "tools/fixture-backend/FixturePictures.h"
#include "tools/fixture-backend/ListRoutes.h"
#include "tools/fixture-backend/LiveRoutes.h"
#include "tools/fixture-backend/MicroblogFixtures.h"
#include "tools/fixture-backend/PlannedReplies.h"
#include "tools/fixture-backend/RenrenRoutes.h"
#include "tools/fixture-backend/ReportRoutes.h"
#include "tools/fixture-backend/SinaRoutes.h"
#include "tools/fixture-backend/SnsRoutes.h"
#include "tools/fixture-backend/StreamRoutes.h"
#include "tools/fixture-backend/TencentRoutes.h"
#include "tools/fixture-backend/VodRoutes.h"
#include "tools/httpserver/HttpTestServer.h"

namespace tools::fixture {

// Feedback with this text is refused (status 0), as a backend that cannot take it would.
inline constexpr const char* kRefusedFeedbackText = "样例:拒收";

enum class Fault { None, Close, Status500, NonJson, Slow, Truncate };

// "none", "close", "500", "nonjson", "slow", "truncate"; empty for anything else.
std::optional<Fault> parseFault(const std::string& name);

struct BackendOptions {
    std::string fixturesDir;
    std::string basePath = "/tarn/api2";
    bool tls = false;
    Fault fault = Fault::None;
    int slowMs = 400;      // how long a slow reply takes to drip out
    std::string logPath;   // one JSON line per request; "-" for stderr; empty for none
    std::string storeDir;  // the report block stores and records; empty: a new temporary folder,
                           // removed when the backend goes
    std::string mediaDir;  // the programmes' cache (FixtureMedia); empty: TVAPP_FIXTURE_MEDIA, else
                           // "fixture-media" in the temporary folder
};

class FixtureBackend {
public:
    explicit FixtureBackend(BackendOptions options);
    ~FixtureBackend();
    FixtureBackend(const FixtureBackend&) = delete;
    FixtureBackend& operator=(const FixtureBackend&) = delete;

    int port() const { return server_->port(); }
    // "http://127.0.0.1:PORT/tarn/api2" ("https" with TLS).
    std::string baseUrl() const;

    void setFault(Fault fault, std::optional<int> slowMs = std::nullopt);
    // The request log as a JSON array.
    std::string requestLogJson() const;
    LiveRoutes& live() { return *live_; }
    ReportRoutes& reports() { return *reports_; }
    SinaRoutes& sina() { return *sina_; }
    TencentRoutes& tencent() { return *tencent_; }
    RenrenRoutes& renren() { return *renren_; }
    PlannedReplies& plans() { return plans_; }

private:
    tvapp::test::TestResponse answer(const tvapp::test::TestRequest& request);
    tvapp::test::TestResponse control(const tvapp::test::TestRequest& request);
    tvapp::test::TestResponse service(const tvapp::test::TestRequest& request, const std::string& path,
                                      const platform::DictRef& query, const platform::DictRef& form);
    tvapp::test::TestResponse applyFault(tvapp::test::TestResponse response) const;
    void record(const tvapp::test::TestRequest& request, const platform::DictRef& form);

    tvapp::test::TestResponse fixtureFile(const std::string& name, const std::string& contentType) const;
    tvapp::test::TestResponse comment(const platform::DictRef& form);
    tvapp::test::TestResponse typeReply(const std::string& name, const platform::DictRef& query) const;
    tvapp::test::TestResponse login(const platform::DictRef& form);
    tvapp::test::TestResponse registration(const platform::DictRef& form);
    std::optional<tvapp::test::TestResponse> cannedAccountReply(const platform::DictRef& form) const;
    tvapp::test::TestResponse geocode(const platform::DictRef& query) const;
    tvapp::test::TestResponse weather(const platform::DictRef& query) const;
    tvapp::test::TestResponse inFlightReply() const;
    void loadUsers();

    BackendOptions options_;
    std::string ownStoreDir_;  // the store folder it made, when it made one
    std::atomic<Fault> fault_;
    std::atomic<int> slowMs_;
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};

    mutable std::mutex logMutex_;  // guards log_ and the log file
    std::vector<platform::Value> log_;

    std::mutex usersMutex_;  // guards users_ (registration adds to it)
    platform::ArrayRef users_;

    std::unique_ptr<ReportRoutes> reports_;
    std::unique_ptr<FixturePictures> pictures_;  // before the routes that show them
    std::unique_ptr<ListRoutes> lists_;
    std::unique_ptr<LiveRoutes> live_;
    std::unique_ptr<VodRoutes> vod_;
    std::unique_ptr<CommentRoutes> comments_;
    std::unique_ptr<MicroblogFixtures> microblog_;
    std::unique_ptr<SnsRoutes> sns_;
    std::unique_ptr<SinaRoutes> sina_;
    std::unique_ptr<TencentRoutes> tencent_;
    std::unique_ptr<RenrenRoutes> renren_;
    PlannedReplies plans_;
    std::unique_ptr<StreamRoutes> streams_;
    std::unique_ptr<tvapp::test::HttpTestServer> server_;  // last: stops before the rest goes
};

// Form fields of a body: URL-encoded, or the text parts of a multipart body (file parts give
// "<file NAME, N bytes>"); empty for other bodies.
platform::DictRef parseForm(const tvapp::test::TestRequest& request);
// Pairs of a query text, "+" read as a blank.
platform::DictRef parseQuery(const std::string& query);

}  // namespace tools::fixture
