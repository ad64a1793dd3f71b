#include "platform/network/TlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <map>
#include <mutex>

#include "platform/foundation/FileUtil.h"
#include "platform/network/NetErrors.h"

namespace platform::net {

struct TlsIdentity::Impl {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    mutable std::mutex mutex;
    mutable std::map<std::string, std::string> blobs;  // extras joined -> PKCS#12

    ~Impl() {
        EVP_PKEY_free(key);
        X509_free(cert);
        sk_X509_pop_free(chain, X509_free);
    }
};

TlsIdentity::TlsIdentity() : impl_(std::make_unique<Impl>()) {}
TlsIdentity::~TlsIdentity() = default;

TlsIdentityRef TlsIdentity::fromPkcs12(std::string_view der, const Secret& passphrase, ErrorRef* error) {
    auto fail = [&]() -> TlsIdentityRef {
        ERR_clear_error();
        if (error) *error = sslError(kSslBadCert);
        return nullptr;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
    if (!p12) return fail();
    std::shared_ptr<TlsIdentity> id(new TlsIdentity());
    int ok = PKCS12_parse(p12, passphrase.reveal().c_str(), &id->impl_->key, &id->impl_->cert, &id->impl_->chain);
    PKCS12_free(p12);
    if (!ok || !id->impl_->key || !id->impl_->cert || X509_check_private_key(id->impl_->cert, id->impl_->key) != 1)
        return fail();
    id->passphrase_ = passphrase;
    return id;
}

std::string TlsIdentity::subject() const {
    char buf[512];
    X509_NAME_oneline(X509_get_subject_name(impl_->cert), buf, sizeof buf);
    return buf;
}

std::string TlsIdentity::description() const { return "<SecIdentity " + subject() + ">"; }

std::string TlsIdentity::pkcs12For(const std::vector<std::string>& extraPem) const {
    std::string keyText;
    for (const auto& pem : extraPem) keyText += pem + "\n--\n";
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->blobs.find(keyText);
    if (it != impl_->blobs.end()) return it->second;

    STACK_OF(X509)* ca = sk_X509_new_null();
    if (impl_->chain)
        for (int i = 0; i < sk_X509_num(impl_->chain); ++i) {
            X509* c = sk_X509_value(impl_->chain, i);
            X509_up_ref(c);
            sk_X509_push(ca, c);
        }
    for (const auto& pem : extraPem) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        while (X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) sk_X509_push(ca, c);
        BIO_free(bio);
    }
    ERR_clear_error();
    PKCS12* p12 = PKCS12_create(passphrase_.reveal().c_str(), nullptr, impl_->key, impl_->cert, ca, 0, 0, 0, 0, 0);
    sk_X509_pop_free(ca, X509_free);
    std::string out;
    if (p12) {
        unsigned char* buf = nullptr;
        int len = i2d_PKCS12(p12, &buf);
        if (len > 0) out.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
        OPENSSL_free(buf);
        PKCS12_free(p12);
    }
    impl_->blobs[keyText] = out;
    return out;
}

namespace {

std::mutex g_trustMutex;
std::vector<std::string> g_anchors;

std::string systemBundle() {
    static const char* kPaths[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                   "/etc/ssl/cert.pem"};
    std::string text;
    for (const char* p : kPaths)
        if (FileUtil::readFile(p, text)) return text;
    return {};
}

}  // namespace

bool TlsTrust::addTrustedCertificatePem(std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* c = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ERR_clear_error();
    if (!c) return false;
    X509_free(c);
    std::lock_guard<std::mutex> lock(g_trustMutex);
    for (const auto& a : g_anchors)
        if (a == pem) return true;
    g_anchors.emplace_back(pem);
    return true;
}

void TlsTrust::removeAllAddedCertificates() {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    g_anchors.clear();
}

std::string TlsTrust::caBundle() {
    std::lock_guard<std::mutex> lock(g_trustMutex);
    if (g_anchors.empty()) return {};
    static const std::string system = systemBundle();
    std::string out = system;
    for (const auto& a : g_anchors) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += a;
    }
    return out;
}

}  // namespace platform::net
