/*
 * Looks up localized strings by key and table name. A lookup first checks tables given in code,
 * then a per-process cache of tables read from the bundle, keyed by the resource folder, the
 * preferred languages and the table name. On a miss, readTable finds the best .strings file for
 * those languages and parses it; a missing or unreadable file becomes an empty table that is
 * cached, so its search is not repeated. parse accepts UTF-16 with a byte-order mark, or UTF-8,
 * holding either an XML property list or the old-style text form. A missing or non-string entry
 * yields the key itself.
 */
#include "platform/ui/LocalizedStrings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf.h"

namespace platform::ui {

namespace {

// One mutex guards all three members; std::less<> lets the maps be searched with a string_view
// without building a string.
struct Tables {
    platform::Mutex mutex;
    // "<resource folder>\n<languages>\n<table>"
    std::map<std::string, DictRef, std::less<>> loaded GUARDED_BY(mutex);
    std::map<std::string, DictRef, std::less<>> given GUARDED_BY(mutex);  // by table name
    std::vector<std::string> languages GUARDED_BY(mutex);                 // empty: the environment's
};
// A function-local static, built on first use.
Tables& tables() {
    static Tables t;
    return t;
}

ErrorRef parseError(const std::string& what, size_t offset) {
    return Error::make(kCocoaErrorDomain, 3840,
                       "Strings file invalid: " + what + " at offset " + std::to_string(offset));
}

// The old-style text form.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    // Reads a sequence of `key = value;` or `key;` entries, optionally inside one pair of braces.
    // It stops at the first error, returning null and setting the error with the current offset
    // into the decoded text.
    DictRef run(ErrorRef* error) {
        auto dict = Dictionary::make();
        skip();
        // The whole file may also be one braced dictionary.
        bool braced = pos_ < s_.size() && s_[pos_] == '{';
        if (braced) {
            ++pos_;
            skip();
        }
        while (pos_ < s_.size()) {
            if (braced && s_[pos_] == '}') {
                ++pos_;
                skip();
                // After the closing brace, only whitespace and comments may follow.
                if (pos_ != s_.size()) return fail(error, "text after the closing brace");
                return dict;
            }
            std::string key, value;
            if (!token(key)) return fail(error, "expected a key");
            skip();
            if (pos_ < s_.size() && s_[pos_] == ';') {  // "key"; means key = key
                ++pos_;
                dict->set(key, Value(key));
                skip();
                continue;
            }
            if (pos_ >= s_.size() || s_[pos_] != '=') return fail(error, "expected '='");
            ++pos_;
            skip();
            if (!token(value)) return fail(error, "expected a value");
            skip();
            if (pos_ >= s_.size() || s_[pos_] != ';') return fail(error, "expected ';'");
            ++pos_;
            dict->set(key, Value(value));
            skip();
        }
        if (braced) return fail(error, "missing closing brace");
        return dict;
    }

private:
    DictRef fail(ErrorRef* error, const std::string& what) {
        if (error) *error = parseError(what, pos_);
        return nullptr;
    }

    void skip() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                size_t end = s_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                break;
            }
        }
    }

    static bool bare(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '+' || c == '/' ||
               c == ':' || c == '.' || c == '-';
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool token(std::string& out) {
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] != '"') {
            size_t start = pos_;
            while (pos_ < s_.size() && bare(s_[pos_])) ++pos_;
            out.assign(s_.substr(start, pos_ - start));
            return pos_ > start;
        }
        ++pos_;
        std::u16string pendingUnits;
        auto flushUnits = [&] {
            if (!pendingUnits.empty()) out += utf::fromUtf16(pendingUnits);
            pendingUnits.clear();
        };
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') {
                flushUnits();
                return true;
            }
            if (c != '\\') {
                flushUnits();
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            char e = s_[pos_++];
            if (e == 'u' || e == 'U') {
                if (pos_ + 4 > s_.size()) return false;
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    int h = hexValue(s_[pos_ + static_cast<size_t>(i)]);
                    if (h < 0) return false;
                    v = v * 16 + h;
                }
                pos_ += 4;
                pendingUnits += static_cast<char16_t>(v);  // surrogate pairs join up when flushed
                continue;
            }
            flushUnits();
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                // An unknown escape keeps the character itself: \q becomes q.
                default: out += e; break;
            }
        }
        return false;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// The language of a POSIX locale name ("zh_CN.UTF-8" -> "zh_CN"); empty for "C" and "POSIX".
