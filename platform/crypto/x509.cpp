#include "platform/crypto/x509.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "platform/base/fmt.h"
#include "platform/base/utf8.h"
#include "platform/crypto/openssl_internal.h"
#include "platform/crypto/pem.h"
#include "platform/crypto/random.h"

namespace vorlane::crypto {

using detail::OpenSSLError;
using detail::Owned;

namespace {

// Go writes a name attribute as a PrintableString when every byte allows it, else as UTF8String.
bool printable(std::string_view s) {
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view(" '()+,-./:=?").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string asn1Text(const ASN1_STRING* s) {
  unsigned char* out = nullptr;
  int n = ASN1_STRING_to_UTF8(&out, s);
  if (n < 0) return {};
  std::string text(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return text;
}

std::string commonNameOf(const X509_NAME* name) {
  int i = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (i < 0) return {};
  return asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
}

os::Time timeOf(const ASN1_TIME* t) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(t, &tm) != 1) return {};
  return os::Time{static_cast<int64_t>(timegm(&tm)), 0, 0};
}

Error setTime(ASN1_TIME* dst, const os::Time& t, std::string_view which) {
  // ASN.1 times hold the years 0000 to 9999.
  if (t.Unix < -62167219200 || t.Unix > 253402300799) {
    return Errorf("x509: %s out of range", which);
  }
  if (ASN1_TIME_set(dst, static_cast<time_t>(t.Unix)) == nullptr) return OpenSSLError("x509: set validity");
  return nullptr;
}

Error addConfExtension(X509* x, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, ctx, nid, value.c_str());
  if (ext == nullptr) return OpenSSLError("x509: extension");
  int ok = X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) return OpenSSLError("x509: extension");
  return nullptr;
}

std::string keyUsageText(unsigned ku) {
  static const std::pair<unsigned, const char*> kNames[] = {
      {kKeyUsageDigitalSignature, "digitalSignature"}, {kKeyUsageContentCommitment, "nonRepudiation"},
      {kKeyUsageKeyEncipherment, "keyEncipherment"},   {kKeyUsageDataEncipherment, "dataEncipherment"},
      {kKeyUsageKeyAgreement, "keyAgreement"},         {kKeyUsageCertSign, "keyCertSign"},
      {kKeyUsageCRLSign, "cRLSign"},
  };
  std::string out = "critical";
  for (auto [bit, name] : kNames) {
    if (ku & bit) out += std::string(",") + name;
  }
  return out;
}

const char* extKeyUsageName(ExtKeyUsage u) {
  switch (u) {
    case ExtKeyUsage::kServerAuth: return "serverAuth";
    case ExtKeyUsage::kClientAuth: return "clientAuth";
    case ExtKeyUsage::kCodeSigning: return "codeSigning";
    case ExtKeyUsage::kEmailProtection: return "emailProtection";
    case ExtKeyUsage::kTimeStamping: return "timeStamping";
    case ExtKeyUsage::kOCSPSigning: return "OCSPSigning";
  }
  Fatal("x509: unknown extended key usage");
}

// The alternative names, built as values: names reach OpenSSL as data, never as configuration
// text.
Error addAltNames(X509* x, const CertificateTemplate& t) {
  if (t.DNSNames.empty() && t.IPAddresses.empty() && t.EmailAddresses.empty() && t.URIs.empty()) return nullptr;
  GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
  auto fail = [&](Error e) {
    GENERAL_NAMES_free(names);
    return e;
  };
  auto addIA5 = [&](const std::string& text, int type) -> Error {
    for (char c : text) {
      if (static_cast<unsigned char>(c) >= 0x80) return Errorf("x509: %q cannot be encoded as an IA5String", text);
    }
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, text.data(), static_cast<int>(text.size()));
    GENERAL_NAME_set0_value(g, type, s);
    sk_GENERAL_NAME_push(names, g);
    return nullptr;
  };
  for (const std::string& dns : t.DNSNames) {
    if (Error e = addIA5(dns, GEN_DNS)) return fail(e);
  }
  for (const std::string& email : t.EmailAddresses) {
    if (Error e = addIA5(email, GEN_EMAIL)) return fail(e);
  }
  for (const std::string& uri : t.URIs) {
    if (Error e = addIA5(uri, GEN_URI)) return fail(e);
  }
  for (const Bytes& ip : t.IPAddresses) {
    if (ip.size() != 4 && ip.size() != 16) return fail(New("x509: IP address of length other than 4 or 16"));
    GENERAL_NAME* g = GENERAL_NAME_new();
    ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(s, ip.data(), static_cast<int>(ip.size()));
    GENERAL_NAME_set0_value(g, GEN_IPADD, s);
    sk_GENERAL_NAME_push(names, g);
  }
  // Critical when the subject is empty, as RFC 5280 asks.
  int ok = X509_add1_ext_i2d(x, NID_subject_alt_name, names, t.CommonName.empty() ? 1 : 0, X509V3_ADD_APPEND);
  GENERAL_NAMES_free(names);
  if (ok != 1) return OpenSSLError("x509: subject alternative name");
  return nullptr;
}

