/*
 * Converts between Value trees and the XML property-list format. Reading checks the input's size
 * and emptiness, has libxml2 build a document tree with network access off, then lets Reader walk
 * it element by element; the first problem, tagged with a line number where one is known, becomes
 * a Cocoa-domain read-corrupt error. Writing has Writer append tab-indented XML recursively after
 * a fixed header, and any value a property list cannot hold or text XML cannot carry turns into a
 * write-invalid error with nothing written. The helpers carry <data> as Base64, <date> as whole
 * UTC seconds since 1970-01-01, and <integer> and <real> as text.
 */
#include "platform/foundation/PropertyList.h"

#include <errno.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/XmlReader.h"

namespace platform {

namespace {

using PlistParserHandle = UniqueHandle<xmlParserCtxt, xmlFreeParserCtxt>;
using PlistDocHandle = UniqueHandle<xmlDoc, xmlFreeDoc>;

// ---- Base64 (the plist <data> body; whitespace between groups is ignored on reading) ----

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each full group of three bytes becomes four symbols; a leftover one or two bytes is padded with
// '=' to four. For example 5 bytes give one full group plus two leftover, so 8 characters ending
// in one '='.
std::string base64Encode(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        // Bytes go through uint8_t before widening so that a negative char does not sign-extend
        // into the high bits.
        const uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    const size_t rest = in.size() - i;
    if (rest == 1) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8);
        out += kB64[(v >> 18) & 63];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Returns -1 for anything outside the alphabet, '=' included; base64Decode deals with padding
// before calling this.
int b64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// False on a character outside the alphabet, text after the padding or a lone final character.
bool base64Decode(std::string_view in, std::string& out) {
    // Each symbol adds 6 bits to acc and a byte is emitted whenever 8 are pending; only acc's low
    // bits are ever read, so bits shifted past 32 do no harm, and the 2 or 4 bits left after the
    // last symbol are dropped unchecked.
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t symbols = 0;
    int padding = 0;
    for (char c : in) {
        if (isXmlSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        // Any symbol after the first '=' fails, so padding is only accepted at the end.
        if (padding > 0) return false;
        const int v = b64Value(c);
        if (v < 0) return false;
        ++symbols;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // One symbol left over in a group holds just 6 bits, too few for a byte. With padding the
    // total must fill whole groups: 6 symbols plus "==" passes, 6 plus "=" fails; unpadded input
    // such as 6 symbols alone is accepted.
    if (symbols % 4 == 1 || padding > 2) return false;
    if (padding > 0 && (symbols + size_t(padding)) % 4 != 0) return false;
    return true;
}

// ---- Dates: "YYYY-MM-DDTHH:MM:SSZ", always UTC ----

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts days relative to 1970-01-01 in 400-year eras, with the year taken to start in March
    // so a leap day falls last. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    // Rounds toward minus infinity for negative years, which plain division would not.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// Inverse of daysFromCivil: 0 gives 1970, month 1, day 1, and -1 gives 1969-12-31.
void propertyListCivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Digits only, no sign; an empty field fails. Callers pass at most four digits, so out cannot
// overflow.
bool parseDigits(std::string_view s, unsigned& out) {
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + unsigned(c - '0');
    }
    return !s.empty();
}

bool parseDate(std::string_view s, double& out) {
    // Exactly 20 characters with separators at fixed places: fractional seconds and zone offsets
    // other than Z are rejected.
    if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
        return false;
    unsigned y, mo, d, h, mi, se;
    if (!parseDigits(s.substr(0, 4), y) || !parseDigits(s.substr(5, 2), mo) || !parseDigits(s.substr(8, 2), d) ||
        !parseDigits(s.substr(11, 2), h) || !parseDigits(s.substr(14, 2), mi) || !parseDigits(s.substr(17, 2), se))
        return false;
    // February allows 29 here; the leap test below then rejects 2023-02-29 and 1900-02-29 while
    // accepting 2024-02-29 and 2000-02-29.
    static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || se > 59) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    // For example 1970-01-02T00:00:01Z gives 1*86400+1 = 86401 seconds.
    out = double(daysFromCivil(y, mo, d) * 86400 + int64_t(h) * 3600 + int64_t(mi) * 60 + se);
    return true;
}

std::string formatDate(double t) {
    // A NaN or infinite date is written as 1970-01-01T00:00:00Z; floor drops fractions toward
    // minus infinity, so -0.5 becomes -1.
    const int64_t secs = std::isfinite(t) ? int64_t(std::floor(t)) : 0;
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    // The remainder keeps the sign of secs, so -1 gives days 0 and rem -1; adjusting yields days
    // -1 and rem 86399, written 1969-12-31T23:59:59Z.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    propertyListCivilFromDays(days, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d, int(rem / 3600),
                  int(rem / 60 % 60), int(rem % 60));
    return buf;
}

// ---- Numbers ----

std::string_view trim(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Range and Bad are kept apart so the reader can say whether an <integer> was too large or not a
// number at all.
enum class IntResult { Ok, Bad, Range };

IntResult parseInteger(std::string_view s, Value& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // A lone sign or empty text is Bad; the digit loop below also rejects inner spaces and a
    // second sign before from_chars sees them.
    if (s.empty()) return IntResult::Bad;
    for (char c : s)
        if (c < '0' || c > '9') return IntResult::Bad;
    unsigned long long mag = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), mag);
    // More digits than an unsigned long long holds is Range, not Bad.
    if (r.ec == std::errc::result_out_of_range) return IntResult::Range;
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return IntResult::Bad;
    constexpr unsigned long long kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // Negative magnitudes reach one past LLONG_MAX: "-9223372036854775808" maps straight to the
    // minimum because negating that magnitude as long long would overflow, and one more is Range.
    if (negative) {
        if (mag > kMax + 1) return IntResult::Range;
        out = Value(mag == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(mag));
    } else if (mag <= kMax) {
        out = Value(static_cast<long long>(mag));
    } else {
        // Positive values above LLONG_MAX are kept as an unsigned Value, so 18446744073709551615
        // parses while 18446744073709551616 is Range.
        out = Value(mag);
    }
    return IntResult::Ok;
}

