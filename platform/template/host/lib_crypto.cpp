// sprig's hashes, keys, certificates, password hashes and encryption over platform/crypto. Where
// sprig returns a failure's text as the function's result (bcrypt, htpasswd, genPrivateKey,
// derivePassword) so do these.

#include "platform/base/fmt.h"
#include "platform/crypto/aes.h"
#include "platform/crypto/bcrypt.h"
#include "platform/crypto/certgen.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/kdf.h"
#include "platform/crypto/key.h"
#include "platform/template/host/host_internal.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::host {

using lib::kStr;
using lib::kInt;
using lib::kList;

namespace {

// sprig's certificate struct: the PEM texts of a certificate and its key, as fields Cert and Key.
class CertificateObject final : public Object {
 public:
  explicit CertificateObject(crypto::CertificateAndKey c) : C(std::move(c)) {}
  crypto::CertificateAndKey C;
};

const crypto::CertificateAndKey& certificateOf(const Value& v) {
  return static_cast<const CertificateObject*>(v.AsObject())->C;
}

bool certificateField(const Value& self, std::string_view name, Func* out) {
  if (name != "Cert" && name != "Key") return false;
  std::string text = name == "Cert" ? certificateOf(self).Cert : certificateOf(self).Key;
  *out = lib::Fn({}, kStr, [text](std::span<const Value>) -> Result<Value> { return Value::String(text); });
  return true;
}

const Type kCertificate{.kind = Kind::kOpaque,
                        .name = "sprig.certificate",
                        // fmt's %v of the struct: its fields in braces.
                        .stringer = [](const Value& self) {
                          return "{" + certificateOf(self).Cert + " " + certificateOf(self).Key + "}";
                        },
                        .method = certificateField,
                        .jsonValue = [](const Value& self) {
                          return lib::NewMap({{"Cert", Value::String(certificateOf(self).Cert)},
                                              {"Key", Value::String(certificateOf(self).Key)}});
                        }};

Result<Value> certificateValue(Result<crypto::CertificateAndKey> c) {
  if (!c) return std::unexpected(c.error());
  return Value::FromObject(std::make_shared<CertificateObject>(std::move(*c)), &kCertificate);
}

// The texts of a []interface {} argument of IP addresses or DNS names; every item must be text.
Result<std::vector<std::string>> textItems(const Value& list, std::string_view what) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.Len(); i++) {
    Value item = list.At(i).Unboxed();
    if (item.kind() != Kind::kString) {
      return std::unexpected(New(Sprintf("%s: %s is not a string", what, item.IsValid() ? item.ToString() : "<nil>")));
    }
    out.emplace_back(item.AsString());
  }
  return out;
}

// The request of genSelfSignedCert and genSignedCert: common name, IPs, DNS names, days.
Result<crypto::CertificateRequest> requestOf(std::span<const Value> a) {
  crypto::CertificateRequest req;
  req.CommonName = a[0].AsString();
  auto ips = textItems(a[1], "error parsing ip");
  if (!ips) return std::unexpected(ips.error());
  auto dns = textItems(a[2], "error processing alternate dns name");
  if (!dns) return std::unexpected(dns.error());
  req.IPs = std::move(*ips);
  req.DNSNames = std::move(*dns);
  req.DaysValid = a[3].AsInt();
  return req;
}

// The key of a WithKey variant, with sprig's prefix on failure.
Error withKey(crypto::CertificateRequest& req, const Value& pem) {
  auto key = crypto::ParsePrivateKeyPEM(pem.AsString());
  if (!key) return Errorf("parsing private key: %w", key.error());
  req.Key = std::move(*key);
  return nullptr;
}

// sprig's bcrypt: the hash at the default cost, or the failure's text.
std::string bcryptText(std::string_view password) {
  auto hash = crypto::BcryptHash(password);
  if (!hash) return Sprintf("failed to encrypt string with bcrypt: %s", hash.error().Text());
  return *hash;
}

std::string privateKeyText(std::string_view type) {
  if (!type.empty() && type != "rsa" && type != "ecdsa" && type != "ed25519" && type != "dsa") {
    return "Unknown type " + std::string(type);
  }
  auto key = crypto::GeneratePrivateKey(type);
  if (!key) return Sprintf("failed to generate private key: %s", key.error().Text());
  auto pem = crypto::MarshalPrivateKeyPEM(*key);
  // sprig encodes a nil block (a key it cannot marshal) as nothing.
  return pem ? *pem : std::string();
}

}  // namespace