Bytes octets(const ASN1_OCTET_STRING* s) {
  if (s == nullptr) return {};
  const unsigned char* d = ASN1_STRING_get0_data(s);
  return Bytes(d, d + ASN1_STRING_length(s));
}

// The names of one general-name type from the subject alternative names.
std::vector<std::string> altNamesOf(X509* cert, int type) {
  std::vector<std::string> out;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); i++) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
    if (g->type == type) out.push_back(asn1Text(g->d.ia5));
  }
  GENERAL_NAMES_free(names);
  return out;
}

std::string oidText(const ASN1_OBJECT* obj) {
  char buf[128];
  int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

Error addExtraExtension(X509* x, const Extension& e) {
  Owned<ASN1_OBJECT> obj(OBJ_txt2obj(e.OID.c_str(), 1));
  if (!obj) return Errorf("x509: extension OID %q is not a dotted object identifier", e.OID);
  if (X509_get_ext_by_OBJ(x, obj.get(), -1) >= 0) return Errorf("x509: extension %s is written twice", e.OID);
  // ASN1_OCTET_STRING is the generic string type, which the integer handle also frees.
  Owned<ASN1_INTEGER> value(ASN1_OCTET_STRING_new());
  if (!value || ASN1_OCTET_STRING_set(value.get(), e.Value.data(), static_cast<int>(e.Value.size())) != 1) {
    return OpenSSLError("x509: extension");
  }
  X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, obj.get(), e.Critical ? 1 : 0, value.get());
  if (ext == nullptr) return OpenSSLError("x509: extension");
  int ok = X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  if (ok != 1) return OpenSSLError("x509: extension");
  return nullptr;
}

bool sameName(const X509_NAME* a, const X509_NAME* b) {
  const unsigned char* da = nullptr;
  const unsigned char* db = nullptr;
  size_t na = 0, nb = 0;
  if (X509_NAME_get0_der(a, &da, &na) != 1 || X509_NAME_get0_der(b, &db, &nb) != 1) return false;
  return na == nb && std::equal(da, da + na, db);
}

}  // namespace

Result<Certificate> AdoptCertificate(x509_st* cert) {
  if (cert == nullptr) return std::unexpected(New("x509: no certificate"));
  // OpenSSL decodes a certificate's extensions on first use and keeps them in the certificate;
  // done here, before the certificate is shared, concurrent verifications only read them. What
  // it finds wrong is reported by the verification that meets it, so its queued errors are
  // dropped, leaving the caller's own.
  ERR_set_mark();
  (void)X509_check_purpose(cert, -1, 0);
  ERR_pop_to_mark();
  return Certificate(std::shared_ptr<x509_st>(cert, X509_free));
}

