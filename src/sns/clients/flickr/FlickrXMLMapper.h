#pragma once
// FlickrXMLMapper: an answer of the photo service as nested dictionaries. Every element is a
// mutable dictionary of its attributes (text values), its text under "_text" and its children
// under their names; a name met twice in one element becomes an array, and a child named as
// its plural container without the "s" ("group" in "groups") is an array from the first one.
//
// Read with the platform's XML reader, which refuses document types and entities. A document
// that does not read, or whose structure cannot be mapped (an attribute and a child of the same
// name), maps to nothing; errorText() then says why. Any thread; one mapping per object.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace sns::clients::flickr {

inline constexpr const char* kFlickrXMLMapperException = "FlickrXMLMapperException";
inline constexpr const char* kFlickrTextContentKey = "_text";

class FlickrXMLMapper {
public:
    // The root dictionary (holding the document element under its name), or null.
    static platform::DictRef dictionaryMappedFromXMLData(std::string_view data, std::string* errorText = nullptr);
};

// The element's text ("_text"), empty when it has none.
std::string FlickrTextContent(const platform::Value& element);

}  // namespace sns::clients::flickr
