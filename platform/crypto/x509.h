#pragma once

// X.509 certificates: made from a template as Go's x509.CreateCertificate makes them (the same
// extensions in the same order), read from DER and PEM, inspected and verified.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"
#include "platform/os/time.h"

struct x509_st;

namespace vorlane::crypto {

// Key usage bits, in RFC 5280's order (Go's x509.KeyUsage values).
enum KeyUsage : unsigned {
  kKeyUsageDigitalSignature = 1u << 0,
  kKeyUsageContentCommitment = 1u << 1,
  kKeyUsageKeyEncipherment = 1u << 2,
  kKeyUsageDataEncipherment = 1u << 3,
  kKeyUsageKeyAgreement = 1u << 4,
  kKeyUsageCertSign = 1u << 5,
  kKeyUsageCRLSign = 1u << 6,
};

enum class ExtKeyUsage { kServerAuth, kClientAuth, kCodeSigning, kEmailProtection, kTimeStamping, kOCSPSigning };

// An extension as it is carried: its object identifier in dotted form, its critical flag and the
// DER contents of its value's OCTET STRING.
struct Extension {
  std::string OID;
  bool Critical = false;
  Bytes Value;
  friend bool operator==(const Extension&, const Extension&) = default;
};

struct CertificateTemplate {
  Bytes SerialNumber;  // big-endian magnitude; empty draws a random one below 2^128
  std::string CommonName;  // the subject's only attribute; empty leaves the subject empty
  std::vector<std::string> DNSNames;
  std::vector<Bytes> IPAddresses;  // 4 or 16 bytes each
  std::vector<std::string> EmailAddresses;
  std::vector<std::string> URIs;
  os::Time NotBefore, NotAfter;
  unsigned KeyUsage = 0;
  std::vector<crypto::ExtKeyUsage> ExtKeyUsage;
  // Marks the extended key usage critical (what an RFC 3161 authority's certificate needs).
  bool ExtKeyUsageCritical = false;
  bool BasicConstraintsValid = false;
  bool IsCA = false;
  // Written after the others, in order; an OID the others already write is refused.
  std::vector<Extension> ExtraExtensions;
};

class Certificate {
 public:
  x509_st* Raw() const { return cert_.get(); }
  Result<Bytes> DER() const;
  Result<std::string> PEM() const;

  std::string SubjectCommonName() const;
  std::string IssuerCommonName() const;
  std::vector<std::string> DNSNames() const;
  std::vector<Bytes> IPAddresses() const;  // as stored: 4 or 16 bytes
  std::vector<std::string> EmailAddresses() const;
  std::vector<std::string> URIs() const;
  // Every extension in the order carried.
  std::vector<crypto::Extension> Extensions() const;
  // The first extension with the dotted OID, or nothing.
  std::optional<crypto::Extension> FindExtension(std::string_view oid) const;
  os::Time NotBefore() const;
  os::Time NotAfter() const;
  Bytes SerialNumber() const;
  unsigned KeyUsage() const;
  std::vector<crypto::ExtKeyUsage> ExtKeyUsage() const;
  bool IsCA() const;
  Bytes SubjectKeyId() const;
  Bytes AuthorityKeyId() const;
  Result<crypto::PublicKey> PublicKey() const;

  // Empty when parent's key signed this certificate.
  Error CheckSignatureFrom(const Certificate& parent) const;

 private:
  friend Result<Certificate> AdoptCertificate(x509_st* cert);
  explicit Certificate(std::shared_ptr<x509_st> c) : cert_(std::move(c)) {}
  std::shared_ptr<x509_st> cert_;
};

// Takes ownership of an OpenSSL certificate.
Result<Certificate> AdoptCertificate(x509_st* cert);

// A certificate for subjectKey, issued by parent (none: self-issued, the template is its own
// parent) and signed by signer: version 3; key usage (critical), extended key usage, basic
// constraints (critical), a subject key identifier for a CA, an authority key identifier when the
// parent is another certificate that has one, the alternative names (DNS names, e-mail addresses,
// URIs, then IPs), then the extra extensions.
Result<Certificate> CreateCertificate(const CertificateTemplate& tmpl, const Certificate* parent,
                                      const PublicKey& subjectKey, const PrivateKey& signer);

Result<Certificate> ParseCertificate(std::span<const uint8_t> der);
// The first PEM block of the text, which must be a "CERTIFICATE".
Result<Certificate> ParseCertificatePEM(std::string_view text);

// Empty when leaf chains to one of roots through intermediates, every certificate valid at the
// given time; otherwise OpenSSL's verdict ("certificate has expired", …).
Error VerifyCertificate(const Certificate& leaf, const std::vector<Certificate>& roots,
                        const std::vector<Certificate>& intermediates, const os::Time& at);
// VerifyCertificate, and the leaf's extended key usage must name the usage (a leaf without the
// extension is refused too): "x509: certificate specifies an incompatible key usage".
Error VerifyCertificateFor(const Certificate& leaf, const std::vector<Certificate>& roots,
                           const std::vector<Certificate>& intermediates, const os::Time& at,
                           crypto::ExtKeyUsage usage);

}  // namespace vorlane::crypto
