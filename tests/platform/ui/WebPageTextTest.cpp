// Pages held to the nesting limits before layout.
#include "platform/ui/WebPageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/DeepStack.h"

using namespace platform::ui;

namespace {

// Concatenates n copies of s; n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Both prepare and nestingOf run inside DeepStack::run, which gives them a larger stack than a
// normal thread has, as its own test below shows with about 10 MB, for pages up to 100,000
// elements deep.
TEST(WebPageText, DeepPagesAreHeldToTheLimitsAndKeepTheirContent) {
    struct Case {
        const char* name;
        std::string html;
        const char* content;
    } cases[] = {
        {"nested divs", repeat("<div class=\"a&b\">", 10000) + "deep &amp; <b>bold</b>" + repeat("</div>", 10000),
         "deep &amp; bold"},
        {"nested spans, never closed", repeat("<span>", 3000) + "inner", "inner"},
        {"100,000 unclosed divs", repeat("<div>", 100000) + "bottom", "bottom"},
        {"deep formatting with attributes",
         repeat("<b title='>'><i class=\"x\">", 20000) + "styled" + repeat("</i></b>", 20000), "styled"},
        {"nested tables", repeat("<table><tr><td>", 40) + "cell", "cell"},
        {"tables inside deep divs", repeat("<div>", 600) + repeat("<table><tr><td>", 10) + "x", "x"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // The output, not the input, is measured, so the limits are checked on what would reach
        // layout.
        DeepStack::run([&] { out = web_page_text::prepare(c.html); });
        web_page_text::Nesting n;
        DeepStack::run([&] { n = web_page_text::nestingOf(out); });
        EXPECT_LE(n.elements, web_page_text::kMaximumElementDepth);
        EXPECT_LE(n.tables, web_page_text::kMaximumTableDepth);
        // The innermost text must survive the cut. For nested divs the expected text keeps '&amp;'
        // but loses the <b> tags, so formatting below the limit goes while its text stays.
        EXPECT_NE(out.find(c.content), std::string::npos);
    }
}

// Pages within the limits must come out byte for byte as they went in.
TEST(WebPageText, PagesWithinTheLimitsPassAsTheyAre) {
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        {"an article", "<html><head><title>t</title><script>if (a < b) x();</script></head><body><p>text"},
        {"tables at the limit", repeat("<table><tr><td>", web_page_text::kMaximumTableDepth) + "cell"},
        {"many siblings", repeat("<p>para</p>", 5000)},
        {"paragraphs and items never closed", "<ul>" + repeat("<li><p>item", 3000) + "</ul>"},
        {"table cells never closed", "<table>" + repeat("<tr><td>a<td>b", 3000) + "</table>"},
        {"markup inside scripts and comments",
         "<script>" + repeat("<div>", 2000) + "</script><!--" + repeat("<div>", 2000) + "--><p>after"},
        {"divs at the limit", repeat("<div>", web_page_text::kMaximumElementDepth - 3)},  // html, body, and 509 divs
        {"a table with ordinary spans", "<table><tr><td colspan=\"2\" rowspan=\"3\">a</td><td rowspan=1>b</table>"},
        {"the cell budget in one table",
         "<table><tr><td colspan=100 rowspan=1000>a" + repeat("<tr>", 999) + "</table>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        DeepStack::run([&] { out = web_page_text::prepare(c.html); });
        // Equality means no rewriting at all: unclosed tags, quoting and tag case all stay as
        // written.
        EXPECT_EQ(out, c.html);
    }
}

TEST(WebPageText, SpansAndTableGridsAreHeldToTheLimits) {
    // The engine keeps each table as a full grid of rows x columns: spans and rows are held so
    // that a page cannot ask it for more than the cell budget.
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"the 56-byte page",
         "<table><tr><td colspan=\"2147483647\">x</td></tr></table>",
         {"colspan=\"1000\"", "x"},
         {"2147483647"}},
        {"rowspan past its limit", "<table><tr><td rowspan=\"2147483647\">x<td>y</table>", {"rowspan=\"65534\""}, {}},
        {"rowspan 0: to the end of its row group",
         "<table><thead><tr><td rowspan=0>h<tr><td>i</thead><tr><td>a<td rowspan=0>b<tr><td>c<tr><td>d</table>"
         "<div rowspan=0>e</div>",
         {"<td rowspan=\"2\">h", "<td rowspan=\"3\">b", "<div rowspan=\"1\">e"},
         {"rowspan=\"0\""}},
        {"spans written oddly",
         "<TABLE><TR><TD COLSPAN=\" +5000px\" ROWSPAN=-3>a<td colspan=&#50;000 rowspan=0>b<td colspan=0>c<td "
         "colspan=x>d</TABLE>",
         {"colspan=\"1000\" rowspan=\"1\">a", "colspan=\"1000\" rowspan=\"1\">b", "colspan=\"1\">c", "colspan=\"1\">d"},
         {"5000", "2000", "-3"}},
        {"a span on an element a style sheet makes a cell",
         "<div style=\"display:table\"><div style=\"display:table-cell\" colspan=\"100000\">x</div></div>",
         {"colspan=\"1000\""},
         {"100000"}},
        {"wide cells over many rows",
         "<table><tr>" + repeat("<td colspan=1000>a", 256) + repeat("<tr><td>b", 256),
         {"a", "b"},
         {}},
        {"a thousand cells over a thousand rows",
         "<table><tr>" + repeat("<td>a", 1000) + repeat("<tr><td>b", 1000),
         {"a", "b"},
         {}},
        {"a small table before a giant one keeps its grid",
         "<table><tr><td>small</table><table><tr>" + repeat("<td colspan=1000>a", 200) + repeat("<tr>", 200),
         {"<table><tbody><tr><td>small</td></tr></tbody></table>", "a"},
         {"colspan"}},
    };
    // A rowspan of 0 becomes the number of rows left in its row group: 'h' in a two-row thead gets
    // 2, 'b' with two rows after it gets 3, and the div outside any table gets 1.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        DeepStack::run([&] { out = web_page_text::prepare(c.html); });
        // Every case's output, whatever it held before, must fit kMaximumTableCells when counted
        // as full grids.
        EXPECT_LE(web_page_text::tableCellsOf(out), web_page_text::kMaximumTableCells);
        // Spans that are too large, negative, zero or not numbers become bounded values such as
        // colspan="1000" or colspan="1", and the original numbers must be gone.
        for (const auto& text : c.present) EXPECT_NE(out.find(text), std::string::npos) << text;
        for (const auto& text : c.absent) EXPECT_EQ(out.find(text), std::string::npos) << text;
    }
}

