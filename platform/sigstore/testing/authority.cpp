#include "platform/sigstore/testing/authority.h"

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/timestamp.h"
#include "platform/json/writer.h"
#include "platform/sigstore/checkpoint.h"
#include "platform/sigstore/dsse.h"
#include "platform/sigstore/rekor.h"
#include "platform/sigstore/verify.h"

namespace vorlane::sigstore::testing {

namespace {

#define TRY_ASSIGN(var, expr)                                   \
  auto var##_r = (expr);                                        \
  if (!var##_r) return std::unexpected(var##_r.error());        \
  auto var = std::move(*var##_r)

os::Time at(os::Time base, int64_t offset) { return os::Time{base.Unix + offset, 0, 0}; }

Result<crypto::Certificate> authorityCert(std::string_view name, os::Time now, const crypto::Certificate* parent,
                                          const crypto::PublicKey& key, const crypto::PrivateKey& signer) {
  crypto::CertificateTemplate t;
  t.CommonName = std::string(name);
  t.NotBefore = at(now, -7200);
  t.NotAfter = at(now, 10 * 86400);
  t.KeyUsage = crypto::kKeyUsageCertSign | crypto::kKeyUsageCRLSign;
  t.BasicConstraintsValid = true;
  t.IsCA = true;
  return crypto::CreateCertificate(t, parent, key, signer);
}

Bytes utf8String(std::string_view s) {
  Bytes out{0x0c};
  if (s.size() < 128) {
    out.push_back(static_cast<uint8_t>(s.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(s.size() >> 8));
    out.push_back(static_cast<uint8_t>(s.size()));
  }
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

}  // namespace

Result<std::string> KeyHint(const crypto::PublicKey& key) {
  TRY_ASSIGN(der, key.MarshalPKIX());
  TRY_ASSIGN(sum, crypto::Sum(crypto::Hash::kSHA256, der));
  return base64::StdEncoding.EncodeToString(sum);
}

Result<Authority> Authority::Make(os::Time now) {
  TRY_ASSIGN(rootKey, crypto::GenerateECDSAP256Key());
  TRY_ASSIGN(rootPub, rootKey.Public());
  TRY_ASSIGN(root, authorityCert("test signing root", now, nullptr, rootPub, rootKey));
  TRY_ASSIGN(caKey, crypto::GenerateECDSAP256Key());
  TRY_ASSIGN(caPub, caKey.Public());
  TRY_ASSIGN(intermediate, authorityCert("test signing intermediate", now, &root, caPub, rootKey));
  TRY_ASSIGN(logKey, crypto::GenerateECDSAP256Key());
  TRY_ASSIGN(logPub, logKey.Public());
  TRY_ASSIGN(logDER, logPub.MarshalPKIX());
  TRY_ASSIGN(logID, crypto::Sum(crypto::Hash::kSHA256, logDER));
  TRY_ASSIGN(tsaRootKey, crypto::GenerateECDSAP256Key());
  TRY_ASSIGN(tsaRootPub, tsaRootKey.Public());
  TRY_ASSIGN(tsaRoot, authorityCert("test tsa root", now, nullptr, tsaRootPub, tsaRootKey));
  TRY_ASSIGN(tsaKey, crypto::GenerateECDSAP256Key());
  TRY_ASSIGN(tsaPub, tsaKey.Public());
  crypto::CertificateTemplate t;
  t.CommonName = "test tsa";
  t.NotBefore = at(now, -7200);
  t.NotAfter = at(now, 10 * 86400);
  t.KeyUsage = crypto::kKeyUsageDigitalSignature;
  t.ExtKeyUsage = {crypto::ExtKeyUsage::kTimeStamping};
  t.ExtKeyUsageCritical = true;
  TRY_ASSIGN(tsaCert, crypto::CreateCertificate(t, &tsaRoot, tsaPub, tsaRootKey));
  Authority a(now, rootKey, root, caKey, intermediate, logKey, logID, tsaKey, tsaRoot, tsaCert);
  // Entries of others before ours, so that proofs have depth.
  for (std::string_view other : {"one", "two", "three"}) a.tree_.Append(crypto::AsBytes(other));
  return a;
}

TrustedRoot Authority::Root() const {
  TrustedRoot r;
  r.MediaType = std::string(kTrustedRootMediaType);
  ValidityWindow window{at(now_, -3600), std::nullopt};
  TransparencyLog log;
  log.BaseURL = std::string(kLogURL);
  log.HashAlgorithm = "SHA2_256";
  log.Key = logKey_.Public().value();
  log.KeyDetails = "PKIX_ECDSA_P256_SHA_256";
  log.ValidFor = window;
  log.LogID = logID_;
  r.Tlogs.push_back(log);
  r.CertificateAuthorities.push_back({"test", "test ca", std::string(kCAURI), {caIntermediate_, caRoot_}, window});
  r.TimestampAuthorities.push_back({"test", "test tsa", std::string(kTSAURI), {tsaCert_, tsaRoot_}, window});
  return r;
}

Result<std::string> Authority::RootJSON() const { return MarshalTrustedRoot(Root()); }

Result<Leaf> Authority::IssueLeaf(const LeafOptions& o) const {
  TRY_ASSIGN(key, crypto::GenerateECDSAP256Key());
  TRY_ASSIGN(pub, key.Public());
  TRY_ASSIGN(cert, CertifyKey(pub, o));
  return Leaf{key, cert};
}

Result<crypto::Certificate> Authority::CertifyKey(const crypto::PublicKey& pub, const LeafOptions& o) const {
  crypto::CertificateTemplate t;
  t.NotBefore = at(now_, o.ValidFromOffset);
  t.NotAfter = at(now_, o.ValidFromOffset + o.ValidSeconds);
  t.KeyUsage = crypto::kKeyUsageDigitalSignature;
  t.ExtKeyUsage = {crypto::ExtKeyUsage::kCodeSigning};
  if (!o.Email.empty()) t.EmailAddresses = {o.Email};
  if (!o.URI.empty()) t.URIs = {o.URI};
  t.ExtraExtensions.push_back({std::string(kOIDIssuer), false, Bytes(o.Issuer.begin(), o.Issuer.end())});
  if (!o.IssuerV1Only) t.ExtraExtensions.push_back({std::string(kOIDIssuerV2), false, utf8String(o.Issuer)});
  return crypto::CreateCertificate(t, &caIntermediate_, pub, caKey_);
}

Error Authority::Reseal(TransparencyLogEntry& e) {
  if (e.SignedEntryTimestamp) {
    auto payload = SignedEntryTimestampPayload(e.CanonicalizedBody, e.IntegratedTime, e.LogID, e.LogIndex);
    if (!payload) return payload.error();
    auto set = crypto::Sign(logKey_, crypto::AsBytes(*payload));
    if (!set) return set.error();
    e.SignedEntryTimestamp = *set;
  }
  if (e.Proof) {
    uint64_t index = tree_.Append(e.CanonicalizedBody);
    e.LogIndex = static_cast<int64_t>(index);
    e.Proof->LogIndex = static_cast<int64_t>(index);
    e.Proof->TreeSize = static_cast<int64_t>(tree_.Size());
    e.Proof->RootHash = tree_.Root();
    e.Proof->Hashes = tree_.InclusionProof(index);
    auto note = SignCheckpoint({std::string(kLogOrigin), tree_.Size(), tree_.Root(), {}}, kLogName, logKey_);
    if (!note) return note.error();
    e.Proof->Checkpoint = *note;
    // The promise covers the index.
    if (e.SignedEntryTimestamp) {
      auto payload = SignedEntryTimestampPayload(e.CanonicalizedBody, e.IntegratedTime, e.LogID, e.LogIndex);
      if (!payload) return payload.error();
      auto set = crypto::Sign(logKey_, crypto::AsBytes(*payload));
      if (!set) return set.error();
      e.SignedEntryTimestamp = *set;
    }
  }
  return nullptr;
}

Result<TransparencyLogEntry> Authority::record(const std::string& body, const std::string& kind, const EntryOptions& o) {
  TransparencyLogEntry e;
  e.LogID = logID_;
  e.Kind = kind;
  e.Version = "0.0.1";
  e.IntegratedTime = now_.Unix + o.IntegratedOffset;
  e.CanonicalizedBody = Bytes(body.begin(), body.end());
  e.LogIndex = static_cast<int64_t>(tree_.Size());
  if (o.Promise) e.SignedEntryTimestamp.emplace();
  if (o.Proof) e.Proof.emplace();
  if (Error err = Reseal(e)) return std::unexpected(err);
  // Someone else's entry after ours: the proof is of a tree larger than our entry's index.
  tree_.Append(crypto::AsBytes("four"));
  return e;
}

Result<Bundle> Authority::SignMessage(std::string_view artifact, const Leaf& leaf, const EntryOptions& o) {
  TRY_ASSIGN(sig, crypto::Sign(leaf.Key, crypto::AsBytes(artifact)));
  TRY_ASSIGN(digest, crypto::Sum(crypto::Hash::kSHA256, artifact));
  TRY_ASSIGN(pem, leaf.Cert.PEM());
  TRY_ASSIGN(body, MarshalHashedRekord({"sha256", hex::EncodeToString(digest), sig, Bytes(pem.begin(), pem.end())}));
  TRY_ASSIGN(entry, record(body, "hashedrekord", o));
  TRY_ASSIGN(der, leaf.Cert.DER());
  Bundle b;
  b.MediaType = std::string(kBundleMediaType);
  b.Material.Certificate = der;
  b.Material.TlogEntries.push_back(std::move(entry));
  b.Message = MessageSignature{HashOutput{HashAlgorithm::kSHA2_256, digest}, sig};
  return b;
}

Result<Bundle> Authority::SignStatement(std::string_view statement, const Leaf& leaf, const EntryOptions& o) {
  Bytes payload(statement.begin(), statement.end());
  TRY_ASSIGN(sig, crypto::Sign(leaf.Key, PAE(kInTotoPayloadType, payload)));
  TRY_ASSIGN(payloadHash, crypto::Sum(crypto::Hash::kSHA256, payload));
  TRY_ASSIGN(pem, leaf.Cert.PEM());
  TRY_ASSIGN(envHash, crypto::Sum(crypto::Hash::kSHA256, statement));
  DSSERekord r{"sha256", hex::EncodeToString(payloadHash), "sha256", hex::EncodeToString(envHash),
               {{sig, Bytes(pem.begin(), pem.end())}}};
  TRY_ASSIGN(body, MarshalDSSERekord(r));
  TRY_ASSIGN(entry, record(body, "dsse", o));
  TRY_ASSIGN(der, leaf.Cert.DER());
  Bundle b;
  b.MediaType = std::string(kBundleMediaType);
  b.Material.Certificate = der;
  b.Material.TlogEntries.push_back(std::move(entry));
  b.DSSE = Envelope{payload, std::string(kInTotoPayloadType), {{sig, ""}}};
  return b;
}

Result<Bytes> Authority::Timestamp(std::span<const uint8_t> data, int64_t offset) const {
  TRY_ASSIGN(digest, crypto::Sum(crypto::Hash::kSHA256, data));
  TRY_ASSIGN(req, crypto::CreateTimestampRequest(crypto::Hash::kSHA256, digest, Bytes{0x11, 0x22}, true));
  return crypto::CreateTimestampResponse({tsaKey_, tsaCert_, {tsaCert_}}, req, at(now_, offset), Bytes{0x01});
}

Result<Bundle> SignKeyed(std::string_view artifact, const crypto::PrivateKey& key) {
  TRY_ASSIGN(pub, key.Public());
  TRY_ASSIGN(hint, KeyHint(pub));
  TRY_ASSIGN(sig, crypto::Sign(key, crypto::AsBytes(artifact)));
  TRY_ASSIGN(digest, crypto::Sum(crypto::Hash::kSHA256, artifact));
  Bundle b;
  b.MediaType = std::string(kBundleMediaType);
  b.Material.PublicKeyHint = hint;
  b.Message = MessageSignature{HashOutput{HashAlgorithm::kSHA2_256, digest}, sig};
  return b;
}

std::string InTotoStatement(const std::vector<std::vector<std::pair<std::string, std::string>>>& subjects) {
  std::string out = R"({"_type":"https://in-toto.io/Statement/v1","subject":[)";
  for (size_t i = 0; i < subjects.size(); i++) {
    if (i > 0) out += ',';
    out += R"({"name":"artifact)" + std::to_string(i) + R"(","digest":{)";
    for (size_t j = 0; j < subjects[i].size(); j++) {
      if (j > 0) out += ',';
      json::AppendString(out, subjects[i][j].first, false);
      out += ':';
      json::AppendString(out, subjects[i][j].second, false);
    }
    out += "}}";
  }
  out += R"(],"predicateType":"https://slsa.dev/provenance/v1","predicate":{}})";
  return out;
}

}  // namespace vorlane::sigstore::testing
