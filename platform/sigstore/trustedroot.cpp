#include "platform/sigstore/trustedroot.h"

#include <algorithm>
#include <array>

#include "platform/base/fmt.h"
#include "platform/crypto/digest.h"
#include "platform/json/value.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/protojson.h"

namespace vorlane::sigstore {

namespace {

using protojson::Message;

#define TRY(expr)                    \
  do {                               \
    if (Error e_ = (expr)) return e_; \
  } while (0)

// Names are kept as written; the table only checks them.
using protojson::kHashAlgorithms;
constexpr std::array<std::pair<std::string_view, int>, 23> kKeyDetails{{
    {"PUBLIC_KEY_DETAILS_UNSPECIFIED", 0},
    {"PKCS1_RSA_PKCS1V5", 1},
    {"PKCS1_RSA_PSS", 2},
    {"PKIX_RSA_PKCS1V5", 3},
    {"PKIX_RSA_PSS", 4},
    {"PKIX_ECDSA_P256_SHA_256", 5},
    {"PKIX_ECDSA_P256_HMAC_SHA_256", 6},
    {"PKIX_ED25519", 7},
    {"PKIX_ED25519_PH", 8},
    {"PKIX_RSA_PKCS1V15_2048_SHA256", 9},
    {"PKIX_RSA_PKCS1V15_3072_SHA256", 10},
    {"PKIX_RSA_PKCS1V15_4096_SHA256", 11},
    {"PKIX_ECDSA_P384_SHA_384", 12},
    {"PKIX_ECDSA_P521_SHA_512", 13},
    {"LMS_SHA256", 14},
    {"LMOTS_SHA256", 15},
    {"PKIX_RSA_PSS_2048_SHA256", 16},
    {"PKIX_RSA_PSS_3072_SHA256", 17},
    {"PKIX_RSA_PSS_4096_SHA256", 18},
    {"PKIX_ECDSA_P384_SHA_256", 19},
    {"PKIX_ECDSA_P521_SHA_256", 20},
    {"ML_DSA_65", 21},
    {"ML_DSA_87", 22},
}};

std::string nameOf(std::span<const std::pair<std::string_view, int>> table, int v) {
  for (auto [n, number] : table) {
    if (number == v) return std::string(n);
  }
  return std::to_string(v);
}

Error readWindow(Message& m, ValidityWindow& out) {
  auto f = m.Field("validFor", "valid_for");
  if (!f) return f.error();
  if (*f == nullptr) return nullptr;
  auto w = Message::Of(**f, "TimeRange");
  if (!w) return w.error();
  os::Time t;
  bool present = false;
  TRY(w->Timestamp("start", "start", t, present));
  if (present) out.Start = t;
  TRY(w->Timestamp("end", "end", t, present));
  if (present) out.End = t;
  return w->Done();
}

Error readLog(const json::Value& v, TransparencyLog& out) {
  auto m = Message::Of(v, "TransparencyLogInstance");
  if (!m) return m.error();
  TRY(m->String("baseUrl", "base_url", out.BaseURL));
  int alg = 0;
  TRY(m->Enum("hashAlgorithm", "hash_algorithm", kHashAlgorithms, alg));
  out.HashAlgorithm = nameOf(kHashAlgorithms, alg);
  std::string ignoredOperator;
  TRY(m->String("operator", "operator", ignoredOperator));
  auto pk = m->Field("publicKey", "public_key");
  if (!pk) return pk.error();
  if (*pk == nullptr) return Errorf("transparency log %q has no public key", out.BaseURL);
  auto km = Message::Of(**pk, "PublicKey");
  if (!km) return km.error();
  Bytes raw;
  TRY(km->Bytes("rawBytes", "raw_bytes", raw));
  int details = 0;
  TRY(km->Enum("keyDetails", "key_details", kKeyDetails, details));
  out.KeyDetails = nameOf(kKeyDetails, details);
  TRY(readWindow(*km, out.ValidFor));
  TRY(km->Done());
  auto key = crypto::ParsePKIXPublicKey(raw);
  if (!key) return Errorf("transparency log %q: public key: %w", out.BaseURL, key.error());
  out.Key = *key;
  auto id = m->Field("logId", "log_id");
  if (!id) return id.error();
  if (*id != nullptr) {
    auto im = Message::Of(**id, "LogId");
    if (!im) return im.error();
    TRY(im->Bytes("keyId", "key_id", out.LogID));
    TRY(im->Done());
  }
  if (out.LogID.empty()) {
    auto sum = crypto::Sum(crypto::Hash::kSHA256, raw);
    if (!sum) return sum.error();
    out.LogID = *sum;
  }
  return m->Done();
}

Error readAuthority(const json::Value& v, CertificateAuthority& out) {
  auto m = Message::Of(v, "CertificateAuthority");
  if (!m) return m.error();
  auto subject = m->Field("subject", "subject");
  if (!subject) return subject.error();
  if (*subject != nullptr) {
    auto sm = Message::Of(**subject, "DistinguishedName");
    if (!sm) return sm.error();
    TRY(sm->String("organization", "organization", out.Organization));
    TRY(sm->String("commonName", "common_name", out.CommonName));
    TRY(sm->Done());
  }
  TRY(m->String("uri", "uri", out.URI));
  std::string ignoredOperator;
  TRY(m->String("operator", "operator", ignoredOperator));
  auto chain = m->Field("certChain", "cert_chain");
  if (!chain) return chain.error();
  if (*chain == nullptr) return Errorf("authority %q has no certificate chain", out.URI);
  auto cm = Message::Of(**chain, "X509CertificateChain");
  if (!cm) return cm.error();
  TRY(cm->Repeated("certificates", "certificates", kMaxCertificateChain, [&](const json::Value& c) -> Error {
    auto certMessage = Message::Of(c, "X509Certificate");
    if (!certMessage) return certMessage.error();
    Bytes der;
    TRY(certMessage->Bytes("rawBytes", "raw_bytes", der));
    TRY(certMessage->Done());
    auto cert = crypto::ParseCertificate(der);
    if (!cert) return Errorf("authority %q: certificate: %w", out.URI, cert.error());
    out.Chain.push_back(*cert);
    return nullptr;
  }));
  TRY(cm->Done());
  if (out.Chain.empty()) return Errorf("authority %q has no certificates", out.URI);
  TRY(readWindow(*m, out.ValidFor));
  return m->Done();
}

std::string writeWindow(const ValidityWindow& w) {
  protojson::Writer tw;
  if (w.Start) tw.Timestamp("start", *w.Start);
  if (w.End) tw.Timestamp("end", *w.End);
  return tw.Finish();
}

int numberOf(std::span<const std::pair<std::string_view, int>> table, std::string_view name) {
  for (auto [n, number] : table) {
    if (n == name) return number;
  }
  return 0;
}

Result<std::string> writeLog(const TransparencyLog& l) {
  if (!l.Key) return std::unexpected(Errorf("sigstore: transparency log %q has no key", l.BaseURL));
  auto raw = l.Key->MarshalPKIX();
  if (!raw) return std::unexpected(raw.error());
  protojson::Writer key;
  key.Bytes("rawBytes", *raw).Enum("keyDetails", kKeyDetails, numberOf(kKeyDetails, l.KeyDetails));
  key.Raw("validFor", writeWindow(l.ValidFor));
  return protojson::Writer()
      .String("baseUrl", l.BaseURL)
      .Enum("hashAlgorithm", kHashAlgorithms, numberOf(kHashAlgorithms, l.HashAlgorithm))
      .Raw("publicKey", key.Finish())
      .Raw("logId", protojson::Writer().Bytes("keyId", l.LogID).Finish())
      .Finish();
}

Result<std::string> writeAuthority(const CertificateAuthority& a) {
  std::vector<std::string> certs;
  for (const crypto::Certificate& c : a.Chain) {
    auto der = c.DER();
    if (!der) return std::unexpected(der.error());
    certs.push_back(protojson::Writer().Bytes("rawBytes", *der).Finish());
  }
  return protojson::Writer()
      .Raw("subject", protojson::Writer().String("organization", a.Organization).String("commonName", a.CommonName).Finish())
      .String("uri", a.URI)
      .Raw("certChain", protojson::Writer().RawList("certificates", certs).Finish())
      .Raw("validFor", writeWindow(a.ValidFor))
      .Finish();
}

}  // namespace

bool ValidityWindow::Contains(const os::Time& t) const {
  if (Start && t < *Start) return false;
  if (End && *End < t) return false;
  return true;
}

const TransparencyLog* TrustedRoot::TlogByID(std::span<const uint8_t> logID) const {
  for (const TransparencyLog& l : Tlogs) {
    if (std::equal(l.LogID.begin(), l.LogID.end(), logID.begin(), logID.end())) return &l;
  }
  return nullptr;
}

Result<TrustedRoot> ParseTrustedRoot(std::string_view text) {
  if (text.size() > kMaxTrustedRootBytes) {
    return std::unexpected(Errorf("sigstore: trusted root of %d bytes is over the cap of %d bytes",
                                  static_cast<int64_t>(text.size()), static_cast<int64_t>(kMaxTrustedRootBytes)));
  }
  auto v = json::Value::Parse(text, kMaxJSONDepth);
  if (!v) return std::unexpected(Errorf("sigstore: trusted root: %w", v.error()));
  if (v->kind() != json::Value::Kind::kObject) return std::unexpected(New("sigstore: trusted root: not a JSON object"));
  TrustedRoot root;
  auto read = [&]() -> Error {
    auto m = Message::Of(*v, "TrustedRoot");
    if (!m) return m.error();
    TRY(m->String("mediaType", "media_type", root.MediaType));
    if (root.MediaType != kTrustedRootMediaType) return Errorf("unsupported trusted root media type %q", root.MediaType);
    auto logs = [&](std::string_view json, std::string_view proto, std::vector<TransparencyLog>& out) {
      return m->Repeated(json, proto, kMaxTrustedRootEntries, [&](const json::Value& e) -> Error {
        TransparencyLog l;
        TRY(readLog(e, l));
        out.push_back(std::move(l));
        return nullptr;
      });
    };
    auto authorities = [&](std::string_view json, std::string_view proto, std::vector<CertificateAuthority>& out) {
      return m->Repeated(json, proto, kMaxTrustedRootEntries, [&](const json::Value& e) -> Error {
        CertificateAuthority a;
        TRY(readAuthority(e, a));
        out.push_back(std::move(a));
        return nullptr;
      });
    };
    TRY(logs("tlogs", "tlogs", root.Tlogs));
    TRY(authorities("certificateAuthorities", "certificate_authorities", root.CertificateAuthorities));
    TRY(logs("ctlogs", "ctlogs", root.CTLogs));
    TRY(authorities("timestampAuthorities", "timestamp_authorities", root.TimestampAuthorities));
    return m->Done();
  };
  if (Error e = read()) return std::unexpected(Errorf("sigstore: trusted root: %w", e));
  return root;
}

Result<std::string> MarshalTrustedRoot(const TrustedRoot& root) {
  auto logs = [](const std::vector<TransparencyLog>& in) -> Result<std::vector<std::string>> {
    std::vector<std::string> out;
    for (const TransparencyLog& l : in) {
      auto s = writeLog(l);
      if (!s) return std::unexpected(s.error());
      out.push_back(std::move(*s));
    }
    return out;
  };
  auto authorities = [](const std::vector<CertificateAuthority>& in) -> Result<std::vector<std::string>> {
    std::vector<std::string> out;
    for (const CertificateAuthority& a : in) {
      auto s = writeAuthority(a);
      if (!s) return std::unexpected(s.error());
      out.push_back(std::move(*s));
    }
    return out;
  };
  auto tl = logs(root.Tlogs);
  auto ca = authorities(root.CertificateAuthorities);
  auto ct = logs(root.CTLogs);
  auto ts = authorities(root.TimestampAuthorities);
  if (!tl) return std::unexpected(tl.error());
  if (!ca) return std::unexpected(ca.error());
  if (!ct) return std::unexpected(ct.error());
  if (!ts) return std::unexpected(ts.error());
  return protojson::Writer()
      .String("mediaType", root.MediaType.empty() ? std::string(kTrustedRootMediaType) : root.MediaType)
      .RawList("tlogs", *tl)
      .RawList("certificateAuthorities", *ca)
      .RawList("ctlogs", *ct)
      .RawList("timestampAuthorities", *ts)
      .Finish();
}

}  // namespace vorlane::sigstore