Result<Certificate> CreateCertificate(const CertificateTemplate& t, const Certificate* parent,
                                      const PublicKey& subjectKey, const PrivateKey& signer) {
  // As Go: a DSA key neither signs certificates nor has a certificate of its own.
  if (signer.Type() == KeyType::kDSA) {
    return std::unexpected(New("x509: certificate private key does not implement crypto.Signer"));
  }
  if (subjectKey.Type() == KeyType::kDSA) return std::unexpected(New("x509: unsupported public key type: *dsa.PublicKey"));
  Owned<X509> x(X509_new());
  if (!x || X509_set_version(x.get(), X509_VERSION_3) != 1) return std::unexpected(OpenSSLError("x509: create"));

  Bytes serial = t.SerialNumber;
  if (serial.empty()) {
    auto r = RandomBytes(16);
    if (!r) return std::unexpected(r.error());
    serial = std::move(*r);
  }
  Owned<BIGNUM> bn(BN_bin2bn(serial.data(), static_cast<int>(serial.size()), nullptr));
  Owned<ASN1_INTEGER> asn1Serial(bn ? BN_to_ASN1_INTEGER(bn.get(), nullptr) : nullptr);
  if (!asn1Serial || X509_set_serialNumber(x.get(), asn1Serial.get()) != 1) {
    return std::unexpected(OpenSSLError("x509: serial number"));
  }

  Owned<X509_NAME> subject(X509_NAME_new());
  if (!t.CommonName.empty()) {
    if (!utf8::ValidString(t.CommonName)) return std::unexpected(New("asn1: string not valid UTF-8"));
    int type = printable(t.CommonName) ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING;
    if (X509_NAME_add_entry_by_NID(subject.get(), NID_commonName, type,
                                   reinterpret_cast<const unsigned char*>(t.CommonName.data()),
                                   static_cast<int>(t.CommonName.size()), -1, 0) != 1) {
      return std::unexpected(OpenSSLError("x509: subject"));
    }
  }
  if (X509_set_subject_name(x.get(), subject.get()) != 1 ||
      X509_set_issuer_name(x.get(), parent != nullptr ? X509_get_subject_name(parent->Raw()) : subject.get()) != 1) {
    return std::unexpected(OpenSSLError("x509: names"));
  }
  if (Error e = setTime(X509_getm_notBefore(x.get()), t.NotBefore, "validity start")) return std::unexpected(e);
  if (Error e = setTime(X509_getm_notAfter(x.get()), t.NotAfter, "validity end")) return std::unexpected(e);
  if (X509_set_pubkey(x.get(), subjectKey.Raw()) != 1) return std::unexpected(OpenSSLError("x509: public key"));

  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, parent != nullptr ? parent->Raw() : x.get(), x.get(), nullptr, nullptr, 0);
  if (t.KeyUsage != 0) {
    if (Error e = addConfExtension(x.get(), &ctx, NID_key_usage, keyUsageText(t.KeyUsage))) return std::unexpected(e);
  }
  if (!t.ExtKeyUsage.empty()) {
    std::string v;
    if (t.ExtKeyUsageCritical) v = "critical";
    for (ExtKeyUsage u : t.ExtKeyUsage) v += std::string(v.empty() ? "" : ",") + extKeyUsageName(u);
    if (Error e = addConfExtension(x.get(), &ctx, NID_ext_key_usage, v)) return std::unexpected(e);
  }
  if (t.BasicConstraintsValid) {
    if (Error e = addConfExtension(x.get(), &ctx, NID_basic_constraints, t.IsCA ? "critical,CA:TRUE" : "critical,CA:FALSE")) {
      return std::unexpected(e);
    }
  }
  if (t.IsCA) {
    if (Error e = addConfExtension(x.get(), &ctx, NID_subject_key_identifier, "hash")) return std::unexpected(e);
  }
  if (parent != nullptr && !sameName(X509_get_subject_name(parent->Raw()), subject.get()) &&
      !parent->SubjectKeyId().empty()) {
    if (Error e = addConfExtension(x.get(), &ctx, NID_authority_key_identifier, "keyid:always")) {
      return std::unexpected(e);
    }
  }
  if (Error e = addAltNames(x.get(), t)) return std::unexpected(e);
  for (const Extension& e : t.ExtraExtensions) {
    if (Error err = addExtraExtension(x.get(), e)) return std::unexpected(err);
  }

  if (X509_sign(x.get(), signer.Raw(), detail::SignatureDigest(signer.Raw())) <= 0) {
    return std::unexpected(OpenSSLError("x509: sign"));
  }
  return AdoptCertificate(x.release());
}

