#pragma once
// The text of a page made fit for the HTML engine: valid UTF-8 (other bytes become U+FFFD),
// no NUL bytes (which would end it early), and elements nested no deeper than the platform's
// browser engines allow: deeper elements give way to their content, as a phone's parser
// does, so that a page of thousands of nested elements parses and lays out in reasonable
// time (a first pass over the markup keeps even the parser from seeing them). Tables
// nested past kMaximumTableDepth give way to their content too: the engine lays out each
// level of nested tables several times over, so their cost grows exponentially.
//
// Cell spans are held as HTML parsers hold them, on any element (a style sheet can make any
// element a cell): colspan to 1..kMaximumColspan, rowspan to 0..kMaximumRowspan, a value
// that is no number to 1. A rowspan of 0 is written as what it means, the rows to the end of
// its row group: the engine does not count them, and draws past its own memory on a 0. The
// engine keeps every table as a full grid, a cell for each row and column, so a few bytes of
// spans or rows could ask it for gigabytes: once the grids of a page's tables would pass
// kMaximumTableCells cells, the tables that do give way to their content.
#include <optional>
#include <string>

namespace platform::ui::web_page_text {

inline constexpr int kMaximumElementDepth = 512;
inline constexpr int kMaximumTableDepth = 8;
inline constexpr int kMaximumColspan = 1000;
inline constexpr int kMaximumRowspan = 65534;
// At most about 20 MB of the engine's memory for a page.
inline constexpr long long kMaximumTableCells = 100000;

// Runs the HTML parser over deep pages: call it on the deep-stack worker (DeepStack.h).
std::string prepare(const std::string& html);

struct Nesting {
    int elements = 0;  // the deepest element (html = 1)
    int tables = 0;    // the most tables inside one another
};
// How deep a page nests as the HTML parser builds it.
Nesting nestingOf(const std::string& html);

// The cells of all the grids the engine makes for a page's tables (rows x widest row, spans
// held to their limits), as the HTML parser builds it.
long long tableCellsOf(const std::string& html);

// The content of the first element whose id is `id`, written out as a script's innerHTML reads
// it (text escaped, attributes as written); none when the page has no such element. Runs the
// HTML parser: call it on the deep-stack worker.
std::optional<std::string> innerHTMLOfElementWithId(const std::string& html, const std::string& id);

}  // namespace platform::ui::web_page_text
