#pragma once
// Percent-escaping in a chosen text encoding and new unique ids for the microblog client.
// Class operations only.
//
// The escape is the platform's URL escaping (every byte not legal in a URL) of the text's
// bytes in the encoding, with "=,!$&'()*+;@?", line feed, tab, space, quotation mark, "<",
// ">", "#", ":", "/" and U+FFFC escaped as well; so letters, digits, "-", ".", "_", "~" and
// the URL-legal "%", "[" and "]" stay as they are.
#include <optional>
#include <string>
#include <string_view>

#include "platform/network/Charset.h"

namespace sns::clients::sina {

class SinaUtil {
public:
    // The escape of the UTF-8 text in UTF-8.
    static std::string URLEncodedString(std::string_view text);
    // The escape of the UTF-8 text's bytes in `encoding`; nothing when the text holds a
    // character the encoding cannot express.
    static std::optional<std::string> URLEncodedStringWithCFStringEncoding(std::string_view text,
                                                                           const platform::net::Charset& encoding);
    // A new UUID in its 36-character text form.
    static std::string GUIDString();
};

}  // namespace sns::clients::sina
