#pragma once
// The text of a page made fit for the HTML engine: valid UTF-8 (other bytes become U+FFFD),
// no NUL bytes (which would end it early), and elements nested no deeper than the platform's
// browser engines allow: deeper elements give way to their content, as a phone's parser
// does, so that a page of thousands of nested elements parses and lays out in reasonable
// time (a first pass over the markup keeps even the parser from seeing them). Tables
// nested past kMaximumTableDepth give way to their content too: the engine lays out each
// level of nested tables several times over, so their cost grows exponentially.
#include <string>

namespace platform::ui::web_page_text {

inline constexpr int kMaximumElementDepth = 512;
inline constexpr int kMaximumTableDepth = 8;

// Runs the HTML parser over deep pages: call it on the deep-stack worker (DeepStack.h).
std::string prepare(const std::string& html);

struct Nesting {
    int elements = 0;  // the deepest element (html = 1)
    int tables = 0;    // the most tables inside one another
};
// How deep a page nests as the HTML parser builds it.
Nesting nestingOf(const std::string& html);

}  // namespace platform::ui::web_page_text
