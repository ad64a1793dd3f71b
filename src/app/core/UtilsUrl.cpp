// Utils: address templates, parsing and query serialisation.
#include <cctype>

#include "platform/foundation/Format.h"
#include "src/app/core/Utils.h"
#include "src/common/regex/RegexAdditions.h"
#include "src/common/utils/FoundationAdditions.h"

namespace app::core {

using platform::Dictionary;
using platform::DictRef;
using platform::Value;

namespace {

// Matches "{name}" with no brace inside; group 1 is the name, so "/u/{id}/{page}" yields "id" and
// "page".
constexpr const char* kPlaceholderPattern = "\\{([^\\{\\}]+)\\}";
constexpr size_t kFirstPathSlash = 7;  // a "/" before this belongs to "scheme://"

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool mayStandInURL(unsigned char c) {
    // Accepts printable ASCII except space, DEL and the listed delimiters; everything else,
    // including every UTF-8 byte of a non-ASCII character, gets escaped.
    if (c >= 0x80 || c <= 0x20 || c == 0x7f) return false;
    return std::string_view("\"<>{}|\\^`").find(static_cast<char>(c)) == std::string_view::npos;
}

void appendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    // Upper-case hex of the byte's two nibbles: space 0x20 becomes "%20", and a byte 0xC3 becomes
    // "%C3".
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The text a placeholder is filled with: the value's description; empty for absent and null.
std::string fillText(const Value& v) { return v.isNil() ? std::string() : v.description(); }

// A caller's pair value with its escapes: texts and numbers escaped, arrays element by element,
// null kept (the name alone).
Value escapedValue(const Value& v) {
    // A null value passes through so that serializeNetParams writes the name with no "=".
    if (v.isNull()) return v;
    if (v.isArray()) {
        platform::ArrayRef out = platform::Array::make();
        for (const Value& item : *v.array()) out->add(Value(Utils::escapeURLComponent(item.description())));
        return Value(out);
    }
    return Value(Utils::escapeURLComponent(v.description()));
}

// Query pairs of a template, "name=value" split at the first "=".
DictRef parseQueryPairs(std::string_view query, const DictRef& params) {
    DictRef pairs = Dictionary::make();
    size_t start = 0;
    for (;;) {
        size_t amp = query.find('&', start);
        std::string_view piece =
            query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        size_t eq = piece.find('=');
        std::string name(piece.substr(0, eq));
        // Split at the first "=": "a=b=c" gives name "a" and value "b=c", and "flag" gives an
        // empty value.
        std::string value = eq == std::string_view::npos ? std::string() : std::string(piece.substr(eq + 1));
        if (params && !value.empty()) {
            std::vector<std::string> names = Utils::parsePlaceholders(value);
            // Only the first placeholder counts, and it replaces the whole value: "x{uid}y"
            // becomes the description of params' uid, dropping "x" and "y".
            if (!names.empty() && params->has(names.front())) value = params->get(names.front()).description();
        }
        // An empty piece ("a=1&&b=2", a bare "?") names nothing.
        if (!name.empty()) pairs->set(name, Value(std::move(value)));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return pairs;
}

std::string joinQuery(std::string address, const std::string& query) {
    if (query.empty()) return address;
    // An address that already has a query gets "&", otherwise "?".
    address += address.find('?') != std::string::npos ? "&" : "?";
    return address + query;
}

}  // namespace

std::string Utils::escapeURLText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // An existing "%XX" escape is copied as is, so text escaped earlier is not escaped twice,
        // while a lone "%" becomes "%25". Example: "a b%20c%" gives "a%20b%20c%25".
        bool keptEscape = c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
        if (keptEscape || (c != '%' && mayStandInURL(c))) out += static_cast<char>(c);
        else appendEscaped(out, c);
    }
    return out;
}

std::string Utils::escapeURLComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Only RFC 3986 unreserved characters stay: "a b/c" becomes "a%20b%2Fc".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
        else appendEscaped(out, c);
    }
    return out;
}

std::vector<std::string> Utils::parsePlaceholders(std::string_view text) {
    return common::regex::componentsMatchedByRegex(text, kPlaceholderPattern, 1);
}

