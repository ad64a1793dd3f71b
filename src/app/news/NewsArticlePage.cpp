/*
 * Turns a media item into HTML. articleHTML reads the bundled template and fills its markers:
 * escaped title, date and author, raw content, and the image and video link blocks from mediaTags.
 * emailBody swaps the content's resource placeholders for inline tags. scriptStringEscape is for
 * text placed into script strings, and playTag's data-URL image is built once per process.
 */
#include "src/app/news/NewsArticlePage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/ui/LocalizedStrings.h"
#include "platform/ui/UIImage.h"
#include "src/app/core/CacheURL.h"
#include "src/app/media/MediaResource.h"
#include "src/common/utils/Base64Codec.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::news::page {

namespace {

constexpr std::string_view kMarkerOpen = "<!--{$";
constexpr std::string_view kMarkerClose = "}-->";

// Missing text becomes an empty string before escaping.
std::string escaped(const media::Text& text) { return htmlEscape(text.value_or("")); }

}  // namespace

// Example: a'b< becomes a\'b\x3c. Control bytes other than newline and carriage return become
// \xNN, so a tab becomes \x09. The line-separator check matches the three-byte UTF-8 form and
// needs both following bytes to be present.
std::string scriptStringEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3c"; break;
            case '>': out += "\\x3e"; break;
            default:
                // U+2028 and U+2029 end a line inside script strings too.
                if (c == '\xe2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                    (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
                    out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
                    i += 2;
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    out += platform::fmt("\\x%02x", static_cast<int>(c));
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// The search resumes after each marker, so inserted values are never rescanned. With t = "1",
// "A<!--{$t}-->B<!--{$x}-->C" gives "A1B<!--{$x}-->C". An unclosed marker stops the scan, and the
// rest is copied unchanged.
std::string fillTemplate(std::string_view templateText, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(templateText.size());
    size_t at = 0;
    while (at < templateText.size()) {
        const size_t open = templateText.find(kMarkerOpen, at);
        if (open == std::string_view::npos) break;
        const size_t keyStart = open + kMarkerOpen.size();
        const size_t close = templateText.find(kMarkerClose, keyStart);
        if (close == std::string_view::npos) break;
        const auto value = values.find(std::string(templateText.substr(keyStart, close - keyStart)));
        const size_t end = close + kMarkerClose.size();
        out.append(templateText.substr(at, open - at));
        if (value != values.end()) out += value->second;
        else out.append(templateText.substr(open, end - open));
        at = end;
    }
    // Copies the text after the last marker, or from an unclosed marker onward.
    out.append(templateText.substr(std::min(at, templateText.size())));
    return out;
}

const std::string& playTag() {
    // A function-local static, so C++ initialises it once even with concurrent first calls; a
    // failed encoding leaves the data URL empty.
    static const std::string tag = [] {
        const std::string png =
            platform::ui::UIImagePNGRepresentation(platform::ui::UIImage::imageNamed("small_play_btn"));
        return platform::fmt("<img src='data:image/png;base64,%@' class='play'/>",
                             common::utils::Base64Codec::stringByEncodingData(png).value_or(""));
    }();
    return tag;
}

// Video is detected by comparing the scheme with the video scheme. Link and picture are escaped
// because they go into single-quoted attributes.
std::string mediaTags(const std::vector<media::MediaResourceRef>& resources, std::string_view scheme) {
    const bool video = scheme == core::cacheurl::videoScheme();
    std::string out;
    for (const media::MediaResourceRef& resource : resources) {
        // A resource without an address has nothing to open.
        if (!resource || !resource->src() || resource->src()->empty()) continue;
        const std::string link = core::cacheurl::URLStringWithScheme(scheme, *resource->src());
        const std::string picture = core::cacheurl::cacheImageURLString(resource->thumbnail().value_or(""));
        out += platform::fmt("<div><a href='%@'><img disabled src='%@'/><span></span>%@</a></div>", htmlEscape(link),
                             htmlEscape(picture), video ? playTag() : std::string());
    }
    return out;
}

std::optional<std::string> readTemplate() {
    const std::optional<std::string> path = platform::Bundle::pathForResource(kTemplateName, kTemplateExtension);
    std::string text;
    if (!path || !platform::FileUtil::readFile(*path, text)) {
        platform::logf("cannot read the template %@.%@", kTemplateName, kTemplateExtension);
        return std::nullopt;
    }
    return text;
}

// Title, date and author are set only when present, so a missing one leaves its marker as an
// invisible comment. "medias" is always set, and is empty when the item has no resources.
std::string articleHTML(media::Media& item) {
    const std::optional<std::string> templateText = readTemplate();
    if (!templateText) return {};
    std::map<std::string, std::string> values;
    if (item.title()) values["title"] = escaped(item.title());
    if (item.pubDate()) values["pubdate"] = escaped(item.pubDate());
    if (item.author()) values["author"] = escaped(item.author());
    if (const media::Text& content = item.content()) values["content"] = *content;
    values["medias"] = mediaTags(item.images(), core::cacheurl::imageScheme()) +
                       mediaTags(item.videos(), core::cacheurl::videoScheme());
    return fillTemplate(*templateText, values);
}

// Each non-empty placeholder is replaced everywhere it occurs, images first and then videos. The
// address is escaped, and a missing address gives an empty src.
std::string emailBody(media::Media& item) {
    std::string content = item.content().value_or("");
    for (const media::MediaResourceRef& image : item.images())
        if (image->placeHolder() && !image->placeHolder()->empty())
            content = common::utils::replaceAll(content, *image->placeHolder(),
                                                platform::fmt("<img width='240px' src='%@'/>", escaped(image->src())));
    for (const media::MediaResourceRef& video : item.videos())
        if (video->placeHolder() && !video->placeHolder()->empty())
            content = common::utils::replaceAll(
                content, *video->placeHolder(),
                platform::fmt("<video width='240px' src='%@'></video>", escaped(video->src())));
    return media::shareEmailFrame(item.title().value_or(""), content);
}

}  // namespace app::news::page
