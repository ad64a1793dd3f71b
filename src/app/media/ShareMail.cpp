/*
 * Holds this module's own HTML escaping and the share e-mail frame built on it. shareEmailFrame
 * passes the maker address, the localized label and the title through htmlEscape, and inserts the
 * body as given.
 */
#include "src/app/media/ShareMail.h"

#include "platform/foundation/Format.h"
#include "platform/ui/LocalizedStrings.h"

namespace app::media {

std::string htmlEscape(std::string_view text) {
    std::string out;
    // This is only a lower bound, because each escaped character grows to four to six bytes. For
    // example, "Tom & Jerry's" becomes "Tom &amp; Jerry&#39;s".
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string shareEmailFrame(std::string_view title, std::string_view bodyHtml) {
    return platform::fmt("<a href='%@'><small>%@:</small></a><p><b>%@</b></p>%@", htmlEscape(kMakerWebAddress),
                         htmlEscape(platform::ui::NSLocalizedString("Share via VardaForiPhone")), htmlEscape(title),
                         bodyHtml);
}

}  // namespace app::media
