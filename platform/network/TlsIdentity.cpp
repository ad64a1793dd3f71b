/*
 * Loads a client identity from DER PKCS#12 data with OpenSSL and keeps its key, certificate and
 * chain in owning handles. pkcs12For seals them again into new PKCS#12 blobs, each extended by
 * extra PEM certificates and cached per list of extras. Only fromPkcs12 builds an identity, and
 * the passphrase it accepted seals every later blob. A separate, process-wide part keeps added
 * trust anchors as PEM text and appends them to the first system CA bundle file that can be read.
 */
#include "platform/network/TlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <map>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Handle.h"
#include "platform/foundation/Mutex.h"
#include "platform/network/NetErrors.h"

namespace platform::net {

// The deleters have external linkage: Impl's fields name handle types over them, and a class
// field of a type with internal linkage is refused when this file is part of a unity batch.
void tlsIdentityFreeCertificateStack(STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); }
void tlsIdentityFreeOpenSslBytes(unsigned char* bytes) { OPENSSL_free(bytes); }

namespace {

using KeyHandle = UniqueHandle<EVP_PKEY, EVP_PKEY_free>;
using CertificateHandle = UniqueHandle<X509, X509_free>;
using CertificateStackHandle = UniqueHandle<STACK_OF(X509), tlsIdentityFreeCertificateStack>;
using Pkcs12Handle = UniqueHandle<PKCS12, PKCS12_free>;
using BioHandle = UniqueHandle<BIO, BIO_free>;
using OpenSslBytes = UniqueHandle<unsigned char, tlsIdentityFreeOpenSslBytes>;

// BIO_new_mem_buf reads the view's bytes in place, so they must outlive the returned BIO.
BioHandle memoryBio(std::string_view bytes) {
    return BioHandle(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

}  // namespace

// `blobs` maps the extra PEM certificates, each followed by "\n--\n", to the blob built for them.
// The mutex lets concurrent const calls of pkcs12For share the cache.
struct TlsIdentity::Impl {
    KeyHandle key;
    CertificateHandle cert;
    CertificateStackHandle chain;
    mutable Mutex mutex;
    mutable std::map<std::string, std::string> blobs GUARDED_BY(mutex);  // extras joined -> PKCS#12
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
    Pkcs12Handle p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
    if (!p12) return fail();
    // Plain new because the constructor is private and make_shared cannot reach it.
    std::shared_ptr<TlsIdentity> id(new TlsIdentity());
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int ok = PKCS12_parse(p12.get(), passphrase.reveal().c_str(), &key, &cert, &chain);
    Impl& impl = *id->impl_;
    // The handles take whatever PKCS12_parse produced before anything is checked, so a partial
    // result is freed along with `id` on failure.
    impl.key.reset(key);
    impl.cert.reset(cert);
    impl.chain.reset(chain);
    // X509_check_private_key returns 1 only when the key belongs to the certificate, so a file
    // whose key and certificate do not match is refused.
    if (!ok || !impl.key || !impl.cert || X509_check_private_key(impl.cert.get(), impl.key.get()) != 1) return fail();
    // Kept so that pkcs12For can seal its blobs with the same passphrase.
    id->passphrase_ = passphrase;
    return id;
}

std::string TlsIdentity::subject() const {
    char buf[512];
    X509_NAME_oneline(X509_get_subject_name(impl_->cert.get()), buf, sizeof buf);
    return buf;
}

std::string TlsIdentity::description() const { return "<SecIdentity " + subject() + ">"; }

std::string TlsIdentity::pkcs12For(const std::vector<std::string>& extraPem) const {
    std::string keyText;
    // The order of `extraPem` matters: ["a", "b"] gives "a\n--\nb\n--\n", and ["b", "a"] gives a
    // different key.
    for (const auto& pem : extraPem) keyText += pem + "\n--\n";
    // The lock is held through the whole build, so two threads asking for the same extras build
    // the blob once.
    MutexLock lock(impl_->mutex);
    auto it = impl_->blobs.find(keyText);
    if (it != impl_->blobs.end()) return it->second;

    CertificateStackHandle ca(sk_X509_new_null());
    if (!ca) return {};
    if (impl_->chain)
        for (int i = 0; i < sk_X509_num(impl_->chain.get()); ++i) {
            X509* c = sk_X509_value(impl_->chain.get(), i);
            // The extra reference belongs to `ca`, whose pop_free releases it. The identity's own
            // chain keeps its count. If the push fails, `reference` drops the count again.
            X509_up_ref(c);
            CertificateHandle reference(c);
            if (sk_X509_push(ca.get(), reference.get()) != 0) static_cast<void>(reference.release());
        }
    for (const auto& pem : extraPem) {
        BioHandle bio = memoryBio(pem);
        // Reads each certificate in the PEM text until none is left. The last, failing read leaves
        // an entry on OpenSSL's error queue, which is cleared below.
        while (bio) {
            CertificateHandle c(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
            if (!c) break;
            // The stack owns a certificate once pushed.
            if (sk_X509_push(ca.get(), c.get()) != 0) static_cast<void>(c.release());
        }
    }
    ERR_clear_error();
    // The zeros ask OpenSSL for its default encryption, iteration counts and key type.
    Pkcs12Handle p12(PKCS12_create(passphrase_.reveal().c_str(), nullptr, impl_->key.get(), impl_->cert.get(), ca.get(),
                                   0, 0, 0, 0, 0));
    std::string out;
    if (p12) {
        unsigned char* raw = nullptr;
        // With `raw` null, i2d_PKCS12 allocates the output, which OpenSslBytes then frees with
        // OPENSSL_free.
        const int len = i2d_PKCS12(p12.get(), &raw);
        OpenSslBytes bytes(raw);
        if (len > 0) out.assign(reinterpret_cast<char*>(bytes.get()), static_cast<size_t>(len));
    }
    // The result is stored even when it is empty.
    impl_->blobs[keyText] = out;
    return out;
}

namespace {

Mutex g_trustMutex;
std::vector<std::string> g_anchors GUARDED_BY(g_trustMutex);

// Tries the bundle paths in order; the first file read wins, and "" means none could be read.
std::string systemBundle() {
    static const char* kPaths[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                   "/etc/ssl/cert.pem"};
    std::string text;
    for (const char* p : kPaths)
        if (FileUtil::readFile(p, text)) return text;
    return {};
}

}  // namespace

// The text must start with a PEM certificate that parses. Anchors are compared as whole text, so
// the same PEM added twice is kept once and still reports true.
bool TlsTrust::addTrustedCertificatePem(std::string_view pem) {
    BioHandle bio = memoryBio(pem);
    CertificateHandle c(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    ERR_clear_error();
    if (!c) return false;
    MutexLock lock(g_trustMutex);
    for (const auto& a : g_anchors)
        if (a == pem) return true;
    g_anchors.emplace_back(pem);
    return true;
}

void TlsTrust::removeAllAddedCertificates() {
    MutexLock lock(g_trustMutex);
    g_anchors.clear();
}

std::string TlsTrust::caBundle() {
    MutexLock lock(g_trustMutex);
    if (g_anchors.empty()) return {};
    // Read once, on the first call made while anchors exist, and kept for the life of the process.
    static const std::string system = systemBundle();
    std::string out = system;
    for (const auto& a : g_anchors) {
        // Adds a newline when needed so an anchor never runs onto the end of the previous block.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += a;
    }
    return out;
}

}  // namespace platform::net
