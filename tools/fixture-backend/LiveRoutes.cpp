/*
 * Answers the live-TV endpoints from the fixtures folder's live.json, read again on each request
 * with ${BASE} replaced by the caller's base address. The channel list names each channel's
 * programme at the live head. The guide turns the schedule's seconds-of-day into absolute times
 * for a requested day. head reports the live head in milliseconds. The head is now minus
 * kLiveRoutesLag unless control has set head_. head_ is atomic because control writes it while
 * other requests read it.
 */
#include "tools/fixture-backend/LiveRoutes.h"

#include <chrono>
#include <ctime>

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

// Seconds since the local midnight before `at`: the guide's days are the viewer's local days.
int64_t liveRoutesSecondOfDay(int64_t at) {
    // The reentrant form, so concurrent requests do not share one result buffer. For example,
    // local time 08:30:15 gives 30615.
    const auto t = static_cast<time_t>(at);
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts.tm_hour * 3600LL + parts.tm_min * 60LL + parts.tm_sec;
}

}  // namespace

LiveRoutes::LiveRoutes(std::string fixturesDir) : fixturesDir_(std::move(fixturesDir)) {}

Value LiveRoutes::fixture(const std::string& baseUrl) const {
    std::string text = readFileBytes(fixturesDir_ + "/live.json");
    // The search goes on after the inserted text, so a base that itself contains the placeholder
    // is not replaced again; 7 is the placeholder's length.
    for (size_t at = text.find("${BASE}"); at != std::string::npos; at = text.find("${BASE}", at + baseUrl.size()))
        text.replace(at, 7, baseUrl);
    // channels and guide check that the result is a dictionary before using it.
    return common::json::deserializing::objectFromJSONString(text);
}

std::optional<TestResponse> LiveRoutes::answer(const std::string& endpoint, const platform::DictRef& query,
                                               const std::string& baseUrl) const {
    if (endpoint == "/mod/live") return channels(baseUrl);
    if (endpoint == "/mod/live/epg.php") return guide(query);
    if (endpoint == "/mod/live/head.php") return head(query);
    // Every path under icon/ gets the same picture.
    if (endpoint.rfind("/mod/live/icon/", 0) == 0) {
        std::string body = readFileBytes(fixturesDir_ + "/live_icon.png");
        if (body.empty()) return TestResponse::text("missing fixture live_icon.png", 500);
        return TestResponse::text(std::move(body), 200, "image/png");
    }
    return std::nullopt;
}

TestResponse LiveRoutes::control(const platform::DictRef& query) {
    // Setting 0 or leaving out "s" gives the live clock back, because liveHead treats any value ≤
    // 0 as unset.
    head_ = query->get("s").longLongValue();
    return jsonReply(Value(Dictionary::of({{"status", 1}, {"head", static_cast<long long>(head_.load())}})));
}

std::set<std::string> LiveRoutes::streamChannels() const {
    constexpr std::string_view kLive = "/live/";
    std::set<std::string> names;
    // Only the path after "/live/" is used, so no base is needed. For example,
    // ".../live/news/index.m3u8" gives "news", and a URL with no "/" after the name is skipped.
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

int64_t LiveRoutes::liveHead() const {
    const int64_t set = head_.load();
    return set > 0 ? set : liveRoutesNow() - kLiveRoutesLag;
}

Value LiveRoutes::onAir(const Value& all, const std::string& channelId, int64_t at) {
    const Value schedule = all["schedule"][channelId];
    const int64_t second = liveRoutesSecondOfDay(at);
    if (schedule.isArray())
        for (const Value& p : *schedule.array())
            if (p["start"].longLongValue() <= second && second < p["end"].longLongValue()) return p["name"];
    return Value::null();
}

TestResponse LiveRoutes::channels(const std::string& baseUrl) const {
    const Value all = fixture(baseUrl);
    if (!all.isDictionary()) return TestResponse::text("missing fixture live.json", 500);
    // Each channel names the programme its guide has on at the live head, which the guide marks.
    const int64_t head = liveHead();
    platform::ArrayRef list = platform::Array::make();
    if (all["list"].isArray())
        for (const Value& channel : *all["list"].array()) {
            // The copy is changed, so the parsed fixture stays as read.
            platform::DictRef named = channel.dict()->mutableCopy();
            named->set("liveEpgName", onAir(all, channel["channelId"].str(), head));
            list->add(Value(named));
        }
    return jsonReply(Value(Dictionary::of(
        {{"list", Value(list)}, {"params", all["params"]}, {"serverTime", static_cast<long long>(liveRoutesNow())}})));
}

TestResponse LiveRoutes::guide(const platform::DictRef& query) const {
    const Value all = fixture(std::string());
    if (!all.isDictionary()) return TestResponse::text("missing fixture live.json", 500);
    // The day is taken to start 86399 seconds before the given timestamp. Timestamp 1000000 gives
    // 913601, so a programme starting at 3600 starts at 917201.
    const int64_t dayStart = query->get("timestamp").longLongValue() - (kLiveRoutesDay - 1);
    platform::ArrayRef programmes = platform::Array::make();
    const Value schedule = all["schedule"][query->get("channelid").str()];
    // A day that starts more than a day past now gets an empty programme list.
    if (dayStart <= liveRoutesNow() + kLiveRoutesDay && schedule.isArray())
        for (const Value& p : *schedule.array())
            programmes->add(
                Value(Dictionary::of({{"name", p["name"]},
                                      {"start_time", static_cast<long long>(dayStart + p["start"].longLongValue())},
                                      {"end_time", static_cast<long long>(dayStart + p["end"].longLongValue())}})));
    // The programmes are wrapped in a one-element "result" array.
    return jsonReply(Value(Dictionary::of({{"result", Value(platform::Array::of({Value(programmes)}))}})));
}

TestResponse LiveRoutes::head(const platform::DictRef& query) const {
    if (query->get("ch").str() == "silent") return TestResponse::withFault(TestResponse::Fault::NoReply);
    // The head is kept in whole seconds, so the milliseconds are always a multiple of 1000.
    return TestResponse::text("server:fixture\nlive_head_ms:" + std::to_string(liveHead() * 1000) + "\n");
}

}  // namespace tools::fixture
