// XML comes from outside services (sharer replies, and later the photo and cloud services): any
// bytes must be read or refused, never crash. What is read must be a well-nested tree: every
// end matches the element open at that point, and a document read whole closes them all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/XmlReader.h"

namespace {

class NestingCheck final : public platform::XmlReaderDelegate {
public:
    void didStartElement(const std::string& name, const platform::DictRef& attributes) override {
        if (name.empty() || !attributes) abort();
        open.push_back(name);
        ++elements;
    }
    void didEndElement(const std::string& name) override {
        if (open.empty() || open.back() != name) abort();
        open.pop_back();
    }
    std::vector<std::string> open;
    size_t elements = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    NestingCheck check;
    platform::XmlReader reader(bytes);
    const bool read = reader.parse(check);
    if (read != reader.errorText().empty()) abort();
    if (read && (!check.open.empty() || check.elements == 0)) abort();
    return 0;
}
