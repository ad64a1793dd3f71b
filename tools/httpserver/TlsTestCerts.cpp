/*
 * Builds a set of test certificates at construction. It first makes a P-256 CA, then four leaf
 * certificates, each with a fresh key. Every certificate and key is kept only as a PEM string, so
 * no OpenSSL object outlives the constructor. makeCert sets validity, names and extensions and
 * signs each certificate, and addExt turns one textual extension value into an extension. shared()
 * builds the set once per process, and clientPkcs12 parses the client PEM strings again to package
 * them.
 */
#include "tools/httpserver/TlsTestCerts.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "platform/foundation/NoDestructor.h"

namespace tvapp::test {

namespace {

EVP_PKEY* newKey() {
    // Throws instead of returning null, so callers need no check.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("EC key generation failed");
    return key;
}

std::string keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // The key is written without a cipher, so the PEM key is unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The BIO owns the bytes that data points to, so they are copied before BIO_free.
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

std::string certPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

// The server certificate's subject alternative names: the loopback address and every name.
std::string tlsTestCertsServerNames() {
    std::string names = "IP:127.0.0.1,DNS:localhost";
    for (std::string_view host : kTlsPeerHostNames) names.append(",DNS:").append(host);
    return names;
}

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both set so that a "hash" subject key identifier can be computed.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("bad certificate extension");
    // X509_add_ext adds a copy, so the converted extension is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `cn`, signed by issuer/issuerKey (itself when null).
X509* makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long fromSeconds, long toSeconds,
               bool isCa, bool server, long serial) {
    X509* cert = X509_new();
    // The version value 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Validity is counted in seconds from now, so -kDay to 30*kDay runs from one day ago to thirty
    // days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), toSeconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("tvapp tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer, the certificate names itself as issuer and is signed with its own key below.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (isCa) {
        addExt(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExt(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        addExt(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExt(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        if (server) {
            addExt(cert, signer, NID_ext_key_usage, "serverAuth");
            addExt(cert, signer, NID_subject_alt_name, tlsTestCertsServerNames().c_str());
        } else {
            addExt(cert, signer, NID_ext_key_usage, "clientAuth");
        }
    }
    // Signs with SHA-256. The caller owns the returned certificate and must free it.
    if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("signing failed");
    return cert;
}

// Seconds in a day, 86400.
constexpr long kDay = 24 * 3600;

}  // namespace

TlsTestCerts::TlsTestCerts() {
    EVP_PKEY* caKey = newKey();
    // The CA takes serial 1 and the leaves take 2 to 5, so no two certificates share a serial.
    X509* caCert = makeCert(caKey, "tvapp test CA", nullptr, nullptr, -kDay, 30 * kDay, true, false, 1);
    ca = {certPem(caCert), keyPem(caKey)};

    // Each leaf gets a new key, and its certificate and key are freed as soon as their PEM copies
    // exist.
    auto leaf = [&](const char* cn, bool serverCert, long from, long to, long serial, bool self) {
        EVP_PKEY* k = newKey();
        X509* c = self ? makeCert(k, cn, nullptr, nullptr, from, to, false, serverCert, serial)
                       : makeCert(k, cn, caCert, caKey, from, to, false, serverCert, serial);
        TlsKeyPair p{certPem(c), keyPem(k)};
        X509_free(c);
        EVP_PKEY_free(k);
        return p;
    };
    server = leaf("127.0.0.1", true, -kDay, 30 * kDay, 2, false);
    selfSigned = leaf("127.0.0.1", true, -kDay, 30 * kDay, 3, true);
    // Valid from ten days ago until one day ago, so it has expired even though the CA that signed
    // it is valid.
    expired = leaf("127.0.0.1", true, -10 * kDay, -kDay, 4, false);
    client = leaf("tvapp test client", false, -kDay, 30 * kDay, 5, false);
    // The CA certificate and key are freed only after every leaf has been signed with them.
    X509_free(caCert);
    EVP_PKEY_free(caKey);
}

const TlsTestCerts& TlsTestCerts::shared() {
    // Built on the first call. The language makes this initialisation run once, even when several
    // threads make the first call together.
    static const platform::NoDestructor<TlsTestCerts> certs(std::in_place, [] { return TlsTestCerts(); });
    return *certs;
}

std::string TlsTestCerts::clientPkcs12(const std::string& passphrase) const {
    BIO* kb = BIO_new_mem_buf(client.keyPem.data(), static_cast<int>(client.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    BIO* cb = BIO_new_mem_buf(client.certPem.data(), static_cast<int>(client.certPem.size()));
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    // No extra CA certificates are added, and zero algorithm and iteration arguments let OpenSSL
    // choose its defaults. "client" is the friendly name.
    PKCS12* p12 = PKCS12_create(passphrase.c_str(), "client", key, cert, nullptr, 0, 0, 0, 0, 0);
    std::string out;
    unsigned char* buf = nullptr;
    int n = i2d_PKCS12(p12, &buf);
    // When encoding fails, the result is an empty string.
    if (n > 0) out.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    OPENSSL_free(buf);
    PKCS12_free(p12);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace tvapp::test