// Created once and shared so strtod_l reads '.' as the decimal point whatever locale the process
// has set.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Matches the special words case-insensitively, so "NaN", "-INF" and "Infinity" all parse;
// everything else must be a plain decimal that strtod_l consumes completely.
bool parseReal(std::string_view s, double& out) {
    if (s.empty()) return false;
    std::string lower;
    for (char c : s) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (lower == "nan" || lower == "+nan" || lower == "-nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (lower == "-inf" || lower == "-infinity") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    // Plain decimal forms only (no hexadecimal floats).
    for (char c : lower)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == '+' || c == '-')) return false;
    char* end = nullptr;
    errno = 0;
    const double v = strtod_l(lower.c_str(), &end, cLocale());
    // Rejects partial parses such as "1e" or "1.2.3", where strtod_l stops early, and text with no
    // number at all such as "-".
    if (end != lower.c_str() + lower.size() || end == lower.c_str()) return false;
    // A number too large for a double is no number; infinity is only ever written out as such.
    if (errno == ERANGE && std::isinf(v)) return false;
    // An underflowing value such as 1e-400 still passes with strtod_l's tiny or zero result, since
    // only an infinite ERANGE result is refused.
    out = v;
    return true;
}

// Special values use spellings parseReal accepts, and std::to_chars gives the shortest text that
// reads back to the same double, so 0.1 is written as 0.1 and round-trips exactly.
std::string formatReal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// ---- Reading ----

