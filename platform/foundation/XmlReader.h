#pragma once
// An event-driven XML reader (the platform's XML parser as the service clients use it), over
// libxml2's SAX interface. It reports element starts with their attributes, text and element
// ends to a delegate, in document order.
//
// Outside input is read in the safe form: no document type declaration (a DOCTYPE stops the
// parse, so no entity is ever declared, substituted or fetched), no network, namespaces not
// processed (names arrive as written, "xmlns" attributes among the others), and at most
// maxBytes() of input (1 MB unless set). Any error stops the parser; parse() then answers false
// and errorText() says what went wrong. Delegate calls must not throw: an exception from one
// is caught at the library boundary and stops the parse as an error.
//
// One reader parses once. Any thread; a reader is used by one thread at a time.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace platform {

// The delegate's operations; each has an empty default.
class XmlReaderDelegate {
public:
    virtual ~XmlReaderDelegate() = default;
    // An element starts; `attributes` maps each attribute name to its value (an empty
    // dictionary when it has none), in document order.
    virtual void didStartElement(const std::string& name, const DictRef& attributes);
    // Text inside an element (possibly in several pieces; entities and character references
    // already replaced).
    virtual void foundCharacters(std::string_view text);
    // The contents of a CDATA section; not reported as characters.
    virtual void foundCDATA(std::string_view bytes);
    virtual void didEndElement(const std::string& name);
};

class XmlReader {
public:
    static constexpr size_t kDefaultMaxBytes = size_t{1} << 20;

    explicit XmlReader(std::string_view bytes);
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    size_t maxBytes() const noexcept { return maxBytes_; }
    void setMaxBytes(size_t bytes) noexcept { maxBytes_ = bytes; }

    // Reads the document, telling the delegate; true when it was read whole without error.
    [[nodiscard]] bool parse(XmlReaderDelegate& delegate);
    // What stopped the last parse; empty after a successful one.
    const std::string& errorText() const noexcept { return errorText_; }

    // libxml2's process-wide set-up, done once for every parser of the process.
    static void initializeLibrary();

private:
    std::string_view bytes_;
    size_t maxBytes_ = kDefaultMaxBytes;
    std::string errorText_;
};

}  // namespace platform
