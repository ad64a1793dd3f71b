/*
 * Helper functions the microblog screens share. Each turns a record value into text, a height or
 * an address, and only weiboTextHeight depends on the platform's string measuring.
 */
#include "src/app/weibo/WeiboText.h"

#include <cmath>

#include "platform/foundation/Utf.h"
#include "platform/ui/StringDrawing.h"
#include "src/common/utils/Functions.h"

namespace app::weibo {

namespace {

constexpr const char* kWeiboSourcePrefix = "来自:";
// The "</a" that closes the anchor.
constexpr size_t kWeiboAnchorTail = 3;
constexpr double kWeiboUnboundedHeight = 9999;

bool weiboTextIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string weiboSourceLine(const platform::Value& source) {
    const std::string text = source.isString() ? source.str() : std::string();
    // Example: for "<a href=x>App</a>", the piece between the first ">" and the next is "App</a".
    // That is 6 UTF-16 units; less 3 leaves "App".
    const size_t mark = text.find('>');
    if (mark == std::string::npos) return kWeiboSourcePrefix;
    const size_t end = text.find('>', mark + 1);
    const std::string piece = text.substr(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1);
    const size_t units = platform::utf::utf16Length(piece);
    if (units < kWeiboAnchorTail) return kWeiboSourcePrefix;
    return kWeiboSourcePrefix + platform::utf::substrUtf16(piece, 0, units - kWeiboAnchorTail);
}

std::string weiboTrimmed(std::string_view text) {
    // Only ASCII white space is trimmed; the bytes of non-ASCII spaces stay.
    size_t begin = 0, end = text.size();
    while (begin < end && weiboTextIsBlank(text[begin])) ++begin;
    while (end > begin && weiboTextIsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string weiboText(const platform::Value& value) {
    if (value.isNil() || value.isNull()) return {};
    return value.isString() ? value.str() : value.description();
}

double weiboTextHeight(std::string_view text, double width, const platform::ui::UIFontRef& font) {
    // The 9999-point height bound lets the text take as many lines as it needs at the given width.
    const auto size = platform::ui::string_drawing::sizeWithFont(
        text, font, platform::ui::CGSizeMake(width, kWeiboUnboundedHeight), platform::ui::NSLineBreakByCharWrapping);
    return std::trunc(size.height);
}

std::optional<std::string> weiboPictureAddress(const platform::Value& address) {
    // Anything that is not a string, or that isHttpUrl rejects, gives no address.
    if (!address.isString() || !common::utils::isHttpUrl(address.str())) return std::nullopt;
    return address.str();
}

}  // namespace app::weibo