const char* nameOf(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
bool is(const xmlNode* n, const char* name) { return std::strcmp(nameOf(n), name) == 0; }

// Walks a libxml2 tree recursively into Values. Every method returns false on the first problem,
// which fail() records in problem; callers just pass false upward, so only the innermost message
// survives.
struct Reader {
    bool mutableContainers = false;
    std::string problem;

    bool fail(const xmlNode* n, const std::string& what) {
        // The line comes from the node, so the message points at the offending element or text in
        // the source.
        problem = "line " + std::to_string(xmlGetLineNo(n)) + ": " + what;
        return false;
    }

    // Text content of a leaf element; fails on child elements and entity references.
    bool text(const xmlNode* n, std::string& out) {
        // Text and CDATA pieces are joined in order, with comments and processing instructions
        // between them skipped, so <string>a<!--x-->b</string> reads as "ab".
        out.clear();
        for (const xmlNode* c = n->children; c; c = c->next) {
            switch (c->type) {
                case XML_TEXT_NODE:
                case XML_CDATA_SECTION_NODE:
                    if (c->content) out += reinterpret_cast<const char*>(c->content);
                    break;
                case XML_COMMENT_NODE:
                case XML_PI_NODE: break;
                case XML_ENTITY_REF_NODE:
                    return fail(c, std::string("entity reference &") + nameOf(c) + "; is not allowed");
                default: return fail(c, std::string("<") + nameOf(n) + "> may not contain <" + nameOf(c) + ">");
            }
        }
        return true;
    }

    // Next element child from `c` on, skipping comments and blank text; null at the end.
    bool nextElement(const xmlNode* parent, const xmlNode*& c) {
        // Returns true with c on the next element or null at the end; false only when something
        // other than whitespace, a comment or a processing instruction stands between elements.
        for (; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) return true;
            if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE) continue;
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                const char* t = reinterpret_cast<const char*>(c->content);
                if (t && !trim(t).empty())
                    return fail(c, std::string("unexpected text \"") + std::string(trim(t).substr(0, 40)) + "\" in <" +
                                       nameOf(parent) + ">");
                continue;
            }
            if (c->type == XML_ENTITY_REF_NODE)
                return fail(c, std::string("entity reference &") + nameOf(c) + "; is not allowed");
            return fail(c, std::string("unexpected node in <") + nameOf(parent) + ">");
        }
        return true;
    }

    bool value(const xmlNode* n, Value& out) {
        // Chooses by element name; containers recurse, leaves read their text through text().
        if (is(n, "dict")) return dict(n, out);
        if (is(n, "array")) return array(n, out);
        if (is(n, "true") || is(n, "false")) {
            std::string t;
            if (!text(n, t)) return false;
            // Whitespace inside <true> or <false> is tolerated; any other text fails.
            if (!trim(t).empty()) return fail(n, std::string("<") + nameOf(n) + "> must be empty");
            out = Value(is(n, "true"));
            return true;
        }
        std::string t;
        if (is(n, "string")) {
            if (!text(n, t)) return false;
            // String content is kept exactly, leading and trailing whitespace included; numbers
            // and dates below are trimmed first.
            out = Value(std::move(t));
            return true;
        }
        if (is(n, "integer")) {
            if (!text(n, t)) return false;
            // The switch covers every IntResult, so an <integer> never falls through to the <real>
            // test.
            switch (parseInteger(trim(t), out)) {
                case IntResult::Ok: return true;
                case IntResult::Range: return fail(n, "<integer> \"" + t + "\" is out of the 64-bit range");
                case IntResult::Bad: return fail(n, "<integer> \"" + t + "\" is not an integer");
            }
        }
        if (is(n, "real")) {
            if (!text(n, t)) return false;
            double d = 0;
            if (!parseReal(trim(t), d)) return fail(n, "<real> \"" + t + "\" is not a number");
            out = Value(d);
            return true;
        }
        if (is(n, "date")) {
            if (!text(n, t)) return false;
            double d = 0;
            if (!parseDate(trim(t), d)) return fail(n, "<date> \"" + t + "\" is not of the form YYYY-MM-DDTHH:MM:SSZ");
            out = Value::date(d);
            return true;
        }
        if (is(n, "data")) {
            if (!text(n, t)) return false;
            std::string bytes;
            // The untrimmed text is passed on, since base64Decode skips whitespace itself,
            // including the line breaks Writer puts in.
            if (!base64Decode(t, bytes)) return fail(n, "<data> is not valid Base64");
            out = Value::data(std::move(bytes));
            return true;
        }
        // dict() consumes each <key> itself, so one reached here stands somewhere else.
        if (is(n, "key")) return fail(n, "<key> outside a <dict>");
        return fail(n, std::string("unknown element <") + nameOf(n) + ">");
    }

    bool dict(const xmlNode* n, Value& out) {
        // Built mutable so set() works while filling, then sealed unless mutable containers were
        // asked for.
        DictRef d = Dictionary::make(true);
        const xmlNode* c = n->children;
        for (;;) {
            if (!nextElement(n, c)) return false;
            if (!c) break;
            if (!is(c, "key")) return fail(c, std::string("<dict> holds <") + nameOf(c) + "> where a <key> belongs");
            std::string key;
            if (!text(c, key)) return false;
            const xmlNode* keyNode = c;
            // The key's value is the next element after it, skipping whitespace and comments; a
            // missing value or a second <key> straight away fails.
            c = c->next;
            if (!nextElement(n, c)) return false;
            if (!c || is(c, "key")) return fail(keyNode, "key \"" + key + "\" has no value");
            Value v;
            if (!value(c, v)) return false;
            d->set(key, std::move(v));
            c = c->next;
        }
        if (!mutableContainers) d->setImmutable();
        out = Value(std::move(d));
        return true;
    }

    bool array(const xmlNode* n, Value& out) {
        std::vector<Value> items;
        const xmlNode* c = n->children;
        for (;;) {
            if (!nextElement(n, c)) return false;
            if (!c) break;
            Value v;
            if (!value(c, v)) return false;
            items.push_back(std::move(v));
            c = c->next;
        }
        // Array::make takes the mutability flag directly instead of sealing afterwards.
        out = Value(Array::make(std::move(items), mutableContainers));
        return true;
    }

    bool document(const xmlDoc* doc, Value& out) {
        const xmlNode* root = xmlDocGetRootElement(doc);
        if (!root) {
            problem = "no root element";
            return false;
        }
        // A document whose root is not <plist> is read as the value itself, so a bare <dict> file
        // is accepted.
        if (!is(root, "plist")) return value(root, out);
        const xmlNode* c = root->children;
        // A <plist> must hold exactly one value: none and a second one both fail.
        if (!nextElement(root, c)) return false;
        if (!c) return fail(root, "<plist> holds no value");
        if (!value(c, out)) return false;
        c = c->next;
        if (!nextElement(root, c)) return false;
        if (c) return fail(c, "<plist> holds more than one value");
        return true;
    }
};

