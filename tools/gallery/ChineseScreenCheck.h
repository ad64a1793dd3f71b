#pragma once
// The gallery's language check: a screen of the Chinese application shows no English beyond
// names. It reads the texts drawn on screen (labels, buttons, field placeholders, text views,
// alerts and action sheets of every visible window; pages of web views are the peers' and what
// the viewer typed is theirs, both skipped) and reports each one holding a Latin word that is
// neither a name nor part of an address or an identifier.
#include <string>
#include <string_view>
#include <vector>

namespace tools::gallery {

// The English words of a text: runs of two or more Latin letters outside web and mail
// addresses, paths and file names, that are not names (services, brands, units).
std::vector<std::string> englishWordsIn(std::string_view text);

// One line per drawn text with English words ("  "<text>" (words)"); empty when none.
std::string englishOnScreen();

}  // namespace tools::gallery
