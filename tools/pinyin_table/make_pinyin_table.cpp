// Writes the first-letter table of the ideographs U+4E00 to U+9FA6: one byte per character,
// the lower-case initial of its Mandarin reading, or 0 where ICU gives none.
//
//   make_pinyin_table OUT_FILE
//
// Readings come from ICU's Han-Latin transform with the accents taken off; the table is
// checked in, so ICU versions only matter when it is made again.
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr UChar32 kFirst = 0x4E00;
constexpr UChar32 kLast = 0x9FA6;

char initialOf(icu::Transliterator& toLatin, UChar32 c) {
    icu::UnicodeString text(c);
    toLatin.transliterate(text);
    if (text.isEmpty()) return 0;
    const UChar32 first = text.char32At(0);
    if (first >= 'A' && first <= 'Z') return static_cast<char>(first - 'A' + 'a');
    if (first >= 'a' && first <= 'z') return static_cast<char>(first);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_FILE\n", argv[0]);
        return 2;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toLatin(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "no Han-Latin transform: %s\n", u_errorName(status));
        return 1;
    }
    std::string table;
    for (UChar32 c = kFirst; c <= kLast; ++c) {
        char letter = initialOf(*toLatin, c);
        // Mandarin syllables never start with i, u or v: such output is not a reading.
        if (letter == 'i' || letter == 'u' || letter == 'v') letter = 0;
        table.push_back(letter);
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(table.data(), 1, table.size(), out) == table.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
