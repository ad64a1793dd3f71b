/*
 * Turns XML reader callbacks into one HttpCloudFilesContainer per container element. A start tag
 * resets the collected text, and a container start creates a new object. Each closing child
 * element copies the text into the matching field, and a closing container element appends the
 * object to containerObjects.
 */
#include "src/cloud/HttpCloudFilesContainerXMLParserDelegate.h"

#include "src/cloud/CloudNumbers.h"

namespace cloud {

void HttpCloudFilesContainerXMLParserDelegate::didStartElement(const std::string& name, const platform::DictRef&) {
    currentElement_ = name;
    // Clearing the text at every start tag keeps text from an earlier element out of the next
    // field.
    currentContent_.clear();
    if (name == "container") currentObject_ = HttpCloudFilesContainer::container();
}

// Text can arrive in several pieces, so the pieces are appended.
void HttpCloudFilesContainerXMLParserDelegate::foundCharacters(std::string_view text) { currentContent_ += text; }

void HttpCloudFilesContainerXMLParserDelegate::didEndElement(const std::string& name) {
    if (name == "container") {
        if (currentObject_) containerObjects.push_back(std::move(currentObject_));
        // Child elements that come after this point and before the next container find no object
        // and are ignored.
        currentObject_.reset();
        return;
    }
    if (!currentObject_) return;
    HttpCloudFilesContainer& c = *currentObject_;
    // Flags are true only for the exact text "True"; "true" or "1" gives false.
    if (name == "name") c.name = currentContent_;
    else if (name == "count") c.count = parseUnsigned64(currentContent_);
    else if (name == "bytes") c.bytes = parseUnsigned64(currentContent_);
    else if (name == "cdn_enabled") c.cdnEnabled = currentContent_ == "True";
    else if (name == "ttl") c.ttl = parseUnsigned32(currentContent_);
    else if (name == "cdn_url") c.cdnURL = currentContent_;
    else if (name == "log_retention") c.logRetention = currentContent_ == "True";
    else if (name == "referrer_acl") c.referrerACL = currentContent_;
    else if (name == "useragent_acl") c.useragentACL = currentContent_;
}

}  // namespace cloud