// With a path the description names only the file's last component; NSDebugDescription keeps the
// bare problem.
ErrorRef corruptError(const std::string& problem, const std::string* path) {
    DictRef info = Dictionary::make(true);
    std::string text =
        path ? "The file \u201C" + FileUtil::lastPathComponent(*path) +
                   "\u201D couldn\u2019t be opened because it isn\u2019t in the correct format: "
             : std::string("The data couldn\u2019t be read because it isn\u2019t in the correct format: ");
    text += problem;
    info->set(kLocalizedDescriptionKey, Value(std::move(text)));
    info->set("NSDebugDescription", Value(problem));
    if (path) info->set("NSFilePath", Value(*path));
    info->setImmutable();
    return Error::make(kCocoaErrorDomain, PropertyList::kReadCorruptError, info);
}

// The POSIX errno is attached as an underlying error only when it is nonzero.
ErrorRef fileError(long code, const std::string& text, const std::string& path, int err) {
    DictRef info = Dictionary::make(true);
    info->set(kLocalizedDescriptionKey, Value(text));
    info->set("NSFilePath", Value(path));
    if (err)
        info->set(kUnderlyingErrorKey, Value(Error::make(kPosixErrorDomain, err, std::string(std::strerror(err)))));
    info->setImmutable();
    return Error::make(kCocoaErrorDomain, code, info);
}

Value parseImpl(std::string_view bytes, ErrorRef* error, PropertyList::Mutability mutability, const std::string* path) {
    XmlReader::initializeLibrary();
    // libxml2 takes the length as int, so larger input is refused before the cast below could
    // overflow.
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        if (error) *error = corruptError("the property list is too large", path);
        return {};
    }
    // Whitespace-only input counts as empty and gets its own message rather than a parser error.
    if (trim(bytes).empty()) {
        if (error) *error = corruptError("the property list is empty", path);
        return {};
    }
    PlistParserHandle ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        if (error) *error = corruptError("out of memory", path);
        return {};
    }
    // No network, no external DTD, no entity substitution; errors collected, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    PlistDocHandle doc(
        xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    // When the parser gives no tree, its last error supplies the line and message, with trailing
    // newlines and spaces stripped.
    if (!doc) {
        std::string problem = "not well-formed XML";
        if (const xmlError* e = xmlCtxtGetLastError(ctxt.get()); e && e->message) {
            std::string msg = e->message;
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
            problem = "line " + std::to_string(e->line) + ": " + msg;
        }
        if (error) *error = corruptError(problem, path);
        return {};
    }
    Reader r;
    // Only MutableContainers makes containers mutable; any other mutability value leaves them
    // sealed.
    r.mutableContainers = mutability == PropertyList::Mutability::MutableContainers;
    Value out;
    if (!r.document(doc.get(), out)) {
        if (error) *error = corruptError(r.problem, path);
        return {};
    }
    return out;
}

// ---- Writing ----

struct Writer {
    // Built in place; serialize moves it to the caller only when the whole value was written.
    std::string out;
    std::string problem;

    void indent(int depth) { out.append(size_t(depth), '\t'); }