TEST(WebPageText, TextBecomesValidUtf8WithoutNulBytes) {
    // A NUL byte and a broken sequence each become U+FFFD, encoded EF BF BD. In "x\xC3\x28y" only
    // the lead byte is replaced, and 0x28 is kept as '('.
    EXPECT_EQ(web_page_text::prepare(std::string("a\0b", 3)),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(web_page_text::prepare("x\xC3\x28y"), "x\xEF\xBF\xBD(y");
    // Valid multibyte UTF-8 passes unchanged.
    EXPECT_EQ(web_page_text::prepare("好"), "好");
}

TEST(WebPageText, RawTextAndAttributesSurviveTheRewrite) {
    // Deep enough to be rewritten: script text stays as it is, attribute values stay quoted,
    // and a script past the limit goes whole rather than showing as text or markup.
    std::string html = "<script>if (a < b && c) {}</script><img alt='say \"hi\" & go'>" + repeat("<div>", 600) +
                       "<script>document.write('<b>x</b>')</script><style>p { color: red }</style>end";
    std::string out;
    // Six hundred divs push the second script and the style past the limit, so the page is
    // rewritten.
    DeepStack::run([&] { out = web_page_text::prepare(html); });
    // The first script's text stays exactly as written, '<' and '&&' included.
    EXPECT_NE(out.find("<script>if (a < b && c) {}</script>"), std::string::npos);
    // The single-quoted attribute comes out double-quoted, with its quotes and ampersand escaped.
    EXPECT_NE(out.find("alt=\"say &quot;hi&quot; &amp; go\""), std::string::npos);
    EXPECT_EQ(out.find("document.write"), std::string::npos);
    EXPECT_EQ(out.find("color: red"), std::string::npos);
    EXPECT_NE(out.find("end"), std::string::npos);
}

TEST(DeepStack, RunsWorkToItsEndAndPassesItsExceptionsOn) {
    int depth = 0;
    // Each level holds a 512-byte volatile array, so 20,001 frames need over 10 MB; writing and
    // reading pad[0] keeps the array in place, and pad[0] * 0 leaves depth equal to n.
    std::function<void(int)> recurse = [&](int n) {
        volatile char pad[512];
        pad[0] = static_cast<char>(n);
        depth = n + pad[0] * 0;
        if (n < 20000) recurse(n + 1);
    };
    DeepStack::run([&] { recurse(0); });  // ~10 MB of stack: more than a normal thread has
    EXPECT_EQ(depth, 20000);
    int inner = 0;
    DeepStack::run([&] { DeepStack::run([&] { inner = 1; }); });  // a nested call runs inline
    EXPECT_EQ(inner, 1);
    // An exception thrown inside the work comes out of run in the caller.
    EXPECT_THROW(DeepStack::run([] { throw std::runtime_error("boom"); }), std::runtime_error);
    DeepStack::run([&] { inner = 2; });  // the worker lives on
    EXPECT_EQ(inner, 2);
}

}  // namespace
