#pragma once
// Certificates made at test time (EC P-256, once per process): a test CA, a server certificate
// it signed for 127.0.0.1, "localhost" and "bucket.localhost" (a storage bucket's virtual host:
// OpenSSL matches no wildcard under "localhost"), a self-signed server certificate, an expired
// one, and a client identity signed by the CA.
#include <string>

namespace tvapp::test {

struct TlsKeyPair {
    std::string certPem;
    std::string keyPem;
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
