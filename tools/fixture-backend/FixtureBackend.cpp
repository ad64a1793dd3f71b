/*
 * Runs the fixture backend on the test HTTP server, which sends every request to answer. Paths
 * under the control prefix go to control, which reads and changes backend state without being
 * counted, logged or faulted. Any other request is counted as in flight, parsed into query and
 * form, and logged. It then gets a planned reply, or a reply replaced by the current fault, or the
 * reply service builds, which applyFault may then slow or cut short. service tries routes one
 * after another and the first match answers. fault_ and slowMs_ are atomics; the log and the user
 * list each have their own mutex.
 */
#include "tools/fixture-backend/FixtureBackend.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <thread>

#include "src/common/json/JSONDeserializing.h"
#include "src/common/utils/FoundationAdditions.h"
#include "tools/fixture-backend/NewsRoutes.h"
#include "tools/fixture-backend/Replies.h"
#include "tools/httpserver/MultipartParser.h"

namespace tools::fixture {

using platform::Array;
using platform::ArrayRef;
using platform::Dictionary;
using platform::DictRef;
using platform::Value;
using tvapp::test::TestRequest;
using tvapp::test::TestResponse;

namespace {

constexpr const char* kControlPrefix = "/_fixture/";

// Gives -1 for any character that is not a hex digit, so callers can reject bad escapes.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form and query decoding: "+" is a blank, a bad escape stays as written.
std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The path without the trailing "/" (the root stays "/").
std::string normalisedPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The text parts of a multipart body, and a note of each file part's name and size; nothing
// when the body does not read.
DictRef formOfMultipart(const std::string& body, const std::string& boundary) {
    DictRef form = Dictionary::make();
    // Tolerant reading is used here; when it still gives no parts, the form is empty rather than
    // an error.
    const auto parts = tvapp::test::parseMultipart(body, boundary, tvapp::test::MultipartReading::Tolerant);
    if (!parts) return form;
    for (const tvapp::test::MultipartPart& part : *parts) {
        if (part.fileName)
            form->set(part.name, "<file " + *part.fileName + ", " + std::to_string(part.content.size()) + " bytes>");
        else form->set(part.name, part.content);
    }
    return form;
}

// Splits at the first comma. "39.9,116.4" gives (39.9, 116.4). "abc,1" and "1,2km" give nothing,
// because each side must parse as a number and use up all of its text.
std::optional<std::pair<double, double>> coordinatePair(const std::string& q) {
    size_t comma = q.find(',');
    if (comma == std::string::npos) return std::nullopt;
    char* end = nullptr;
    std::string a = q.substr(0, comma), b = q.substr(comma + 1);
    double lat = std::strtod(a.c_str(), &end);
    if (end == a.c_str() || *end) return std::nullopt;
    double lng = std::strtod(b.c_str(), &end);
    if (end == b.c_str() || *end) return std::nullopt;
    return std::make_pair(lat, lng);
}

// Counts a request as being answered for as long as it lives, and keeps the most at once.
class InFlight {
public:
    InFlight(std::atomic<int>& current, std::atomic<int>& most) : current_(current) {
        const int now = ++current_;
        // Raises most only when the new count is larger. A failed compare_exchange reloads seen,
        // so the loop stops once most is already at least now.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
    }
    ~InFlight() { --current_; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::atomic<int>& current_;
};

TestResponse weatherSpecial(const Value& special, const Value& replies) {
    // A refusal wins over every other key, and the status defaults to 200 when none is given.
    if (special["refuse"].boolValue()) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    const int status = special["status"].isNumber() ? special["status"].intValue() : 200;
    // "as" is checked before "body", so a special with both answers with the other code's reply.
    if (special["as"].isString()) return jsonReply(replies[special["as"].str()], status);
    const Value body = special["body"];
    if (body.isString()) {
        const Value type = special["contentType"];
        return TestResponse::text(body.str(), status, type.isString() ? type.str() : "text/plain");
    }
    // A body that is not text, such as an object, is sent as JSON.
    return jsonReply(body, status);
}

}  // namespace

std::optional<Fault> parseFault(const std::string& name) {
    if (name == "none") return Fault::None;
    if (name == "close") return Fault::Close;
    if (name == "500") return Fault::Status500;
    if (name == "nonjson") return Fault::NonJson;
    if (name == "slow") return Fault::Slow;
    if (name == "truncate") return Fault::Truncate;
    return std::nullopt;
}

// Example: "a=1&b&&c=x+y" gives a:"1", b:null and c:"x y". Empty pieces are skipped, and an empty
// query gives an empty dictionary. Only the first "=" splits a pair, so "a=b=c" gives a:"b=c".
DictRef parseQuery(const std::string& query) {
    DictRef out = Dictionary::make();
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t amp = query.find('&', start);
        std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!piece.empty()) {
            size_t eq = piece.find('=');
            if (eq == std::string::npos) out->set(formDecode(piece), Value::null());
            else out->set(formDecode(piece.substr(0, eq)), formDecode(piece.substr(eq + 1)));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

DictRef parseForm(const TestRequest& request) {
    std::string type = request.header("Content-Type").value_or("");
    // Content types are matched as substrings, so parameters such as a charset do not stop the
    // match.
    if (type.find("application/x-www-form-urlencoded") != std::string::npos) return parseQuery(request.body);
    if (type.find("multipart/form-data") != std::string::npos)
        return formOfMultipart(request.body, tvapp::test::multipartBoundaryOf(type));
    return Dictionary::make();
}

// Members are built in the order their dependencies need. live_ comes before streams_, which takes
// its channels. pictures_ comes before lists_ and vod_. server_ comes before every route that
// needs baseUrl(), and microblog_ comes before sns_ and sina_. The handler is set last, so no
// request reaches answer before all routes exist.
FixtureBackend::FixtureBackend(BackendOptions options)
    : options_(std::move(options)), fault_(options_.fault), slowMs_(options_.slowMs) {
    loadUsers();
    if (options_.storeDir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "fixture-store-XXXXXX").string();
        // When mkdtemp fails, storeDir stays empty and ownStoreDir_ stays unset, so the destructor
        // removes nothing.
        if (::mkdtemp(pattern.data())) ownStoreDir_ = options_.storeDir = pattern;
    }
    reports_ = std::make_unique<ReportRoutes>(options_.storeDir);
    live_ = std::make_unique<LiveRoutes>(options_.fixturesDir);
    const std::string media =
        options_.mediaDir.empty()
            ? FixtureMedia::folderFrom((std::filesystem::temp_directory_path() / "fixture-media").string())
            : options_.mediaDir;
    streams_ = std::make_unique<StreamRoutes>(media, live_->streamChannels());
    comments_ = std::make_unique<CommentRoutes>();
    pictures_ = std::make_unique<FixturePictures>(options_.fixturesDir);
    tvapp::test::HttpTestServer::Options serverOptions;
    if (options_.tls) serverOptions.tls = tvapp::test::HttpTestServer::Tls::CaSigned;
    server_ = std::make_unique<tvapp::test::HttpTestServer>(serverOptions);
    lists_ = std::make_unique<ListRoutes>(server_->baseUrl(), baseUrl(), *pictures_);
    microblog_ = std::make_unique<MicroblogFixtures>(server_->baseUrl());
    sns_ = std::make_unique<SnsRoutes>(*microblog_);
    sina_ = std::make_unique<SinaRoutes>(*microblog_);
    tencent_ = std::make_unique<TencentRoutes>(options_.tls);
    renren_ = std::make_unique<RenrenRoutes>(server_->baseUrl());
    vod_ = std::make_unique<VodRoutes>(server_->baseUrl(), baseUrl(), *pictures_);
    reports_->setOrigin(server_->baseUrl());
    server_->setHandler([this](const TestRequest& r) { return answer(r); });
}

FixtureBackend::~FixtureBackend() {
    // The server is stopped first, so no handler is still running when the members it uses are
    // destroyed.
    server_->stop();
    // A store folder it made for itself goes with it; one it was given stays.
    if (!ownStoreDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ownStoreDir_, ignored);
    }
}

std::string FixtureBackend::baseUrl() const { return server_->baseUrl() + options_.basePath; }

// The drip time stays unchanged unless a new one is given.
void FixtureBackend::setFault(Fault fault, std::optional<int> slowMs) {
    fault_ = fault;
    if (slowMs) slowMs_ = *slowMs;
}

// A missing or non-array users.json gives an empty list. The object is read as mutable because
// registration adds to it.
void FixtureBackend::loadUsers() {
    Value users =
        common::json::deserializing::mutableObjectFromJSONString(readFileBytes(options_.fixturesDir + "/users.json"));
    users_ = users.isArray() ? users.array() : Array::make();
}

TestResponse FixtureBackend::answer(const TestRequest& request) {
    // Control paths return before the in-flight count and record, so they are never counted,
    // logged or faulted.
    if (request.path().rfind(kControlPrefix, 0) == 0) return control(request);
    InFlight counted(inFlight_, maxInFlight_);
    DictRef query = parseQuery(request.query());
    DictRef form = parseForm(request);
    // The request is logged before a planned reply or a fault is chosen, so those requests still
    // show up in the log.
    record(request, form);
    // A planned reply is used as it is and skips every fault.
    if (auto planned = plans_.take(request.path())) return *planned;
    // These three faults replace the reply without calling service, so a faulted post or
    // registration changes no state.
    if (fault_ == Fault::Close) return TestResponse::withFault(TestResponse::Fault::CloseWithoutReply);
    if (fault_ == Fault::Status500) return TestResponse::text("internal error", 500, "text/plain");
    if (fault_ == Fault::NonJson)
        return TestResponse::text("<html><body>Service Unavailable</body></html>", 200, "text/html");
    return applyFault(service(request, normalisedPath(request.path()), query, form));
}

TestResponse FixtureBackend::applyFault(TestResponse response) const {
    // Example: a 10-byte body is cut at 5 bytes, while bodies of 0 or 1 byte are sent whole.
    if (fault_ == Fault::Truncate && response.body.size() > 1) {
        response.fault = TestResponse::Fault::TruncateBody;
        response.truncateAt = response.body.size() / 2;
    } else if (fault_ == Fault::Slow) {
        constexpr size_t kPieces = 8;
        response.fault = TestResponse::Fault::SlowDrip;
        // Splits the body into at most 8 pieces. A 100-byte body with slowMs 400 gives 13-byte
        // pieces 50 ms apart. An empty body still gets 1 byte per piece, and the delay is at least
        // 1 ms.
        response.dripBytes = std::max<size_t>(1, (response.body.size() + kPieces - 1) / kPieces);
        response.dripDelayMs = std::max(1, slowMs_.load() / static_cast<int>(kPieces));
    }
    return response;
}

TestResponse FixtureBackend::control(const TestRequest& request) {
    const std::string path = normalisedPath(request.path());
    if (path == "/_fixture/requests") return TestResponse::text(requestLogJson(), 200, "application/json");
    if (path == "/_fixture/requests/clear") {
        std::lock_guard<std::mutex> lock(logMutex_);
        log_.clear();
        // The most-at-once count restarts from the number of requests in flight now, not from
        // zero.
        maxInFlight_ = inFlight_.load();
        return statusReply(1, "cleared");
    }
    if (path == "/_fixture/inflight") return inFlightReply();
    if (path == "/_fixture/live/head") return live_->control(parseQuery(request.query()));
    constexpr std::string_view kPlanControl = "/_fixture/plan";
    // Prefix matches pass on the rest of the path. "/_fixture/plan/x" gives "/x", and
    // "/_fixture/plan" itself gives "".
    if (path.rfind(kPlanControl, 0) == 0)
        return plans_.control(path.substr(kPlanControl.size()), parseQuery(request.query()));
    constexpr std::string_view kSinaControl = "/_fixture/sina/";
    if (path.rfind(kSinaControl, 0) == 0) return sina_->control(path.substr(kSinaControl.size()));
    constexpr std::string_view kReportControl = "/_fixture/report/";
    if (path.rfind(kReportControl, 0) == 0)
        return reports_->control(path.substr(kReportControl.size()), parseQuery(request.query()));
    if (path == "/_fixture/fault") {
        DictRef q = parseQuery(request.query());
        auto fault = parseFault(q->get("mode").str());
        // An unknown mode answers 400 and leaves the current fault as it was.
        if (!fault) return TestResponse::text("unknown fault mode", 400);
        std::optional<int> ms;
        if (q->has("ms")) ms = q->get("ms").intValue();
        setFault(*fault, ms);
        return statusReply(1, q->get("mode").str());
    }
    return TestResponse::text("unknown control path", 404);
}

// Routes are tried in order and the first match wins. Pictures, the three provider prefixes and
// videos are tried before the base path check, so they can answer paths outside it.
TestResponse FixtureBackend::service(const TestRequest& request, const std::string& path, const DictRef& query,
                                     const DictRef& form) {
    const std::string& base = options_.basePath;
    if (path == "/iplookup/iplookup.php") return fixtureFile("ip.json", "application/json");
    if (path == "/maps/geo") return geocode(query);
    if (auto picture = lists_->picture(path)) return *picture;
    const std::string sinaPrefix = std::string(SinaRoutes::kPrefix) + "/";
    if (path.rfind(sinaPrefix, 0) == 0) {
        // The substring keeps the prefix's trailing "/", so the sub-route sees a path that starts
        // with "/".
        if (auto sina = sina_->answer(path.substr(sinaPrefix.size() - 1), request, query, form)) return *sina;
        return TestResponse::text("not found", 404);
    }
    const std::string tencentPrefix = std::string(TencentRoutes::kPrefix) + "/";
    if (path.rfind(tencentPrefix, 0) == 0) {
        if (auto tencent = tencent_->answer(path.substr(tencentPrefix.size() - 1), request)) return *tencent;
        return TestResponse::text("not found", 404);
    }
    const std::string renrenPrefix = std::string(RenrenRoutes::kPrefix) + "/";
    if (path.rfind(renrenPrefix, 0) == 0) {
        if (auto renren = renren_->answer(path.substr(renrenPrefix.size() - 1), request, query, form)) return *renren;
        return TestResponse::text("not found", 404);
    }
    if (auto video = streams_->video(request, path, query)) return *video;
    // With base "/tarn/api2", "/tarn/api2/mod/about" gives the endpoint "/mod/about". The bare
    // base path does not start with base plus "/" and gets 404.
    if (path.rfind(base + "/", 0) != 0) return TestResponse::text("not found", 404);
    const std::string endpoint = path.substr(base.size());
    if (endpoint == "/config.php") return fixtureFile("config.json", "application/json");
    if (endpoint == "/mod/about") return fixtureFile("about.html", "text/html; charset=utf-8");
    // Only GET reads pages; every other method is handled as a post.
    if (endpoint == "/mod/comment") return request.method == "GET" ? comments_->page(query) : comment(form);
    if (auto vod = vod_->answer(endpoint, query)) return *vod;
    if (endpoint == "/mod/news/category.php") return typeReply("news_category.json", query);
    if (endpoint == "/mod/vod/category.php") return typeReply("vod_category.json", query);
    if (endpoint == "/mod/member/login.php") return login(form);
    if (endpoint == "/mod/member/register.php") return registration(form);
    if (endpoint == "/mod/weather") return weather(query);
    if (auto list = lists_->answer(endpoint, query)) return *list;
    if (auto report = reports_->answer(endpoint, request, query, form)) return *report;
    if (auto stream = streams_->stream(endpoint, query)) return *stream;
    if (auto live = live_->answer(endpoint, query, baseUrl())) return *live;
    if (auto sns = sns_->answer(endpoint, query)) return *sns;
    if (endpoint == "/mod/device/ios.php") {
        if (!form->has("udid") || !form->has("deviceToken")) return statusReply(0, "缺少设备信息");
        return statusReply(1, "ok");
    }
    return TestResponse::text("not found", 404);
}

TestResponse FixtureBackend::fixtureFile(const std::string& name, const std::string& contentType) const {
    std::string body = readFileBytes(options_.fixturesDir + "/" + name);
    // A missing file and an empty file both read as empty, and both give 500.
    if (body.empty()) return TestResponse::text("missing fixture " + name, 500);
    body = common::utils::replaceAll(body, "${BASE}", baseUrl());
    body = common::utils::replaceAll(body, "${SNS}", baseUrl());
    return TestResponse::text(std::move(body), 200, contentType);
}

// Example: a 101-byte body with slow=300 goes out as 51 bytes, then the other 50 bytes 300 ms
// later. A global Slow or Truncate fault set afterwards in applyFault replaces these settings.
TestResponse FixtureBackend::typeReply(const std::string& name, const DictRef& query) const {
    TestResponse response = fixtureFile(name, "application/json");
    const int slowMs = query->get("slow").intValue();
    if (slowMs > 0 && response.body.size() > 1) {
        // Headers at once, the body in two halves `slow` milliseconds apart.
        response.fault = TestResponse::Fault::SlowDrip;
        response.dripBytes = (response.body.size() + 1) / 2;
        response.dripDelayMs = slowMs;
    }
    return response;
}

TestResponse FixtureBackend::comment(const DictRef& form) {
    // Content is checked before mod, so empty feedback gets the same message as an empty comment.
    // Feedback never reaches CommentRoutes and is never stored.
    if (form->get("content").str().empty()) return statusReply(0, "内容不能为空");
    if (form->get("mod").str() == "feedback") {
        if (form->get("content").str() == kRefusedFeedbackText) return statusReply(0, "反馈暂时无法接收");
        return statusReply(1, "感谢您的反馈");
    }
    return comments_->post(form);
}

// The file is read on every call, so edits take effect without a restart. A missing or non-object
// file, or a name it does not hold, gives nothing.
std::optional<TestResponse> FixtureBackend::cannedAccountReply(const DictRef& form) const {
    Value canned = common::json::deserializing::objectFromJSONString(
        readFileBytes(options_.fixturesDir + "/account-replies.json"));
    const std::string name = form->get("username").str();
    if (!canned.isDictionary() || !canned.dict()->has(name)) return std::nullopt;
    return jsonReply(canned[name]);
}

TestResponse FixtureBackend::login(const DictRef& form) {
    if (auto canned = cannedAccountReply(form)) return *canned;
    const std::string name = form->get("username").str();
    const std::string digest = form->get("password").str();
    std::lock_guard<std::mutex> lock(usersMutex_);
    // The posted password is compared exactly with the stored string. The first matching user is
    // returned.
    for (const Value& user : *users_) {
        if (user["username"].str() == name && user["password"].str() == digest)
            return jsonReply(Value(Dictionary::of({{"user", user}})));
    }
    return jsonReply(Value(Dictionary::of({{"msg", "用户名或密码错误"}})));
}

TestResponse FixtureBackend::registration(const DictRef& form) {
    if (auto canned = cannedAccountReply(form)) return *canned;
    const std::string name = form->get("username").str();
    // An empty name or password is refused before the lock is taken and before any lookup.
    if (name.empty() || form->get("password").str().empty())
        return jsonReply(Value(Dictionary::of({{"msg", "请填写用户名和密码"}})));
    // The lock is held across both the duplicate check and the add, so two registrations of the
    // same name at once cannot both succeed.
    std::lock_guard<std::mutex> lock(usersMutex_);
    for (const Value& user : *users_)
        if (user["username"].str() == name) return jsonReply(Value(Dictionary::of({{"msg", "用户名已存在"}})));
    // The id comes from the list size. With 3 users, the new user gets uid "2004" and ukey
    // "k2004".
    DictRef user = Dictionary::of({{"uid", std::to_string(2001 + users_->count())},
                                   {"username", name},
                                   {"password", form->get("password").str()},
                                   {"email", form->get("email").str()},
                                   {"name", name},
                                   {"ukey", "k" + std::to_string(2001 + users_->count())}});
    users_->add(Value(user));
    return jsonReply(Value(Dictionary::of({{"user", Value(user)}})));
}

// Both files are read on every call. geocode.json must hold a Placemark array, even when
// geocode-replies.json would answer the query.
TestResponse FixtureBackend::geocode(const DictRef& query) const {
    Value all =
        common::json::deserializing::objectFromJSONString(readFileBytes(options_.fixturesDir + "/geocode.json"));
    ArrayRef places = all["Placemark"].array();
    if (!places) return TestResponse::text("missing fixture geocode.json", 500);
    const std::string q = query->get("q").str();
    Value canned = common::json::deserializing::objectFromJSONString(
        readFileBytes(options_.fixturesDir + "/geocode-replies.json"));
    if (canned.isDictionary() && canned.dict()->has(q)) return jsonReply(canned[q]);
    ArrayRef found = Array::make();
    if (auto point = coordinatePair(q)) {
        // The nearest place to "lat,lng".
        double best = std::numeric_limits<double>::max();
        Value nearest;
        for (const Value& p : *places) {
            // Coordinates are read as [lng, lat]. The distance is the squared difference in
            // degrees, and on a tie the first place wins.
            double dLng = p["Point"]["coordinates"][0].doubleValue() - point->second;
            double dLat = p["Point"]["coordinates"][1].doubleValue() - point->first;
            double d = dLng * dLng + dLat * dLat;
            if (d < best) best = d, nearest = p;
        }
        if (nearest.present()) found->add(nearest);
    } else if (!q.empty()) {
        for (const Value& p : *places)
            if (p["address"].str().find(q) != std::string::npos) found->add(p);
    }
    // No match, an empty q, or no places gives the 602 status with no Placemark.
    if (found->empty())
        return jsonReply(Value(Dictionary::of({{"name", q}, {"Status", Value(Dictionary::of({{"code", 602}}))}})));
    return jsonReply(Value(Dictionary::of(
        {{"name", q}, {"Status", Value(Dictionary::of({{"code", 200}}))}, {"Placemark", Value(found)}})));
}

TestResponse FixtureBackend::weather(const DictRef& query) const {
    const Value all =
        common::json::deserializing::objectFromJSONString(readFileBytes(options_.fixturesDir + "/weather.json"));
    if (!all.isDictionary()) return TestResponse::text("missing fixture weather.json", 500);
    const std::string code = query->get("code").str();
    const Value replies = all["replies"];
    const Value special = all["special"][code];
    // A special code wins over a normal reply for the same code.
    if (special.isDictionary()) {
        if (special["delayMs"].isNumber())
            std::this_thread::sleep_for(std::chrono::milliseconds(special["delayMs"].intValue()));
        return weatherSpecial(special, replies);
    }
    if (replies[code].isDictionary()) return jsonReply(replies[code]);
    // Any code not found in either table gets this status 0 object.
    return jsonReply(Value(Dictionary::of({{"status", 0}, {"msg", "城市代码无效"}})));
}

TestResponse FixtureBackend::inFlightReply() const {
    return jsonReply(Value(Dictionary::of({{"current", inFlight_.load()}, {"max", maxInFlight_.load()}})));
}

// Every request is kept in memory. The log file, when there is one, is opened and appended for
// each request while the lock is held, so lines from different threads do not interleave.
void FixtureBackend::record(const TestRequest& request, const DictRef& form) {
    Value entry(Dictionary::of({{"method", request.method},
                                {"path", request.path()},
                                {"query", request.query()},
                                {"form", Value(form)},
                                {"bodyBytes", static_cast<long long>(request.body.size())}}));
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(entry);
    if (options_.logPath.empty()) return;
    const std::string line = jsonText(entry) + "\n";
    if (options_.logPath == "-") {
        std::cerr << line << std::flush;
    } else {
        std::ofstream out(options_.logPath, std::ios::app | std::ios::binary);
        out << line;
    }
}

std::string FixtureBackend::requestLogJson() const {
    // The log is copied into the reply under the lock, so the reply is a consistent snapshot.
    std::lock_guard<std::mutex> lock(logMutex_);
    return jsonText(Value(Array::make(log_)));
}

}  // namespace tools::fixture
