#include "src/sns/sharing/oauth/URLAdditions.h"

namespace sns::sharing::oauth {

std::string URLStringWithoutQuery(const platform::net::Url& url) {
    const std::string& text = url.absoluteString();
    return text.substr(0, text.find('?'));
}

}  // namespace sns::sharing::oauth
