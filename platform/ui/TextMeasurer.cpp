#include "platform/ui/TextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/ui/UIFont.h"

namespace platform::ui {

namespace {

constexpr CGFloat kEpsilon = 1e-7;
constexpr char32_t kEllipsis = 0x2026;

CGFloat roundUp(CGFloat v) { return v <= 0 ? 0 : std::ceil(v - kEpsilon); }

constexpr char32_t kZeroWidthSpace = 0x200B;

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Each CJK character stands as a word of its own for line breaking.
bool isIdeographic(char32_t c) { return c >= 0x2E80 && !(c >= 0xFE70 && c <= 0xFEFF); }

// Closing punctuation that never starts a line: it goes with the character before it.
bool closesTheUnitBefore(char32_t c) {
    static constexpr char32_t kClosing[] = {0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3009, 0x300B,
                                            0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0xFF01, 0xFF09,
                                            0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};
    return std::find(std::begin(kClosing), std::end(kClosing), c) != std::end(kClosing);
}

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char32_t c) { return isAsciiLetter(c) || isAsciiDigit(c); }

// The end of a unit's text before its trailing spaces.
size_t endBeforeSpaces(const std::vector<char32_t>& cps, size_t from, size_t to) {
    while (to > from && isSpace(cps[to - 1])) --to;
    return to;
}

// "2", "2.5", "1,024": digits, with a point or comma only between two of them.
bool isNumber(const std::vector<char32_t>& cps, size_t from, size_t to) {
    if (from == to || !isAsciiDigit(cps[from]) || !isAsciiDigit(cps[to - 1])) return false;
    for (size_t i = from; i < to; ++i)
        if (!isAsciiDigit(cps[i]) && !((cps[i] == '.' || cps[i] == ',') && isAsciiDigit(cps[i - 1]))) return false;
    return true;
}

// A unit after a number begins with at most three Latin letters ("GB", "MB", "min").
constexpr size_t kLongestUnitOfMeasure = 3;

bool beginsWithUnitOfMeasure(const std::vector<char32_t>& cps, size_t from, size_t to) {
    size_t i = from;
    while (i < to && isAsciiLetter(cps[i])) ++i;
    return i > from && i - from <= kLongestUnitOfMeasure && (i == to || !isAsciiAlnum(cps[i]));
}

// Punctuation that may follow a file name in a sentence or quotes: "“IMG_0001.HEIC”。".
bool mayFollowAFileName(char32_t c) {
    static constexpr std::u32string_view kAscii = U".,;:!?)]}\"'";
    return closesTheUnitBefore(c) || kAscii.find(c) != std::u32string_view::npos;
}

// The longest extension a file name is taken to have ("HEIC", "jpeg", "mp4").
constexpr size_t kLongestExtension = 8;

// Where the end of a word that must stay whole begins: a file name's extension, with the stem's
// last character before its dot and what follows it in the sentence ("1.HEIC”。" of
// "“IMG_0001.HEIC”。"); `to` when the word [from, to) ends in no extension.
size_t wholeFileExtensionStart(const std::vector<char32_t>& cps, size_t from, size_t to) {
    size_t end = to;
    while (end > from && mayFollowAFileName(cps[end - 1])) --end;
    size_t dot = end;  // the extension's first character, once found
    bool letter = false;
    while (dot > from && end - dot < kLongestExtension && isAsciiAlnum(cps[dot - 1]))
        letter |= isAsciiLetter(cps[--dot]);
    const bool extension =
        letter && dot >= from + 2 && cps[dot - 1] == '.' && cps[dot - 2] != '.' && !isSpace(cps[dot - 2]);
    return extension ? dot - 2 : to;
}

class DeterministicMeasurer : public TextMeasurer {
public:
    std::string name() const override { return "deterministic"; }
    CGFloat advance(char32_t cp, const UIFont& font) const override {
        return static_cast<CGFloat>(units(cp, font)) * font.pointSize() / 100.0;
    }
    CGFloat widthOf(std::string_view text, const UIFont& font) const override {
        long long sum = 0;
        for (char32_t c : decodeUtf8(text)) sum += units(c, font);
        return static_cast<CGFloat>(sum) * font.pointSize() / 100.0;
    }
    std::vector<CGFloat> offsets(const std::vector<char32_t>& cps, size_t from, size_t to,
                                 const UIFont& font) const override {
        std::vector<CGFloat> out{0};
        out.reserve(to - from + 1);
        long long sum = 0;
        for (size_t i = from; i < to; ++i) {
            sum += units(cps[i], font);
            out.push_back(static_cast<CGFloat>(sum) * font.pointSize() / 100.0);
        }
        return out;
    }
    CGFloat lineHeight(const UIFont& font) const override { return std::ceil(1.2 * font.pointSize() - kEpsilon); }
    CGFloat ascender(const UIFont& font) const override { return std::ceil(0.95 * font.pointSize() - kEpsilon); }

private:
    // A character's advance in hundredths of an em, so that sums stay exact.
    static long long units(char32_t c, const UIFont& font) {
        if (c == kZeroWidthSpace) return 0;
        return c < 0x80 ? (font.isBold() ? 55 : 50) : 100;
    }
};

std::shared_ptr<TextMeasurer>& sharedSlot() {
    static std::shared_ptr<TextMeasurer> slot = TextMeasurer::makeDeterministic();
    return slot;
}

// Widths of pieces of one paragraph, from the offsets of its character boundaries measured once.
struct Breaker {
    const std::vector<char32_t>& cps;
    size_t start;                  // the paragraph's first character
    std::vector<CGFloat> offsets;  // of cps[start...] boundaries
    CGFloat maxWidth;

