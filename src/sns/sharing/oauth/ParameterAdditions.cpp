/*
 * Reads and writes a request's parameters as form text. splitForm does the splitting for both
 * readers, which differ only in how far a value reaches and how each part is decoded. parameters
 * chooses the query or the body by method, and setParameters writes back to the same place with
 * the matching headers.
 */
#include "src/sns/sharing/oauth/ParameterAdditions.h"

#include <algorithm>
#include <cctype>

#include "platform/network/Url.h"
#include "src/sns/sharing/oauth/StringAdditions.h"
#include "src/sns/sharing/oauth/URLAdditions.h"

namespace sns::sharing::oauth {

namespace {

// The one rule used by both parameters and setParameters, so parameters are written where they are
// read.
bool carriesParametersInQuery(const MutableURLRequest& request) {
    return request.HTTPMethod() == "GET" || request.HTTPMethod() == "DELETE";
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string decodedOrAsItStands(std::string_view part) { return URLDecodedString(part).value_or(std::string(part)); }

// "+" is a blank in a form text; escapes decode to bytes, as the sender encoded them.
std::string formDecodedOrAsItStands(std::string_view part) {
    std::string text(part);
    std::replace(text.begin(), text.end(), '+', ' ');
    // Decodes to bytes, not UTF-8, so a value need not be valid text. A malformed escape keeps the
    // original part, with its "+" not turned into a blank.
    return platform::net::percentDecodeBytes(text).value_or(std::string(part));
}

template <class Decode>
std::vector<OAuth1RequestParameter> splitForm(std::string_view text, bool keepLaterEquals, Decode decode) {
    std::vector<OAuth1RequestParameter> out;
    size_t start = 0;
    // The "<=" lets the item after the last "&" be read; start then passes the end (end + 1) and
    // the loop stops. Example: "a=1&&b" yields a=1, skips the empty item, then yields b with the
    // empty value.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string_view item = text.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        std::string_view value;
        if (eq != std::string_view::npos)
            value = keepLaterEquals ? item.substr(eq + 1) : item.substr(eq + 1, item.find('=', eq + 1) - eq - 1);
        out.emplace_back(decode(name), decode(value));
    }
    return out;
}

}  // namespace

std::vector<OAuth1RequestParameter> formEncodedParameters(std::string_view text) {
    return splitForm(text, true, formDecodedOrAsItStands);
}

bool hasFormEncodedBody(const MutableURLRequest& request) {
    const std::optional<std::string> type = request.valueForHTTPHeaderField("Content-Type");
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    // Only the header's bytes are lowered for the prefix compare, since kForm is already lower
    // case.
    if (!type || type->size() < kForm.size()) return false;
    for (size_t i = 0; i < kForm.size(); ++i)
        if (std::tolower(static_cast<unsigned char>((*type)[i])) != kForm[i]) return false;
    const std::string_view rest = std::string_view(*type).substr(kForm.size());
    // The next character must end the type or start its parameters, so a longer type that merely
    // begins with the form name is rejected.
    return rest.empty() || rest.front() == ';' || rest.front() == ' ';
}

std::vector<OAuth1RequestParameter> decodedFormParameters(std::string_view text) {
    return splitForm(text, false, decodedOrAsItStands);
}

std::optional<std::vector<OAuth1RequestParameter>> parameters(const MutableURLRequest& request) {
    std::optional<std::string> text;
    if (carriesParametersInQuery(request)) {
        if (request.URL()) text = request.URL()->query();
    } else if (request.HTTPBody() && isAscii(*request.HTTPBody())) {
        text = request.HTTPBody();
    }
    if (!text || text->empty()) return std::nullopt;
    return decodedFormParameters(*text);
}

void setParameters(MutableURLRequest& request, const std::vector<OAuth1RequestParameter>& parameters) {
    std::string text;
    for (const OAuth1RequestParameter& p : parameters) {
        if (!text.empty()) text += '&';
        text += p.URLEncodedNameValuePair();
    }
    if (carriesParametersInQuery(request)) {
        const std::string base = request.URL() ? URLStringWithoutQuery(*request.URL()) : std::string();
        // The list replaces the whole query; URLStringWithoutQuery has cut the old one at its
        // first "?".
        request.setURL(platform::net::Url::parse(base + "?" + text));
        return;
    }
    // Content-Length counts the bytes of the encoded text and is set, with the type, before the
    // body.
    request.setValueForHTTPHeaderField(std::to_string(text.size()), "Content-Length");
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    request.setHTTPBody(std::move(text));
}

}  // namespace sns::sharing::oauth
