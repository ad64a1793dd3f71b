#pragma once
// Text measurement and line breaking behind one interface.
//
// The shared measurer is deterministic by default, so that layouts are testable anywhere:
// an ASCII character advances 0.5 em (0.55 em in a bold font), a zero-width space nothing, any
// other character 1 em; a line is ceil(1.2 em) high. Lines break greedily at word boundaries
// (spaces, between CJK characters, and after a zero-width space) or, in character-wrap mode,
// between any two characters; a number and the unit of measure after it ("2 GB": up to three
// Latin letters) stay on one line; a word wider than the line breaks between its parts, after
// the last hyphen, underscore or dot that fits where the part after it fits a line of its own,
// as a file name's do ("c-camera-20mp-" / "progressive.jpg"), else between characters; a file
// name's extension is never broken nor parted from the last character of its stem ("IMG_000" /
// "1.HEIC", "照" / "片.jpg"); closing punctuation (。，、！？ and the like) never starts a line,
// it stays with the character before it. Reported sizes are rounded up to whole points, as the
// platform's string measurement does.
// A Pango-backed measurer (glyph positions of a run of text as Pango shapes it with the
// installed fonts) can be swapped in with setShared(); the programs a person looks at use it
// (DisplaySetup.h).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/UITypes.h"

namespace platform::ui {

class UIFont;

struct TextLine {
    std::string text;
    CGFloat width = 0;  // unrounded
};

struct TextLayout {
    std::vector<TextLine> lines;
    CGFloat lineHeight = 0;
    CGSize size;             // whole points: (ceil of the widest line, lines x line height)
    bool truncated = false;  // some text did not fit the line limit
};

class TextMeasurer {
public:
    virtual ~TextMeasurer();

    virtual std::string name() const = 0;
    // Advance of one character (a code point).
    virtual CGFloat advance(char32_t cp, const UIFont& font) const = 0;
    virtual CGFloat lineHeight(const UIFont& font) const = 0;
    virtual CGFloat ascender(const UIFont& font) const = 0;
    // Width of one line of text (unrounded). Default: the sum of the advances.
    virtual CGFloat widthOf(std::string_view text, const UIFont& font) const;
    // Where each character boundary of cps[from, to) lies along one line: to - from + 1
    // offsets from 0 (unrounded), so that a piece of the run is as wide as the difference of
    // its ends. Default: the advances summed.
    virtual std::vector<CGFloat> offsets(const std::vector<char32_t>& cps, size_t from, size_t to,
                                         const UIFont& font) const;

    // Breaks `text` into lines no wider than maxWidth (<= 0: unbounded; only line feeds break)
    // and keeps at most maxLines (0: all). When lines are dropped, the last kept line is
    // truncated with "…" at its tail, head or middle as the mode says, keeping as many
    // characters as fit, in work linear in the text; wrapping and clipping modes keep it as
    // broken. A single clipped line is not broken at all.
    TextLayout layout(std::string_view text, const UIFont& font, CGFloat maxWidth, int maxLines,
                      NSLineBreakMode mode) const;
    // One line, no width limit (sizeWithFont:). Empty text gives (0, 0).
    CGSize sizeOf(std::string_view text, const UIFont& font) const;
    // sizeWithFont:constrainedToSize:lineBreakMode: — wraps to the width (<= 0: unbounded) and
    // keeps the lines that fit the height (<= 0: unbounded; at least one line).
    CGSize sizeOf(std::string_view text, const UIFont& font, CGSize constraint, NSLineBreakMode mode) const;
    // sizeWithFont:forWidth:lineBreakMode: — one line fitted to the width.
    CGSize sizeOf(std::string_view text, const UIFont& font, CGFloat width, NSLineBreakMode mode) const;

    // The measurer everything uses.
    static TextMeasurer& shared();
    // Installs a measurer (null: back to the deterministic default).
    static void setShared(std::shared_ptr<TextMeasurer> measurer);
    static std::shared_ptr<TextMeasurer> makeDeterministic();
    static std::shared_ptr<TextMeasurer> makePango();
};

// UTF-8 decoding used by measurement: invalid bytes read as U+FFFD one byte at a time.
std::vector<char32_t> decodeUtf8(std::string_view text);
std::string encodeUtf8(const std::vector<char32_t>& cps, size_t from = 0, size_t to = static_cast<size_t>(-1));

// A folder or file path to show in a wrapping label: a zero-width space follows each "/" that a
// name follows, so the layout wraps the path there and inside a name only when that name alone
// is wider than the line.
std::string pathBreakingAtSlashes(std::string_view path);

}  // namespace platform::ui
