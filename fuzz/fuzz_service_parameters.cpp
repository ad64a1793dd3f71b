// The "name=value" parser on hostile text under every set of rules (the first byte picks the
// separator, unescaping and strictness): names never hold the separator or "=", nor do values
// kept as written; a text the strict reading takes reads the same when skipping; without
// unescaping the skipping reading never refuses, and what it read, written back, reads back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "src/sns/connectorkit/ServiceParameters.h"

using sns::services::parseServiceParameters;
using sns::services::ServiceParameterRules;

namespace {

constexpr char kServiceParameterSeparators[] = {'&', ';', ',', '\n'};

bool sameServiceParameters(const platform::Dictionary& a, const platform::Dictionary& b) {
    if (a.keys() != b.keys()) return false;
    for (const std::string& key : a.keys())
        if (a.get(key).str() != b.get(key).str()) return false;
    return true;
}

bool holdsServiceParameterBreak(std::string_view text, char separator) {
    return text.find(separator) != std::string_view::npos || text.find('=') != std::string_view::npos;
}

std::string writtenServiceParameters(const platform::Dictionary& parameters, char separator) {
    std::string text;
    for (const std::string& key : parameters.keys()) {
        if (!text.empty()) text += separator;
        text += key + "=" + parameters.get(key).str();
    }
    return text;
}

void checkServiceParameters(std::string_view text, const ServiceParameterRules& rules) {
    const auto read = parseServiceParameters(text, rules);
    if (!read) {
        if (!rules.strict && !rules.unescapeValues) abort();
        return;
    }
    for (const std::string& key : (*read)->keys()) {
        if (holdsServiceParameterBreak(key, rules.separator)) abort();
        if (!rules.unescapeValues && holdsServiceParameterBreak((*read)->get(key).str(), rules.separator)) abort();
    }
    if (rules.strict) {
        const auto skipping = parseServiceParameters(text, {rules.separator, rules.unescapeValues, false});
        if (!skipping || !sameServiceParameters(**read, **skipping)) abort();
    }
    if (!rules.unescapeValues && (*read)->count() > 0) {
        const auto again =
            parseServiceParameters(writtenServiceParameters(**read, rules.separator), {rules.separator, false, true});
        if (!again || !sameServiceParameters(**read, **again)) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const ServiceParameterRules rules{.separator = kServiceParameterSeparators[choice & 3],
                                      .unescapeValues = (choice & 4) != 0,
                                      .strict = (choice & 8) != 0};
    checkServiceParameters(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), rules);
    return 0;
}
