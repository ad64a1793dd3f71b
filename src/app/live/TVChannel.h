#pragma once
// TVChannel: one live channel (its live stream and its guide address), the channel-list
// request, the server parameters that list delivers, the live-head probe and the time-shift
// address rule.
//
// Server parameters are kept in the key/value cache under their own names; the system reads
// "m3u8_slice_duration", "m3u8_regexp", "m3u8_format" and "live_time_format". The expression
// runs through the regular-expression layer's time and stack limits; an expression that does
// not compile, or a missing format, gives no time-shift address (the screens then offer live
// only).
//
// The live-head probe is synchronous on the calling (main) thread; the setting
// "LiveHeadProbeTimeOut" (user default, seconds, 3 by default) bounds the whole probe, however
// slowly a server answers (it ends within the setting plus a status tick). Each channel object
// probes at most once; a probe that fails, times out or carries no usable "live_head_ms" line
// gives now - 600. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace common::http {
class HttpRequest;
}

namespace app::live {

class TVEpg;
class TVChannel;
using TVChannelRef = std::shared_ptr<TVChannel>;
using TVChannelList = std::vector<TVChannelRef>;

inline constexpr const char* kServerTimeOffsetKey = "ServerTimeOffset";
inline constexpr const char* kLiveHeadProbeTimeOutKey = "LiveHeadProbeTimeOut";
inline constexpr double kDefaultLiveHeadProbeTimeOut = 3.0;
// How far behind the device clock the stream is taken to run when the probe tells nothing.
inline constexpr int64_t kUnprobedLiveDelay = 600;

class TVChannel : public platform::Object {
public:
    using SuccessBlock = std::function<void(const std::optional<TVChannelList>& channels)>;
    using FailureBlock = std::function<void(const platform::ErrorRef& error)>;

    // From one element of the channel list; none for anything but a dictionary.
    static TVChannelRef initWithDictionary(const platform::Value& dict);
    // The same, as the typed read of a reply entry.
    static TVChannelRef from(const platform::Value& dict) { return initWithDictionary(dict); }

    // Logs "url:%@", starts a plain GET and answers it. Success gets parseChannels of the
    // reply (none when it is not a channel list); failure gets no error object.
    static std::shared_ptr<common::http::HttpRequest> loadChannelsByUrl(const std::string& url, SuccessBlock success,
                                                                        FailureBlock failure);
    // The channels of a reply (elements that are not objects skipped), or none when the reply
    // is not a dictionary or its "list" is not an array. Stores the entries of a "params"
    // dictionary and, for a numeric "serverTime", the server-minus-device offset.
    static std::optional<TVChannelList> parseChannels(const platform::Value& reply);

    static std::optional<std::string> m3u8Regexp();
    static std::optional<std::string> m3u8Format();
    static std::optional<std::string> liveTimeFormat();
    // The cached "ServerTimeOffset".
    static double serverTime();
    // The probe's time-out setting, in seconds.
    static double liveHeadProbeTimeOut();

    // The live head from a probe reply: the first line "key:value" (exactly one colon) whose
    // trimmed key is "live_head_ms" and whose trimmed value is all digits; 11 digits or more are
    // milliseconds. None when there is no such line.
    static std::optional<int64_t> parseLiveHead(std::string_view text);

    const std::optional<std::string>& channelId() const noexcept { return channelId_; }
    const std::optional<std::string>& name() const noexcept { return name_; }
    const std::optional<std::string>& icon() const noexcept { return icon_; }
    const std::optional<std::string>& liveUrl() const noexcept { return liveUrl_; }
    const std::optional<std::string>& epgApi() const noexcept { return epgApi_; }
    const std::optional<std::string>& liveEpgName() const noexcept { return liveEpgName_; }
    int64_t liveTimeValue() const noexcept { return liveTime_; }
    void setLiveTime(int64_t t) noexcept { liveTime_ = t; }
    int64_t liveTimeOffset() const noexcept { return liveTimeOffset_; }
    bool probed() const noexcept { return probed_; }

    // The time the live stream shows now; probes the live head the first time.
    int64_t liveTime();
    // The time-shift stream of a past programme; none when the server parameters cannot make
    // one.
    std::optional<platform::net::Url> getVideoURL(const TVEpg& epg) const;
    // The live stream as a URL; none when it is missing or does not parse.
    std::optional<platform::net::Url> liveURL() const;

    std::string className() const override { return "TVChannel"; }

private:
    std::optional<int64_t> probeLiveHead() const;

    std::optional<std::string> channelId_;
    std::optional<std::string> name_;
    std::optional<std::string> icon_;
    std::optional<std::string> liveUrl_;
    std::optional<std::string> epgApi_;
    std::optional<std::string> liveEpgName_;
    int64_t liveTime_ = 0;
    int64_t liveTimeOffset_ = 0;
    bool probed_ = false;
};

}  // namespace app::live
