/*
 * Builds the HTML frame of a shared e-mail. The maker link, the localized share label and the bold
 * title are all escaped, and the caller's body markup follows unchanged.
 */
#include "src/app/media/ShareEmailFrame.h"

#include "platform/foundation/Format.h"
#include "platform/ui/LocalizedStrings.h"

namespace app::media {

std::string shareEmailFrame(std::string_view title, std::string_view bodyHtml) {
    return platform::fmt("<a href='%@'><small>%@:</small></a><p><b>%@</b></p>%@", htmlEscape(kMakerWebAddress),
                         htmlEscape(platform::ui::NSLocalizedString("Share via VardaForiPhone")), htmlEscape(title),
                         bodyHtml);
}

}  // namespace app::media
