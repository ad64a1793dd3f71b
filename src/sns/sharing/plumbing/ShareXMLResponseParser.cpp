/*
 * Parses an XML reply through platform::XmlReader, which calls this object's didStartElement,
 * foundCharacters and didEndElement as it reads. These callbacks write into one flat dictionary
 * keyed by element name, so a later element with the same name overwrites an earlier one. Look-ups
 * then search that dictionary and any dictionaries nested in it.
 */
#include "src/sns/sharing/plumbing/ShareXMLResponseParser.h"

namespace sns::sharing {

namespace {

// Only spaces are trimmed; tabs and newlines around the text remain.
std::string shareXmlTrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

ShareXMLResponseParser::ShareXMLResponseParser(std::string data) : data_(std::move(data)) {}

bool ShareXMLResponseParser::parse() {
    platform::XmlReader reader(data_);
    parsed_ = reader.parse(*this);
    // A failed read throws away whatever the callbacks stored, so a document cut short yields an
    // empty dictionary.
    if (!parsed_) parsedResponse_ = platform::Dictionary::make();
    return parsed_;
}

void ShareXMLResponseParser::didStartElement(const std::string& name, const platform::DictRef& attributes) {
    // The text buffer is emptied only here, at an element's start.
    currentElementValue_ = std::string();
    if (!parsedResponse_) parsedResponse_ = platform::Dictionary::make();
    parsedResponse_->set(name, platform::Value(attributes));
}

void ShareXMLResponseParser::foundCharacters(std::string_view text) {
    // Characters met before any element start the buffer themselves.
    if (!currentElementValue_) currentElementValue_ = std::string();
    currentElementValue_->append(text);
}

void ShareXMLResponseParser::didEndElement(const std::string& name) {
    if (name == "errors" || name == "error") return;
    parsedResponse_->set(name, platform::Value(shareXmlTrimBlanks(currentElementValue_.value_or(std::string()))));
}

platform::Value ShareXMLResponseParser::findRecursivelyValueForKey(std::string_view key,
                                                                   const platform::DictRef& dictionary) {
    if (!dictionary) return {};
    for (const auto& entry : *dictionary) {
        // A match at this level wins before that entry's own dictionary is searched. An absent
        // result from one nested dictionary moves the search on to the next entry.
        if (entry.key == key) return entry.value;
        if (entry.value.isDictionary())
            if (platform::Value found = findRecursivelyValueForKey(key, entry.value.dict()); found.present())
                return found;
    }
    return {};
}

platform::Value ShareXMLResponseParser::getValueForElement(std::string_view element, std::string response) {
    ShareXMLResponseParser parser(std::move(response));
    // A rejected document gives an absent value instead of a search of the empty dictionary.
    if (!parser.parse()) return {};
    return findRecursivelyValueForKey(element, parser.parsedResponse());
}

}  // namespace sns::sharing
