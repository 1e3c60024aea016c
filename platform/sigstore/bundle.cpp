#include "platform/sigstore/bundle.h"

#include <array>

#include "platform/base/fmt.h"
#include "platform/json/value.h"
#include "platform/sigstore/protojson.h"

namespace vorlane::sigstore {

namespace {

using protojson::Message;

using protojson::kHashAlgorithms;

// The media types of each minor version.
int minorOf(std::string_view mediaType) {
  if (mediaType == "application/vnd.dev.sigstore.bundle+json;version=0.1") return 1;
  if (mediaType == "application/vnd.dev.sigstore.bundle+json;version=0.2") return 2;
  if (mediaType == "application/vnd.dev.sigstore.bundle+json;version=0.3" || mediaType == kBundleMediaType) return 3;
  return 0;
}

#define TRY(expr)                    \
  do {                               \
    if (Error e_ = (expr)) return e_; \
  } while (0)

Error readCertificate(const json::Value& v, Bytes& out, std::string_view what) {
  auto m = Message::Of(v, what);
  if (!m) return m.error();
  TRY(m->Bytes("rawBytes", "raw_bytes", out));
  TRY(m->Done());
  if (out.empty()) return Errorf("%s: rawBytes is empty", what);
  return nullptr;
}

Error readHashOutput(const json::Value& v, HashOutput& out) {
  auto m = Message::Of(v, "HashOutput");
  if (!m) return m.error();
  int alg = 0;
  TRY(m->Enum("algorithm", "algorithm", kHashAlgorithms, alg));
  out.Algorithm = static_cast<HashAlgorithm>(alg);
  TRY(m->Bytes("digest", "digest", out.Digest));
  return m->Done();
}

Error readMessageSignature(const json::Value& v, MessageSignature& out) {
  auto m = Message::Of(v, "MessageSignature");
  if (!m) return m.error();
  auto digest = m->Field("messageDigest", "message_digest");
  if (!digest) return digest.error();
  if (*digest != nullptr) {
    out.MessageDigest.emplace();
    TRY(readHashOutput(**digest, *out.MessageDigest));
  }
  TRY(m->Bytes("signature", "signature", out.Signature));
  return m->Done();
}

Error readEnvelope(const json::Value& v, Envelope& out) {
  auto m = Message::Of(v, "Envelope");
  if (!m) return m.error();
  TRY(m->Bytes("payload", "payload", out.Payload));
  TRY(m->String("payloadType", "payload_type", out.PayloadType));
  TRY(m->Repeated("signatures", "signatures", kMaxEnvelopeSignatures, [&](const json::Value& s) -> Error {
    auto sm = Message::Of(s, "Signature");
    if (!sm) return sm.error();
    EnvelopeSignature sig;
    TRY(sm->Bytes("sig", "sig", sig.Sig));
    TRY(sm->String("keyid", "keyid", sig.KeyID));
    TRY(sm->Done());
    out.Signatures.push_back(std::move(sig));
    return nullptr;
  }));
  return m->Done();
}

Error readInclusionProof(const json::Value& v, InclusionProof& out) {
  auto m = Message::Of(v, "InclusionProof");
  if (!m) return m.error();
  TRY(m->Int64("logIndex", "log_index", out.LogIndex));
  TRY(m->Bytes("rootHash", "root_hash", out.RootHash));
  TRY(m->Int64("treeSize", "tree_size", out.TreeSize));
  TRY(m->Repeated("hashes", "hashes", kMaxProofHashes, [&](const json::Value& h) -> Error {
    auto b = protojson::BytesValue(h, "InclusionProof: hashes");
    if (!b) return b.error();
    out.Hashes.push_back(std::move(*b));
    return nullptr;
  }));
  auto cp = m->Field("checkpoint", "checkpoint");
  if (!cp) return cp.error();
  if (*cp != nullptr) {
    auto cm = Message::Of(**cp, "Checkpoint");
    if (!cm) return cm.error();
    TRY(cm->String("envelope", "envelope", out.Checkpoint));
    TRY(cm->Done());
  }
  return m->Done();
}

Error readTlogEntry(const json::Value& v, TransparencyLogEntry& out) {
  auto m = Message::Of(v, "TransparencyLogEntry");
  if (!m) return m.error();
  TRY(m->Int64("logIndex", "log_index", out.LogIndex));
  auto logID = m->Field("logId", "log_id");
  if (!logID) return logID.error();
  if (*logID != nullptr) {
    auto lm = Message::Of(**logID, "LogId");
    if (!lm) return lm.error();
    TRY(lm->Bytes("keyId", "key_id", out.LogID));
    TRY(lm->Done());
  }
  auto kv = m->Field("kindVersion", "kind_version");
  if (!kv) return kv.error();
  if (*kv != nullptr) {
    auto km = Message::Of(**kv, "KindVersion");
    if (!km) return km.error();
    TRY(km->String("kind", "kind", out.Kind));
    TRY(km->String("version", "version", out.Version));
    TRY(km->Done());
  }
  TRY(m->Int64("integratedTime", "integrated_time", out.IntegratedTime));
  auto promise = m->Field("inclusionPromise", "inclusion_promise");
  if (!promise) return promise.error();
  if (*promise != nullptr) {
    auto pm = Message::Of(**promise, "InclusionPromise");
    if (!pm) return pm.error();
    out.SignedEntryTimestamp.emplace();
    TRY(pm->Bytes("signedEntryTimestamp", "signed_entry_timestamp", *out.SignedEntryTimestamp));
    TRY(pm->Done());
  }
  auto proof = m->Field("inclusionProof", "inclusion_proof");
  if (!proof) return proof.error();
  if (*proof != nullptr) {
    out.Proof.emplace();
    TRY(readInclusionProof(**proof, *out.Proof));
  }
  TRY(m->Bytes("canonicalizedBody", "canonicalized_body", out.CanonicalizedBody));
  return m->Done();
}

Error readMaterial(const json::Value& v, VerificationMaterial& out) {
  auto m = Message::Of(v, "VerificationMaterial");
  if (!m) return m.error();
  int contents = 0;
  auto pk = m->Field("publicKey", "public_key");
  if (!pk) return pk.error();
  if (*pk != nullptr) {
    contents++;
    auto pm = Message::Of(**pk, "PublicKeyIdentifier");
    if (!pm) return pm.error();
    out.PublicKeyHint.emplace();
    TRY(pm->String("hint", "hint", *out.PublicKeyHint));
    TRY(pm->Done());
  }
  auto chain = m->Field("x509CertificateChain", "x509_certificate_chain");
  if (!chain) return chain.error();
  if (*chain != nullptr) {
    contents++;
    auto cm = Message::Of(**chain, "X509CertificateChain");
    if (!cm) return cm.error();
    out.CertificateChain.emplace();
    TRY(cm->Repeated("certificates", "certificates", kMaxCertificateChain, [&](const json::Value& c) -> Error {
      Bytes der;
      TRY(readCertificate(c, der, "X509Certificate"));
      out.CertificateChain->push_back(std::move(der));
      return nullptr;
    }));
    TRY(cm->Done());
    if (out.CertificateChain->empty()) return New("X509CertificateChain: no certificates");
  }
  auto cert = m->Field("certificate", "certificate");
  if (!cert) return cert.error();
  if (*cert != nullptr) {
    contents++;
    out.Certificate.emplace();
    TRY(readCertificate(**cert, *out.Certificate, "X509Certificate"));
  }
  if (contents > 1) return New("VerificationMaterial: more than one of publicKey, x509CertificateChain and certificate");
  TRY(m->Repeated("tlogEntries", "tlog_entries", kMaxTlogEntries, [&](const json::Value& e) -> Error {
    TransparencyLogEntry entry;
    TRY(readTlogEntry(e, entry));
    out.TlogEntries.push_back(std::move(entry));
    return nullptr;
  }));
  auto tvd = m->Field("timestampVerificationData", "timestamp_verification_data");
  if (!tvd) return tvd.error();
  if (*tvd != nullptr) {
    auto tm = Message::Of(**tvd, "TimestampVerificationData");
    if (!tm) return tm.error();
    TRY(tm->Repeated("rfc3161Timestamps", "rfc3161_timestamps", kMaxTimestamps, [&](const json::Value& t) -> Error {
      auto sm = Message::Of(t, "RFC3161SignedTimestamp");
      if (!sm) return sm.error();
      Bytes token;
      TRY(sm->Bytes("signedTimestamp", "signed_timestamp", token));
      TRY(sm->Done());
      out.RFC3161Timestamps.push_back(std::move(token));
      return nullptr;
    }));
    TRY(tm->Done());
  }
  return m->Done();
}

Error readBundle(const json::Value& v, Bundle& out) {
  auto m = Message::Of(v, "Bundle");
  if (!m) return m.error();
  TRY(m->String("mediaType", "media_type", out.MediaType));
  auto vm = m->Field("verificationMaterial", "verification_material");
  if (!vm) return vm.error();
  if (*vm == nullptr) return New("bundle has no verification material");
  TRY(readMaterial(**vm, out.Material));
  auto ms = m->Field("messageSignature", "message_signature");
  if (!ms) return ms.error();
  auto env = m->Field("dsseEnvelope", "dsse_envelope");
  if (!env) return env.error();
  if (*ms != nullptr && *env != nullptr) return New("bundle carries both a message signature and a DSSE envelope");
  if (*ms != nullptr) {
    out.Message.emplace();
    TRY(readMessageSignature(**ms, *out.Message));
  }
  if (*env != nullptr) {
    out.DSSE.emplace();
    TRY(readEnvelope(**env, *out.DSSE));
  }
  return m->Done();
}

// What a bundle of its version must hold, beyond its JSON shape.
Error validate(const Bundle& b) {
  int minor = minorOf(b.MediaType);
  if (minor == 0) return Errorf("unsupported bundle media type %q", b.MediaType);
  if (!b.Message && !b.DSSE) return New("bundle carries neither a message signature nor a DSSE envelope");
  const VerificationMaterial& vm = b.Material;
  if (!vm.PublicKeyHint && !vm.CertificateChain && !vm.Certificate) {
    return New("bundle has no public key, certificate or certificate chain");
  }
  for (const TransparencyLogEntry& e : vm.TlogEntries) {
    if (e.Kind.empty() || e.Version.empty()) return New("transparency log entry without kind and version");
    if (e.LogID.empty()) return New("transparency log entry without log id");
    if (e.CanonicalizedBody.empty()) return New("transparency log entry without canonicalized body");
    if (minor == 1 && !e.SignedEntryTimestamp) return New("a version 0.1 bundle's log entry needs an inclusion promise");
    if (minor >= 2 && !e.Proof) return Errorf("a version 0.%d bundle's log entry needs an inclusion proof", static_cast<int64_t>(minor));
    if (e.Proof && e.Proof->Checkpoint.empty()) return New("inclusion proof without checkpoint");
  }
  return nullptr;
}

std::string writeHashOutput(const HashOutput& h) {
  return protojson::Writer().Enum("algorithm", kHashAlgorithms, static_cast<int>(h.Algorithm)).Bytes("digest", h.Digest).Finish();
}

std::string writeCertificate(const Bytes& der) { return protojson::Writer().Bytes("rawBytes", der).Finish(); }

std::string writeTlogEntry(const TransparencyLogEntry& e) {
  protojson::Writer w;
  w.Int64("logIndex", e.LogIndex);
  w.Raw("logId", protojson::Writer().Bytes("keyId", e.LogID).Finish());
  w.Raw("kindVersion", protojson::Writer().String("kind", e.Kind).String("version", e.Version).Finish());
  w.Int64("integratedTime", e.IntegratedTime);
  if (e.SignedEntryTimestamp) {
    w.Raw("inclusionPromise", protojson::Writer().Bytes("signedEntryTimestamp", *e.SignedEntryTimestamp).Finish());
  }
  if (e.Proof) {
    protojson::Writer p;
    p.Int64("logIndex", e.Proof->LogIndex).Bytes("rootHash", e.Proof->RootHash).Int64("treeSize", e.Proof->TreeSize);
    p.BytesList("hashes", e.Proof->Hashes);
    p.Raw("checkpoint", protojson::Writer().String("envelope", e.Proof->Checkpoint).Finish());
    w.Raw("inclusionProof", p.Finish());
  }
  w.Bytes("canonicalizedBody", e.CanonicalizedBody);
  return w.Finish();
}

}  // namespace

std::string HashAlgorithmName(HashAlgorithm a) {
  for (auto [name, number] : kHashAlgorithms) {
    if (number == static_cast<int>(a)) return std::string(name);
  }
  return std::to_string(static_cast<int>(a));
}

int Bundle::MinorVersion() const { return minorOf(MediaType); }

std::optional<Bytes> Bundle::LeafCertificate() const {
  if (Material.Certificate) return Material.Certificate;
  if (Material.CertificateChain && !Material.CertificateChain->empty()) return Material.CertificateChain->front();
  return std::nullopt;
}

Bytes Bundle::SignatureBytes() const {
  if (Message) return Message->Signature;
  if (DSSE && !DSSE->Signatures.empty()) return DSSE->Signatures.front().Sig;
  return {};
}

Result<Bundle> ParseBundle(std::string_view text) {
  if (text.size() > kMaxBundleBytes) {
    return std::unexpected(Errorf("sigstore: bundle of %d bytes is over the cap of %d bytes",
                                  static_cast<int64_t>(text.size()), static_cast<int64_t>(kMaxBundleBytes)));
  }
  auto v = json::Value::Parse(text, kMaxJSONDepth);
  if (!v) return std::unexpected(Errorf("sigstore: bundle: %w", v.error()));
  if (v->kind() != json::Value::Kind::kObject) return std::unexpected(New("sigstore: bundle: not a JSON object"));
  Bundle b;
  if (Error e = readBundle(*v, b)) return std::unexpected(Errorf("sigstore: bundle: %w", e));
  if (Error e = validate(b)) return std::unexpected(Errorf("sigstore: bundle: %w", e));
  return b;
}

std::string MarshalBundle(const Bundle& b) {
  protojson::Writer vm;
  const VerificationMaterial& m = b.Material;
  if (m.PublicKeyHint) vm.Raw("publicKey", protojson::Writer().String("hint", *m.PublicKeyHint).Finish());
  if (m.CertificateChain) {
    std::vector<std::string> certs;
    for (const Bytes& c : *m.CertificateChain) certs.push_back(writeCertificate(c));
    vm.Raw("x509CertificateChain", protojson::Writer().RawList("certificates", certs).Finish());
  }
  if (m.Certificate) vm.Raw("certificate", writeCertificate(*m.Certificate));
  std::vector<std::string> entries;
  for (const TransparencyLogEntry& e : m.TlogEntries) entries.push_back(writeTlogEntry(e));
  vm.RawList("tlogEntries", entries);
  if (!m.RFC3161Timestamps.empty()) {
    std::vector<std::string> stamps;
    for (const Bytes& t : m.RFC3161Timestamps) stamps.push_back(protojson::Writer().Bytes("signedTimestamp", t).Finish());
    vm.Raw("timestampVerificationData", protojson::Writer().RawList("rfc3161Timestamps", stamps).Finish());
  }

  protojson::Writer w;
  w.String("mediaType", b.MediaType);
  w.Raw("verificationMaterial", vm.Finish());
  if (b.Message) {
    protojson::Writer ms;
    if (b.Message->MessageDigest) ms.Raw("messageDigest", writeHashOutput(*b.Message->MessageDigest));
    ms.Bytes("signature", b.Message->Signature);
    w.Raw("messageSignature", ms.Finish());
  }
  if (b.DSSE) {
    std::vector<std::string> sigs;
    for (const EnvelopeSignature& s : b.DSSE->Signatures) {
      sigs.push_back(protojson::Writer().Bytes("sig", s.Sig).String("keyid", s.KeyID).Finish());
    }
    w.Raw("dsseEnvelope", protojson::Writer()
                              .Bytes("payload", b.DSSE->Payload)
                              .String("payloadType", b.DSSE->PayloadType)
                              .RawList("signatures", sigs)
                              .Finish());
  }
  return w.Finish();
}

}  // namespace vorlane::sigstore
