/*
 * Holds the sharers' text helpers. Percent-escaping uses the sharing code's own set of kept
 * characters. Tag stripping replaces, word for word, each tag text it finds. Localised formatting
 * uses a small placeholder filler that tries the translation first and then the untranslated
 * format.
 */
#include "src/sns/sharing/plumbing/ShareFunctions.h"

#include <vector>

#include "platform/ui/LocalizedStrings.h"
#include "src/common/utils/PercentEscape.h"
#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::sharing {

namespace {

// What the platform's URL escaping leaves alone, less "&", "+", "#", "!" and "@", which the
// sharers' escaping writes as escapes as well.
constexpr auto kShareStringKept = common::utils::EscapeTable::alphanumericsAnd("$'()*,-./:;=?_~");

// Searching resumes after the inserted text, so text that contains `from` is not replaced again.
// For example, replacing "a" by "aa" in "aa" gives "aaaa" and stops. An empty `from` would match
// at every position without advancing, hence the early return.
void shareReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The tag texts in the order they appear: "<" up to and with the next ">".
std::vector<std::string_view> shareTagsOf(std::string_view html) {
    std::vector<std::string_view> tags;
    for (size_t open = html.find('<'); open != std::string_view::npos; open = html.find('<', open + 1)) {
        const size_t close = html.find('>', open);
        if (close == std::string_view::npos) break;
        tags.push_back(html.substr(open, close - open + 1));
        // The next search starts past this tag's ">", so a "<" inside a tag does not begin a new
        // one: "<a<b>c>" yields only "<a<b>". A "<" with no later ">" ends the scan.
        open = close;
    }
    return tags;
}

// Only spaces and tabs are trimmed; a text made only of them becomes empty.
std::string shareTrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string SharePercentEscapeString(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string unescaped = *text;
    // The entity is undone first so that an escaped ampersand becomes "%26" and not "%26amp;" (";"
    // is kept unescaped).
    shareReplaceAll(unescaped, "&amp;", "&");
    return common::utils::percentEscape(unescaped, kShareStringKept);
}

std::string SharePercentEscapeURL(const std::optional<platform::net::Url>& url) {
    if (!url) return {};
    return oauth::URLEncodedString(url->absoluteString());
}

std::string ShareStripHTMLTags(std::string_view html, bool preserveLineBreaks) {
    std::string text(html);
    // Tags are found in the original text but replaced in the copy. Each replacement covers every
    // occurrence of that tag text, so a repeated tag such as "<br>" is gone after its first pass.
    for (std::string_view tag : shareTagsOf(html)) shareReplaceAll(text, tag, " ");
    // Newlines go after tags have become spaces, so "a<br>\nb" gives "a b".
    if (!preserveLineBreaks) shareReplaceAll(text, "\n", "");
    return shareTrimBlanks(text);
}

std::string ShareBundleLocalizedString(std::string_view key) {
    return platform::ui::LocalizedStrings::lookup(key, kShareStringsTable);
}

std::optional<std::string> ShareFillPlaceholders(std::string_view text, std::initializer_list<platform::Value> args) {
    std::string out;
    out.reserve(text.size());
    const platform::Value* next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
        // A "%" followed by anything other than "@", "i" or "%", or at the very end, is copied as
        // it stands and takes no argument, so "100%" stays "100%".
        if (c != '%' || (kind != '@' && kind != 'i' && kind != '%')) {
            out += c;
            continue;
        }
        // Steps over the kind letter so that it is not copied.
        ++i;
        if (kind == '%') {
            out += '%';
            continue;
        }
        if (next == args.end()) return std::nullopt;
        out += kind == '@' ? next->description() : std::to_string(next->intValue());
        ++next;
    }
    // Leftover arguments also fail. For example, "%i of %i" with 3 and 5 gives "3 of 5", but
    // "done" with one argument gives nullopt.
    if (next != args.end()) return std::nullopt;
    return out;
}

std::string ShareLocalizedFormat(std::string_view format, std::initializer_list<platform::Value> args) {
    std::string localized = ShareBundleLocalizedString(format);
    // A translation with one "%@" given two arguments fails, so the untranslated format is tried
    // next.
    if (auto filled = ShareFillPlaceholders(localized, args)) return *filled;
    if (auto filled = ShareFillPlaceholders(format, args)) return *filled;
    return localized;
}

}  // namespace sns::sharing
