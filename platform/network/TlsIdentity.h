#pragma once
// TLS material for HTTP streams: a client identity (private key, certificate and its chain)
// read from PKCS#12 data, and the process-wide extra trust anchors (the platform's "install a
// certificate as trusted" step). The private key and passphrase never leave this object in
// printable form.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Secret.h"

namespace platform::net {

class TlsIdentity;
using TlsIdentityRef = std::shared_ptr<const TlsIdentity>;

class TlsIdentity : public Object {
public:
    // SecPKCS12Import: null with `error` set (TLS domain, kSslBadCert) when the data is not
    // PKCS#12, the passphrase is wrong, or it holds no key with a matching certificate.
    static TlsIdentityRef fromPkcs12(std::string_view der, const Secret& passphrase, ErrorRef* error = nullptr);

    // Subject of the identity's certificate (one-line form), for display and tests.
    std::string subject() const;
    std::string className() const override { return "SecIdentity"; }
    std::string description() const override;

    // PKCS#12 blob for the TLS library: the identity with its own chain followed by `extraPem`
    // (PEM certificates, e.g. the stream's further certificates); sealed with `passphrase()`.
    // The same inputs give the same blob, so connections made with it can be shared.
    std::string pkcs12For(const std::vector<std::string>& extraPem) const;
    const Secret& passphrase() const noexcept { return passphrase_; }

    ~TlsIdentity() override;
    struct Impl;

private:
    TlsIdentity();
    std::unique_ptr<Impl> impl_;
    Secret passphrase_;
};

// Process-wide extra trust anchors used by every stream that validates certificates, on top of
// the system's CA bundle.
class TlsTrust {
public:
    // False when `pem` holds no certificate.
    static bool addTrustedCertificatePem(std::string_view pem);
    static void removeAllAddedCertificates();
    // The system bundle followed by the added anchors; empty when nothing was added (the
    // system bundle is then used as it is).
    static std::string caBundle();
};

}  // namespace platform::net