    CGFloat width(size_t from, size_t to) const {
        // Trailing spaces hang past the edge and do not count.
        while (to > from && isSpace(cps[to - 1])) --to;
        return offsets[to - start] - offsets[from - start];
    }
    bool fits(size_t from, size_t to) const { return maxWidth <= 0 || width(from, to) <= maxWidth + kEpsilon; }
};

// Whether unit [from, to) is a file name's extension (".jpg”。") going on from the character
// before it, as after a CJK stem ("照片.jpg"): that character and the extension stay together.
bool continuesAStemWithItsExtension(const std::vector<char32_t>& cps, size_t from, size_t to) {
    if (cps[from] != '.' || isSpace(cps[from - 1]) || cps[from - 1] == kZeroWidthSpace || cps[from - 1] == '.')
        return false;
    return wholeFileExtensionStart(cps, from - 1, endBeforeSpaces(cps, from, to)) == from - 1;
}

// A number and the unit of measure after it ("2 GB", "2.5 GB，") make one unit, and so do a
// stem's last character and its file name's extension: the line never breaks between them.
void joinUnitsThatStayTogether(const std::vector<char32_t>& cps, size_t to, std::vector<size_t>& starts) {
    for (size_t u = 0; u + 1 < starts.size();) {
        const size_t next = starts[u + 1];
        const size_t nextEnd = u + 2 < starts.size() ? starts[u + 2] : to;
        const size_t wordEnd = endBeforeSpaces(cps, starts[u], next);
        const bool numberAndUnit = next - wordEnd == 1 && cps[wordEnd] == ' ' && isNumber(cps, starts[u], wordEnd) &&
                                   beginsWithUnitOfMeasure(cps, next, nextEnd);
        if (numberAndUnit || continuesAStemWithItsExtension(cps, next, nextEnd))
            starts.erase(starts.begin() + static_cast<long>(u) + 1);
        else ++u;
    }
}

// Start offsets of the units of one paragraph [from, to): a unit is a word with its trailing
// spaces, or one CJK character (with trailing spaces); a zero-width space ends a word (a place
// where a line may break, as in a path); in char-wrap mode every character.
std::vector<size_t> unitStarts(const std::vector<char32_t>& cps, size_t from, size_t to, bool charWrap) {
    std::vector<size_t> starts;
    size_t i = from;
    while (i < to) {
        starts.push_back(i);
        if (charWrap) {
            ++i;
            continue;
        }
        if (isIdeographic(cps[i])) {
            ++i;
        } else {
            // a word; leading spaces of a paragraph form a unit of their own
            while (i < to && !isSpace(cps[i]) && !isIdeographic(cps[i]))
                if (cps[i++] == kZeroWidthSpace) break;
        }
        while (i < to && closesTheUnitBefore(cps[i])) ++i;
        while (i < to && isSpace(cps[i])) ++i;
    }
    if (!charWrap) joinUnitsThatStayTogether(cps, to, starts);
    return starts;
}

struct RawLine {
    size_t from;
    size_t to;
};

// A line broken inside a word may start at `i`: not with closing punctuation, which goes with
// the character before it, nor inside a file name's extension (from `wholeFrom` on).
bool mayStartABrokenLine(const std::vector<char32_t>& cps, size_t i, size_t wholeFrom) {
    return !closesTheUnitBefore(cps[i]) && i <= wholeFrom;
}

// The parts of a word, as of a file name ("c-camera-20mp-progressive.jpg"), end after a hyphen,
// an underscore or a dot: a line may break at `i` after one.
bool endsAPartOfAWord(const std::vector<char32_t>& cps, size_t i, size_t wholeFrom) {
    const char32_t before = cps[i - 1];
    return (before == '-' || before == '_' || before == '.') && mayStartABrokenLine(cps, i, wholeFrom);
}

// Where a word [.., wordEnd) wider than the line breaks first: after its last part that ends
// before `c` (the first character that does not fit), when the part after it fits a line of its
// own ("c-camera-20mp-" / "progressive.jpg"); else `lineStart` (nowhere).
size_t cutAfterAPart(const Breaker& b, size_t lineStart, size_t c, size_t wordEnd, size_t wholeFrom) {
    size_t cut = c;
    while (cut > lineStart + 1 && !endsAPartOfAWord(b.cps, cut, wholeFrom)) --cut;
    if (cut <= lineStart + 1) return lineStart;
    size_t nextPartEnd = cut + 1;
    while (nextPartEnd < wordEnd && !endsAPartOfAWord(b.cps, nextPartEnd, wholeFrom)) ++nextPartEnd;
    return b.fits(cut, nextPartEnd) ? cut : lineStart;
}

// Where a line broken between the characters of a word ends, at `c` (the first character that
// does not fit) or before, where the next line may start. At `c` after all when no character of
// the line may start the next one.
size_t cutBefore(const std::vector<char32_t>& cps, size_t lineStart, size_t c, size_t wholeFrom) {
    size_t cut = c;
    while (cut > lineStart + 1 && !mayStartABrokenLine(cps, cut, wholeFrom)) --cut;
    return mayStartABrokenLine(cps, cut, wholeFrom) ? cut : c;
}

void breakParagraph(const TextMeasurer& m, const UIFont& font, CGFloat maxWidth, const std::vector<char32_t>& cps,
                    size_t from, size_t to, bool charWrap, std::vector<RawLine>& out) {
    if (from == to || maxWidth <= 0) {
        out.push_back({from, to});
        return;
    }
    const Breaker b{cps, from, m.offsets(cps, from, to, font), maxWidth};
    auto starts = unitStarts(cps, from, to, charWrap);
    size_t lineStart = from;
    size_t lineEnd = from;  // end of the units placed so far
    for (size_t u = 0; u < starts.size(); ++u) {
        size_t us = starts[u];
        size_t ue = u + 1 < starts.size() ? starts[u + 1] : to;
        if (b.fits(lineStart, ue)) {
            lineEnd = ue;
            continue;
        }
        if (lineEnd > lineStart) {
            out.push_back({lineStart, lineEnd});
            lineStart = us;
            lineEnd = us;
        }
        if (b.fits(us, ue)) {
            lineEnd = ue;
            continue;
        }
        // A unit wider than the line: break it between its parts, else between characters.
        const size_t wordEnd = endBeforeSpaces(cps, us, ue);
        const size_t wholeFrom = wholeFileExtensionStart(cps, us, wordEnd);
        for (size_t c = us; c < ue; ++c) {
            if (lineEnd > lineStart && !b.fits(lineStart, c + 1) && !isSpace(cps[c])) {
                size_t cut = cutAfterAPart(b, lineStart, c, wordEnd, wholeFrom);
                if (cut == lineStart) cut = cutBefore(cps, lineStart, c, wholeFrom);
                out.push_back({lineStart, cut});
                lineStart = cut;
            }
            lineEnd = c + 1;
        }
    }
    out.push_back({lineStart, lineEnd});
}

// One line cut to the width with "…" at the end the mode says, keeping as many characters as
// fit: the candidate keeping k characters is built as below, and the answer is the largest k
// below the whole line (something always goes) whose candidate fits, or "…" alone. Advances
// summed in one pass find k; the measurer's width of the candidate confirms it, searching
// outwards in doubling steps when kerning or rounding put the cut elsewhere. The work grows
// with the text, not with its square (a title of 200,000 characters once took minutes).
class LineTruncation {
public:
    LineTruncation(const TextMeasurer& m, const UIFont& font, std::vector<char32_t> text, CGFloat width,
                   NSLineBreakMode mode)
        : m_(m), font_(font), all_(std::move(text)), width_(width), mode_(mode) {
        while (!all_.empty() && isSpace(all_.back())) all_.pop_back();
    }