    // Escapes XML text; fails on invalid UTF-8 and on characters XML 1.0 cannot carry.
    bool escaped(std::string_view s) {
        // ASCII is handled a byte at a time; longer sequences are decoded only to validate them
        // and then copied unchanged.
        size_t i = 0;
        while (i < s.size()) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                switch (c) {
                    case '&': out += "&amp;"; break;
                    case '<': out += "&lt;"; break;
                    case '>': out += "&gt;"; break;
                    case '\r': out += "&#13;"; break;  // a raw CR would come back as LF
                    case '\t':
                    case '\n': out += char(c); break;
                    default:
                        // Other control characters below U+0020 fail, e.g. a NUL byte gives "text
                        // holds U+0000".
                        if (c < 0x20) {
                            char buf[64];
                            std::snprintf(buf, sizeof buf, "text holds U+%04X, which XML cannot carry", c);
                            problem = buf;
                            return false;
                        }
                        out += char(c);
                }
                ++i;
                continue;
            }
            size_t len;
            uint32_t cp;
            // The lead byte fixes the sequence length; each following byte must look like 10xxxxxx
            // and adds 6 bits.
            if ((c & 0xE0) == 0xC0) {
                len = 2;
                cp = c & 0x1F;
            } else if ((c & 0xF0) == 0xE0) {
                len = 3;
                cp = c & 0x0F;
            } else if ((c & 0xF8) == 0xF0) {
                len = 4;
                cp = c & 0x07;
            } else {
                problem = "text is not valid UTF-8";
                return false;
            }
            if (i + len > s.size()) {
                problem = "text is not valid UTF-8";
                return false;
            }
            for (size_t k = 1; k < len; ++k) {
                const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80) {
                    problem = "text is not valid UTF-8";
                    return false;
                }
                cp = (cp << 6) | (cc & 0x3F);
            }
            // Indexed by length: rejects overlong forms such as C0 80, which decodes to 0 below
            // the two-byte minimum 0x80, as well as surrogates and code points past U+10FFFF.
            static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                problem = "text is not valid UTF-8";
                return false;
            }
            // U+FFFE and U+FFFF are valid UTF-8 but not XML characters.
            if (cp == 0xFFFE || cp == 0xFFFF) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "text holds U+%04X, which XML cannot carry", unsigned(cp));
                problem = buf;
                return false;
            }
            out.append(s.substr(i, len));
            i += len;
        }
        return true;
    }

    // escape is false only for bodies this file generates from numbers and dates, which are plain
    // ASCII.
    bool leaf(int depth, const char* tag, std::string_view body, bool escape) {
        indent(depth);
        out += '<';
        out += tag;
        out += '>';
        if (escape) {
            if (!escaped(body)) return false;
        } else {
            out.append(body);
        }
        out += "</";
        out += tag;
        out += ">\n";
        return true;
    }

    bool write(const Value& v, int depth) {
        switch (v.kind()) {
            case ValueKind::String: return leaf(depth, "string", v.str(), true);
            case ValueKind::Number:
                switch (v.numberKind()) {
                    case NumberKind::Bool:
                        indent(depth);
                        out += v.boolValue() ? "<true/>\n" : "<false/>\n";
                        return true;
                    case NumberKind::Int:
                    // Int and LongLong share the signed path; UnsignedLongLong is written
                    // separately so values above LLONG_MAX keep their digits and parseInteger
                    // reads them back as unsigned.
                    case NumberKind::LongLong: return leaf(depth, "integer", std::to_string(v.longLongValue()), false);
                    case NumberKind::UnsignedLongLong:
                        return leaf(depth, "integer", std::to_string(v.unsignedLongLongValue()), false);
                    case NumberKind::Float:
                    case NumberKind::Double: return leaf(depth, "real", formatReal(v.doubleValue()), false);
                }
                return false;
            case ValueKind::Date: return leaf(depth, "date", formatDate(v.dateValue()), false);
            case ValueKind::Data: {
                indent(depth);
                out += "<data>\n";
                const std::string b64 = base64Encode(v.bytes());
                // The Base64 text is cut into lines of 68 characters at the tag's indent; 100
                // bytes give 136 characters, so two full lines.
                for (size_t i = 0; i < b64.size(); i += 68) {
                    indent(depth);
                    out.append(b64, i, 68);
                    out += '\n';
                }
                indent(depth);
                out += "</data>\n";
                return true;
            }
            case ValueKind::Array: {
                const ArrayRef& a = v.array();
                indent(depth);
                // Empty containers are written self-closing, which the reader accepts as
                // containers with no children.
                if (a->empty()) {
                    out += "<array/>\n";
                    return true;
                }
                out += "<array>\n";
                for (const Value& item : *a)
                    if (!write(item, depth + 1)) return false;
                indent(depth);
                out += "</array>\n";
                return true;
            }
            case ValueKind::Dictionary: {
                const DictRef& d = v.dict();
                indent(depth);
                if (d->empty()) {
                    out += "<dict/>\n";
                    return true;
                }
                out += "<dict>\n";
                for (const auto& e : *d) {
                    // Keys go through the same escaping as strings, so a key with invalid UTF-8
                    // fails the whole write.
                    if (!leaf(depth + 1, "key", e.key, true)) return false;
                    if (!write(e.value, depth + 1)) return false;
                }
                indent(depth);
                out += "</dict>\n";
                return true;
            }
            case ValueKind::Absent: problem = "a property list cannot hold an absent value"; return false;
            case ValueKind::Null: problem = "a property list cannot hold null"; return false;
            case ValueKind::Object: {
                const ObjectRef o = v.object();
                // A null object reference is reported with class "?".
                problem = "a property list cannot hold an object of class " + (o ? o->className() : std::string("?"));
                return false;
            }
        }
        return false;
    }
};

