#pragma once
// The pairs of a query or an "application/x-www-form-urlencoded" body as a peer reads them:
// names and values percent-decoded, "+" a blank; a repeated name keeps its last value, a bad
// escape stays as it was sent.
#include <map>
#include <string>
#include <string_view>

namespace tvapp::test {

std::map<std::string, std::string> peerFormValues(std::string_view text);

}  // namespace tvapp::test
