#pragma once
// Web view loads through the URL loading stand-in: for the schemes the application serves with
// its own protocol classes (the article's "cache-image" pictures come from the download cache
// that way). Each load is answered once, on the main run loop: the bytes, or the protocol's
// failure, or NSURLErrorUnsupportedURL when no class takes the address. A body past the load's
// limit stops the protocol and fails with NSURLErrorDataLengthExceedsMaximum.
#include <memory>
#include <string>

#include "platform/ui/WebResourceLoader.h"

namespace common::ext {

class UrlLoadingWebResourceLoader : public platform::ui::WebResourceLoader {
public:
    // Registers one loader for the scheme (lower case, no colon).
    static void install(const std::string& scheme);

    void load(const std::string& url, size_t maxBytes, Completion done) override;
};

}  // namespace common::ext
