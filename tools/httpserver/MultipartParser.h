#pragma once
// Readers of multipart/form-data bodies for loopback peers and the fixture backend. The strict
// reader takes only what RFC 7578 clients write: the body opens with the first delimiter, each
// part has a Content-Disposition "form-data" header whose parameters are written name="value"
// (quoted, no blanks around "="), and the body closes with "--boundary--". The tolerant reader
// also takes what some services' clients really send: blanks around "=", unquoted values, text
// before the first delimiter, and a body that ends at a delimiter without the closing "--".
// Both refuse a part without a name, or a body whose pieces do not line up.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvapp::test {

struct MultipartPart {
    std::string headerText;  // the part's header lines as sent
    std::string name;
    std::optional<std::string> fileName;
    std::string content;
};

enum class MultipartReading { Strict, Tolerant };

std::optional<std::vector<MultipartPart>> parseMultipart(std::string_view body, std::string_view boundary,
                                                         MultipartReading reading);

// The "boundary" parameter of a Content-Type value; empty when there is none.
std::string multipartBoundaryOf(std::string_view contentType);

}  // namespace tvapp::test