// Every writing failure shares this one code; the problem text says which value was refused.
ErrorRef invalidError(const std::string& problem) {
    DictRef info = Dictionary::make(true);
    info->set(kLocalizedDescriptionKey, Value("Property list invalid for format: " + problem));
    info->set("NSDebugDescription", Value(problem));
    info->setImmutable();
    return Error::make(kCocoaErrorDomain, PropertyList::kWriteInvalidError, info);
}

}  // namespace

Value PropertyList::parse(std::string_view bytes, ErrorRef* error, Mutability mutability) {
    return parseImpl(bytes, error, mutability, nullptr);
}

Value PropertyList::readFile(const std::string& path, ErrorRef* error, Mutability mutability) {
    std::string bytes;
    if (!FileUtil::readFile(path, bytes)) {
        // errno is saved at once, before the calls below can change it, and picks which message
        // and code are reported.
        const int err = errno;
        if (error) {
            const std::string name = FileUtil::lastPathComponent(path);
            if (err == ENOENT || err == ENOTDIR)
                *error = fileError(
                    260, "The file \u201C" + name + "\u201D couldn\u2019t be opened because there is no such file.",
                    path, err);
            else if (err == EACCES || err == EPERM)
                *error =
                    fileError(257,
                              "The file \u201C" + name +
                                  "\u201D couldn\u2019t be opened because you don\u2019t have permission to view it.",
                              path, err);
            else *error = fileError(256, "The file \u201C" + name + "\u201D couldn\u2019t be opened.", path, err);
        }
        return {};
    }
    // Passing the path lets corrupt-format errors name the file.
    return parseImpl(bytes, error, mutability, &path);
}

// out is left untouched when writing fails, since the text is built in Writer and moved only at
// the end.
bool PropertyList::serialize(const Value& value, std::string& out, ErrorRef* error) {
    Writer w;
    w.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!w.write(value, 0)) {
        if (error) *error = invalidError(w.problem);
        return false;
    }
    w.out += "</plist>\n";
    out = std::move(w.out);
    return true;
}

bool PropertyList::writeFile(const Value& value, const std::string& path, ErrorRef* error, unsigned mode) {
    std::string bytes;
    // A value that cannot be serialized fails before the file is touched.
    if (!serialize(value, bytes, error)) return false;
    if (FileUtil::writeFileAtomically(path, bytes, mode)) return true;
    // Saved right away for the same reason as in readFile; permission, read-only and space errors
    // each get their own message.
    const int err = errno;
    if (error) {
        const std::string name = FileUtil::lastPathComponent(path);
        if (err == EACCES || err == EPERM || err == EROFS)
            *error =
                fileError(513, "You don\u2019t have permission to save the file \u201C" + name + "\u201D.", path, err);
        else if (err == ENOSPC || err == EDQUOT)
            *error = fileError(
                640, "The file \u201C" + name + "\u201D couldn\u2019t be saved because there isn\u2019t enough space.",
                path, err);
        else *error = fileError(512, "The file \u201C" + name + "\u201D couldn\u2019t be saved.", path, err);
    }
    return false;
}

// Does a full serialization and throws it away, so checking costs as much as writing.
bool PropertyList::isValid(const Value& value) {
    std::string out;
    return serialize(value, out, nullptr);
}

}  // namespace platform
