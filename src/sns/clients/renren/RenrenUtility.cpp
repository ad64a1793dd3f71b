/*
 * Builds Renren request addresses, query strings and MD5 signatures, parses query strings, and
 * stamps a watermark on pictures. serializeURL and generateURL share one pair writer that skips
 * data and object values. generateSig reads values through valueText, which drops the same kinds,
 * so the values sent and the values signed exclude the same uploads.
 */
#include "src/sns/clients/renren/RenrenUtility.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "platform/ui/CALayer.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIGraphics.h"
#include "platform/ui/UILabel.h"
#include "src/sns/connectorkit/ServiceEscapes.h"

namespace sns::clients::renren {

using platform::Value;

namespace {

// Data and object values (pictures) count as uploads and are kept out of query strings and
// signatures.
bool renrenUtilityIsUpload(const Value& value) { return value.isData() || value.isObject(); }

std::string renrenUtilityPairs(const platform::DictRef& params, std::string_view httpMethod) {
    std::string out;
    for (const auto& [key, value] : *params) {
        if (renrenUtilityIsUpload(value)) {
            // Uploads are dropped for any method; a GET also adds a log line.
            if (httpMethod == "GET") platform::log("can not use GET to upload a file");
            continue;
        }
        // The separator goes before every pair but the first, so no leading or trailing "&"
        // appears.
        if (!out.empty()) out += '&';
        out += key + "=" + services::serviceEscape(value.description(), services::ServiceEscape::RenrenSerializer);
    }
    return out;
}

}  // namespace

platform::DictRef RenrenUtility::parseURLParams(std::string_view query) {
    platform::DictRef out = platform::Dictionary::make();
    size_t start = 0;
    // Using <= runs one more pass after a trailing "&" and makes an empty query a single empty
    // piece. For example, "a=1&b=2=3&c" keeps only a, since b has two "=" and c has none.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos) {
            // A value whose escapes cannot be decoded leaves its key out entirely.
            if (auto value = platform::net::replacePercentEscapes(piece.substr(eq + 1)))
                out->set(std::string(piece.substr(0, eq)), *value);
        }
        start = end + 1;
    }
    return out;
}

std::string RenrenUtility::generateURL(const std::string& base, const platform::DictRef& params) {
    // A null or empty dictionary returns base unchanged, with no "?".
    if (!params || params->empty()) return base;
    return base + "?" + renrenUtilityPairs(params, "GET");
}

std::string RenrenUtility::serializeURL(const std::string& base, const platform::DictRef& params,
                                        std::string_view httpMethod) {
    const auto url = platform::net::Url::parse(base);
    // A base that cannot be parsed counts as having no query, so "?" is used.
    const bool hasQuery = url && url->query().has_value();
    return base + (hasQuery ? "&" : "?") + (params ? renrenUtilityPairs(params, httpMethod) : std::string());
}

std::optional<std::string> RenrenUtility::getValueStringFromUrl(std::string_view url, std::string_view param) {
    const std::string needle = std::string(param) + "=";
    const size_t at = url.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t from = at + needle.size();
    // min folds npos into the string's end, so the last value runs to the end of url.
    const size_t end = std::min(url.find('&', from), url.size());
    return platform::net::replacePercentEscapes(url.substr(from, end - from));
}

std::string RenrenUtility::md5HexDigest(std::string_view text) { return platform::crypto::md5Hex(text); }

// %.0f rounds the clock's seconds to a whole number; for example, 100.6 gives "101".
std::string RenrenUtility::generateCallId() { return platform::format("%.0f", {Value(platform::Clock::now())}); }

platform::ui::UIImageRef RenrenUtility::getImageWithWatermark(const platform::ui::UIImageRef& image) {
    using namespace platform::ui;
    if (!image) return nullptr;
    const CGSize size = image->size();
    // The label sits 10 in from each side, is 30 high, and has its top 40 above the foot. For
    // example, a 640x480 picture gives a label at (10, 440) sized 620x30.
    auto label = UILabel::create(CGRectMake(10, size.height - 40, size.width - 20, 30));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentRight);
    label->setText(kRenrenWebDomain);
    UIGraphicsBeginImageContext(size);
    image->drawAtPoint(CGPointZero);
    CGContext* context = UIGraphicsGetCurrentContext();
    context->saveGState();
    // renderInContext draws the layer at the context's origin, so the context is moved to the
    // label's place and then restored.
    context->translateCTM(label->frame().origin.x, label->frame().origin.y);
    label->layer()->renderInContext(*context);
    context->restoreGState();
    UIImageRef marked = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return marked;
}

std::optional<std::string> RenrenUtility::valueText(const Value& value) {
    if (value.isNil() || renrenUtilityIsUpload(value)) return std::nullopt;
    return value.description();
}

std::string RenrenUtility::generateSig(const platform::DictRef& params, std::string_view secret) {
    std::vector<std::string> keys = params ? params->keys() : std::vector<std::string>{};
    // stable_sort on lowercased keys keeps keys that differ only in case in their dictionary
    // order. For example, "api_key", "V" and "call_id" sort as api_key, call_id, V, and the secret
    // comes after all the pairs.
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        return platform::utf::asciiLower(a) < platform::utf::asciiLower(b);
    });
    std::string text;
    for (const std::string& key : keys) {
        // Nil values and uploads add no "k=" piece, matching what serializeURL leaves out.
        if (auto value = valueText(params->get(key))) text += key + "=" + *value;
    }
    text += secret;
    return md5HexDigest(text);
}

std::string RenrenUtility::encodeString(std::string_view text) {
    return services::serviceEscape(text, services::ServiceEscape::RenrenValue);
}

std::optional<double> RenrenUtility::getDateFromString(const Value& seconds) {
    if (seconds.isNil()) return std::nullopt;
    // Text goes through atoll, so "3600" gives 3600 and text that is no number gives 0.
    const long long count = seconds.isString() ? std::atoll(seconds.str().c_str()) : seconds.longLongValue();
    // Zero means the date never comes.
    if (count == 0) return kRenrenDistantFuture;
    return platform::Clock::now() + static_cast<double>(count);
}

}  // namespace sns::clients::renren
