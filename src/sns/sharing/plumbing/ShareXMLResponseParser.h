#pragma once
// ShareXMLResponseParser: a service's XML answer flattened into one dictionary of element
// name to value, and the look-up of one element by name.
//
// At an element's start its attribute dictionary is stored under its name; at its end the
// text read since the last element start (blanks trimmed at both ends) replaces it, except for
// "error" and "errors", which keep their attributes. The text is not cleared at an end, so an
// element whose own text is empty takes the text of its last child. Input is read by
// platform::XmlReader (no DTD, size limit).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/foundation/XmlReader.h"

namespace sns::sharing {

class ShareXMLResponseParser final : public platform::XmlReaderDelegate {
public:
    explicit ShareXMLResponseParser(std::string data);

    // Reads the data; false (and an empty dictionary) when it is not an acceptable document.
    bool parse();
    bool xmlParsedSuccessfully() const noexcept { return parsed_; }
    // Element name to attribute dictionary or text; null before the first element.
    const platform::DictRef& parsedResponse() const noexcept { return parsedResponse_; }

    // The value of the first entry named `key`, searching nested dictionaries depth first in
    // entry order; absent when none.
    static platform::Value findRecursivelyValueForKey(std::string_view key, const platform::DictRef& dictionary);
    // Parses `response` and looks the element up; absent when the document is not acceptable.
    static platform::Value getValueForElement(std::string_view element, std::string response);

    void didStartElement(const std::string& name, const platform::DictRef& attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(const std::string& name) override;

private:
    std::string data_;
    platform::DictRef parsedResponse_;
    std::optional<std::string> currentElementValue_;
    bool parsed_ = false;
};

}  // namespace sns::sharing
