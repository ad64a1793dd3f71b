/*
 * Request handlers for HttpTestServer that challenge for Basic, Digest or NTLM credentials,
 * answering 401, or 407 as a proxy, until a request carries the expected ones. Each handler is a
 * lambda over copied settings and keeps nothing between requests: the Digest nonce is fixed, and
 * the NTLM step is read from the message type inside each token. Local helpers wrap OpenSSL's
 * Base64 block functions and read or write the little-endian NTLM fields.
 */
#include "tests/support/AuthTestHandlers.h"

#include <cstdint>
#include <map>
#include <utility>

#include <openssl/evp.h>

#include "platform/crypto/Digest.h"

namespace tvapp::test {

namespace {

std::string b64(const std::string& s) {
    // Four characters per started group of three bytes, plus the NUL the encoder writes: 5 bytes
    // give 4*((5+2)/3)+1 = 9, cut back to the 8 characters returned.
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> unb64(const std::string& s) {
    // The block decoder takes only whole groups of four characters, so anything else is refused
    // here instead of being passed on.
    if (s.empty() || s.size() % 4 != 0) return std::nullopt;
    std::string out(s.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0) return std::nullopt;
    // The decoder counts each '=' as a zero byte, so they are taken off again: "YWI=" decodes to 3
    // bytes, less 1 pad, leaving 2.
    size_t pad = (s.end()[-1] == '=') + (s.end()[-2] == '=');
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

// name=value and name="value" pairs after the scheme.
std::map<std::string, std::string> digestParams(const std::string& v) {
    std::map<std::string, std::string> p;
    // Parsing starts at the first space, which skips the scheme; a name given twice keeps its last
    // value.
    size_t i = v.find(' ');
    while (i != std::string::npos && i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == ',')) ++i;
        size_t eq = v.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = v.substr(i, eq - i), value;
        i = eq + 1;
        if (i < v.size() && v[i] == '"') {
            size_t end = v.find('"', i + 1);
            value = v.substr(i + 1, end - i - 1);
            i = end == std::string::npos ? end : end + 1;
        } else {
            // An unquoted value runs to the next comma, or to the end, where i becomes npos and
            // the loop stops.
            size_t end = v.find(',', i);
            value = v.substr(i, end == std::string::npos ? end : end - i);
            i = end;
        }
        p[name] = value;
    }
    return p;
}

uint32_t le32(const std::string& m, size_t at) {
    uint32_t v = 0;
    // Byte at+3 goes in first and ends highest, so bytes 03 00 00 00 read as 3; callers must have
    // four bytes from `at`.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(m[at + static_cast<size_t>(i)]);
    return v;
}

// A length/offset pair of an NTLM message, decoded as UTF-16LE (ASCII) or as bytes.
std::optional<std::string> securityBuffer(const std::string& m, size_t at, bool unicode) {
    if (m.size() < at + 8) return std::nullopt;
    // Only the low 16 bits are the length; the upper two bytes hold a maximum length, ignored
    // here.
    const uint32_t len = le32(m, at) & 0xffff;
    const uint32_t off = le32(m, at + 4);
    if (off > m.size() || len > m.size() - off) return std::nullopt;
    std::string raw = m.substr(off, len);
    if (!unicode) return raw;
    std::string out;
    // Keeps the low byte of each UTF-16LE unit, which is the whole character only for ASCII; an
    // odd last byte is dropped.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) out += raw[i];
    return out;
}

std::string challengeMessage() {
    std::string m("NTLMSSP\0", 8);
    auto put32 = [&m](uint32_t v) {
        for (int i = 0; i < 4; ++i) m += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put32(2);                                                 // message type
    put32(0);                                                 // target name: empty ...
    // The header is 48 bytes (signature, type, two 8-byte buffer fields, flags, challenge,
    // reserved), so offset 48 is just past it and both empty buffers stay in range.
    put32(48);                                                // ... at the end of the header
    put32(0x00000001 | 0x00000200);                           // unicode, NTLM
    m += std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8);  // server challenge
    m += std::string(8, '\0');                                // reserved
    put32(0);                                                 // target information: none
    put32(48);
    return m;
}

// Whether a Digest "uri" names the request-target received: the same text, or the path and
// query of an absolute target (what a client sends to a proxy for plain http).
bool namesTarget(const std::string& uri, const TestRequest& r) {
    if (uri == r.target) return true;
    if (r.target.rfind("http://", 0) != 0) return false;
    const size_t pathStart = r.target.find('/', 7);
    return pathStart != std::string::npos && uri == r.target.substr(pathStart);
}

TestResponse ask(bool proxy, const std::string& value) {
    return TestResponse::text("no", proxy ? 407 : 401).header(proxy ? "Proxy-Authenticate" : "WWW-Authenticate", value);
}

}  // namespace

std::string basicAuthorization(const std::string& user, const std::string& password) {
    return "Basic " + b64(user + ":" + password);
}

HttpTestServer::Handler basicAuthHandler(std::string user, std::string password, std::string realm, bool proxy) {
    return [user, password, realm, proxy](const TestRequest& r) {
        if (r.header(proxy ? "Proxy-Authorization" : "Authorization") == basicAuthorization(user, password))
            return TestResponse::text("secret");
        return ask(proxy, "Basic realm=\"" + realm + "\"");
    };
}

HttpTestServer::Handler digestAuthHandler(std::string user, std::string password, bool proxy) {
    return [user = std::move(user), password = std::move(password), proxy](const TestRequest& r) {
        const std::string nonce = "n0nce", realm = "dig";
        auto auth = r.header(proxy ? "Proxy-Authorization" : "Authorization");
        if (auth && auth->rfind("Digest ", 0) == 0) {
            std::map<std::string, std::string> p = digestParams(*auth);
            const std::string ha1 = platform::crypto::md5Hex(user + ":" + realm + ":" + password);
            const std::string ha2 = platform::crypto::md5Hex(r.method + ":" + p["uri"]);
            // The qop "auth" form: MD5 of HA1, nonce, nc, cnonce, the literal "auth" and HA2,
            // joined by colons; nc is taken as the client sent it, not counted here.
            const std::string expected =
                platform::crypto::md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":auth:" + ha2);
            if (p["username"] == user && namesTarget(p["uri"], r) && p["response"] == expected)
                return TestResponse::text("digested");
        }
        return ask(proxy, "Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\", qop=\"auth\"");
    };
}

