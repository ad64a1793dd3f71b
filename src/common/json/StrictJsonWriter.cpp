/*
 * Turns platform values into JSON text by recursive descent. The public calls clear the error
 * trace, reset depth_ and hand the value to appendValue, which dispatches on its kind to the
 * array, dictionary, string and number writers. All of these append to one shared output string.
 * Containers call enterContainer and leaveContainer from the base around their children, and
 * depth_ sets the indent width when humanReadable_ is on. Any value that cannot be written adds an
 * error and unwinds with false, so the whole call answers absent rather than partial text.
 */
#include "src/common/json/StrictJsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "src/common/json/DecimalNumber.h"
#include "src/common/json/JSONScan.h"

namespace common::json {

using platform::Value;
using platform::ValueKind;

namespace {

// Builds the class name quoted in "not supported" errors. Absent, Data and Date values get fixed
// names; any other kind asks its object, and "(null)" is used when there is none.
std::string writerClassName(const Value& v) {
    switch (v.kind()) {
        case ValueKind::Absent: return "(null)";
        case ValueKind::Data: return "NSData";
        case ValueKind::Date: return "NSDate";
        default: {
            const platform::ObjectRef o = v.object();
            return o ? o->className() : "(null)";
        }
    }
}

}  // namespace

// A failed write returns from inside containers without calling leaveContainer, so depth_ is reset
// here rather than carried over from the previous call.
Value StrictJsonWriter::stringWithFragment(const Value& value) {
    clearErrorTrace();
    depth_ = 0;
    std::string out;
    out.reserve(128);
    if (!appendValue(value, out)) return Value();
    return Value(std::move(out));
}

Value StrictJsonWriter::stringWithObject(const Value& value) {
    if (value.isArray() || value.isDictionary()) return stringWithFragment(value);
    if (const auto proxy = std::dynamic_pointer_cast<StrictJsonProxy>(value.object())) {
        Value text = stringWithObject(proxy->proxyForJson());
        if (!text.isAbsent()) return text;
    }
    clearErrorTrace();
    addErrorWithCode(4, "Not valid type for JSON");
    return Value();
}

// Writes a newline, then two spaces per depth level; at depth 2 this appends "\n" followed by four
// spaces.
void StrictJsonWriter::appendIndent(std::string& out) const {
    out += '\n';
    out.append(2 * static_cast<size_t>(depth_), ' ');
}

void StrictJsonWriter::appendString(const std::string& s, std::string& out) {
    out += '"';
    size_t plain = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(u, 6);
            }
        }
    }
    // Flushes the run left after the last escaped byte, or the whole string when nothing needed
    // escaping.
    out.append(s, plain, std::string::npos);
    out += '"';
}

// Numbers by their description, except a whole double or float beyond the 64-bit integers,
// which would be written as digits alone and so read back as a decimal number (an object)
// instead of the same double: those take an exponent.
void StrictJsonWriter::appendNumber(const Value& value, std::string& out) {
    const std::string text = value.description();
    const platform::NumberKind kind = value.numberKind();
    if (kind == platform::NumberKind::Double || kind == platform::NumberKind::Float) {
        const double d = value.doubleValue();
        // The bounds are 2^64 and -2^63, the edges of the unsigned and signed 64-bit ranges. For
        // example, a double 1e20 whose description has no '.', 'e' or 'E' is written by to_chars
        // as "1e+20". A Float uses the float overload, so it gets the shortest digits for its own
        // precision.
        if ((d >= 18446744073709551616.0 || d < -9223372036854775808.0) &&
            text.find_first_of(".eE") == std::string::npos) {
            char buf[64];
            const auto r =
                kind == platform::NumberKind::Float
                    ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d), std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
            out.append(buf, r.ptr);
            return;
        }
    }
    out += text;
}

bool StrictJsonWriter::appendValue(const Value& value, std::string& out) {
    switch (value.kind()) {
        case ValueKind::Dictionary: return appendDictionary(*value.dict(), out);
        case ValueKind::Array: return appendArray(*value.array(), out);
        case ValueKind::String: appendString(value.str(), out); return true;
        case ValueKind::Number:
            // Booleans are a number kind here, so they are tested first to write true/false rather
            // than their description.
            if (value.numberKind() == platform::NumberKind::Bool) {
                out += value.boolValue() ? "true" : "false";
                return true;
            }
            if ((value.numberKind() == platform::NumberKind::Double ||
                 value.numberKind() == platform::NumberKind::Float) &&
                !std::isfinite(value.doubleValue())) {
                addErrorWithCode(1, "JSON serialisation not supported for non-finite number " + value.description());
                return false;
            }
            appendNumber(value, out);
            return true;
        case ValueKind::Null: out += "null"; return true;
        case ValueKind::Object: {
            const platform::ObjectRef o = value.object();
            // A DecimalNumber writes its stored text verbatim, so every digit read by the parser
            // comes back unchanged.
            if (const auto* decimal = dynamic_cast<const DecimalNumber*>(o.get())) {
                out += decimal->text();
                return true;
            }
            if (const auto* proxy = dynamic_cast<const StrictJsonProxy*>(o.get()))
                return appendValue(proxy->proxyForJson(), out);
            break;
        }
        default: break;
    }
    addErrorWithCode(1, "JSON serialisation not supported for " + writerClassName(value));
    return false;
}

// A comma goes before every item except the first. With humanReadable_ on, each item starts on its
// own indented line, and the closing bracket is indented after leaveContainer, so it lines up with
// the outer level. An empty array stays "[]" with no newline. A failing item stops the array at
// once and leaves partial output behind.
bool StrictJsonWriter::appendArray(const platform::Array& array, std::string& out) {
    if (!enterContainer()) return false;
    out += '[';
    bool first = true;
    for (const Value& item : array.items()) {
        if (!first) out += ',';
        first = false;
        if (humanReadable_) appendIndent(out);
        if (!appendValue(item, out)) return false;
    }
    leaveContainer();
    if (humanReadable_ && !array.empty()) appendIndent(out);
    out += ']';
    return true;
}

// Sorting a vector of entry pointers leaves the dictionary untouched. Because the sort is stable,
// keys that utf16Less treats as equal keep their stored order. A failing value adds a second error
// naming its key, on top of the value's own error.
bool StrictJsonWriter::appendDictionary(const platform::Dictionary& dict, std::string& out) {
    if (!enterContainer()) return false;
    out += '{';
    std::vector<const platform::Dictionary::Entry*> entries;
    entries.reserve(dict.count());
    for (const auto& e : dict.entries()) entries.push_back(&e);
    if (sortKeys_)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto* a, const auto* b) { return detail::utf16Less(a->key, b->key); });
    const char* separator = humanReadable_ ? " : " : ":";
    bool first = true;
    for (const auto* e : entries) {
        if (!first) out += ',';
        first = false;
        if (humanReadable_) appendIndent(out);
        appendString(e->key, out);
        out += separator;
        if (!appendValue(e->value, out)) {
            addErrorWithCode(1, "Unsupported value for key " + e->key + " in object");
            return false;
        }
    }
    leaveContainer();
    if (humanReadable_ && !dict.empty()) appendIndent(out);
    out += '}';
    return true;
}

}  // namespace common::json
