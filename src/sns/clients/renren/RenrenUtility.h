#pragma once
// What the Renren client builds its addresses, bodies and signatures with. Class operations only.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/UIImage.h"

namespace sns::clients::renren {

class RenrenUtility {
public:
    RenrenUtility() = delete;

    // The "name=value" pieces split at "&"; a piece counts only with exactly one "="; values
    // have their percent escapes removed (UTF-8). A piece that cannot be decoded is skipped.
    static platform::DictRef parseURLParams(std::string_view query);
    // `base` alone without parameters, else "base?pairs" (see serializeURL).
    static std::string generateURL(const std::string& base, const platform::DictRef& params);
    // `base` + ("&" when it has a query, else "?") + "name=value" pairs joined with "&", each
    // value's text escaped but for the unreserved characters. Picture and data values are left
    // out (with "GET" logged as a mistake).
    static std::string serializeURL(const std::string& base, const platform::DictRef& params,
                                    std::string_view httpMethod = "GET");
    // The first value of `param` in `url` (up to the next "&"), decoded; none when absent.
    static std::optional<std::string> getValueStringFromUrl(std::string_view url, std::string_view param);
    static std::string md5HexDigest(std::string_view text);
    // The clock's seconds since 1970, whole.
    static std::string generateCallId();
    // MD5 of "k=v" for every key in case-insensitive order, then the secret. Every value is
    // signed by its text (numbers too); pictures and data are not signed.
    static std::string generateSig(const platform::DictRef& params, std::string_view secret);
    // A form value: "&+,/:;=?@#", space and the characters not allowed in an address escaped.
    static std::string encodeString(std::string_view text);
    // Now plus that many seconds; 0 (also text that is no number) never expires; none for none.
    static std::optional<double> getDateFromString(const platform::Value& seconds);
    // The picture at its own size with the network's web domain right-aligned in a clear label
    // along its foot (10 in from either side, 30 high, 10 above the edge); none for none.
    static platform::ui::UIImageRef getImageWithWatermark(const platform::ui::UIImageRef& image);
    // The text a form value is sent and signed as; none for pictures and data.
    static std::optional<std::string> valueText(const platform::Value& value);
};

// The expiry of a session that never ends: the platform's distant future.
inline constexpr double kRenrenDistantFuture = 64092211200.0;
// What the watermark shows.
inline constexpr const char* kRenrenWebDomain = "renren.com";

}  // namespace sns::clients::renren
