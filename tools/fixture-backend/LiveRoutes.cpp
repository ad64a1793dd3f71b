#include "tools/fixture-backend/LiveRoutes.h"

#include <chrono>

#include "src/common/json/JSONDeserializing.h"
#include "tools/fixture-backend/Replies.h"

namespace tools::fixture {

using platform::Dictionary;
using platform::Value;
using tvapp::test::TestResponse;

namespace {

constexpr int64_t kLiveRoutesDay = 86400;
constexpr int64_t kLiveRoutesLag = 30;

int64_t liveRoutesNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

LiveRoutes::LiveRoutes(std::string fixturesDir) : fixturesDir_(std::move(fixturesDir)) {}

Value LiveRoutes::fixture(const std::string& baseUrl) const {
    std::string text = readFileBytes(fixturesDir_ + "/live.json");
    for (size_t at = text.find("${BASE}"); at != std::string::npos; at = text.find("${BASE}", at + baseUrl.size()))
        text.replace(at, 7, baseUrl);
    return common::json::deserializing::objectFromJSONString(text);
}

std::optional<TestResponse> LiveRoutes::answer(const std::string& endpoint, const platform::DictRef& query,
                                               const std::string& baseUrl) const {
    if (endpoint == "/mod/live") return channels(baseUrl);
    if (endpoint == "/mod/live/epg.php") return guide(query);
    if (endpoint == "/mod/live/head.php") return head(query);
    if (endpoint.rfind("/mod/live/icon/", 0) == 0) {
        std::string body = readFileBytes(fixturesDir_ + "/live_icon.png");
        if (body.empty()) return TestResponse::text("missing fixture live_icon.png", 500);
        return TestResponse::text(std::move(body), 200, "image/png");
    }
    return std::nullopt;
}

TestResponse LiveRoutes::control(const platform::DictRef& query) {
    head_ = query->get("s").longLongValue();
    return jsonReply(Value(Dictionary::of({{"status", 1}, {"head", static_cast<long long>(head_.load())}})));
}

std::set<std::string> LiveRoutes::streamChannels() const {
    constexpr std::string_view kLive = "/live/";
    std::set<std::string> names;
    const Value all = fixture(std::string());
    if (!all["list"].isArray()) return names;
    for (const Value& channel : *all["list"].array()) {
        const std::string url = channel["liveUrl"].str();
        const size_t at = url.find(kLive);
        if (at == std::string::npos) continue;
        const size_t end = url.find('/', at + kLive.size());
        if (end != std::string::npos) names.insert(url.substr(at + kLive.size(), end - at - kLive.size()));
    }
    return names;
}

TestResponse LiveRoutes::channels(const std::string& baseUrl) const {
    const Value all = fixture(baseUrl);
    if (!all.isDictionary()) return TestResponse::text("missing fixture live.json", 500);
    return jsonReply(Value(Dictionary::of(
        {{"list", all["list"]}, {"params", all["params"]}, {"serverTime", static_cast<long long>(liveRoutesNow())}})));
}

TestResponse LiveRoutes::guide(const platform::DictRef& query) const {
    const Value all = fixture(std::string());
    if (!all.isDictionary()) return TestResponse::text("missing fixture live.json", 500);
    const int64_t dayStart = query->get("timestamp").longLongValue() - (kLiveRoutesDay - 1);
    platform::ArrayRef programmes = platform::Array::make();
    if (dayStart <= liveRoutesNow() + kLiveRoutesDay && all["schedule"].isArray())
        for (const Value& p : *all["schedule"].array())
            programmes->add(
                Value(Dictionary::of({{"name", p["name"]},
                                      {"start_time", static_cast<long long>(dayStart + p["start"].longLongValue())},
                                      {"end_time", static_cast<long long>(dayStart + p["end"].longLongValue())}})));
    return jsonReply(Value(Dictionary::of({{"result", Value(platform::Array::of({Value(programmes)}))}})));
}

TestResponse LiveRoutes::head(const platform::DictRef& query) const {
    if (query->get("ch").str() == "silent") return TestResponse::withFault(TestResponse::Fault::NoReply);
    const int64_t set = head_.load();
    const int64_t seconds = set > 0 ? set : liveRoutesNow() - kLiveRoutesLag;
    return TestResponse::text("server:fixture\nlive_head_ms:" + std::to_string(seconds * 1000) + "\n");
}

}  // namespace tools::fixture
