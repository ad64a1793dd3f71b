#pragma once
// URL values (RFC 3986): parsing, parts, relative resolution and percent escapes. The text of a
// URL is kept exactly as given (no case folding or re-encoding), because hosts and paths can
// carry case-sensitive data such as Base64.
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

class Url {
public:
    // URLWithString: empty when the text is not a valid URL reference (characters outside the
    // URL character set, a bad percent escape, a bad port or a malformed host).
    static std::optional<Url> parse(std::string_view text);
    // URLWithString:relativeToURL: resolved at once to an absolute URL (RFC 3986 section 5.2).
    static std::optional<Url> parse(std::string_view text, const Url& base);
    // fileURLWithPath: for an absolute path; the path is percent-escaped as needed.
    static Url fileUrl(std::string_view absolutePath);

    // The reference resolved against this URL; empty when `reference` is not valid.
    std::optional<Url> resolve(std::string_view reference) const;

    // The full text: exactly as parsed, or as composed by resolution.
    const std::string& absoluteString() const noexcept { return text_; }
    bool isAbsolute() const noexcept { return scheme_.has_value(); }

    // Parts as written (not decoded), empty when the part is absent.
    const std::optional<std::string>& scheme() const noexcept { return scheme_; }
    bool hasAuthority() const noexcept { return hasAuthority_; }
    const std::optional<std::string>& encodedUser() const noexcept { return user_; }
    const std::optional<std::string>& encodedPassword() const noexcept { return password_; }
    // The host as written; an IPv6 literal without its brackets.
    const std::optional<std::string>& encodedHost() const noexcept { return host_; }
    // Present only when the text gives one ("http://a:/" has none).
    const std::optional<int>& port() const noexcept { return port_; }
    const std::string& encodedPath() const noexcept { return path_; }
    const std::optional<std::string>& query() const noexcept { return query_; }
    const std::optional<std::string>& fragment() const noexcept { return fragment_; }

    // Decoded parts, as the platform answers them.
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::optional<std::string> host() const;
    // The decoded path without a trailing "/" (except the root itself); "" when there is none.
    std::string path() const;
    std::string lastPathComponent() const;
    // Text after the last "." of the last path component; "" when there is none.
    std::string pathExtension() const;
    // Path with query ("/a/b?x=1"), "/" when the path is empty: what a request line carries.
    std::string pathAndQuery() const;
    // The lower-cased scheme, "" when absent.
    std::string schemeLower() const;
    bool isFileUrl() const { return schemeLower() == "file"; }

    bool operator==(const Url& o) const noexcept { return text_ == o.text_; }
    bool operator!=(const Url& o) const noexcept { return text_ != o.text_; }

private:
    Url() = default;
    static std::optional<Url> compose(const std::optional<std::string>& scheme,
                                      const std::optional<std::string>& authority, const std::string& path,
                                      const std::optional<std::string>& query,
                                      const std::optional<std::string>& fragment);

    std::string text_;
    std::optional<std::string> scheme_;
    bool hasAuthority_ = false;
    std::optional<std::string> authority_;
    std::optional<std::string> user_, password_, host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_, fragment_;
};

// CFURLCreateStringByAddingPercentEscapes with UTF-8: escapes every byte that is not legal in
// a URL (anything but letters, digits and !$&'()*+,-./:;=?@_~%#[]), every byte of
// `extraToEscape`, but never a byte of `leaveUnescaped`.
std::string addPercentEscapes(std::string_view text, std::string_view extraToEscape = {},
                              std::string_view leaveUnescaped = {});
// CFURLCreateStringByReplacingPercentEscapes with UTF-8: decodes every escape except those
// that decode to a byte of `leaveEscaped`. Empty when an escape is malformed or the result is
// not valid UTF-8.
std::optional<std::string> replacePercentEscapes(std::string_view text, std::string_view leaveEscaped = {});
// Decoding of every escape as bytes (no UTF-8 check); empty when an escape is malformed.
std::optional<std::string> percentDecodeBytes(std::string_view text);
// A host as an authority writes it: an IPv6 literal (it holds a colon) in brackets.
std::string authorityHost(const std::string& host);

}  // namespace platform::net
