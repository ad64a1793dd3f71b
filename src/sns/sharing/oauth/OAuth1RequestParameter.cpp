/*
 * Percent-encodes a parameter's name and value with URLEncodedString and joins them into the
 * signature's "name=value" text.
 */
#include "src/sns/sharing/oauth/OAuth1RequestParameter.h"

#include "src/sns/sharing/oauth/StringAdditions.h"

namespace sns::sharing::oauth {

std::string OAuth1RequestParameter::URLEncodedName() const { return URLEncodedString(name_); }

std::string OAuth1RequestParameter::URLEncodedValue() const { return URLEncodedString(value_); }

std::string OAuth1RequestParameter::URLEncodedNameValuePair() const {
    return URLEncodedName() + "=" + URLEncodedValue();
}

}  // namespace sns::sharing::oauth
