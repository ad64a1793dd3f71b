#pragma once
// Request parameters of a URL request: the query of a "GET" or "DELETE", the form body of any
// other method.
#include <optional>
#include <string_view>
#include <vector>

#include "src/sns/sharing/oauth/OAuth1RequestParameter.h"
#include "src/sns/sharing/plumbing/MutableURLRequest.h"

namespace sns::sharing::oauth {

// The pairs of a form-encoded text ("a=1&b=2") in order, name and value percent-decoded as
// UTF-8. Only the first "=" of an item separates (later parts are dropped); an item without
// "=" is a name with the empty value; empty items are skipped; a part whose escapes do not
// decode is kept as it stands.
std::vector<OAuth1RequestParameter> decodedFormParameters(std::string_view text);

// The pairs of an application/x-www-form-urlencoded text as a signature reads them: "+" is a
// blank, escapes decode to bytes, and an item splits at its first "=" only, so a value keeps
// any later "="; an item without "=" is a name with the empty value; empty items are skipped;
// a part whose escapes do not decode is kept as it stands.
std::vector<OAuth1RequestParameter> formEncodedParameters(std::string_view text);
// Whether the request's "Content-Type" is application/x-www-form-urlencoded (any spelling,
// parameters such as a charset allowed after it).
bool hasFormEncodedBody(const MutableURLRequest& request);

// The query ("GET", "DELETE") or the body read as ASCII text (other methods), split into
// parameters; empty when that text is missing, empty or not ASCII.
std::optional<std::vector<OAuth1RequestParameter>> parameters(const MutableURLRequest& request);
// The encoded pairs joined with "&": the query of a "GET" or "DELETE" (replacing any query),
// else the body, with "Content-Length" and "Content-Type" "application/x-www-form-urlencoded".
void setParameters(MutableURLRequest& request, const std::vector<OAuth1RequestParameter>& parameters);

}  // namespace sns::sharing::oauth
