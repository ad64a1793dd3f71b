// Decodes arbitrary bytes with the application's JSON decoder, then writes what it decoded and
// decodes that again: the second result must equal the first.
// The first input byte chooses the form: bits 0-3 parse options, bit 4 mutable collections,
// bit 5 text form (else bytes), bit 6 a long-lived decoder (its token cache survives between
// inputs), bit 7 the writer's escape options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/common/json/JSONDecoder.h"
#include "src/common/json/JSONDeserializing.h"
#include "src/common/json/JSONSerializing.h"

namespace cj = common::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned control = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const cj::ParseOptionFlags options = control & 15;
    const bool mutableCollections = (control & 16) != 0;
    platform::ErrorRef error;
    platform::Value v;
    if (control & 64) {
        static cj::JSONDecoder decoder(options & ~cj::kParseComments);
        v = mutableCollections ? decoder.mutableObjectWithData(input, &error) : decoder.objectWithData(input, &error);
    } else if (control & 32) {
        v = mutableCollections ? cj::deserializing::mutableObjectFromJSONStringWithParseOptions(input, options, &error)
                               : cj::deserializing::objectFromJSONStringWithParseOptions(input, options, &error);
    } else {
        v = mutableCollections ? cj::deserializing::mutableObjectFromJSONDataWithParseOptions(input, options, &error)
                               : cj::deserializing::objectFromJSONDataWithParseOptions(input, options, &error);
    }
    if (v.isAbsent()) {
        if (!error) std::abort();  // every failure explains itself
        return 0;
    }
    const cj::SerializeOptionFlags writeOptions =
        (control & 128) ? (cj::kSerializeEscapeUnicode | cj::kSerializeEscapeSlash) : cj::kSerializeOptionNone;
    const platform::Value text = cj::serializing::JSONStringWithOptions(v, writeOptions, &error);
    if (!text.isString()) std::abort();  // whatever was decoded can be written
    const platform::Value again = cj::deserializing::objectFromJSONString(text.str());
    if (!(again == v)) std::abort();
    return 0;
}
