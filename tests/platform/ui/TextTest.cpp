/*
 * Tests text measurement and line layout through string_drawing::sizeWithFont,
 * TextMeasurer::layout and label and button sizing, mostly with the shared deterministic measurer,
 * whose fixed widths per character class (5 points per ASCII and 10 per CJK character at size 10)
 * let each expected size be worked by hand. Most tests run tables of cases under SCOPED_TRACE so a
 * failing row names itself. CountingMeasurer wraps a measurer to cap how many characters one
 * layout may measure, turning quadratic truncation into a failure instead of a hang. The Pango
 * tests swap the shared measurer in with setShared and restore the deterministic one with
 * setShared(nullptr).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Snapshot.h"
#include "platform/ui/StringDrawing.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace platform::ui;
using tvapp::test::UiTest;

namespace {
// Compares each field within 1e-9 rather than exactly, because frames such as 26.5 come from
// floating-point arithmetic; a failure prints the whole rect.
void expectRect(const CGRect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.origin.y, y, 1e-9) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.size.width, w, 1e-9) << NSStringFromCGRect(r);
    EXPECT_NEAR(r.size.height, h, 1e-9) << NSStringFromCGRect(r);
}

// Only the pixel size of this image matters to the button sizing tests below.
UIImageRef blankImage(int w, int h) { return UIImage::imageWithCGImage(CGImage::create(w, h)); }

// Keeps only each line's text, in order, so a whole layout compares as a vector of strings.
std::vector<std::string> lineTexts(const TextLayout& l) {
    std::vector<std::string> out;
    for (const auto& line : l.lines) out.push_back(line.text);
    return out;
}

// The deterministic measurer (or another), counting the characters it is asked to measure and
// refusing to go on past a budget, so that quadratic work fails quickly instead of hanging.
class CountingMeasurer : public TextMeasurer {
public:
    // The inner measurer is held shared and does the real measuring; the budget is a count of
    // characters, not bytes.
    CountingMeasurer(std::shared_ptr<TextMeasurer> inner, size_t budget) : inner_(std::move(inner)), budget_(budget) {}
    std::string name() const override { return "counting " + inner_->name(); }
    // Counts one character per advance and the decoded code points per widthOf, so a CJK character
    // counts once; lineHeight and ascender are not counted.
    CGFloat advance(char32_t cp, const UIFont& font) const override {
        count(1);
        return inner_->advance(cp, font);
    }
    CGFloat widthOf(std::string_view text, const UIFont& font) const override {
        count(decodeUtf8(text).size());
        return inner_->widthOf(text, font);
    }
    CGFloat lineHeight(const UIFont& font) const override { return inner_->lineHeight(font); }
    CGFloat ascender(const UIFont& font) const override { return inner_->ascender(font); }
    size_t measured() const { return measured_; }

private:
    // The count is taken before the inner call, so the measurement that would pass the budget
    // throws instead of running; measured_ is mutable because the measuring methods are const.
    void count(size_t characters) const {
        measured_ += characters;
        if (measured_ > budget_) throw std::runtime_error("measured past the budget");
    }
    std::shared_ptr<TextMeasurer> inner_;
    size_t budget_;
    mutable size_t measured_ = 0;
};

// `s` repeated to `characters` characters.
std::string repeated(const std::string& s, size_t characters) {
    // Works on code points, so a filler mixing ASCII and CJK is cut only between whole characters;
    // for example "ab" to 5 characters gives "ababa".
    const auto cps = decodeUtf8(s);
    std::vector<char32_t> out;
    while (out.size() < characters) out.push_back(cps[out.size() % cps.size()]);
    return encodeUtf8(out);
}
}  // namespace

using TextTest = UiTest;

// A malformed sequence stands as one replacement character for each byte it spends, so the
// text after it is read as it is.
TEST(TextUtf8Test, DecodingReplacesEachByteOfAMalformedSequence) {
    // U+FFFD, the replacement character.
    constexpr char32_t R = 0xFFFD;
    struct Case {
        const char* text;
        std::vector<char32_t> codePoints;
    };
    // The first row is well formed; in each later row every byte of the bad sequence becomes one
    // R, so "\xE4\xB8!" gives R, R and then '!' read as it is.
    const Case cases[] = {
        {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", {U'a', 0xE9, 0x4E2D, 0x1F600}},
        {"\xC3", {R}},                              // cut short at the end
        {"\xE4\xB8!", {R, R, U'!'}},                // cut short before text
        {"\xC0\xAF", {R, R}},                       // overlong
        {"\xED\xA0\x80", {R, R, R}},                // a surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},         // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}},  // no lead byte
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.text), c.codePoints) << c.text;
}

// Width is the sum of advances rounded up and height the font's line height: "中文ab" at 14 is 2 x
// 14 + 2 x 7 = 42 wide and ceil(16.8) = 17 high.
TEST_F(TextTest, OneLineMeasurementTable) {
    struct Case {
        const char* text;
        UIFontRef font;
        CGSize expected;
    };
    const Case cases[] = {
        {"Hello", UIFont::systemFontOfSize(16), {40, 20}},      // 0.5 em each, ceil(1.2 em) high
        {"Hello", UIFont::boldSystemFontOfSize(16), {44, 20}},  // 0.55 em in bold
        {"abc", UIFont::boldSystemFontOfSize(16), {27, 20}},    // 26.4 rounded up
        {"中文标题", UIFont::systemFontOfSize(16), {64, 20}},   // 1 em each
        {"中文ab", UIFont::systemFontOfSize(14), {42, 17}},
        {"新闻 News", UIFont::boldSystemFontOfSize(18), {86, 22}},  // 2 x 18 + 5 x 9.9 = 85.5
        {"", UIFont::systemFontOfSize(16), {0, 0}},
        {"a b", UIFont::systemFontOfSize(17), {26, 21}},  // 25.5 rounded up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CGSize s = string_drawing::sizeWithFont(c.text, c.font);
        EXPECT_EQ(s, c.expected);
    }
    // A null font measures as zero instead of failing.
    EXPECT_EQ(string_drawing::sizeWithFont("x", nullptr), CGSizeZero);
    EXPECT_EQ(UIFont::systemFontOfSize(17)->lineHeight(), 21);
    EXPECT_EQ(UIFont::boldSystemFontOfSize(12)->lineHeight(), 15);
}

// Each row checks both the size sizeWithFont reports and the lines layout returns, under the same
// width and mode.
TEST_F(TextTest, WrappedMeasurementTable) {
    struct Case {
        const char* name;
        const char* text;
        CGSize constraint;
        NSLineBreakMode mode;
        std::vector<std::string> lines;
        CGSize size;
    };
    // System font 10: 5 points per ASCII character, 10 per CJK character, lines 12 high.
    const Case cases[] = {
        {"fits", "hello world foo", {60, 0}, NSLineBreakByWordWrapping, {"hello world", "foo"}, {55, 24}},
        {"word break", "hello world", {50, 0}, NSLineBreakByWordWrapping, {"hello", "world"}, {25, 24}},
        {"long word breaks inside", "abcdefghij", {20, 0}, NSLineBreakByWordWrapping, {"abcd", "efgh", "ij"}, {20, 36}},
        {"char wrap", "ab cdefgh", {20, 0}, NSLineBreakByCharWrapping, {"ab c", "defg", "h"}, {20, 36}},
        {"chinese", "中文换行测试", {25, 0}, NSLineBreakByWordWrapping, {"中文", "换行", "测试"}, {20, 36}},
        {"chinese then latin", "新闻abc def", {40, 0}, NSLineBreakByWordWrapping, {"新闻abc", "def"}, {35, 24}},
        {"line feeds", "a\nb\n\nc", {100, 0}, NSLineBreakByWordWrapping, {"a", "b", "", "c"}, {5, 48}},
        {"height keeps two lines, tail truncated",
         "one two three four",
         {40, 24},
         NSLineBreakByTruncatingTail,
         {"one two", "three…"},
         {35, 24}},
        {"height keeps two lines, word wrap cut",
         "one two three four",
         {40, 24},
         NSLineBreakByWordWrapping,
         {"one two", "three"},
         {35, 24}},
        {"height below one line keeps one", "one two", {40, 5}, NSLineBreakByClipping, {"one two"}, {35, 12}},
        // Closing punctuation never starts a line: the character before it goes along.
        {"full stop", "文字较长。", {40, 0}, NSLineBreakByWordWrapping, {"文字较", "长。"}, {30, 24}},
        {"full-width comma", "一二三，四五", {30, 0}, NSLineBreakByWordWrapping, {"一二", "三，四", "五"}, {30, 36}},
        {"after a latin word", "abcdef！", {30, 0}, NSLineBreakByWordWrapping, {"abcde", "f！"}, {25, 24}},
        // A zero-width space takes no room and lets the line break after it, as in a path.
        {"zero-width spaces",
         "/ab/\u200Bcd/\u200Bef",
         {30, 0},
         NSLineBreakByWordWrapping,
         {"/ab/\u200B", "cd/\u200Bef"},
         {25, 24}},
        // A number keeps the unit of measure after it; before a longer word it breaks as before.
        {"a number and its unit", "abc 2 GB", {30, 0}, NSLineBreakByWordWrapping, {"abc", "2 GB"}, {20, 24}},
        {"a number and its unit before a comma",
         "大小 2.5 MB，好",
         {50, 0},
         NSLineBreakByWordWrapping,
         {"大小", "2.5 MB，好"},
         {50, 24}},
        {"a number before a word", "abc 2 apples", {30, 0}, NSLineBreakByWordWrapping, {"abc 2", "apples"}, {30, 24}},
        // A file name wider than the line breaks in its stem; its extension keeps the stem's last
        // character. Digits after a dot are no extension.
        {"a file name's extension",
         "IMG_0001.HEIC",
         {40, 0},
         NSLineBreakByWordWrapping,
         {"IMG_000", "1.HEIC"},
         {35, 24}},
        {"an extension and its closing quote",
         "“IMG_0001.HEIC”",
         {50, 0},
         NSLineBreakByWordWrapping,
         {"“IMG_000", "1.HEIC”"},
         {45, 24}},
        {"a Chinese stem's extension",
         "照片照片.jpg",
         {50, 0},
         NSLineBreakByWordWrapping,
         {"照片照", "片.jpg"},
         {30, 24}},
        {"digits after a dot", "abcdefgh.1234", {40, 0}, NSLineBreakByWordWrapping, {"abcdefgh", ".1234"}, {40, 24}},
        // A word wider than the line breaks between its parts, after a hyphen, an underscore or a
        // dot, where the part after it fits a line; the extension's dot is no such place. A word
        // that fits goes to the next line whole, as any word does.
        {"a file name's hyphens",
         "c-camera-20mp-progressive.jpg",
         {80, 0},
         NSLineBreakByWordWrapping,
         {"c-camera-20mp-", "progressive.jpg"},
         {75, 24}},
        {"a file name's underscores",
         "IMG_20260101_080000.HEIC",
         {70, 0},
         NSLineBreakByWordWrapping,
         {"IMG_20260101_", "080000.HEIC"},
         {65, 24}},
        {"a dot in a file name's stem",
         "photo.2024.edited.jpg",
         {60, 0},
         NSLineBreakByWordWrapping,
         {"photo.2024.", "edited.jpg"},
         {55, 24}},
        {"an extension's dot", "abcdefgh.jpg", {45, 0}, NSLineBreakByWordWrapping, {"abcdefg", "h.jpg"}, {35, 24}},
        {"a hyphenated word that fits",
         "see well-known names",
         {50, 0},
         NSLineBreakByWordWrapping,
         {"see", "well-known", "names"},
         {50, 36}},
    };
    auto font = UIFont::systemFontOfSize(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The size is the widest kept line by the line height times the line count: "hello world"
        // at 11 x 5 = 55 and "foo" at 15 give {55, 24}.
        CGSize s = string_drawing::sizeWithFont(c.text, font, c.constraint, c.mode);
        EXPECT_EQ(s, c.size);
        // Turns the constraint height into a line limit for layout: 24 / 12 gives 2 lines, 5 / 12
        // gives 0 and is raised to 1, and height 0 gives 0, which layout reads as no limit (the
        // "fits" row gets two lines).
        int maxLines = c.constraint.height > 0 ? std::max(1, static_cast<int>(c.constraint.height / 12)) : 0;
        auto layout = TextMeasurer::shared().layout(c.text, *font, c.constraint.width, maxLines, c.mode);
        EXPECT_EQ(lineTexts(layout), c.lines);
    }
}

// At 60 points one line holds 12 ASCII characters, and "…" takes 10: tail keeps "Hello wond" (50)
// + "…" = 60, head keeps "…" + "rful world", and middle splits 5 + 5 characters around it.
TEST_F(TextTest, SingleLineTruncationModes) {
    auto font = UIFont::systemFontOfSize(10);
    const auto& m = TextMeasurer::shared();
    auto one = [&](NSLineBreakMode mode) { return m.layout("Hello wonderful world", *font, 60, 1, mode); };
    EXPECT_EQ(lineTexts(one(NSLineBreakByTruncatingTail)), (std::vector<std::string>{"Hello wond…"}));
    EXPECT_EQ(lineTexts(one(NSLineBreakByTruncatingHead)), (std::vector<std::string>{"…rful world"}));
    EXPECT_EQ(lineTexts(one(NSLineBreakByTruncatingMiddle)), (std::vector<std::string>{"Hello…world"}));
    // Word wrap with one line keeps only the words that fit and adds no ellipsis.
    EXPECT_EQ(lineTexts(one(NSLineBreakByWordWrapping)), (std::vector<std::string>{"Hello"}));
    auto clip = one(NSLineBreakByClipping);
    // Clipping keeps the whole text but reports a width no wider than the limit.
    EXPECT_EQ(lineTexts(clip), (std::vector<std::string>{"Hello wonderful world"}));
    EXPECT_EQ(clip.size.width, 60);  // clipped to the width
    EXPECT_TRUE(one(NSLineBreakByTruncatingTail).truncated);
    EXPECT_EQ(string_drawing::sizeWithFont("Hello wonderful world", font, 60, NSLineBreakByTruncatingTail),
              (CGSize{60, 12}));
    // Invalid UTF-8 measures as replacement characters instead of failing.
    EXPECT_EQ(string_drawing::sizeWithFont(std::string("a\xff"), font), (CGSize{15, 12}));
}

TEST_F(TextTest, OneLineTruncationTable) {
    // The texts each truncating mode gives, as they were before truncation measured in one pass.
    // System font 10: 5 points per ASCII character, 10 per CJK character and per "…"; bold 17:
    // 9.35 points per ASCII character (sums that are not exact in binary).
    struct Case {
        const char* text;
        bool bold;
        CGFloat width;
        int maxLines;
        std::vector<std::string> head, tail, middle;
    };
    // Named flags so each row reads as a font.
    const bool plain10 = false, bold17 = true;
    const Case cases[] = {
        {"Hello wonderful world", plain10, 3, 1, {"…"}, {"…"}, {"…"}},
        {"Hello wonderful world", plain10, 33, 1, {"…orld"}, {"Hell…"}, {"He…ld"}},
        {"Hello wonderful world", plain10, 60, 1, {"…rful world"}, {"Hello wond…"}, {"Hello…world"}},
        {"Hello wonderful world",
         plain10,
         95,
         1,
         {"…o wonderful world"},
         {"Hello wonderful w…"},
         {"Hello won…ul world"}},
        {"Hello wonderful world",
         plain10,
         60,
         2,
         {"Hello", "…rful world"},
         {"Hello", "wonderful…"},
         {"Hello", "wonde…world"}},
        {"新闻联播 Evening News 晚间", plain10, 33, 1, {"…晚间"}, {"新闻…"}, {"新…间"}},
        {"新闻联播 Evening News 晚间", plain10, 61, 1, {"…News 晚间"}, {"新闻联播 E…"}, {"新闻联…晚间"}},
        {"新闻联播 Evening News 晚间",
         plain10,
         60,
         2,
         {"新闻联播", "…News 晚间"},
         {"新闻联播", "Evening Ne…"},
         {"新闻联播", "Even…s 晚间"}},
        {"  lead and trail  ", plain10, 33, 1, {"…rail"}, {"  le…"}, {"  …il"}},
        {"  lead and trail  ", plain10, 60, 1, {"…and trail"}, {"  lead and…"}, {"  lea…trail"}},
        {"first line\nsecond line",
         plain10,
         0,
         1,
         {"…irst line second line"},
         {"first line second lin…"},
         {"first line …econd line"}},
        {"first line\nsecond line",
         plain10,
         95,
         1,
         {"…line second line"},
         {"first line second…"},
         {"first lin…ond line"}},
        {"x  \n  y z", plain10, 0, 1, {"…y z"}, {"x     y…"}, {"x   … y z"}},
        {"Hello wonderful world", bold17, 95, 1, {"…ul world"}, {"Hello wo…"}, {"Hell…orld"}},
        {"Hello wonderful world", bold17, 60, 1, {"…orld"}, {"Hell…"}, {"He…ld"}},
        {"  lead and trail  ", bold17, 33, 2, {"", "…l"}, {"", "l…"}, {"", "l…"}},
        {"中文标题很长很长的标题", plain10, 61, 1, {"…很长的标题"}, {"中文标题很…"}, {"中文标…标题"}},
        {"a b c d e f g h", plain10, 33, 1, {"…g h"}, {"a b…"}, {"a … h"}},
        {"a\nb", plain10, 100, 1, {"…b"}, {"a…"}, {"a…b"}},
    };
    // Each row is laid out in all three truncating modes with the same text, font, width and line
    // limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.bold ? ", bold 17" : ", plain 10") << ", width " << c.width
                                        << ", lines " << c.maxLines);
        // Bold 17 gives 0.55 x 17 = 9.35 points per ASCII character, whose sums are not exact in
        // binary, so these rows test cuts made close to the width.
        auto font = c.bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(10);
        const auto& m = TextMeasurer::shared();
        // Worked row: width 33 holds "…" (10) plus 4 ASCII characters (20) = 30, and a fifth would
        // make 35, so tail gives "Hell…"; with 2 lines the first line is word-wrapped whole and
        // only the last is truncated.
        EXPECT_EQ(lineTexts(m.layout(c.text, *font, c.width, c.maxLines, NSLineBreakByTruncatingHead)), c.head);
        EXPECT_EQ(lineTexts(m.layout(c.text, *font, c.width, c.maxLines, NSLineBreakByTruncatingTail)), c.tail);
        EXPECT_EQ(lineTexts(m.layout(c.text, *font, c.width, c.maxLines, NSLineBreakByTruncatingMiddle)), c.middle);
    }
}

TEST_F(TextTest, LongTextsTruncateInLinearWork) {
    // A long title between the ends of short ones: each mode keeps what it kept of the short
    // text, and the characters measured grow with the text, not with its square.
    struct Ends {
        const char* head;
        const char* tail;
        CGFloat width;
        const char *truncatedHead, *truncatedTail, *truncatedMiddle;
    } ends[] = {
        {"Hello wonderful ", "wonderful world", 60, "…rful world", "Hello wond…", "Hello…world"},
        {"新闻联播 Evening ", " News 晚间", 61, "…News 晚间", "新闻联播 E…", "新闻联…晚间"},
    };
    // The budget per filler character: 16 x 16000 = 256000 characters for the shorter text, far
    // below the roughly 128 million that re-measuring every prefix of 16000 characters would take.
    const size_t kMeasuredPerCharacter = 16;
    auto font = UIFont::systemFontOfSize(10);
    // Two lengths, each with a budget in proportion to it, so work that grows faster than the text
    // fails at one of them.
    for (size_t length : {16000u, 32000u}) {
        for (const char* filler : {"category title 分类标题 ", "x"}) {
            for (const auto& e : ends) {
                // Truncation keeps only the ends, so each mode must give the same text it gives
                // for the short head and tail alone, however long the filler between them.
                std::string text = e.head + repeated(filler, length) + e.tail;
                const struct {
                    NSLineBreakMode mode;
                    const char* expected;
                } modes[] = {{NSLineBreakByTruncatingHead, e.truncatedHead},
                             {NSLineBreakByTruncatingTail, e.truncatedTail},
                             {NSLineBreakByTruncatingMiddle, e.truncatedMiddle}};
                for (const auto& m : modes) {
                    SCOPED_TRACE(testing::Message()
                                 << length << " characters of \"" << filler << "\", mode " << m.mode);
                    // A fresh counter for each mode, so the budget holds for one layout; the inner
                    // measurer is the deterministic one, not the shared one.
                    CountingMeasurer counting(TextMeasurer::makeDeterministic(), kMeasuredPerCharacter * length);
                    TextLayout layout;
                    // ASSERT_NO_THROW turns a budget overrun into a test failure rather than an
                    // exception leaving the test.
                    ASSERT_NO_THROW(layout = counting.layout(text, *font, e.width, 1, m.mode));
                    EXPECT_EQ(lineTexts(layout), std::vector<std::string>{m.expected});
                }
            }
        }
    }
    // Real glyph widths too: the cut found from summed advances is checked against the
    // measured line, within the same linear work.
    std::string title = repeated("category title 分类标题 ", 16000);
    // Pango widths are not fixed, so the kept line is only checked to fit 120 points and to be
    // wider than 90, that is, not cut far short of the width.
    for (auto mode : {NSLineBreakByTruncatingHead, NSLineBreakByTruncatingTail, NSLineBreakByTruncatingMiddle}) {
        SCOPED_TRACE(testing::Message() << "pango, mode " << mode);
        CountingMeasurer counting(TextMeasurer::makePango(), kMeasuredPerCharacter * 16000);
        TextLayout layout;
        ASSERT_NO_THROW(layout = counting.layout(title, *font, 120, 1, mode));
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_LE(layout.lines[0].width, 120);
        EXPECT_GT(layout.lines[0].width, 90);
    }
}

TEST_F(TextTest, PangoMeasurerCanBeSwappedIn) {
    // Swaps the shared measurer, so sizeWithFont and lineHeight below use Pango's glyph widths.
    TextMeasurer::setShared(TextMeasurer::makePango());
    auto font = UIFont::systemFontOfSize(16);
    CGSize latin = string_drawing::sizeWithFont("Hello", font);
    CGSize chinese = string_drawing::sizeWithFont("中文", font);
    EXPECT_GT(latin.width, 20);
    EXPECT_LT(latin.width, 80);
    // Two CJK glyphs at 16 points come to about 32, within 3.
    EXPECT_NEAR(chinese.width, 32, 3);  // CJK glyphs are one em wide
    EXPECT_GE(font->lineHeight(), 16);
    // Passing null restores the deterministic measurer, as its name shows, so later tests see
    // fixed widths again.
    TextMeasurer::setShared(nullptr);
    EXPECT_EQ(TextMeasurer::shared().name(), "deterministic");
}

TEST_F(TextTest, PangoPlacesTheGlyphsOfARunWhereItMeasuredThem) {
    // Real glyph widths: a label's ink ends where its measured line ends (no glyph squeezed or
    // spaced out to a width of its own), and wrapped lines keep within the width.
    TextMeasurer::setShared(TextMeasurer::makePango());
    const struct {
        const char* text;
        UIFontRef font;
    } cases[] = {{"Comment", UIFont::boldSystemFontOfSize(16)},
                 {"City Management", UIFont::boldSystemFontOfSize(18)},
                 {"视频 c1-1 的介绍", UIFont::systemFontOfSize(14)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = UILabel::create(CGRectMake(0, 0, 300, 40));
        label->setFont(c.font);
        label->setText(c.text);
        label->setTextColor(UIColor::blackColor());
        label->setBackgroundColor(UIColor::whiteColor());
        const CGFloat measured = label->sizeThatFits(CGSizeMake(300, 40)).width;
        // Rendered at scale 2, so pixel columns are halved to get points.
        auto image = Snapshot::render(*label, 2);
        ASSERT_TRUE(image);
        int inkRight = 0;
        // Scans every pixel of the black-on-white image; a red channel below 128 counts as ink,
        // and inkRight ends one past the rightmost inked column.
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                if (image->pixelAt(x, y).r < 128) inkRight = std::max(inkRight, x + 1);
        // The ink's right edge must fall within 2.5 points of the measured width.
        EXPECT_NEAR(inkRight / 2.0, measured, 2.5);
    }
    const auto& m = TextMeasurer::shared();
    auto font = UIFont::systemFontOfSize(15);
    // Mixed Chinese and English wrapped at 120 points with no line limit, expected to need more
    // than two lines.
    auto layout = m.layout("路口积水很深，行人只能绕行。Water on the road, take the bridge instead.", *font, 120, 0,
                           NSLineBreakByWordWrapping);
    ASSERT_GT(layout.lines.size(), 2u);
    for (const auto& line : layout.lines) {
        // Half a point of slack over the width for Pango's fractional advances.
        EXPECT_LE(line.width, 120.5) << line.text;
        // rfind with start 0 returns 0 only when the line begins with "，", which the
        // closing-punctuation rule forbids.
        EXPECT_NE(line.text.rfind("，", 0), 0u) << "a line starts with a comma";
    }
    TextMeasurer::setShared(nullptr);
}

// "hello world foo bar" is 19 x 5 = 95 points wide at size 10, so it fits one line at width 100
// and needs more at 50.
TEST_F(TextTest, LabelTextRects) {
    auto label = UILabel::create(CGRectMake(0, 0, 100, 100));
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("hello world foo bar");
    struct Case {
        const char* name;
        CGRect bounds;
        int lines;
        CGRect expected;
    };
    const Case cases[] = {
        {"unlimited lines, fits one", CGRectMake(0, 0, 100, 100), 0, CGRectMake(0, 0, 95, 12)},
        {"one line truncated", CGRectMake(0, 0, 50, 100), 1, CGRectMake(0, 0, 50, 12)},
        {"two lines", CGRectMake(0, 0, 50, 100), 2, CGRectMake(0, 0, 50, 24)},
        {"lines from the height", CGRectMake(0, 0, 50, 30), 0, CGRectMake(0, 0, 50, 24)},
        {"origin follows the bounds", CGRectMake(5, 7, 100, 20), 1, CGRectMake(5, 7, 95, 12)},
        {"height smaller than a line", CGRectMake(0, 0, 100, 4), 0, CGRectMake(0, 0, 95, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bounds height of 30 allows 30 / 12 = 2 lines, giving 24, while a height of 4 still
        // keeps one 12-point line taller than the bounds.
        CGRect r = label->textRectForBounds(c.bounds, c.lines);
        expectRect(r, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height);
    }
    // Eleven CJK characters at width 45 fit 4 per line (40), so they take 3 lines: 40 by 36.
    label->setText("这是一个很长的中文标题");
    expectRect(label->textRectForBounds(CGRectMake(0, 0, 45, 100), 0), 0, 0, 40, 36);
    // Empty text gives a zero size at the bounds' origin.
    label->setText("");
    expectRect(label->textRectForBounds(CGRectMake(3, 3, 45, 100), 0), 3, 3, 0, 0);
}

TEST_F(TextTest, LabelDefaultsAndSizeToFit) {
    auto label = UILabel::create(CGRectMake(10, 10, 0, 0));
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_EQ(label->font()->pointSize(), 17);
    label->setText("Hello");
    // At the default 17 points "Hello" is 5 x 8.5 = 42.5, rounded up to 43, and the line is
    // ceil(20.4) = 21 high.
    label->sizeToFit();
    expectRect(label->frame(), 10, 10, 43, 21);  // 42.5 rounded up
    label->setNumberOfLines(0);
    label->setFont(UIFont::systemFontOfSize(10));
    label->setText("hello world");
    // With unlimited lines and width 30, "hello" (25) and "world" (25) go on two lines: 25 by 24.
    expectRect({{0, 0}, label->sizeThatFits({30, 0})}, 0, 0, 25, 24);
    EXPECT_EQ(label->displayedText(), "hello world");
}

TEST_F(TextTest, ButtonSizesToImageTitleAndInsets) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setImage(blankImage(30, 20), UIControlStateNormal);
    button->sizeToFit();
    expectRect(button->frame(), 0, 0, 30, 20);
    // The size is the image and title side by side: 30 + 17 = 47 wide and the taller of 20 and 18
    // high.
    button->setTitle("OK", UIControlStateNormal);  // bold 15: 16.5 -> 17 wide, 18 high
    EXPECT_EQ(button->sizeThatFits(CGSizeZero), (CGSize{47, 20}));
    // Insets of 2 top, 3 left, 4 bottom and 5 right add 8 to the width (55) and 6 to the height
    // (26).
    button->setContentEdgeInsets(UIEdgeInsetsMake(2, 3, 4, 5));
    EXPECT_EQ(button->sizeThatFits(CGSizeZero), (CGSize{55, 26}));
    button->setContentEdgeInsets(UIEdgeInsetsZero);
    // With an 80 by 40 background the size is the background's rather than the 47 by 20 content.
    button->setBackgroundImage(blankImage(80, 40), UIControlStateNormal);
    EXPECT_EQ(button->sizeThatFits(CGSizeZero), (CGSize{80, 40}));
    // A background image alone sizes the button.
    auto bgOnly = UIButton::buttonWithType(UIButtonTypeCustom);
    // The stretchable caps leave the 44 by 30 size as it was.
    bgOnly->setBackgroundImage(blankImage(44, 30)->stretchableImageWithLeftCapWidth(22, 15), UIControlStateNormal);
    bgOnly->sizeToFit();
    expectRect(bgOnly->frame(), 0, 0, 44, 30);
}

TEST_F(TextTest, ButtonLaysOutImageAndTitleSideBySide) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 100, 40));
    button->setImage(blankImage(30, 20), UIControlStateNormal);
    button->setTitle("OK", UIControlStateNormal);
    // Centred: image and title take 30 + 17 = 47 of 100, so the image starts at (100 - 47) / 2 =
    // 26.5 and the title at 26.5 + 30 = 56.5; vertically the image sits at (40 - 20) / 2 = 10 and
    // the title at (40 - 18) / 2 = 11.
    button->layoutIfNeeded();
    expectRect(button->imageView()->frame(), 26.5, 10, 30, 20);
    expectRect(button->titleLabel()->frame(), 56.5, 11, 17, 18);
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 4, 0, 0));
    // Left-aligned, the image starts at 0 and the title at 30 plus the 4-point left title inset,
    // 34.
    button->layoutIfNeeded();
    expectRect(button->imageView()->frame(), 0, 10, 30, 20);
    expectRect(button->titleLabel()->frame(), 34, 11, 17, 18);
}

TEST_F(TextTest, ButtonStateValuesFallBackToNormal) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTitle("Play", UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    // No title is set for highlighted, so it falls back to the normal one.
    EXPECT_EQ(button->titleForState(UIControlStateHighlighted), "Play");
    button->setHighlighted(true);
    // Highlighted has its own color, so the label takes it once the button is highlighted.
    EXPECT_TRUE(sameColor(button->titleLabel()->textColor(), UIColor::whiteColor()));
    button->setTitle("Pause", UIControlStateHighlighted);
    EXPECT_EQ(button->currentTitle(), "Pause");
    // The label's text follows the current state's title and goes back to the normal one when the
    // highlight ends.
    EXPECT_EQ(button->titleLabel()->text(), "Pause");
    button->setHighlighted(false);
    EXPECT_EQ(button->titleLabel()->text(), "Play");
    // Clearing the normal title makes titleForState return nullopt, while currentTitle gives an
    // empty string.
    button->setTitle(std::nullopt, UIControlStateNormal);
    EXPECT_EQ(button->titleForState(UIControlStateNormal), std::nullopt);
    EXPECT_EQ(button->currentTitle(), "");
}
