/*
 * Turns the backend's channel reply into TVChannel records and builds the addresses a channel
 * needs. loadChannelsByUrl fetches, and parseChannels reads the reply, storing its "params"
 * entries and a server time offset in DBCache, the same store the m3u8 getters read later.
 * getVideoURL and probeLiveHead split the live address with the cached expression
 * (channelAddressParts) and fill a cached format with the resulting "$k" groups plus their own
 * keys (channelFilledAddress). liveTime probes the live head once per channel and afterwards
 * derives it from the stored offset to the local clock.
 */
#include "src/app/live/TVChannel.h"

#include <cctype>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "src/app/core/AsyncLoader.h"
#include "src/app/core/DBCache.h"
#include "src/app/core/MainThread.h"
#include "src/app/core/ReplyFields.h"
#include "src/app/core/Utils.h"
#include "src/app/live/TVEpg.h"
#include "src/common/regex/RegexAdditions.h"

namespace app::live {

using platform::Value;

namespace {

constexpr int64_t kMinimumSliceDuration = 10;

// The local clock with any fraction dropped.
int64_t channelNow() { return static_cast<int64_t>(platform::Clock::now()); }

std::string_view channelTrim(std::string_view s) {
    // The cast to unsigned char keeps isspace away from negative char values, which it does not
    // accept.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The live address without the expression's matches, and the first match's groups as "$k".
// None when the expression is missing or does not run.
struct ChannelAddressParts {
    std::string base;
    platform::DictRef params;
};

std::optional<ChannelAddressParts> channelAddressParts(const std::string& liveUrl) {
    const std::optional<std::string> regexp = TVChannel::m3u8Regexp();
    if (!regexp) return std::nullopt;
    platform::ErrorRef error;
    const auto matches = common::regex::arrayOfCaptureComponentsMatchedByRegex(
        liveUrl, *regexp, common::regex::kNoOptions, common::regex::kWholeRange, &error);
    // An expression that cannot run sets error and yields none, so no address is built from it.
    if (error) {
        platform::logf("[TVChannel] m3u8_regexp failed:%@", Value(error));
        return std::nullopt;
    }
    std::optional<std::string> base =
        common::regex::stringByReplacingOccurrencesOfRegex(liveUrl, *regexp, std::string_view(""));
    if (!base) return std::nullopt;
    ChannelAddressParts parts{std::move(*base), platform::Dictionary::make()};
    // With no match, params stays empty and base is the whole address.
    if (!matches.empty())
        for (size_t k = 1; k < matches.front().size(); ++k)
            parts.params->set("$" + std::to_string(k), Value(matches.front()[k]));
    return parts;
}

std::string channelFilledAddress(const ChannelAddressParts& parts, const std::string& format, const char* logFormat) {
    // Placeholders are filled in the format first; the joined text is then escaped as a whole.
    std::string address = core::Utils::escapeURLText(parts.base + core::Utils::urlReplaceholders(format, parts.params));
    platform::logf(logFormat, address);
    return address;
}

void channelStoreParams(const Value& params) {
    if (!params.isDictionary()) return;
    for (const auto& entry : *params.dict())
        if (!core::DBCache::setValue(entry.value, entry.key)) platform::logf("[TVChannel] not stored:%@", entry.key);
}

}  // namespace

TVChannelRef TVChannel::initWithDictionary(const Value& dict) {
    // Anything but an object gives no channel.
    if (!dict.isDictionary()) return nullptr;
    auto channel = std::make_shared<TVChannel>();
    channel->channelId_ = core::replyText(dict["channelId"]);
    channel->name_ = core::replyText(dict["name"]);
    channel->icon_ = core::replyText(dict["icon"]);
    channel->liveUrl_ = core::replyText(dict["liveUrl"]);
    channel->epgApi_ = core::replyText(dict["epgApi"]);
    channel->liveEpgName_ = core::replyText(dict["liveEpgName"]);
    return channel;
}

std::shared_ptr<common::http::HttpRequest> TVChannel::loadChannelsByUrl(const std::string& url, SuccessBlock success,
                                                                        FailureBlock failure) {
    TVAPP_DCHECK_MAIN_THREAD();
    platform::logf("url:%@", url);
    return core::AsyncLoader::start(
        core::BackendCall::get(url),
        [success = std::move(success), failure = std::move(failure)](const core::BackendReply& reply) {
            // A failed transport reaches failure with no error object; a non-success HTTP status
            // reaches success with no list, as does a body parseChannels rejects.
            if (reply.failed()) {
                if (failure) failure(nullptr);
            } else if (success) {
                success(reply.isHttpSuccess() ? parseChannels(reply.json()) : std::nullopt);
            }
        });
}

std::optional<TVChannelList> TVChannel::parseChannels(const Value& reply) {
    if (!reply.isDictionary()) return std::nullopt;
    // Params and the server time are stored before "list" is checked, so a reply without a list
    // still updates the cache.
    channelStoreParams(reply["params"]);
    const Value serverTime = reply["serverTime"];
    if (serverTime.isNumber() &&
        !core::DBCache::setDouble(serverTime.doubleValue() - platform::Clock::now(), kServerTimeOffsetKey))
        platform::logf("[TVChannel] not stored:%@", kServerTimeOffsetKey);
    const Value list = reply["list"];
    if (!list.isArray()) return std::nullopt;
    TVChannelList channels;
    for (const Value& item : *list.array())
        if (TVChannelRef channel = from(item)) channels.push_back(std::move(channel));
    return channels;
}

std::optional<std::string> TVChannel::m3u8Regexp() { return core::DBCache::valueForKey("m3u8_regexp"); }
std::optional<std::string> TVChannel::m3u8Format() { return core::DBCache::valueForKey("m3u8_format"); }
std::optional<std::string> TVChannel::liveTimeFormat() { return core::DBCache::valueForKey("live_time_format"); }
// Returns the offset stored by parseChannels, not a clock reading.
double TVChannel::serverTime() { return core::DBCache::doubleForKey(kServerTimeOffsetKey); }

double TVChannel::liveHeadProbeTimeOut() {
    const Value setting = platform::UserDefaults::standardUserDefaults()->objectForKey(kLiveHeadProbeTimeOutKey);
    // A number or a numeric string is accepted; a missing, zero or negative setting uses the
    // default.
    const double seconds = setting.isNumber() || setting.isString() ? setting.doubleValue() : 0;
    return seconds > 0 ? seconds : kDefaultLiveHeadProbeTimeOut;
}

std::optional<int64_t> TVChannel::parseLiveHead(std::string_view text) {
    size_t start = 0;
    // Lines are scanned in order and the first usable live_head_ms value wins; a matching line
    // with a bad value does not stop the scan.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const size_t colon = line.find(':');
        // A line counts only with exactly one colon and live_head_ms before it; spaces around key
        // and value are ignored.
        if (colon != std::string_view::npos && line.find(':', colon + 1) == std::string_view::npos &&
            channelTrim(line.substr(0, colon)) == "live_head_ms") {
            const std::string_view value = channelTrim(line.substr(colon + 1));
            // At most 18 digits fit in int64_t, so stoll stays in range.
            bool digits = !value.empty() && value.size() <= 18;
            for (char c : value) digits = digits && c >= '0' && c <= '9';
            if (digits) {
                const int64_t head = std::stoll(std::string(value));
                // Eleven digits or more are read as milliseconds: "12345678901234" gives
                // 12345678901, while "900" is returned as 900.
                return value.size() >= 11 ? head / 1000 : head;
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

int64_t TVChannel::liveTime() {
    TVAPP_DCHECK_MAIN_THREAD();
    const int64_t now = channelNow();
    // Later calls add the stored offset to the clock: a head of 1000 found at local 1010 stores
    // -10, so a call at 1100 returns 1090.
    if (probed_) return now + liveTimeOffset_;
    // Set before probing so a failed probe is never repeated; the fallback offset is kept instead.
    probed_ = true;
    // Without a probed head, the live point is taken as kUnprobedLiveDelay behind the local clock.
    const int64_t head = probeLiveHead().value_or(now - kUnprobedLiveDelay);
    liveTimeOffset_ = head - now;
    return head;
}

std::optional<int64_t> TVChannel::probeLiveHead() const {
    const std::optional<std::string> format = liveTimeFormat();
    // Both the channel's live address and a cached live_time_format are needed.
    if (!liveUrl_ || !format) return std::nullopt;
    const std::optional<ChannelAddressParts> parts = channelAddressParts(*liveUrl_);
    if (!parts) return std::nullopt;
    core::BackendCall call = core::BackendCall::get(channelFilledAddress(*parts, *format, "[TVChannel] live time:%@"));
    // An address that does not parse is never requested.
    if (!platform::net::Url::parse(call.url)) return std::nullopt;
    // The probe holds the main thread: the setting bounds the whole exchange, not just silence,
    // so a server sending a byte now and then cannot hold the screen.
    const double timeOut = liveHeadProbeTimeOut();
    call.timeOutSeconds = timeOut;
    call.overallTimeOutSeconds = timeOut;
    call.retriesOnTimeout = 0;
    // run returns only when the exchange is over, which is why the limits above bound the wait.
    const core::BackendReply reply = core::AsyncLoader::run(call);
    // A failure, a reply without text, or text without a usable line all give none.
    if (reply.failure()) return std::nullopt;
    return parseLiveHead(reply.text().value_or(""));
}

std::optional<platform::net::Url> TVChannel::getVideoURL(const TVEpg& epg) const {
    const std::optional<std::string> format = m3u8Format();
    if (!liveUrl_ || !format) return std::nullopt;
    std::optional<ChannelAddressParts> parts = channelAddressParts(*liveUrl_);
    if (!parts) return std::nullopt;
    const auto slice = static_cast<int64_t>(core::DBCache::intForKey("m3u8_slice_duration"));
    // These keys sit beside the "$k" groups in one dictionary, so the format can use both; a
    // programme without a channel id passes null.
    parts->params->set("channelid", epg.channelId() ? Value(*epg.channelId()) : Value::null());
    parts->params->set("starttime", Value(static_cast<long long>(epg.startTime())));
    parts->params->set("endtime", Value(static_cast<long long>(epg.endTime())));
    // The interval is never below 10: a cached 0 or 6 becomes 10, a cached 30 stays 30.
    parts->params->set("timeinterval", Value(static_cast<long long>(std::max(slice, kMinimumSliceDuration))));
    // None when the filled address does not parse.
    return platform::net::Url::parse(channelFilledAddress(*parts, *format, "[TVChannel] video url:%@"));
}

std::optional<platform::net::Url> TVChannel::liveURL() const {
    // The raw live address, not a filled format; LiveRootViewController hides a row's play button
    // when this is none.
    return liveUrl_ ? platform::net::Url::parse(*liveUrl_) : std::nullopt;
}

}  // namespace app::live
