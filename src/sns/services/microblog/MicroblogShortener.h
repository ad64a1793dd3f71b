#pragma once
// How a microblog sharer shortens a link before it composes the status: the GET address of the
// shortening request, and the short link its reply names. A sharer whose shortener has no
// address (not configured) puts the link in as it is.
//
// SinaShortURLShortener is the provider's short-URL service most microblogs use:
// "<base>/short_url/shorten.json?source=<key>&url_long=<escaped link>", the base and key from
// the configuration ("sinaWeiboShortURLBase", "sinaWeiboConsumerKey"); its reply is a list
// whose first entry has "url_short" (or such a list under "urls", as the provider answers
// today).
#include <optional>
#include <string>

#include "platform/network/Url.h"

namespace sns::services {

// The link's text percent-unescaped once, or as it is where that does not decode; empty
// without a link.
std::string unescapedLink(const std::optional<platform::net::Url>& link);

class MicroblogShortener {
public:
    virtual ~MicroblogShortener() = default;
    // The request that shortens the link; none when the service is not set up.
    virtual std::optional<platform::net::Url> requestURL(const std::optional<platform::net::Url>& link) const = 0;
    // The short link of a reply (its UTF-8 text, none when it was not text); none when the
    // reply names none.
    virtual std::optional<std::string> shortLink(const std::optional<std::string>& reply) const = 0;
};

// BitlyShortener is the link-shortening service Twitter and Plurk use:
// "<base>/v3/shorten?login=<login>&apikey=<key>&longUrl=<escaped link>&format=txt", the base,
// login and key from the configuration ("bitLyURL", "bitLyLogin", "bitLyKey"); not set up when
// the login or the key is empty, or when the base would carry the key in the clear beyond this
// machine. Its reply is the short link as text; "ALREADY_A_BITLY_LINK" (kBitlyAlreadyShort)
// says the link was short already. Either is answered, trimmed of line breaks; any other
// reply names none.
inline constexpr const char* kBitlyAlreadyShort = "ALREADY_A_BITLY_LINK";

class BitlyShortener final : public MicroblogShortener {
public:
    std::optional<platform::net::Url> requestURL(const std::optional<platform::net::Url>& link) const override;
    std::optional<std::string> shortLink(const std::optional<std::string>& reply) const override;
    // The link to post for an answer: the short link, or, when it was short already or there
    // is none, the long link unescaped (unescapedLink).
    static std::string linkToPost(const std::optional<std::string>& shortLink,
                                  const std::optional<platform::net::Url>& longLink);
};

class SinaShortURLShortener final : public MicroblogShortener {
public:
    std::optional<platform::net::Url> requestURL(const std::optional<platform::net::Url>& link) const override;
    std::optional<std::string> shortLink(const std::optional<std::string>& reply) const override;
};

}  // namespace sns::services
