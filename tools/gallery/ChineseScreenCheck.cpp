/*
 * Finds English on the drawn screen in two layers. englishWordsIn() splits a text at whitespace,
 * drops pieces that look like addresses or identifiers, and takes from the rest each run of two or
 * more ASCII letters not in the name list. englishOnScreen() gathers the texts to test from the
 * view trees of shown windows and from visible alerts and action sheets. reportText() turns each
 * text holding such words into one report line.
 */
#include "tools/gallery/ChineseScreenCheck.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/ui/UIActionSheet.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIWebView.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewTree.h"

namespace tools::gallery {

namespace {

// Names a Chinese screen shows as they are (lower case): services, brands, formats and units.
const std::set<std::string>& galleryNames() {
    // Built once on first use; entries are lower case because words are lowered before lookup, so
    // "HD", "Hd" and "hd" all pass.
    static const std::set<std::string> names = {
        "qq",       "sina",       "weibo",   "renren",    "tencent",     "facebook",   "twitter",  "flickr", "evernote",
        "tumblr",   "foursquare", "douban",  "google",    "reader",      "instapaper", "pinboard", "diigo",  "plurk",
        "linkedin", "vkontakte",  "netease", "delicious", "readability", "pocket",     "oauth",    "tv",     "cctv",
        "hd",       "km",         "kb",      "mb",        "gb",          "mp",         "pm",       "am",     "aqi",
        "uv",       "gps",        "wifi",    "id",        "ios",         "iphone",     "app",      "url",    "http",
        "https",    "www",        "com",     "cn",        "email",       "sms",        "vk",       "nba",    "cba",
        "ktv",      "mv",         "later",   "it",  // "Read It Later"
        "viewer",                                   // the fixture's user
    };
    return names;
}

// ASCII letters only: every byte of a UTF-8 Chinese character is above 0x7f and ends a Latin run,
// so "播放Video" gives "Video".
bool isLatin(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A whitespace-delimited piece that is an address, a path, a file name or an identifier with
// digits or underscores in it ("rec-1", "fan2026", "tvapp_demo").
bool isAddressLike(std::string_view piece) {
    // One digit or underscore anywhere excludes the whole piece, Latin words beside it included:
    // "第3集Video" reports nothing.
    if (std::any_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c) || c == '_'; }))
        return true;
    for (std::string_view mark : {"://", "@", "/", "www.", ".com", ".cn", ".net", ".org", ".eml", ".png", ".jpg"})
        if (piece.find(mark) != std::string_view::npos) return true;
    return false;
}

void addEnglishWords(std::string_view piece, std::vector<std::string>& words) {
    for (size_t at = 0; at < piece.size();) {
        if (!isLatin(piece[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < piece.size() && isLatin(piece[end])) ++end;
        std::string word(piece.substr(at, end - at));
        std::string lower = word;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Single letters are never reported; the word is kept as written, and only its lookup is
        // lowered.
        if (word.size() >= 2 && !galleryNames().count(lower)) words.push_back(word);
        at = end;
    }
}

bool insideWebView(const platform::ui::UIView& view) {
    // Walks the superview chain to the root, so any descendant of a web view counts.
    for (const platform::ui::UIView* v = &view; v; v = v->superview().get())
        if (dynamic_cast<const platform::ui::UIWebView*>(v)) return true;
    return false;
}

// What the viewer typed (a field's text, an editable text view's) is theirs, not the screen's.
bool isViewersText(const platform::ui::UIView& view) {
    // An empty field draws its placeholder, which belongs to the screen and stays checked.
    if (const auto* field = dynamic_cast<const platform::ui::UITextField*>(&view)) return !field->text().empty();
    if (const auto* text = dynamic_cast<const platform::ui::UITextView*>(&view)) return text->isEditable();
    return false;
}

void reportText(const std::string& text, std::string& report) {
    const std::vector<std::string> words = englishWordsIn(text);
    if (words.empty()) return;
    std::string list;
    // "Play 视频 Now" yields the line `  "Play 视频 Now" (Play, Now)`.
    for (const auto& word : words) list += (list.empty() ? "" : ", ") + word;
    report += "  \"" + text + "\" (" + list + ")\n";
}

}  // namespace

std::vector<std::string> englishWordsIn(std::string_view text) {
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        // find_first_of gives npos after the last separator, clamped to the size; back-to-back
        // separators make empty pieces that add nothing, and end + 1 passing the size ends the
        // loop.
        const size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        const std::string_view piece = text.substr(at, end - at);
        if (!isAddressLike(piece)) addEnglishWords(piece, words);
        at = end + 1;
    }
    return words;
}

std::string englishOnScreen() {
    using namespace platform::ui;
    std::string report;
    for (const auto& window : UIWindow::windows()) {
        if (window->isHidden()) continue;
        // Only views with non-empty displayed text are collected; each must also be visible,
        // outside any web view and not the viewer's own text.
        for (const auto& view : ViewTree::find(window, [](const UIView& v) { return !v.displayedText().empty(); }))
            if (ViewTree::isVisible(*view) && !insideWebView(*view) && !isViewersText(*view))
                reportText(view->displayedText(), report);
    }
    // Alerts and sheets come from their own visible lists, not the window walk: an alert's title,
    // message and buttons, and a sheet's title and buttons.
    for (const auto& alert : UIAlertView::visibleAlertViews()) {
        reportText(alert->title(), report);
        reportText(alert->message(), report);
        for (int i = 0; i < alert->numberOfButtons(); ++i) reportText(alert->buttonTitleAtIndex(i), report);
    }
    for (const auto& sheet : UIActionSheet::visibleActionSheets()) {
        reportText(sheet->title(), report);
        for (int i = 0; i < sheet->numberOfButtons(); ++i) reportText(sheet->buttonTitleAtIndex(i), report);
    }
    return report;
}

}  // namespace tools::gallery
