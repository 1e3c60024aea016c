#pragma once

// The certificates of the template library's genCA, genSelfSignedCert, genSignedCert (and their
// WithKey variants) and buildCustomCert: PEM texts of a certificate and its private key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/crypto/key.h"
#include "platform/os/time.h"

namespace vorlane::crypto {

struct CertificateAndKey {
  std::string Cert;  // "CERTIFICATE" PEM
  std::string Key;   // the private key's PEM (MarshalPrivateKeyPEM)
};

// What every generated certificate shares: the subject is the common name alone, the serial number
// random below 2^128, valid from now for daysValid days (24 hours each), key usage digital
// signature and key encipherment, extended key usage server and client authentication. A missing
// key means a fresh 2048-bit RSA key.
struct CertificateRequest {
  std::string CommonName;
  std::vector<std::string> IPs;       // address texts, parsed as Go's net.ParseIP
  std::vector<std::string> DNSNames;
  int64_t DaysValid = 0;
  std::optional<PrivateKey> Key;
  os::Time Now;  // the start of validity; the wall clock when left zero
};

// A certificate authority: also certificate signing, and basic constraints naming a CA. IPs and
// DNS names are not used.
Result<CertificateAndKey> GenerateCertificateAuthority(const CertificateRequest& req);
Result<CertificateAndKey> GenerateSelfSignedCertificate(const CertificateRequest& req);
// Signed by ca (PEM texts as the functions above return them).
Result<CertificateAndKey> GenerateSignedCertificate(const CertificateRequest& req, const CertificateAndKey& ca);

// Checks a base64 certificate and base64 private key and returns both decoded.
Result<CertificateAndKey> BuildCustomCertificate(std::string_view base64Cert, std::string_view base64Key);

}  // namespace vorlane::crypto