    std::string run() const {
        if (all_.empty()) return encodeUtf8({kEllipsis});
        const size_t most = all_.size() - 1;
        if (width_ <= 0) return encodeUtf8(candidate(most));
        return encodeUtf8(candidate(longestFitting(estimate(most), most)));
    }

private:
    // The line keeping k characters: the last k (leading spaces dropped) after "…"; the first
    // ceil(k/2) and last floor(k/2) around it; or the first k (trailing spaces dropped) and "…".
    std::vector<char32_t> candidate(size_t k) const {
        const size_t n = all_.size();
        std::vector<char32_t> v;
        if (mode_ == NSLineBreakByTruncatingHead) {
            size_t s = n - k;
            while (s < n && isSpace(all_[s])) ++s;
            v.push_back(kEllipsis);
            v.insert(v.end(), all_.begin() + static_cast<long>(s), all_.end());
        } else if (mode_ == NSLineBreakByTruncatingMiddle) {
            v.assign(all_.begin(), all_.begin() + static_cast<long>((k + 1) / 2));
            v.push_back(kEllipsis);
            v.insert(v.end(), all_.end() - static_cast<long>(k / 2), all_.end());
        } else {
            v.assign(all_.begin(), all_.begin() + static_cast<long>(k));
            while (!v.empty() && isSpace(v.back())) v.pop_back();
            v.push_back(kEllipsis);
        }
        return v;
    }

