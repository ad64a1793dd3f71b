#pragma once
// The article page and the article's e-mail body, built from backend text.
//
// Every backend text (title, date, author, resource titles and addresses) is HTML-escaped
// before it goes into markup; only the article's `content` is markup by design. Template
// markers ("<!--{$key}-->") are filled in one pass over the template, so a value that holds a
// marker stays text; a marker whose value is missing stays as it is (a comment that shows
// nothing).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/media/Media.h"
#include "src/app/media/ShareEmailFrame.h"

namespace app::news::page {

inline constexpr const char* kTemplateName = "template_news_detail";
inline constexpr const char* kTemplateExtension = "html";

using media::htmlEscape;
// The text as the body of a single- or double-quoted script string (quotes, backslashes,
// line ends and "<" escaped), so it cannot end the string or the script element.
std::string scriptStringEscape(std::string_view text);

// Replaces every "<!--{$key}-->" of the template whose key has a value; others stay.
std::string fillTemplate(std::string_view templateText, const std::map<std::string, std::string>& values);

// The play mark over video thumbnails: "small_play_btn" as a data URL in an <img>, made once.
const std::string& playTag();
// One <div><a href='link'><img src='cache-image thumbnail'/>...</a></div> per resource that has
// an address; the link is the scheme's address of the resource's `src`, and only video links
// carry the play mark.
std::string mediaTags(const std::vector<media::MediaResourceRef>& resources, std::string_view scheme);

// The template file's text, or none when it cannot be read.
std::optional<std::string> readTemplate();
// The filled article page for the item; an unreadable template gives an empty page.
std::string articleHTML(media::Media& item);

// The item's content with each resource placeholder replaced by an <img> or <video> of its
// address, under a link to the maker's site and the bold title.
std::string emailBody(media::Media& item);

}  // namespace app::news::page
