#include "platform/crypto/certgen.h"

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/crypto/ip.h"
#include "platform/crypto/x509.h"

namespace vorlane::crypto {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

Result<CertificateTemplate> baseTemplate(const CertificateRequest& req) {
  CertificateTemplate t;
  for (const std::string& ip : req.IPs) {
    auto parsed = ParseIP(ip);
    if (!parsed) return std::unexpected(New("error parsing ip: " + ip));
    t.IPAddresses.push_back(IPTo4(*parsed));
  }
  t.DNSNames = req.DNSNames;
  t.CommonName = req.CommonName;
  os::Time now = req.Now.Unix == 0 && req.Now.Nanos == 0 ? os::WallNow() : req.Now;
  t.NotBefore = os::Time{now.Unix, 0, 0};
  // Overflow-safe: a span past the year 9999 is refused when the certificate is made.
  int64_t days = req.DaysValid;
  constexpr int64_t kLimit = INT64_MAX / kSecondsPerDay / 2;
  if (days > kLimit) days = kLimit;
  if (days < -kLimit) days = -kLimit;
  t.NotAfter = os::Time{now.Unix + days * kSecondsPerDay, 0, 0};
  t.KeyUsage = kKeyUsageKeyEncipherment | kKeyUsageDigitalSignature;
  t.ExtKeyUsage = {ExtKeyUsage::kServerAuth, ExtKeyUsage::kClientAuth};
  t.BasicConstraintsValid = true;
  return t;
}

Result<PrivateKey> keyFor(const CertificateRequest& req) {
  if (req.Key) return *req.Key;
  auto key = GenerateRSAKey(2048);
  if (!key) return std::unexpected(Errorf("error generating rsa key: %w", key.error()));
  return key;
}

Result<CertificateAndKey> certAndKey(const CertificateTemplate& t, const PrivateKey& subjectKey,
                                     const Certificate* parent, const PrivateKey& signer) {
  auto pub = subjectKey.Public();
  if (!pub) return std::unexpected(Errorf("error retrieving public key from signee key: %w", pub.error()));
  auto cert = CreateCertificate(t, parent, *pub, signer);
  if (!cert) return std::unexpected(Errorf("error creating certificate: %w", cert.error()));
  auto certPEM = cert->PEM();
  if (!certPEM) return std::unexpected(Errorf("error pem-encoding certificate: %w", certPEM.error()));
  auto keyPEM = MarshalPrivateKeyPEM(subjectKey);
  if (!keyPEM) return std::unexpected(Errorf("error pem-encoding key: %w", keyPEM.error()));
  return CertificateAndKey{std::move(*certPEM), std::move(*keyPEM)};
}

}  // namespace

Result<CertificateAndKey> GenerateCertificateAuthority(const CertificateRequest& req) {
  auto key = keyFor(req);
  if (!key) return std::unexpected(key.error());
  CertificateRequest bare = req;
  bare.IPs.clear();
  bare.DNSNames.clear();
  auto t = baseTemplate(bare);
  if (!t) return std::unexpected(t.error());
  t->KeyUsage = kKeyUsageKeyEncipherment | kKeyUsageDigitalSignature | kKeyUsageCertSign;
  t->IsCA = true;
  return certAndKey(*t, *key, nullptr, *key);
}

Result<CertificateAndKey> GenerateSelfSignedCertificate(const CertificateRequest& req) {
  auto key = keyFor(req);
  if (!key) return std::unexpected(key.error());
  auto t = baseTemplate(req);
  if (!t) return std::unexpected(t.error());
  return certAndKey(*t, *key, nullptr, *key);
}

Result<CertificateAndKey> GenerateSignedCertificate(const CertificateRequest& req, const CertificateAndKey& ca) {
  auto signer = ParseCertificatePEM(ca.Cert);
  if (!signer) {
    if (signer.error().Text() == "unable to decode certificate") return std::unexpected(signer.error());
    return std::unexpected(Errorf("error parsing certificate: decodedSignerCert.Bytes: %w", signer.error()));
  }
  auto signerKey = ParsePrivateKeyPEM(ca.Key);
  if (!signerKey) return std::unexpected(Errorf("error parsing private key: %w", signerKey.error()));
  auto key = keyFor(req);
  if (!key) return std::unexpected(key.error());
  auto t = baseTemplate(req);
  if (!t) return std::unexpected(t.error());
  return certAndKey(*t, *key, &*signer, *signerKey);
}

Result<CertificateAndKey> BuildCustomCertificate(std::string_view base64Cert, std::string_view base64Key) {
  auto cert = base64::StdEncoding.DecodeString(base64Cert);
  if (!cert) return std::unexpected(New("unable to decode base64 certificate"));
  auto key = base64::StdEncoding.DecodeString(base64Key);
  if (!key) return std::unexpected(New("unable to decode base64 private key"));
  std::string certText(cert->begin(), cert->end());
  std::string keyText(key->begin(), key->end());
  auto parsed = ParseCertificatePEM(certText);
  if (!parsed) {
    if (parsed.error().Text() == "unable to decode certificate") return std::unexpected(parsed.error());
    return std::unexpected(Errorf("error parsing certificate: decodedCert.Bytes: %w", parsed.error()));
  }
  if (auto k = ParsePrivateKeyPEM(keyText); !k) {
    return std::unexpected(Errorf("error parsing private key: %w", k.error()));
  }
  return CertificateAndKey{std::move(certText), std::move(keyText)};
}

}  // namespace vorlane::crypto