    // The character the candidate keeping k characters adds to the one keeping k - 1.
    size_t addedAt(size_t k) const {
        if (mode_ == NSLineBreakByTruncatingHead) return all_.size() - k;
        if (mode_ == NSLineBreakByTruncatingMiddle) return k % 2 ? (k - 1) / 2 : all_.size() - k / 2;
        return k - 1;
    }

    // The largest k (up to `most`) whose candidate's summed advances fit. Spaces at the cut
    // count only once a character beyond them is kept, as the candidates drop them.
    size_t estimate(size_t most) const {
        const bool dropsSpacesAtCut = mode_ != NSLineBreakByTruncatingMiddle;
        CGFloat kept = m_.advance(kEllipsis, font_), spaces = 0;
        size_t k = 0;
        while (k < most) {
            char32_t c = all_[addedAt(k + 1)];
            CGFloat a = m_.advance(c, font_);
            if (dropsSpacesAtCut && isSpace(c)) {
                spaces += a;
            } else {
                if (kept + spaces + a > width_ + kEpsilon) break;
                kept += spaces + a;
                spaces = 0;
            }
            ++k;
        }
        return k;
    }

    bool fits(size_t k) const { return m_.widthOf(encodeUtf8(candidate(k)), font_) <= width_ + kEpsilon; }

