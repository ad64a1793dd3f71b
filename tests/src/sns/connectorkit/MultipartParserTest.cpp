// The loopback peers' multipart readers: what the strict one refuses and the tolerant one
// reads, the parts each finds, and the boundary taken from a Content-Type value.
#include "tests/support/MultipartParser.h"

#include <gtest/gtest.h>

namespace {

using tvapp::test::MultipartPart;
using tvapp::test::MultipartReading;
using tvapp::test::parseMultipart;

// "name[=file]:content" for each part joined by "|", or "(refused)".
std::string multipartPartsText(const std::optional<std::vector<MultipartPart>>& parts) {
    // A refusal shows as "(refused)". A body that is read always yields at least one part, as the
    // "closed with no part" row shows.
    if (!parts) return "(refused)";
    std::string text;
    for (const MultipartPart& part : *parts) {
        if (!text.empty()) text += '|';
        // "=file" is added only when the part has a file name, and an empty content still ends
        // with ":".
        text += part.name + (part.fileName ? "=" + *part.fileName : "") + ":" + part.content;
    }
    return text;
}

TEST(MultipartParserTest, StrictRefusesWhatTheTolerantReaderTakes) {
    // Both readers refuse the following: a part without a name, a disposition other than
    // form-data, a part cut short, a body with no delimiter, and a body closed with no parts. Only
    // the strict reader refuses these: blanks around "=", an unquoted file name, a missing closing
    // "--", text before the first delimiter, and text after the closing. Header names match
    // without regard to case. Boundary text inside a line, as in "--Bx", stays part of the
    // content.
    const struct {
        const char* name;
        std::string_view body;
        const char* strict;
        const char* tolerant;
    } cases[] = {
        {"standard",
         "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B\r\n"
         "content-disposition: form-data; name=\"f\"; filename=\"x.jpg\"\r\nContent-Type: image/jpg\r\n\r\n"
         "\r\n--B--\r\n",
         "a:1|f=x.jpg:", "a:1|f=x.jpg:"},
        {"blanks around =", "--B\r\nContent-Disposition: form-data; name = \"k\"\r\n\r\nv\r\n--B--\r\n", "(refused)",
         "k:v"},
        {"unquoted file name", "--B\r\nContent-Disposition: form-data; name=\"u\";filename=no.jpg\r\n\r\nv\r\n--B--",
         "(refused)", "u=no.jpg:v"},
        {"no closing dashes", "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--B\r\n", "(refused)",
         "k:v"},
        {"text before the first delimiter",
         "\r\n--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--B--\r\n", "(refused)", "k:v"},
        {"content holding the boundary text", "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\n--Bx\r\n--B--",
         "k:--Bx", "k:--Bx"},
        {"a part without a name", "--B\r\nContent-Disposition: form-data; filename=\"f\"\r\n\r\nv\r\n--B--\r\n",
         "(refused)", "(refused)"},
        {"not form data", "--B\r\nContent-Disposition: attachment; name=\"k\"\r\n\r\nv\r\n--B--\r\n", "(refused)",
         "(refused)"},
        {"a part cut short", "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv", "(refused)", "(refused)"},
        {"no delimiter", "k=v", "(refused)", "(refused)"},
        {"closed with no part", "--B--\r\n", "(refused)", "(refused)"},
        {"text after the closing", "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\nv\r\n--B--junk",
         "(refused)", "k:v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(multipartPartsText(parseMultipart(c.body, "B", MultipartReading::Strict)), c.strict);
        EXPECT_EQ(multipartPartsText(parseMultipart(c.body, "B", MultipartReading::Tolerant)), c.tolerant);
    }
}

// The boundary parameter is found among other parameters and extra blanks, and its name matches
// without regard to case. Surrounding quotes are removed, and without the parameter the result is
// empty.
TEST(MultipartParserTest, TakesTheBoundaryFromTheContentType) {
    const struct {
        std::string_view contentType;
        const char* boundary;
    } cases[] = {
        {"multipart/form-data; boundary=0xPtKtFaMjSsUcF", "0xPtKtFaMjSsUcF"},
        {"multipart/form-data;  charset=utf-8; boundary=0xPtKtFaMjSsUcF", "0xPtKtFaMjSsUcF"},
        {"multipart/form-data; Boundary=\"a b\"", "a b"},
        {"multipart/form-data", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tvapp::test::multipartBoundaryOf(c.contentType), c.boundary) << c.contentType;
}

}  // namespace