std::string languageOfLocaleName(std::string_view name) {
    // Cuts at the codeset or modifier: "en_US@euro" gives "en_US".
    name = name.substr(0, name.find_first_of(".@:"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    return std::string(name);
}

std::vector<std::string> environmentLanguages() {
    // The first variable whose value names a language wins; with none, English.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (std::string language = languageOfLocaleName(value ? value : ""); !language.empty()) return {language};
    }
    return {"en"};
}

// The localization folders a language may have, best first.
std::vector<std::string> folderNamesFor(const std::string& language) {
    // "pt_BR" gives pt_BR then pt. Any Chinese variant, such as "zh_TW", also tries zh-Hans, zh_CN
    // and zh, in that order.
    const std::string code = language.substr(0, language.find_first_of("-_"));
    if (code == "zh") return {language, "zh-Hans", "zh_CN", "zh"};
    return {language, code};
}

std::optional<std::string> tablePath(const std::string& table, const std::vector<std::string>& languages) {
    // A table at the top of the resources wins over every .lproj folder.
    if (auto path = Bundle::pathForResource(table, "strings")) return path;
    std::vector<std::string> folders;
    for (const auto& language : languages)
        for (auto& name : folderNamesFor(language)) folders.push_back(std::move(name));
    // These fallbacks come after the preferred languages; a folder listed twice only repeats a
    // search.
    for (const char* name : {"zh-Hans", "zh_CN", "en", "Base"}) folders.emplace_back(name);
    for (std::string& folder : folders)
        if (auto path = Bundle::pathForResource(folder.append(".lproj/").append(table), "strings")) return path;
    return std::nullopt;
}

DictRef readTable(const std::string& table, const std::vector<std::string>& languages) {
    std::optional<std::string> path = tablePath(table, languages);
    // No file: an empty table, which lookup caches like any other.
    if (!path) return Dictionary::make(false);
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    ErrorRef error;
    DictRef dict = LocalizedStrings::parse(content.str(), &error);
    if (!dict) {
        platform::log("[DEBUG] strings table " + *path +
                      " unreadable: " + (error ? error->localizedDescription() : ""));
        // An unparsable file is logged and then treated like a missing one.
        return Dictionary::make(false);
    }
    return dict;
}

}  // namespace

DictRef LocalizedStrings::parse(std::string_view bytes, ErrorRef* error) {
    std::string text;
    // A byte-order mark FF FE means little-endian UTF-16, and FE FF means big-endian.
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        bool little = bytes[0] == '\xFF';
        // Odd byte counts are refused outright, with the total size as the offset.
        if (bytes.size() % 2 != 0) {
            if (error) *error = parseError("odd length for UTF-16 text", bytes.size());
            return nullptr;
        }
        std::u16string units;
        // Starts at byte 2 to skip the mark.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
            auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
            units += static_cast<char16_t>(hi << 8 | lo);
        }
        text = utf::fromUtf16(units);
    } else {
        // A UTF-8 byte-order mark is dropped before validation.
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.remove_prefix(3);
        if (!utf::isValidUtf8(bytes)) {
            if (error) *error = parseError("text that is not UTF-8", utf::firstInvalidUtf8(bytes));
            return nullptr;
        }
        text.assign(bytes);
    }
    size_t first = text.find_first_not_of(" \t\r\n");
    // Text whose first non-blank characters are "<?xml" is read as a property list; anything else
    // goes to the text parser.
    if (first != std::string::npos && text.compare(first, 5, "<?xml") == 0) {
        Value v = PropertyList::parse(text, error);
        if (!v.isDictionary()) {
            // Keeps an error the property list parser already set.
            if (error && !*error) *error = parseError("a property list that is not a dictionary", 0);
            return nullptr;
        }
        return v.dict();
    }
    return Parser(text).run(error);
}

std::string LocalizedStrings::lookup(std::string_view key, std::string_view table) {
    if (table.empty()) table = "Localizable";
    DictRef dict;
    {
        auto& t = tables();
        platform::MutexLock lock(t.mutex);
        // A given table overrides any file, whatever the languages.
        if (auto it = t.given.find(table); it != t.given.end()) dict = it->second;
    }
    if (!dict) {
        const std::vector<std::string> languages = LocalizedStrings::preferredLanguages();
        // Because the languages and resource folder are part of the key, changing either reads the
        // table anew; entries under the old key stay cached.
        std::string cacheKey = Bundle::resourcesDirectory() + "\n";
        for (const auto& language : languages) cacheKey += language + ",";
        cacheKey += "\n" + std::string(table);
        auto& t = tables();
        {
            platform::MutexLock lock(t.mutex);
            if (auto it = t.loaded.find(cacheKey); it != t.loaded.end()) dict = it->second;
        }
        // The file is read outside the lock, so two threads may read the same table at once; the
        // later store replaces the earlier one.
        if (!dict) {
            dict = readTable(std::string(table), languages);
            platform::MutexLock lock(t.mutex);
            t.loaded[cacheKey] = dict;
        }
    }
    const Value* v = dict->find(key);
    // A missing or non-string entry falls back to the key: "OK" stays "OK".
    if (v && v->isString()) return v->str();
    return std::string(key);
}

void LocalizedStrings::setTable(std::string_view table, DictRef entries) {
    auto& t = tables();
    platform::MutexLock lock(t.mutex);
    std::string name(table.empty() ? "Localizable" : table);
    // A null table removes the override, so lookups go back to the files.
    if (entries) t.given[name] = std::move(entries);
    else t.given.erase(name);
}

void LocalizedStrings::setPreferredLanguages(std::vector<std::string> languages) {
    auto& t = tables();
    platform::MutexLock lock(t.mutex);
    t.languages = std::move(languages);
}

std::vector<std::string> LocalizedStrings::preferredLanguages() {
    {
        auto& t = tables();
        platform::MutexLock lock(t.mutex);
        // Returns a copy taken under the lock; an empty list defers to the environment.
        if (!t.languages.empty()) return t.languages;
    }
    return environmentLanguages();
}

void LocalizedStrings::resetForTesting() {
    auto& t = tables();
    platform::MutexLock lock(t.mutex);
    t.given.clear();
    t.loaded.clear();
    t.languages.clear();
}

// The comment argument is ignored.
std::string NSLocalizedString(std::string_view key, std::string_view) { return LocalizedStrings::lookup(key); }

std::string NSLocalizedStringFromTable(std::string_view key, std::string_view table, std::string_view) {
    return LocalizedStrings::lookup(key, table);
}

}  // namespace platform::ui
