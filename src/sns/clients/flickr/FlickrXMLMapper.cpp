/*
 * Builds the nested-dictionary form of an XML answer through an event-driven reader delegate. Each
 * start tag creates a dictionary, places it in the current element and pushes the enclosing one.
 * Text accumulates in the current element, and each end tag pops back. One reader object holds the
 * mapping for one parse, and its root is returned only when the platform reader reports success.
 */
#include "src/sns/clients/flickr/FlickrXMLMapper.h"

#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/XmlReader.h"

namespace sns::clients::flickr {

namespace {

using platform::Value;

class FlickrXMLMapperReader final : public platform::XmlReaderDelegate {
public:
    platform::DictRef root = platform::Dictionary::make();

    void didStartElement(const std::string& name, const platform::DictRef& attributes) override {
        auto element = attributes ? attributes->mutableCopy() : platform::Dictionary::make();
        place(name, element);
        stack_.push_back(current_);
        current_ = element;
        lastStarted_ = name;
    }
    void foundCharacters(std::string_view text) override { appendText(text); }
    void foundCDATA(std::string_view bytes) override { appendText(bytes); }
    void didEndElement(const std::string&) override {
        // Popping an empty stack is undefined, so an end tag with no open element throws instead.
        if (stack_.empty()) throw platform::Exception(kFlickrXMLMapperException, "Unbalanced XML element tag closing");
        current_ = stack_.back();
        stack_.pop_back();
    }

private:
    void place(const std::string& name, const platform::DictRef& element) {
        const Value* existing = current_->find(name);
        if (existing) {
            if (existing->isArray()) {
                // From the second same-named sibling on, a name already holding an array just gets
                // the new element appended.
                existing->array()->add(Value(element));
            } else if (existing->isDictionary()) {
                // A second same-named sibling turns the stored dictionary into a two-element
                // array: <photo/><photo/> gives photo: [first, second].
                current_->set(name, Value(platform::Array::of({*existing, Value(element)})));
            } else {
                // A value that is neither dictionary nor array is an attribute's text, which a
                // child of the same name cannot share.
                throw platform::Exception(kFlickrXMLMapperException, "Faulty XML structure");
            }
            return;
        }
        // The test compares with the last element started, not the parent. For <groups><group/>,
        // "groups" is longer, starts with "group" and ends in "s", so the first group is stored as
        // a one-element array. In <groups><x/><group/>, lastStarted_ is "x", so group stays a
        // dictionary.
        const bool pluralContainer =
            lastStarted_.size() > name.size() && lastStarted_.starts_with(name) && lastStarted_.ends_with("s");
        current_->set(name, pluralContainer ? Value(platform::Array::of({Value(element)})) : Value(element));
    }
    void appendText(std::string_view text) {
        // Text arriving in several character or CDATA pieces is concatenated in order under the
        // text key.
        const Value existing = current_->get(kFlickrTextContentKey);
        current_->set(kFlickrTextContentKey,
                      Value((existing.isString() ? existing.str() : std::string()) + std::string(text)));
    }

    platform::DictRef current_ = root;
    std::vector<platform::DictRef> stack_;
    std::string lastStarted_;
};

}  // namespace

platform::DictRef FlickrXMLMapper::dictionaryMappedFromXMLData(std::string_view data, std::string* errorText) {
    FlickrXMLMapperReader mapper;
    platform::XmlReader reader(data);
    const bool read = reader.parse(mapper);
    // The reader's error text is copied whether or not the parse succeeded.
    if (errorText) *errorText = reader.errorText();
    return read ? mapper.root : nullptr;
}

std::string FlickrTextContent(const Value& element) {
    const Value text = element[kFlickrTextContentKey];
    return text.isString() ? text.str() : std::string();
}

}  // namespace sns::clients::flickr
