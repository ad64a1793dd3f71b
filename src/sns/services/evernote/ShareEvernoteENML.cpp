/*
 * Builds the parts of an Evernote note. ShareEvernoteData wraps raw bytes with their MD5 and size.
 * ShareEvernoteMediaTag writes an en-media tag that points to a resource by the hex MD5 of its
 * body. ShareEvernoteENML puts the escaped title, address and text into one ENML document,
 * followed by media tags that are inserted exactly as given.
 */
#include "src/sns/services/evernote/ShareEvernoteENML.h"

#include <cmath>
#include <cstdio>

#include "platform/crypto/Digest.h"
#include "src/common/utils/HtmlEscape.h"

namespace sns::services::evernote {

using clients::evernote::edam::EDAMData;
using common::utils::htmlEscape;

EDAMData ShareEvernoteData(const std::string& bytes) {
    EDAMData data;
    // The hash is taken over the same bytes that become the body, so a media tag built from this
    // record's body carries the matching hex digest.
    data.__set_bodyHash(platform::crypto::md5(bytes));
    data.__set_size(static_cast<int32_t>(bytes.size()));
    data.__set_body(bytes);
    return data;
}

std::string ShareEvernoteMediaTag(const clients::evernote::edam::EDAMResource& resource, double width, double height) {
    std::string size;
    // Both sides must be positive, or both attributes are left out. For example, width 640.4 and
    // height 480.6 print as height="480" width="640" because "%.0f" rounds. The trailing space
    // lets "hash=" follow directly.
    if (width > 0 && height > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "height=\"%.0f\" width=\"%.0f\" ", height, width);
        size = text;
    }
    return "<en-media type=\"" + htmlEscape(resource.mime) + "\" " + size + "hash=\"" +
           platform::crypto::md5Hex(resource.data.body) + "\"/>";
}

std::string ShareEvernoteENML(const ShareEvernoteENMLParts& parts) {
    std::string enml = kShareEvernoteENMLHeader;
    const std::string title = htmlEscape(parts.title);
    if (!parts.url.empty()) {
        const std::string url = htmlEscape(parts.url);
        // When there is an address, the title becomes a linked heading. The address still gets its
        // own linked paragraph even when there is no title.
        if (!title.empty()) enml += "<h1><a href=\"" + url + "\">" + title + "</a></h1>";
        enml += "<p><a href=\"" + url + "\">" + url + "</a></p>";
    } else if (!title.empty()) {
        enml += "<h1>" + title + "</h1>";
    }
    if (!parts.text.empty()) enml += "<p>" + htmlEscape(parts.text) + "</p>";
    // The image and file tags are already markup, so they are not escaped; callers pass tags from
    // ShareEvernoteMediaTag.
    if (!parts.imageTag.empty()) enml += "<p>" + parts.imageTag + "</p>";
    if (!parts.fileTag.empty()) enml += "<p>" + parts.fileTag + "</p>";
    return enml + "</en-note>";
}

}  // namespace sns::services::evernote
