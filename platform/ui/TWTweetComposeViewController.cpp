/*
 * Keeps one process-wide record, holding whether the class exists and the limits, which every
 * sheet reads at each call, so new limits apply to sheets already made. The setters check text,
 * pictures and links against those limits. setInitialTextTrimmed cuts a text at a UTF-16 count on
 * a character boundary, then drops characters until setInitialText takes it. finish runs the
 * completion handler.
 */
#include "platform/ui/TWTweetComposeViewController.h"

#include "platform/foundation/Utf.h"

namespace platform::ui {

namespace {

struct TweetSheetSwitches {
    bool classExists = false;
    TWTweetComposeViewController::Limits limits;
};

// A function-local static: it starts with classExists false and the default Limits, and keeps
// whatever a test sets until set again.
TweetSheetSwitches& tweetSheetSwitches() {
    static TweetSheetSwitches switches;
    return switches;
}

// The byte length of the longest prefix of whole characters counting at most `units` UTF-16
// units (valid UTF-8 only).
size_t tweetSheetPrefixBytes(std::string_view text, size_t units) {
    const size_t length = utf::utf16Length(text);
    // A count at or past the text's length keeps the whole text, so no offset past the end is
    // asked for.
    if (units >= length) return text.size();
    // An index inside a surrogate pair maps to the start of its character.
    return utf::byteOffsetOfUtf16Index(text, units);
}

// The byte length of the text without its last character (valid UTF-8, not empty).
size_t tweetSheetDropLastCharacter(std::string_view text) {
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

std::shared_ptr<TWTweetComposeViewController> TWTweetComposeViewController::create() {
    return UIViewController::make<TWTweetComposeViewController>();
}

bool TWTweetComposeViewController::classExists() { return tweetSheetSwitches().classExists; }

void TWTweetComposeViewController::setClassExistsForTesting(bool exists) { tweetSheetSwitches().classExists = exists; }

TWTweetComposeViewController::Limits TWTweetComposeViewController::limits() { return tweetSheetSwitches().limits; }

void TWTweetComposeViewController::setLimitsForTesting(Limits limits) { tweetSheetSwitches().limits = limits; }

bool TWTweetComposeViewController::setInitialText(std::string_view text) {
    if (!utf::isValidUtf8(text) || utf::utf16Length(text) > limits().textLength) return false;
    text_ = std::string(text);
    return true;
}

bool TWTweetComposeViewController::addImage(const std::shared_ptr<UIImage>& image) {
    if (!image || images_.size() >= limits().images) return false;
    images_.push_back(image);
    return true;
}

bool TWTweetComposeViewController::addURL(std::string_view absoluteURL) {
    if (absoluteURL.empty() || urls_.size() >= limits().urls) return false;
    urls_.emplace_back(absoluteURL);
    return true;
}

bool TWTweetComposeViewController::setInitialTextTrimmed(std::string_view text, size_t maxUtf16Units) {
    if (!utf::isValidUtf8(text)) return false;
    std::string_view candidate = text.substr(0, tweetSheetPrefixBytes(text, maxUtf16Units));
    // The prefix can still exceed limits().textLength when maxUtf16Units is larger. With a limit
    // of 140 and 200 units, the 200-unit prefix is dropped one character per try until it counts
    // 140 or fewer.
    while (!setInitialText(candidate)) {
        if (candidate.empty()) return false;
        candidate = candidate.substr(0, tweetSheetDropLastCharacter(candidate));
    }
    return true;
}

void TWTweetComposeViewController::finish(TWTweetComposeViewControllerResult result) {
    const auto keep = selfAs<TWTweetComposeViewController>();
    // The handler runs from a local copy, so it stays whole even if it replaces or clears
    // completion_; keep is taken first and held during the call.
    if (const CompletionHandler handler = completion_) handler(result);
}

}  // namespace platform::ui
