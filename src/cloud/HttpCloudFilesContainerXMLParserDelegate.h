#pragma once
// Reads a Cloud Files container listing ("?format=xml": <account><container><name>...) into
// containers, for the account and the CDN listings. Elements it does not know are skipped.
#include <string>
#include <vector>

#include "platform/foundation/XmlReader.h"
#include "src/cloud/HttpCloudFilesContainer.h"

namespace cloud {

class HttpCloudFilesContainerXMLParserDelegate : public platform::XmlReaderDelegate {
public:
    void didStartElement(const std::string& name, const platform::DictRef& attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(const std::string& name) override;

    std::vector<HttpCloudFilesContainerRef> containerObjects;

private:
    std::string currentElement_;
    std::string currentContent_;
    HttpCloudFilesContainerRef currentObject_;
};

}  // namespace cloud