void AddCryptoFuncs(FuncMap& m) {
  using lib::Fn;
  m["sha1sum"] = Fn({kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    auto h = crypto::SumHex(crypto::Hash::kSHA1, a[0].AsString());
    if (!h) return std::unexpected(h.error());
    return lib::Text(std::move(*h));
  });
  m["adler32sum"] = Fn({kStr}, kStr, [](std::span<const Value> a) {
    return lib::Text(std::to_string(crypto::Adler32(a[0].AsString())));
  });
  m["bcrypt"] = Fn({kStr}, kStr, [](std::span<const Value> a) { return lib::Text(bcryptText(a[0].AsString())); });
  m["htpasswd"] = Fn({kStr, kStr}, kStr, [](std::span<const Value> a) {
    std::string_view user = a[0].AsString();
    if (user.find(':') != std::string_view::npos) return lib::Text("invalid username: " + std::string(user));
    return lib::Text(std::string(user) + ":" + bcryptText(a[1].AsString()));
  });
  m["genPrivateKey"] = Fn({kStr}, kStr, [](std::span<const Value> a) { return lib::Text(privateKeyText(a[0].AsString())); });
  m["derivePassword"] = Fn({&types::Uint32, kStr, kStr, kStr, kStr}, kStr, [](std::span<const Value> a) {
    auto p = crypto::DerivePassword(static_cast<uint32_t>(a[0].AsUint()), a[1].AsString(), a[2].AsString(),
                                    a[3].AsString(), a[4].AsString());
    return lib::Text(p ? *p : p.error().Text());
  });
  m["buildCustomCert"] = Fn({kStr, kStr}, &kCertificate, [](std::span<const Value> a) {
    return certificateValue(crypto::BuildCustomCertificate(a[0].AsString(), a[1].AsString()));
  }, true);
  m["genCA"] = Fn({kStr, kInt}, &kCertificate, [](std::span<const Value> a) {
    crypto::CertificateRequest req{.CommonName = std::string(a[0].AsString()), .DaysValid = a[1].AsInt()};
    return certificateValue(crypto::GenerateCertificateAuthority(req));
  }, true);
  m["genCAWithKey"] = Fn({kStr, kInt, kStr}, &kCertificate, [](std::span<const Value> a) -> Result<Value> {
    crypto::CertificateRequest req{.CommonName = std::string(a[0].AsString()), .DaysValid = a[1].AsInt()};
    if (Error err = withKey(req, a[2])) return std::unexpected(err);
    return certificateValue(crypto::GenerateCertificateAuthority(req));
  }, true);
  m["genSelfSignedCert"] = Fn({kStr, kList, kList, kInt}, &kCertificate, [](std::span<const Value> a) -> Result<Value> {
    auto req = requestOf(a);
    if (!req) return std::unexpected(req.error());
    return certificateValue(crypto::GenerateSelfSignedCertificate(*req));
  }, true);
  m["genSelfSignedCertWithKey"] =
      Fn({kStr, kList, kList, kInt, kStr}, &kCertificate, [](std::span<const Value> a) -> Result<Value> {
        auto req = requestOf(a);
        if (!req) return std::unexpected(req.error());
        if (Error err = withKey(*req, a[4])) return std::unexpected(err);
        return certificateValue(crypto::GenerateSelfSignedCertificate(*req));
      }, true);
  m["genSignedCert"] =
      Fn({kStr, kList, kList, kInt, &kCertificate}, &kCertificate, [](std::span<const Value> a) -> Result<Value> {
        auto req = requestOf(a);
        if (!req) return std::unexpected(req.error());
        return certificateValue(crypto::GenerateSignedCertificate(*req, certificateOf(a[4])));
      }, true);
  m["genSignedCertWithKey"] = Fn({kStr, kList, kList, kInt, &kCertificate, kStr}, &kCertificate,
                                 [](std::span<const Value> a) -> Result<Value> {
                                   auto req = requestOf(a);
                                   if (!req) return std::unexpected(req.error());
                                   if (Error err = withKey(*req, a[5])) return std::unexpected(err);
                                   return certificateValue(crypto::GenerateSignedCertificate(*req, certificateOf(a[4])));
                                 }, true);
  m["encryptAES"] = Fn({kStr, kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    auto c = crypto::EncryptAES(a[0].AsString(), a[1].AsString());
    if (!c) return std::unexpected(c.error());
    return lib::Text(std::move(*c));
  }, true);
  m["decryptAES"] = Fn({kStr, kStr}, kStr, [](std::span<const Value> a) -> Result<Value> {
    auto p = crypto::DecryptAES(a[0].AsString(), a[1].AsString());
    if (!p) return std::unexpected(p.error());
    return lib::Text(std::move(*p));
  }, true);
}

}  // namespace vorlane::tmpl::host
