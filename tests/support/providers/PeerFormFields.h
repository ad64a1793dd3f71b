#pragma once
// The "name=value&..." pieces of a query or a form body as a peer reads them: "%XX" decoded,
// "+" read as a blank, a piece without "=" taken as a name with an empty value; a later repeat
// of a name replaces the earlier value. Written for the peers, apart from the code under test.
#include <map>
#include <string>
#include <string_view>

namespace tvapp::test {

using PeerFields = std::map<std::string, std::string>;

std::string peerFormDecode(std::string_view text);
PeerFields peerFormFields(std::string_view text);

}  // namespace tvapp::test