Result<Certificate> ParseCertificate(std::span<const uint8_t> der) {
  const unsigned char* p = der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr) return std::unexpected(OpenSSLError("x509: parse certificate"));
  if (p != der.data() + der.size()) {
    X509_free(x);
    return std::unexpected(New("x509: trailing data"));
  }
  return AdoptCertificate(x);
}

Result<Certificate> ParseCertificatePEM(std::string_view text) {
  auto decoded = DecodePEM(text);
  if (!decoded.Block) return std::unexpected(New("unable to decode certificate"));
  if (decoded.Block->Type != "CERTIFICATE") {
    return std::unexpected(New("x509: PEM block of type " + decoded.Block->Type + " is not a certificate"));
  }
  return ParseCertificate(decoded.Block->Data);
}

Result<Bytes> Certificate::DER() const {
  unsigned char* out = nullptr;
  int n = i2d_X509(cert_.get(), &out);
  if (n <= 0) return std::unexpected(OpenSSLError("x509: encode"));
  Bytes der(out, out + n);
  OPENSSL_free(out);
  return der;
}

Result<std::string> Certificate::PEM() const {
  auto der = DER();
  if (!der) return std::unexpected(der.error());
  return EncodePEM(PEMBlock{"CERTIFICATE", {}, std::move(*der)});
}

std::string Certificate::SubjectCommonName() const { return commonNameOf(X509_get_subject_name(cert_.get())); }
std::string Certificate::IssuerCommonName() const { return commonNameOf(X509_get_issuer_name(cert_.get())); }

std::vector<std::string> Certificate::DNSNames() const {
  std::vector<std::string> out;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert_.get(), NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); i++) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
    if (g->type == GEN_DNS) out.push_back(asn1Text(g->d.dNSName));
  }
  GENERAL_NAMES_free(names);
  return out;
}

std::vector<Bytes> Certificate::IPAddresses() const {
  std::vector<Bytes> out;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert_.get(), NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); i++) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, i);
    if (g->type == GEN_IPADD) out.push_back(octets(g->d.iPAddress));
  }
  GENERAL_NAMES_free(names);
  return out;
}

std::vector<std::string> Certificate::EmailAddresses() const { return altNamesOf(cert_.get(), GEN_EMAIL); }
std::vector<std::string> Certificate::URIs() const { return altNamesOf(cert_.get(), GEN_URI); }

std::vector<Extension> Certificate::Extensions() const {
  std::vector<Extension> out;
  for (int i = 0; i < X509_get_ext_count(cert_.get()); i++) {
    X509_EXTENSION* ext = X509_get_ext(cert_.get(), i);
    out.push_back(Extension{oidText(X509_EXTENSION_get_object(ext)), X509_EXTENSION_get_critical(ext) == 1,
                            octets(X509_EXTENSION_get_data(ext))});
  }
  return out;
}

std::optional<Extension> Certificate::FindExtension(std::string_view oid) const {
  for (Extension& e : Extensions()) {
    if (e.OID == oid) return std::move(e);
  }
  return std::nullopt;
}

os::Time Certificate::NotBefore() const { return timeOf(X509_get0_notBefore(cert_.get())); }
os::Time Certificate::NotAfter() const { return timeOf(X509_get0_notAfter(cert_.get())); }