    // The largest k in [0, most] whose candidate fits (0 when none does), searched from a guess.
    size_t longestFitting(size_t guess, size_t most) const {
        size_t lo, hi;  // the candidate keeping lo fits (or lo is 0); hi is most + 1 or does not fit
        if (fits(guess)) {
            lo = guess;
            size_t step = 1;
            while (lo + step <= most && fits(lo + step)) lo += step, step *= 2;
            hi = std::min(lo + step, most + 1);
        } else {
            hi = guess;
            size_t step = 1;
            while (hi >= step && !fits(hi - step)) hi -= step, step *= 2;
            lo = hi >= step ? hi - step : 0;
        }
        while (hi - lo > 1) {
            size_t mid = lo + (hi - lo) / 2;
            if (fits(mid)) lo = mid;
            else hi = mid;
        }
        return lo;
    }

    const TextMeasurer& m_;
    const UIFont& font_;
    std::vector<char32_t> all_;
    CGFloat width_;
    NSLineBreakMode mode_;
};

std::string truncateLine(const TextMeasurer& m, const UIFont& font, std::vector<char32_t> cps, CGFloat width,
                         NSLineBreakMode mode) {
    return LineTruncation(m, font, std::move(cps), width, mode).run();
}

}  // namespace

TextMeasurer::~TextMeasurer() = default;

CGFloat TextMeasurer::widthOf(std::string_view text, const UIFont& font) const {
    CGFloat w = 0;
    for (char32_t c : decodeUtf8(text)) w += advance(c, font);
    return w;
}

std::vector<CGFloat> TextMeasurer::offsets(const std::vector<char32_t>& cps, size_t from, size_t to,
                                           const UIFont& font) const {
    std::vector<CGFloat> out{0};
    out.reserve(to - from + 1);
    CGFloat x = 0;
    for (size_t i = from; i < to; ++i) out.push_back(x += advance(cps[i], font));
    return out;
}

TextLayout TextMeasurer::layout(std::string_view text, const UIFont& font, CGFloat maxWidth, int maxLines,
                                NSLineBreakMode mode) const {
    TextLayout out;
    out.lineHeight = lineHeight(font);
    if (text.empty()) return out;
    const auto cps = decodeUtf8(text);
    const bool singleClip = mode == NSLineBreakByClipping && maxLines == 1;
    const CGFloat breakWidth = singleClip ? 0.0 : maxWidth;

    std::vector<RawLine> raw;
    size_t p = 0;
    for (size_t i = 0; i <= cps.size(); ++i) {
        if (i == cps.size() || cps[i] == '\n') {
            size_t end = i;
            if (end > p && cps[end - 1] == '\r') --end;
            breakParagraph(*this, font, breakWidth, cps, p, end, mode == NSLineBreakByCharWrapping, raw);
            p = i + 1;
        }
    }

    size_t keep = raw.size();
    if (maxLines > 0 && raw.size() > static_cast<size_t>(maxLines)) {
        keep = static_cast<size_t>(maxLines);
        out.truncated = true;
    }
    for (size_t i = 0; i < keep; ++i) {
        TextLine line;
        size_t to = raw[i].to;
        while (to > raw[i].from && isSpace(cps[to - 1])) --to;
        line.text = encodeUtf8(cps, raw[i].from, to);
        out.lines.push_back(std::move(line));
    }
    const bool truncating = mode == NSLineBreakByTruncatingTail || mode == NSLineBreakByTruncatingHead ||
                            mode == NSLineBreakByTruncatingMiddle;
    if (out.truncated && truncating) {
        // The last kept line shows as much of the rest of the text as fits, with "…".
        std::vector<char32_t> rest(cps.begin() + static_cast<long>(raw[keep - 1].from), cps.end());
        for (auto& c : rest)
            if (c == '\n' || c == '\r') c = ' ';
        out.lines.back().text = truncateLine(*this, font, std::move(rest), maxWidth, mode);
    }
    CGFloat widest = 0;
    for (auto& line : out.lines) {
        line.width = widthOf(line.text, font);
        widest = std::max(widest, line.width);
    }
    if (maxWidth > 0) widest = std::min(widest, maxWidth);
    out.size = {roundUp(widest), out.lineHeight * static_cast<CGFloat>(out.lines.size())};
    return out;
}

