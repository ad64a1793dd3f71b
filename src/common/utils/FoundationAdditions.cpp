/*
 * Implements the string, date, array and form-body helpers mostly by handing work to platform
 * services. Date formatting and parsing build a new platform DateFormatter on each call, and text
 * positions are found on UTF-8 bytes, then turned into UTF-16 indexes. Form bodies grow in a
 * string the caller owns, each part closed by the separator, with the opening separator written by
 * foundationAdditionsOpenPart. The pinyin table is loaded lazily from the bundle into
 * function-local statics that all threads share under one mutex.
 */
#include "src/common/utils/FoundationAdditions.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/crypto/Digest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf.h"
#include "platform/network/Url.h"
#include "src/common/regex/RegexAdditions.h"

namespace common::utils {

namespace {

// Closes every part and also opens the first one, so a body of two parts reads separator, part,
// separator, part, separator.
constexpr std::string_view kFormSeparator = "--HelloPilvo\r\n";
constexpr char32_t kFirstIdeograph = 0x4E00;
constexpr char32_t kLastIdeograph = 0x9FA6;
// One table byte per code point in the range, 0x9FA6 - 0x4E00 + 1 = 20903 bytes; a file of any
// other size leaves the table empty.
constexpr size_t kPinyinTableSize = kLastIdeograph - kFirstIdeograph + 1;

// The platform's standard URL escaping: illegal URL bytes and "%" itself.
std::string foundationAdditionsEscape(std::string_view text) { return platform::net::addPercentEscapes(text, "%"); }

// An empty body gets the opening separator. Once any part is written the body holds at least two
// 14-byte separators, so the previous part's closing separator also opens this part.
void foundationAdditionsOpenPart(std::string& data) {
    if (data.size() < 10) data.append(kFormSeparator);
}

// The first-letter table from the bundle, read again when the bundle moves; empty when the
// resource is missing or has the wrong size (every character is then kept).
std::string foundationAdditionsPinyinTable() {
    static std::mutex mutex;
    static std::string loadedFrom;  // guarded by mutex
    static std::string table;       // guarded by mutex
    const std::string path = platform::Bundle::pathForResource("pinyin_initials", "dat").value_or("");
    std::lock_guard<std::mutex> lock(mutex);
    // An empty path (resource missing) is looked up again on every call, so a resource that
    // appears later is picked up. A non-empty path is read only when it differs from the last one.
    if (path != loadedFrom || path.empty()) {
        loadedFrom = path;
        table.clear();
        if (!path.empty()) {
            std::ifstream in(path, std::ios::binary);
            table.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (table.size() != kPinyinTableSize) table.clear();
    }
    // Returned by value, so the caller works on its own copy after the lock is released.
    return table;
}

}  // namespace

platform::ArrayRef reverse(const platform::ArrayRef& array) {
    platform::ArrayRef out = platform::Array::make(true);
    if (!array) return out;
    // Counts down from count() to 1 and reads i - 1, so the unsigned index never wraps below zero.
    for (size_t i = array->count(); i > 0; --i) out->add(array->at(i - 1));
    return out;
}

std::string postData(const platform::DictRef& dict) {
    std::string data;
    if (!dict) return data;
    // An empty dictionary leaves the body empty, with no separator at all.
    for (const auto& entry : *dict) appendStringForKey(data, entry.value, entry.key);
    return data;
}

void appendStringForKey(std::string& data, const platform::Value& value, std::string_view name) {
    foundationAdditionsOpenPart(data);
    data.append("Content-Disposition: form-data; name=\"").append(foundationAdditionsEscape(name)).append("\"\r\n\r\n");
    data.append(foundationAdditionsEscape(value.description())).append("\r\n");
    data.append(kFormSeparator);
}

void appendDataForKey(std::string& data, std::string_view bytes, std::string_view /*name*/) {
    foundationAdditionsOpenPart(data);
    data.append(bytes);
    data.append(kFormSeparator);
}

std::string weekName(double date) { return format(date, "ccc"); }

std::string format(double date, std::string_view pattern) { return platform::DateFormatter(pattern).format(date); }

std::optional<double> dateWithFormat(std::string_view text, std::string_view pattern) {
    return platform::DateFormatter(pattern).parse(text);
}

std::string md5(std::string_view text) { return platform::crypto::md5Hex(text); }

long indexOf(std::string_view text, std::string_view part) {
    const size_t at = text.find(part);
    if (at == std::string_view::npos) return -1;
    // find works on UTF-8 bytes and the byte offset is turned into a UTF-16 index: in "éa" the "a"
    // at byte 2 is reported at 1.
    return static_cast<long>(platform::utf::utf16IndexOfByteOffset(text, at));
}

long lastIndexOf(std::string_view text, std::string_view part) {
    const size_t at = text.rfind(part);
    if (at == std::string_view::npos) return -1;
    return static_cast<long>(platform::utf::utf16IndexOfByteOffset(text, at));
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    const std::u16string units = platform::utf::toUtf16(text);
    const std::u16string set = platform::utf::toUtf16(separators);
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the end so the last piece is pushed too. "a,,b" split on "," gives "a",
    // "", "b", and empty text gives one empty piece. Separators match single UTF-16 units.
    for (size_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() || set.find(units[i]) != std::u16string::npos) {
            parts.push_back(platform::utf::fromUtf16(std::u16string_view(units).substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

std::string replaceAll(std::string_view text, std::string_view part, std::string_view with) {
    if (part.empty()) return std::string(text);
    std::string out;
    size_t from = 0;
    // Searching resumes after the replaced match, so "aaa" with "aa" replaced by "b" gives "ba".
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, from)) {
        out.append(text.substr(from, at - from)).append(with);
        from = at + part.size();
    }
    out.append(text.substr(from));
    return out;
}

std::string placeHolder(std::string_view text, std::string_view name, std::string_view value) {
    return replaceAll(text, "{" + std::string(name) + "}", value);
}

int compareToVersion(std::string_view version, std::string_view other) {
    // "1.10" against "1.9" compares 10 with 9 as numbers, giving 1.
    std::vector<std::string> a = split(version, ".");
    std::vector<std::string> b = split(other, ".");
    while (a.size() < b.size()) a.push_back("0");
    while (b.size() < a.size()) b.push_back("0");
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = platform::Value(a[i]).intValue();
        const int y = platform::Value(b[i]).intValue();
        if (x > y) return 1;
        if (x < y) return -1;
    }
    return 0;
}

bool isURL(std::optional<std::string_view> text) { return text && text->starts_with("http://"); }

bool isEmail(std::string_view text) {
    // "$" also matches before a final line break: the match must cover the whole text.
    const common::regex::Range match =
        common::regex::rangeOfRegex(text, "^[-_A-Za-z0-9]+[-A-Za-z0-9_\\.]*@[-_A-Za-z0-9]+\\.[-_A-Za-z0-9\\.]+$");
    return match.location == 0 && match.length == platform::utf::utf16Length(text);
}

std::string encodeUrlString(std::string_view text) {
    const std::string once = platform::net::addPercentEscapes(text, "!*'();:@&=+$,/?%#[]");
    return foundationAdditionsEscape(once);
}

std::string pinyin(std::string_view text) {
    const std::string table = foundationAdditionsPinyinTable();
    const std::u16string units = platform::utf::toUtf16(text);
    std::u16string out;
    out.reserve(units.size());
    for (char16_t unit : units) {
        // A zero table byte, an empty table or a unit outside the range keeps the unit. Characters
        // beyond U+FFFF arrive as surrogate units, which lie above the range and are kept.
        const char letter = (!table.empty() && unit >= kFirstIdeograph && unit <= kLastIdeograph)
                                ? table[unit - kFirstIdeograph]
                                : '\0';
        out.push_back(letter != '\0' ? static_cast<char16_t>(letter) : unit);
    }
    std::string result = platform::utf::fromUtf16(out);
    platform::logf("pinyin:%@", result);
    return result;
}

}  // namespace common::utils
