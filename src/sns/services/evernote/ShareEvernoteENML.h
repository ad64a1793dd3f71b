#pragma once
// The note text the note sharer writes (ENML) and its media tags. Title, address and text are
// escaped, so an "&" or "<" in them stays text and cannot add markup.
#include <string>

#include "Edam_types.h"

namespace sns::services::evernote {

inline constexpr const char* kShareEvernoteENMLHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">"
    "<en-note style=\"word-wrap: break-word; -webkit-nbsp-mode: space; -webkit-line-break: after-white-space;\">";

// One record of the bytes: their MD5, size and the bytes.
clients::evernote::edam::EDAMData ShareEvernoteData(const std::string& bytes);
// <en-media type="mime" height="h" width="w" hash="md5"/>; the size only when both are above 0.
std::string ShareEvernoteMediaTag(const clients::evernote::edam::EDAMResource& resource, double width, double height);
// What a note's text is made of, in order.
struct ShareEvernoteENMLParts {
    std::string title;  // the item's title (empty: none)
    std::string url;
    std::string text;  // tags stripped, line breaks kept
    std::string imageTag, fileTag;
};
std::string ShareEvernoteENML(const ShareEvernoteENMLParts& parts);

}  // namespace sns::services::evernote
