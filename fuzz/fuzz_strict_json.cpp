// Parses arbitrary text with the strict codec, then writes what it parsed and parses that
// again: the second result must equal the first. The first byte chooses the writer's layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/common/json/StrictJSON.h"

namespace cj = common::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned control = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    cj::StrictJSON json;
    json.setHumanReadable((control & 1) != 0);
    json.setSortKeys((control & 2) != 0);
    platform::ErrorRef error;
    const platform::Value v = json.fragmentWithString(input, &error);
    if (v.isAbsent()) {
        if (!error || !json.errorTrace()) std::abort();
        return 0;
    }
    const platform::Value text = json.stringWithFragment(v, &error);
    if (!text.isString()) std::abort();
    const platform::Value again = json.fragmentWithString(text.str(), &error);
    if (!(again == v)) std::abort();
    return 0;
}
