#pragma once
// The plain functions every sharer uses: the two percent-escapes of the sharing code, the HTML
// tag stripper and the localisation of the sharing texts (the "ShareFramework" strings table).
//
// Texts are filled by one placeholder filler, never by a printf: "%@" takes an argument's
// description, "%i" its integer value, "%%" is "%". A text whose placeholders do not match the
// number of arguments is not filled.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/network/Url.h"

namespace sns::sharing {

inline constexpr const char* kShareStringsTable = "ShareFramework";

// Empty for nullopt. Else every "&amp;" becomes "&", then each UTF-8 byte outside the letters,
// digits and "$'()*,-./:;=?_~" is written "%XX" (so blanks, "&", "+", "#", "!" and "@" are
// escaped, the other reserved characters are not).
std::string SharePercentEscapeString(const std::optional<std::string>& text);
// Empty for nullopt. Else the URL's absolute text with every byte outside the letters, digits
// and "-._~" escaped.
std::string SharePercentEscapeURL(const std::optional<platform::net::Url>& url);
// Every tag ("<" to the next ">") replaced by " " wherever its text occurs, newlines removed
// unless kept, then spaces and tabs trimmed at both ends.
std::string ShareStripHTMLTags(std::string_view html, bool preserveLineBreaks);

// The key's text in the "ShareFramework" table; the key itself when the table has none.
std::string ShareBundleLocalizedString(std::string_view key);
// The format localized, then filled with the arguments. When the translation does not take
// the arguments, the format itself is filled; when neither does, the translation stands unfilled.
std::string ShareLocalizedFormat(std::string_view format, std::initializer_list<platform::Value> args = {});

// The text with its placeholders filled, or nullopt when their number is not the arguments'.
std::optional<std::string> ShareFillPlaceholders(std::string_view text, std::initializer_list<platform::Value> args);

}  // namespace sns::sharing
