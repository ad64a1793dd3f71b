#pragma once
// Certificates made at test time (EC P-256, once per process): a test CA, a server certificate
// it signed for 127.0.0.1, "localhost" and each loopback peer's host name (OpenSSL matches no
// wildcard under "localhost", so the names are listed one by one), a self-signed server
// certificate, an expired one, and a client identity signed by the CA.
#include <array>
#include <string>
#include <string_view>

namespace tvapp::test {

struct TlsKeyPair {
    std::string certPem;
    std::string keyPem;
};

// The peers' virtual hosts (libcurl sends every "*.localhost" to loopback): a storage bucket,
// and one name for each outside service a connector's peer stands in for. A new peer adds its
// name here.
inline constexpr std::array<std::string_view, 16> kTlsPeerHostNames = {
    "bucket.localhost",     "notes.localhost",    "facebook.localhost", "flickr.localhost",
    "tencent.localhost",    "sina.localhost",     "twitter.localhost",  "linkedin.localhost",
    "foursquare.localhost", "vk.localhost",       "renren.localhost",   "reader.localhost",
    "instapaper.localhost", "pinboard.localhost", "pocket.localhost",   "tumblr.localhost",
};

class TlsTestCerts {
public:
    static const TlsTestCerts& shared();

    TlsKeyPair ca;
    TlsKeyPair server;      // signed by ca, valid now
    TlsKeyPair selfSigned;  // its own issuer
    TlsKeyPair expired;     // signed by ca, validity ended yesterday
    TlsKeyPair client;      // signed by ca, for client authentication

    // The client identity as PKCS#12 (DER) sealed with `passphrase`.
    std::string clientPkcs12(const std::string& passphrase) const;

private:
    TlsTestCerts();
};

}  // namespace tvapp::test