DictRef Utils::parseURL(std::string_view address, const DictRef& params) {
    DictRef parsed = Dictionary::make();
    parsed->set(kURLParseKeyString, Value(address));
    std::string_view working = address;
    size_t question = address.find('?');
    // A "?" at index 0 does not start a query. The fragment after "#" is cut from the query, and
    // with no query no param key is set.
    if (question != std::string_view::npos && question > 0) {
        working = address.substr(0, question);
        std::string_view query = address.substr(question + 1);
        query = query.substr(0, query.find('#'));
        parsed->set(kURLParseKeyParam, Value(parseQueryPairs(query, params)));
    }
    working = working.substr(0, working.find('#'));
    size_t slash = working.rfind('/');
    std::string path(working), page;
    if (slash != std::string_view::npos && slash >= kFirstPathSlash) {
        path = std::string(working.substr(0, slash));
        page = std::string(working.substr(slash + 1));
    }
    parsed->set(kURLParseKeyPath, Value(path));
    parsed->set(kURLParseKeyPage, Value(page));
    parsed->set(kURLParseKeyUrl, Value(path + "/" + page));
    return parsed;
}

std::optional<std::string> Utils::serializeNetParams(const DictRef& params) {
    if (!params) return std::nullopt;
    std::string out;
    auto addPair = [&out](const std::string& name, const Value* value) {
        if (!out.empty()) out += '&';
        // Values are written as they come; escaping is the caller's job.
        out += value ? platform::fmt("%@=%@", name, *value) : name;
    };
    for (const auto& entry : *params) {
        if (entry.value.isNull()) {
            addPair(entry.key, nullptr);
        } else if (entry.value.isArray()) {
            // An array repeats the name for each element, so {k: ["x", "y"]} gives "k=x&k=y", and
            // an empty array adds nothing.
            for (const Value& item : *entry.value.array()) addPair(entry.key, &item);
        } else {
            addPair(entry.key, &entry.value);
        }
    }
    return out;
}

std::string Utils::serializeURL(std::string_view address, const DictRef& params) {
    DictRef escaped = Dictionary::make();
    if (params)
        for (const auto& entry : *params) escaped->set(escapeURLComponent(entry.key), escapedValue(entry.value));
    // Names and values are escaped as components first; escapeURLText then keeps those %XX escapes
    // and escapes only the unsafe characters left in the address.
    return escapeURLText(joinQuery(std::string(address), serializeNetParams(escaped).value_or("")));
}

std::string Utils::urlReplaceholders(std::string_view templ, const DictRef& params) {
    std::string out(templ);
    for (const std::string& name : parsePlaceholders(templ))
        out = common::utils::placeHolder(out, name, params ? fillText(params->get(name)) : std::string());
    return out;
}

std::string Utils::url(std::string_view templ, const DictRef& params) {
    // 1-2: fill the placeholders; each value used leaves the caller's set.
    DictRef rest = params ? params->mutableCopy() : Dictionary::make();
    std::string filled(templ);
    // Without params the placeholders stay in place, and escapeURLText later turns their braces
    // into "%7B" and "%7D".
    if (params) {
        for (const std::string& name : parsePlaceholders(templ)) {
            Value v = rest->get(name);
            if (v.present()) rest->remove(name);
            filled = common::utils::placeHolder(filled, name, escapeURLComponent(fillText(v)));
        }
    }
    // 3: the address without its query, fragment and a trailing "/".
    DictRef parsed = parseURL(filled, nullptr);
    const std::string& path = parsed->get(kURLParseKeyPath).str();
    const std::string& page = parsed->get(kURLParseKeyPage).str();
    std::string base = page.empty() ? path : path + "/" + page;
    // 4: the template's pairs as written, the caller's escaped over them.
    DictRef merged = parsed->get(kURLParseKeyParam).dict();
    merged = merged ? merged->mutableCopy() : Dictionary::make();
    for (const auto& entry : *rest) merged->set(escapeURLComponent(entry.key), escapedValue(entry.value));
    // 5.
    return escapeURLText(joinQuery(base, serializeNetParams(merged).value_or("")));
}

}  // namespace app::core
