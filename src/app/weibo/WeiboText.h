#pragma once
// What the microblog screens show of a record's texts and addresses:
// - the source line "来自:" + the anchor's text: the piece between the first ">" and the next
//   (or the end) less its last three characters (the closing "</a"); a piece shorter than
//   that, or no ">", leaves "来自:" alone rather than cutting past the text's start;
// - texts trimmed of white space and line ends, or the description of a value that is no text;
// - heights of text as the screens measure it (regular system font 18 unless given, breaking
//   at characters, truncated to whole points);
// - picture addresses, only http(s) ones: a record never names a local file to show.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/UIFont.h"

namespace app::weibo {

std::string weiboSourceLine(const platform::Value& source);
std::string weiboTrimmed(std::string_view text);
// A text value as is, another value by its description, absent as "".
std::string weiboText(const platform::Value& value);
double weiboTextHeight(std::string_view text, double width,
                       const platform::ui::UIFontRef& font = platform::ui::UIFont::systemFontOfSize(18));
std::optional<std::string> weiboPictureAddress(const platform::Value& address);

}  // namespace app::weibo