CGSize TextMeasurer::sizeOf(std::string_view text, const UIFont& font) const {
    if (text.empty()) return {};
    return layout(text, font, 0, 0, NSLineBreakByWordWrapping).size;
}

CGSize TextMeasurer::sizeOf(std::string_view text, const UIFont& font, CGSize constraint, NSLineBreakMode mode) const {
    if (text.empty()) return {};
    int maxLines = 0;
    if (constraint.height > 0) {
        CGFloat lh = lineHeight(font);
        maxLines = lh > 0 ? std::max(1, static_cast<int>(std::floor(constraint.height / lh + kEpsilon))) : 1;
    }
    return layout(text, font, constraint.width, maxLines, mode).size;
}

CGSize TextMeasurer::sizeOf(std::string_view text, const UIFont& font, CGFloat width, NSLineBreakMode mode) const {
    if (text.empty()) return {};
    return layout(text, font, width, 1, mode).size;
}

TextMeasurer& TextMeasurer::shared() { return *sharedSlot(); }

void TextMeasurer::setShared(std::shared_ptr<TextMeasurer> measurer) {
    sharedSlot() = measurer ? std::move(measurer) : makeDeterministic();
}

std::shared_ptr<TextMeasurer> TextMeasurer::makeDeterministic() { return std::make_shared<DeterministicMeasurer>(); }

namespace {

// The length a lead byte announces; 0 for a byte that cannot lead.
size_t textMeasurerUtf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 6) return 2;
    if ((lead >> 4) == 14) return 3;
    if ((lead >> 3) == 30) return 4;
    return 0;
}

// Not overlong, not a surrogate, not beyond U+10FFFF.
bool textMeasurerUtf8IsCanonical(char32_t cp, size_t len) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    switch (len) {
        case 2: return cp >= 0x80;
        case 3: return cp >= 0x800;
        case 4: return cp >= 0x10000 && cp <= 0x10FFFF;
        default: return true;
    }
}

// The sequence at `i`: its code point and length; a length of 0 when it is malformed.
std::pair<char32_t, size_t> textMeasurerUtf8At(std::string_view s, size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const size_t len = textMeasurerUtf8Length(lead);
    if (len == 0 || i + len > s.size()) return {0, 0};
    static constexpr unsigned char kLeadBits[] = {0, 0xFF, 0x1F, 0x0F, 0x07};
    char32_t cp = lead & kLeadBits[len];
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (!textMeasurerUtf8IsCanonical(cp, len)) return {0, 0};
    return {cp, len};
}

}  // namespace

std::vector<char32_t> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto [cp, len] = textMeasurerUtf8At(s, i);
        // A malformed sequence stands as one replacement character for its first byte.
        out.push_back(len ? cp : 0xFFFD);
        i += len ? len : 1;
    }
    return out;
}

std::string encodeUtf8(const std::vector<char32_t>& cps, size_t from, size_t to) {
    std::string out;
    to = std::min(to, cps.size());
    for (size_t i = from; i < to; ++i) {
        char32_t c = cps[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string pathBreakingAtSlashes(std::string_view path) {
    const std::string breakAfter = encodeUtf8({kZeroWidthSpace});
    std::string text;
    text.reserve(path.size() + path.size() / 4);
    for (size_t i = 0; i < path.size(); ++i) {
        text += path[i];
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] != '/') text += breakAfter;
    }
    return text;
}

}  // namespace platform::ui
