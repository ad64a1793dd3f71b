/*
 * Splits a multipart/form-data body into its parts. parseMultipart walks the body from one
 * delimiter to the next and asks multipartAfterDelimiter whether another part, the end, or a
 * mismatch follows. For each part it cuts the header block at the first blank line and the content
 * at the next CRLF plus delimiter. readMultipartHeaders, with readMultipartDisposition and
 * multipartParameter under it, then fills in the part's name and file name. The MultipartReading
 * value is passed down through every step and sets how much leeway each step allows.
 * multipartBoundaryOf reads the boundary parameter of a Content-Type value with the tolerant
 * rules.
 */
#include "tools/httpserver/MultipartParser.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tvapp::test {

namespace {

constexpr std::string_view kMultipartCrLf = "\r\n";

// Removes only blanks and tabs at both ends. Strict reading also uses it as a test: a text that
// changes when trimmed had blanks.
std::string_view multipartTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Compares ASCII letters without case. The four-iterator std::equal also returns false when the
// lengths differ, so "form-data" never matches a longer word.
bool multipartSameWord(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// One "key=value" parameter of a header value; absent when it breaks the reading's rules.
std::optional<std::pair<std::string, std::string>> multipartParameter(std::string_view text, MultipartReading reading) {
    const bool strict = reading == MultipartReading::Strict;
    // Splits at the first "=", so name="a=b" keeps "a=b" as its value.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view key = text.substr(0, equals);
    std::string_view value = text.substr(equals + 1);
    // The caller has already trimmed the whole item, so this only catches blanks next to "=". In
    // strict reading, name = "a" is refused, while tolerant reading trims the blanks and goes on.
    if (strict && (multipartTrimmed(key) != key || multipartTrimmed(value) != value)) return std::nullopt;
    key = multipartTrimmed(key);
    value = multipartTrimmed(value);
    // Removes one pair of enclosing quotes, and a lone quote character is left as it is. Strict
    // reading refuses any value that is not quoted, such as name=a.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    else if (strict) return std::nullopt;
    // An empty key, as in ="a", is refused in both readings.
    if (key.empty()) return std::nullopt;
    return std::pair{std::string(key), std::string(value)};
}

// Name and file name from the value of the part's "Content-Disposition" header.
bool readMultipartDisposition(std::string_view value, MultipartReading reading, MultipartPart& part) {
    // The first piece before ";" must be the disposition type. With no ";", firstEnd is the size,
    // the loop below never runs, and the header fails for lack of a name.
    const size_t firstEnd = std::min(value.find(';'), value.size());
    if (!multipartSameWord(multipartTrimmed(value.substr(0, firstEnd)), "form-data")) return false;
    bool named = false;
    // The <= bound makes the loop also read the empty piece after a trailing ";". That piece has
    // no "=", so form-data; name="a"; is refused.
    for (size_t start = firstEnd + 1; start <= value.size();) {
        const size_t end = std::min(value.find(';', start), value.size());
        const auto parameter = multipartParameter(multipartTrimmed(value.substr(start, end - start)), reading);
        start = end + 1;
        // One unreadable parameter fails the whole header. Keys other than name and filename are
        // read and then ignored, and a repeated name overwrites the earlier one.
        if (!parameter) return false;
        if (parameter->first == "name") {
            named = true;
            part.name = parameter->second;
        } else if (parameter->first == "filename") {
            part.fileName = parameter->second;
        }
    }
    return named;
}

// The part's header lines: each "Name: value"; the Content-Disposition one gives the names.
bool readMultipartHeaders(std::string_view headerText, MultipartReading reading, MultipartPart& part) {
    bool disposed = false;
    for (size_t start = 0; start < headerText.size();) {
        const size_t end = std::min(headerText.find(kMultipartCrLf, start), headerText.size());
        const std::string_view line = headerText.substr(start, end - start);
        start = end + kMultipartCrLf.size();
        const size_t colon = line.find(':');
        // A line with no colon, or one that starts with a colon, makes the part unreadable.
        // Headers other than Content-Disposition are kept only in headerText.
        if (colon == std::string_view::npos || colon == 0) return false;
        if (!multipartSameWord(line.substr(0, colon), "Content-Disposition")) continue;
        // A second Content-Disposition line is refused even when it would parse.
        if (disposed || !readMultipartDisposition(line.substr(colon + 1), reading, part)) return false;
        disposed = true;
    }
    part.headerText = std::string(headerText);
    return disposed;
}

// After a delimiter: "\r\n" opens another part; "--" closes the body (strict: then at most
// "\r\n"); the tolerant reader also takes the body ending there, with or without "\r\n".
enum class MultipartAfterDelimiter { NextPart, Closed, Broken };

// "--" and "--\r\n" close the body in both readings, while "--junk" closes it only in tolerant
// reading. An empty rest closes in tolerant reading but is Broken in strict reading. A bare "\r\n"
// closes in tolerant reading but counts as NextPart in strict reading, and that part then fails
// for lack of a header end.
MultipartAfterDelimiter multipartAfterDelimiter(std::string_view rest, MultipartReading reading) {
    const bool strict = reading == MultipartReading::Strict;
    if (rest.starts_with("--")) {
        rest.remove_prefix(2);
        return rest.empty() || rest == kMultipartCrLf || !strict ? MultipartAfterDelimiter::Closed
                                                                 : MultipartAfterDelimiter::Broken;
    }
    if (!strict && (rest.empty() || rest == kMultipartCrLf)) return MultipartAfterDelimiter::Closed;
    return rest.starts_with(kMultipartCrLf) ? MultipartAfterDelimiter::NextPart : MultipartAfterDelimiter::Broken;
}

}  // namespace

std::optional<std::vector<MultipartPart>> parseMultipart(std::string_view body, std::string_view boundary,
                                                         MultipartReading reading) {
    // An empty boundary is refused before any search.
    if (boundary.empty()) return std::nullopt;
    const std::string delimiter = "--" + std::string(boundary);
    // Content ends at the CRLF that comes before the next delimiter, so that CRLF belongs to the
    // delimiter and never to the part's content.
    const std::string partEnd = "\r\n" + delimiter;
    size_t at = body.find(delimiter);
    // Strict reading needs the first delimiter at offset 0. Tolerant reading skips any preamble
    // before it.
    if (at == std::string_view::npos || (at != 0 && reading == MultipartReading::Strict)) return std::nullopt;
    std::vector<MultipartPart> parts;
    // With boundary b and the body "--b\r\nContent-Disposition: form-data;
    // name=\"a\"\r\n\r\nhi\r\n--b--", at becomes 3 (NextPart) and the content is "hi". at then
    // lands on the closing "--", and the loop returns one part.
    for (at += delimiter.size();;) {
        switch (multipartAfterDelimiter(body.substr(at), reading)) {
            // A body that closes before any part is refused rather than returned empty.
            case MultipartAfterDelimiter::Closed: return parts.empty() ? std::nullopt : std::optional(parts);
            case MultipartAfterDelimiter::Broken: return std::nullopt;
            case MultipartAfterDelimiter::NextPart: break;
        }
        // Skips the CRLF that multipartAfterDelimiter confirmed. The header block then runs up to
        // the first blank line.
        const size_t headStart = at + kMultipartCrLf.size();
        const size_t headEnd = body.find("\r\n\r\n", headStart);
        if (headEnd == std::string_view::npos) return std::nullopt;
        const size_t contentStart = headEnd + 4;
        // The content may hold any bytes except a CRLF followed by the delimiter, which is
        // searched for from the start of the content.
        const size_t contentEnd = body.find(partEnd, contentStart);
        if (contentEnd == std::string_view::npos) return std::nullopt;
        MultipartPart part;
        if (!readMultipartHeaders(body.substr(headStart, headEnd - headStart), reading, part)) return std::nullopt;
        part.content = std::string(body.substr(contentStart, contentEnd - contentStart));
        parts.push_back(std::move(part));
        at = contentEnd + partEnd.size();
    }
}

std::string multipartBoundaryOf(std::string_view contentType) {
    // Parameters begin after the first ";", and with none the loop never runs and the result is
    // empty. start always points at the ";" before a piece, which is why the piece is read with +1
    // and -1.
    for (size_t start = std::min(contentType.find(';'), contentType.size()); start < contentType.size();) {
        const size_t end = std::min(contentType.find(';', start + 1), contentType.size());
        const auto parameter = multipartParameter(multipartTrimmed(contentType.substr(start + 1, end - start - 1)),
                                                  MultipartReading::Tolerant);
        // The key is compared without case and read with tolerant rules, so "Boundary = abc" and
        // "boundary=\"abc\"" both give abc. The first boundary parameter wins.
        if (parameter && multipartSameWord(parameter->first, "boundary")) return parameter->second;
        start = end;
    }
    return {};
}

}  // namespace tvapp::test
