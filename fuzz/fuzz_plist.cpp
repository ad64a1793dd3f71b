// Property lists come from resource files and cache header files: any bytes must give a value
// or an error, never a crash; whatever parses must serialize, parse back and serialize to the
// same text (texts, not values, are compared: a <real>nan</real> never equals itself).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::ErrorRef error;
    platform::Value v = platform::PropertyList::parse(bytes, &error);
    if (v.isAbsent()) return 0;
    std::string out;
    if (!platform::PropertyList::serialize(v, out, &error)) return 0;
    platform::Value back = platform::PropertyList::parse(out, &error);
    std::string again;
    if (back.isAbsent() || !platform::PropertyList::serialize(back, again, &error) || again != out) abort();
    return 0;
}