std::optional<NtlmIdentity> parseNtlmAuthenticate(const std::string& base64) {
    auto bytes = unb64(base64);
    // At least 64 bytes are needed so that the flags at offset 60 can be read; type 3 is the
    // authenticate message.
    if (!bytes || bytes->size() < 64 || bytes->compare(0, 8, std::string("NTLMSSP\0", 8)) != 0 || le32(*bytes, 8) != 3)
        return std::nullopt;
    // Bit 0 of the flags selects UTF-16LE names; the domain field sits at offset 28 and the user
    // field at 36.
    const bool unicode = le32(*bytes, 60) & 1;
    auto domain = securityBuffer(*bytes, 28, unicode);
    auto user = securityBuffer(*bytes, 36, unicode);
    if (!domain || !user) return std::nullopt;
    return NtlmIdentity{*domain, *user};
}

HttpTestServer::Handler ntlmAuthHandler(std::string domain, std::string user, bool proxy) {
    return [domain, user, proxy](const TestRequest& r) {
        auto auth = r.header(proxy ? "Proxy-Authorization" : "Authorization");
        if (!auth || auth->rfind("NTLM ", 0) != 0) return ask(proxy, "NTLM");
        const std::string token = auth->substr(5);
        auto bytes = unb64(token);
        // A negotiate message (type 1) gets the challenge; the 12-byte check lets the type at
        // offset 8 be read. Anything else is taken as an authenticate message, where only the
        // names are compared.
        if (bytes && bytes->size() >= 12 && le32(*bytes, 8) == 1) return ask(proxy, "NTLM " + b64(challengeMessage()));
        auto who = parseNtlmAuthenticate(token);
        if (who && who->domain == domain && who->user == user)
            return TestResponse::text("ntlm " + who->domain + "\\" + who->user);
        return ask(proxy, "NTLM");
    };
}

}  // namespace tvapp::test