Bytes Certificate::SerialNumber() const {
  Owned<BIGNUM> bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert_.get()), nullptr));
  if (!bn) return {};
  Bytes out(static_cast<size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

unsigned Certificate::KeyUsage() const {
  uint32_t ku = X509_get_key_usage(cert_.get());
  if (ku == UINT32_MAX) return 0;
  static const std::pair<uint32_t, unsigned> kMap[] = {
      {KU_DIGITAL_SIGNATURE, kKeyUsageDigitalSignature}, {KU_NON_REPUDIATION, kKeyUsageContentCommitment},
      {KU_KEY_ENCIPHERMENT, kKeyUsageKeyEncipherment},   {KU_DATA_ENCIPHERMENT, kKeyUsageDataEncipherment},
      {KU_KEY_AGREEMENT, kKeyUsageKeyAgreement},         {KU_KEY_CERT_SIGN, kKeyUsageCertSign},
      {KU_CRL_SIGN, kKeyUsageCRLSign},
  };
  unsigned out = 0;
  for (auto [ossl, ours] : kMap) {
    if (ku & ossl) out |= ours;
  }
  return out;
}

std::vector<ExtKeyUsage> Certificate::ExtKeyUsage() const {
  std::vector<crypto::ExtKeyUsage> out;
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert_.get(), NID_ext_key_usage, nullptr, nullptr));
  if (eku == nullptr) return out;
  for (int i = 0; i < sk_ASN1_OBJECT_num(eku); i++) {
    switch (OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, i))) {
      case NID_server_auth: out.push_back(ExtKeyUsage::kServerAuth); break;
      case NID_client_auth: out.push_back(ExtKeyUsage::kClientAuth); break;
      case NID_code_sign: out.push_back(ExtKeyUsage::kCodeSigning); break;
      case NID_email_protect: out.push_back(ExtKeyUsage::kEmailProtection); break;
      case NID_time_stamp: out.push_back(ExtKeyUsage::kTimeStamping); break;
      case NID_OCSP_sign: out.push_back(ExtKeyUsage::kOCSPSigning); break;
      default: break;
    }
  }
  EXTENDED_KEY_USAGE_free(eku);
  return out;
}

bool Certificate::IsCA() const {
  auto* bc = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert_.get(), NID_basic_constraints, nullptr, nullptr));
  if (bc == nullptr) return false;
  bool ca = bc->ca != 0;
  BASIC_CONSTRAINTS_free(bc);
  return ca;
}

Bytes Certificate::SubjectKeyId() const { return octets(X509_get0_subject_key_id(cert_.get())); }
Bytes Certificate::AuthorityKeyId() const { return octets(X509_get0_authority_key_id(cert_.get())); }

Result<PublicKey> Certificate::PublicKey() const {
  EVP_PKEY* key = X509_get_pubkey(cert_.get());
  if (key == nullptr) return std::unexpected(OpenSSLError("x509: public key"));
  return AdoptPublicKey(key);
}

Error Certificate::CheckSignatureFrom(const Certificate& parent) const {
  EVP_PKEY* key = X509_get0_pubkey(parent.Raw());
  if (key == nullptr || X509_verify(cert_.get(), key) != 1) {
    ERR_clear_error();
    return New("x509: signature is not from the parent's key");
  }
  return nullptr;
}

Error VerifyCertificate(const Certificate& leaf, const std::vector<Certificate>& roots,
                        const std::vector<Certificate>& intermediates, const os::Time& at) {
  Owned<X509_STORE> store(X509_STORE_new());
  Owned<STACK_OF(X509)> chain(sk_X509_new_null());
  Owned<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
  if (!store || !chain || !ctx) return OpenSSLError("x509: verify");
  for (const Certificate& r : roots) {
    if (X509_STORE_add_cert(store.get(), r.Raw()) != 1) return OpenSSLError("x509: verify");
  }
  for (const Certificate& c : intermediates) sk_X509_push(chain.get(), c.Raw());
  if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.Raw(), chain.get()) != 1) return OpenSSLError("x509: verify");
  X509_STORE_CTX_set_time(ctx.get(), 0, static_cast<time_t>(at.Unix));
  if (X509_verify_cert(ctx.get()) != 1) {
    int code = X509_STORE_CTX_get_error(ctx.get());
    ERR_clear_error();
    return New(std::string("x509: ") + X509_verify_cert_error_string(code));
  }
  return nullptr;
}

Error VerifyCertificateFor(const Certificate& leaf, const std::vector<Certificate>& roots,
                           const std::vector<Certificate>& intermediates, const os::Time& at, crypto::ExtKeyUsage usage) {
  if (Error e = VerifyCertificate(leaf, roots, intermediates, at)) return e;
  for (crypto::ExtKeyUsage u : leaf.ExtKeyUsage()) {
    if (u == usage) return nullptr;
  }
  return New("x509: certificate specifies an incompatible key usage");
}

}  // namespace vorlane::crypto
