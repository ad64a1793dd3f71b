/*
 * Splits text at the rules' separator and reads each piece as name=value into one dictionary.
 * Malformed pieces are skipped, or they reject the whole text when the rules are strict. Any
 * failed unescape rejects the text either way.
 */
#include "src/sns/connectorkit/ServiceParameters.h"

#include <algorithm>
#include <string>

#include "platform/network/Url.h"

namespace sns::services {

namespace {

struct ServiceParameterPiece {
    std::string_view name;
    std::string_view value;
};

// Name and value when the piece holds exactly one "=".
std::optional<ServiceParameterPiece> splitServiceParameterPiece(std::string_view piece) {
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos) return std::nullopt;
    return ServiceParameterPiece{piece.substr(0, equals), piece.substr(equals + 1)};
}

}  // namespace

std::optional<platform::DictRef> parseServiceParameters(std::string_view text, const ServiceParameterRules& rules) {
    auto parameters = platform::Dictionary::make();
    size_t start = 0;
    // The "<=" keeps the piece after a trailing separator, and the single empty piece of empty
    // text, in the loop. "a=1&" reads "a=1" and then "", which is skipped unless the rules are
    // strict.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(rules.separator, start), text.size());
        const auto piece = splitServiceParameterPiece(text.substr(start, end - start));
        start = end + 1;
        if (!piece) {
            if (rules.strict) return std::nullopt;
            continue;
        }
        // Without unescaping, the raw value is kept and cannot fail. A failed unescape rejects the
        // whole text even when the rules are not strict.
        std::optional<std::string> value(piece->value);
        if (rules.unescapeValues) value = platform::net::replacePercentEscapes(piece->value);
        if (!value) return std::nullopt;
        parameters->set(piece->name, platform::Value(std::move(*value)));
    }
    return parameters;
}

}  // namespace sns::services
