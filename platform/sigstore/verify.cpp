#include "platform/sigstore/verify.h"

#include <algorithm>

#include "platform/base/base64.h"
#include "platform/base/fmt.h"
#include "platform/base/hex.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/pem.h"
#include "platform/crypto/timestamp.h"
#include "platform/sigstore/checkpoint.h"
#include "platform/sigstore/dsse.h"
#include "platform/sigstore/merkle.h"
#include "platform/sigstore/rekor.h"

namespace vorlane::sigstore {

namespace {

std::optional<crypto::Hash> hashOf(HashAlgorithm a) {
  switch (a) {
    case HashAlgorithm::kSHA2_256: return crypto::Hash::kSHA256;
    case HashAlgorithm::kSHA2_384: return crypto::Hash::kSHA384;
    case HashAlgorithm::kSHA2_512: return crypto::Hash::kSHA512;
    default: return std::nullopt;
  }
}

// The hash names of log bodies and in-toto subjects.
std::optional<crypto::Hash> hashNamed(std::string_view name) {
  if (name == "sha256") return crypto::Hash::kSHA256;
  if (name == "sha384") return crypto::Hash::kSHA384;
  if (name == "sha512") return crypto::Hash::kSHA512;
  return std::nullopt;
}

// The text of a DER UTF8String (the newer issuer extension's value).
std::optional<std::string> derUTF8String(const Bytes& der) {
  if (der.size() < 2 || der[0] != 0x0c) return std::nullopt;
  size_t len = der[1], off = 2;
  if (len & 0x80) {
    size_t n = len & 0x7f;
    if (n == 0 || n > 4 || der.size() < 2 + n) return std::nullopt;
    len = 0;
    for (size_t i = 0; i < n; i++) len = (len << 8) | der[2 + i];
    off = 2 + n;
  }
  if (der.size() != off + len) return std::nullopt;
  return std::string(der.begin() + static_cast<std::ptrdiff_t>(off), der.end());
}

// The key or certificate a bundle's signature is to be checked with.
struct Signer {
  crypto::PublicKey Key;
  std::optional<crypto::Certificate> Cert;
  std::optional<TrustedKey> Trusted;
};

Result<Signer> signerOf(const Bundle& b, const TrustedMaterial& m, const ArtifactPolicy& policy) {
  if (b.Material.PublicKeyHint) {
    if (!policy.Identities.empty()) {
      return std::unexpected(New("the bundle names a public key, but a certificate identity is required"));
    }
    if (!m.KeyForHint) return std::unexpected(New("the bundle names a public key, and no key is trusted"));
    auto trusted = m.KeyForHint(*b.Material.PublicKeyHint);
    if (!trusted) return std::unexpected(Errorf("no trusted key for the hint %q", *b.Material.PublicKeyHint));
    return Signer{trusted->Key, std::nullopt, trusted};
  }
  if (policy.RequireKey) return std::unexpected(New("a public key is required, but the bundle carries a certificate"));
  auto der = b.LeafCertificate();
  if (!der) return std::unexpected(New("the bundle carries no signing certificate"));
  auto cert = crypto::ParseCertificate(*der);
  if (!cert) return std::unexpected(Errorf("signing certificate: %w", cert.error()));
  auto key = cert->PublicKey();
  if (!key) return std::unexpected(Errorf("signing certificate: %w", key.error()));
  return Signer{*key, *cert, std::nullopt};
}

bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// Whether the PEM text in a log body is the signer's certificate or key.
bool samePEMSigner(const Bytes& pemText, const Signer& s) {
  auto block = crypto::DecodePEM(std::string_view(reinterpret_cast<const char*>(pemText.data()), pemText.size())).Block;
  if (!block) return false;
  if (s.Cert) {
    auto der = s.Cert->DER();
    return block->Type == "CERTIFICATE" && der && sameBytes(block->Data, *der);
  }
  if (block->Type != "PUBLIC KEY") return false;
  auto key = crypto::ParsePKIXPublicKey(block->Data);
  return key && *key == s.Key;
}

Error verifyContent(const Bundle& b, const Signer& s, std::span<const uint8_t> artifact) {
  if (b.Message) {
    const MessageSignature& ms = *b.Message;
    if (ms.MessageDigest) {
      auto h = hashOf(ms.MessageDigest->Algorithm);
      if (!h) return Errorf("message digest algorithm %s is not supported", HashAlgorithmName(ms.MessageDigest->Algorithm));
      auto sum = crypto::Sum(*h, artifact);
      if (!sum) return sum.error();
      if (*sum != ms.MessageDigest->Digest) return New("the message digest is not the artifact's digest");
    }
    if (Error e = crypto::Verify(s.Key, artifact, ms.Signature)) return Errorf("message signature: %w", e);
    return nullptr;
  }
  const Envelope& env = *b.DSSE;
  if (env.Signatures.size() != 1) {
    return Errorf("a DSSE envelope must carry exactly one signature, this one carries %d", static_cast<int64_t>(env.Signatures.size()));
  }
  if (Error e = crypto::Verify(s.Key, PAE(env.PayloadType, env.Payload), env.Signatures[0].Sig)) {
    return Errorf("envelope signature: %w", e);
  }
  if (env.PayloadType != kInTotoPayloadType) return Errorf("envelope payload type %q is not an in-toto statement", env.PayloadType);
  auto st = ParseStatement(env.Payload);
  if (!st) return st.error();
  for (const StatementSubject& sub : st->Subjects) {
    for (const auto& [alg, value] : sub.Digest) {
      auto h = hashNamed(alg);
      if (!h) continue;
      auto want = hex::DecodeString(value);
      auto sum = crypto::Sum(*h, artifact);
      if (want && sum && *want == *sum) return nullptr;
    }
  }
  return New("the in-toto statement names no subject with the artifact's digest");
}

Error checkHashedRekord(const TransparencyLogEntry& e, const Bundle& b, const Signer& s, std::span<const uint8_t> artifact) {
  if (!b.Message) return New("a hashedrekord entry for a bundle without a message signature");
  auto r = ParseHashedRekord(e.CanonicalizedBody);
  if (!r) return r.error();
  if (!sameBytes(r->Signature, b.Message->Signature)) return New("the log entry's signature is not the bundle's");
  if (!samePEMSigner(r->PublicKey, s)) return New("the log entry's key or certificate is not the bundle's");
  auto h = hashNamed(r->HashAlgorithm);
  if (!h) return Errorf("the log entry's hash algorithm %q is not supported", r->HashAlgorithm);
  auto sum = crypto::Sum(*h, artifact);
  if (!sum) return sum.error();
  if (r->HashValue != hex::EncodeToString(*sum)) return New("the log entry's digest is not the artifact's");
  if (b.Message->MessageDigest && hex::EncodeToString(b.Message->MessageDigest->Digest) != r->HashValue) {
    return New("the log entry's digest is not the bundle's message digest");
  }
  return nullptr;
}

Error checkDSSERekord(const TransparencyLogEntry& e, const Bundle& b, const Signer& s) {
  if (!b.DSSE) return New("a dsse entry for a bundle without an envelope");
  auto r = ParseDSSERekord(e.CanonicalizedBody);
  if (!r) return r.error();
  auto h = hashNamed(r->PayloadHashAlgorithm);
  if (!h) return Errorf("the log entry's hash algorithm %q is not supported", r->PayloadHashAlgorithm);
  auto sum = crypto::Sum(*h, b.DSSE->Payload);
  if (!sum) return sum.error();
  if (r->PayloadHash != hex::EncodeToString(*sum)) return New("the log entry's payload digest is not the envelope's");
  for (const DSSERekordSignature& sig : r->Signatures) {
    if (sameBytes(sig.Signature, b.SignatureBytes()) && samePEMSigner(sig.Verifier, s)) return nullptr;
  }
  return New("the log entry does not carry the envelope's signature and signer");
}

// One log entry, checked whole; the integrated time when a verified promise vouches for it.
Result<std::optional<VerifiedTimestamp>> verifyEntry(const TransparencyLogEntry& e, const Bundle& b, const Signer& s,
                                                     const TrustedRoot& root, std::span<const uint8_t> artifact) {
  const TransparencyLog* log = root.TlogByID(e.LogID);
  if (log == nullptr || !log->Key) {
    return std::unexpected(Errorf("log entry %d is from log %x, which the trusted root does not list", e.LogIndex, e.LogID));
  }
  auto kind = BodyKindOf(e.CanonicalizedBody);
  if (!kind) return std::unexpected(kind.error());
  if (kind->Kind != e.Kind || kind->APIVersion != e.Version) {
    return std::unexpected(Errorf("log entry %d says %s %s, its body %s %s", e.LogIndex, e.Kind, e.Version, kind->Kind, kind->APIVersion));
  }
  Error bodyErr;
  if (e.Kind == "hashedrekord" && e.Version == "0.0.1") {
    bodyErr = checkHashedRekord(e, b, s, artifact);
  } else if (e.Kind == "dsse" && e.Version == "0.0.1") {
    bodyErr = checkDSSERekord(e, b, s);
  } else {
    bodyErr = Errorf("log entries of kind %s %s are not supported", e.Kind, e.Version);
  }
  if (bodyErr) return std::unexpected(Errorf("log entry %d: %w", e.LogIndex, bodyErr));
  if (!e.SignedEntryTimestamp && !e.Proof) {
    return std::unexpected(Errorf("log entry %d has neither an inclusion promise nor an inclusion proof", e.LogIndex));
  }
  os::Time integrated{e.IntegratedTime, 0, 0};
  if (e.SignedEntryTimestamp) {
    auto payload = SignedEntryTimestampPayload(e.CanonicalizedBody, e.IntegratedTime, e.LogID, e.LogIndex);
    if (!payload) return std::unexpected(payload.error());
    if (crypto::Verify(*log->Key, crypto::AsBytes(*payload), *e.SignedEntryTimestamp)) {
      return std::unexpected(Errorf("log entry %d: the signed entry timestamp does not verify", e.LogIndex));
    }
  }
  if (e.Proof) {
    const InclusionProof& p = *e.Proof;
    if (p.LogIndex < 0 || p.TreeSize <= 0) return std::unexpected(Errorf("log entry %d: inclusion proof out of range", e.LogIndex));
    if (Error err = VerifyInclusion(static_cast<uint64_t>(p.LogIndex), static_cast<uint64_t>(p.TreeSize),
                                    LeafHash(e.CanonicalizedBody), p.Hashes, p.RootHash)) {
      return std::unexpected(Errorf("log entry %d: %w", e.LogIndex, err));
    }
    auto cp = VerifyCheckpoint(p.Checkpoint, *log->Key);
    if (!cp) return std::unexpected(Errorf("log entry %d: %w", e.LogIndex, cp.error()));
    if (cp->Size != static_cast<uint64_t>(p.TreeSize) || !sameBytes(cp->RootHash, p.RootHash)) {
      return std::unexpected(Errorf("log entry %d: the checkpoint is of another tree than the inclusion proof", e.LogIndex));
    }
  }
  if (!log->ValidFor.Contains(integrated)) {
    return std::unexpected(Errorf("log entry %d: the log's key was not valid at the entry's time %s", e.LogIndex,
                                  os::FormatRFC3339(integrated)));
  }
  // Without a signed promise the integrated time is the log's word alone.
  if (!e.SignedEntryTimestamp) return std::optional<VerifiedTimestamp>();
  return std::optional<VerifiedTimestamp>(VerifiedTimestamp{"Tlog", log->BaseURL, integrated});
}

// Roots are the last certificate of a listed chain; the rest are intermediates.
void splitChain(const std::vector<crypto::Certificate>& chain, std::vector<crypto::Certificate>& roots,
                std::vector<crypto::Certificate>& intermediates) {
  roots = {chain.back()};
  intermediates.assign(chain.begin(), chain.end() - 1);
}

Result<VerifiedTimestamp> verifyRFC3161(const Bytes& response, const TrustedRoot& root, std::span<const uint8_t> signature) {
  if (root.TimestampAuthorities.empty()) return std::unexpected(New("RFC 3161 timestamp: the trusted root lists no timestamp authority"));
  auto token = crypto::TimestampTokenOf(response);
  if (!token) return std::unexpected(Errorf("RFC 3161 timestamp: %w", token.error()));
  Error last;
  for (const CertificateAuthority& tsa : root.TimestampAuthorities) {
    crypto::TimestampVerification v;
    v.Data = signature;
    splitChain(tsa.Chain, v.Roots, v.Intermediates);
    auto info = crypto::VerifyTimestampToken(*token, v);
    if (!info) {
      last = info.error();
      continue;
    }
    if (!tsa.ValidFor.Contains(info->Time)) {
      last = Errorf("the authority %q was not valid at %s", tsa.URI, os::FormatRFC3339(info->Time));
      continue;
    }
    return VerifiedTimestamp{"TimestampAuthority", tsa.URI, info->Time};
  }
  return std::unexpected(Errorf("RFC 3161 timestamp: no timestamp authority of the trusted root verifies it: %w", last));
}

Error verifyLeafAt(const crypto::Certificate& leaf, const TrustedRoot& root, const os::Time& at) {
  Error last = New("the trusted root lists no certificate authority");
  for (const CertificateAuthority& ca : root.CertificateAuthorities) {
    if (!ca.ValidFor.Contains(at)) {
      last = Errorf("the certificate authority %q was not valid then", ca.URI);
      continue;
    }
    std::vector<crypto::Certificate> roots, intermediates;
    splitChain(ca.Chain, roots, intermediates);
    Error e = crypto::VerifyCertificateFor(leaf, roots, intermediates, at, crypto::ExtKeyUsage::kCodeSigning);
    if (!e) return nullptr;
    last = e;
  }
  return Errorf("the signing certificate does not chain to a certificate authority of the trusted root at %s: %w",
                os::FormatRFC3339(at), last);
}

}  // namespace

Result<CertificateSummary> SummarizeCertificate(const crypto::Certificate& cert) {
  CertificateSummary s;
  auto emails = cert.EmailAddresses();
  auto uris = cert.URIs();
  if (!emails.empty()) {
    s.SubjectAlternativeName = emails.front();
  } else if (!uris.empty()) {
    s.SubjectAlternativeName = uris.front();
  } else {
    return std::unexpected(New("the certificate has no e-mail or URI alternative name"));
  }
  if (auto v2 = cert.FindExtension(kOIDIssuerV2)) {
    auto text = derUTF8String(v2->Value);
    if (!text) return std::unexpected(New("the certificate's issuer extension is not a UTF8String"));
    s.Issuer = *text;
  } else if (auto v1 = cert.FindExtension(kOIDIssuer)) {
    s.Issuer.assign(v1->Value.begin(), v1->Value.end());
  } else {
    return std::unexpected(New("the certificate names no OIDC issuer"));
  }
  return s;
}

bool CertificateIdentity::Admits(const CertificateSummary& s) const {
  if (s.Issuer != Issuer) return false;
  if (!SAN.empty() && s.SubjectAlternativeName != SAN) return false;
  if (SANRegexp && !SANRegexp->MatchString(s.SubjectAlternativeName)) return false;
  return true;
}

std::string IdentityMismatchError::Text() const {
  return Sprintf("no trusted certificate identity admits issuer %q with name %q", Summary.Issuer, Summary.SubjectAlternativeName);
}

Result<VerificationResult> Verify(const Bundle& bundle, const TrustedMaterial& material, const VerifierConfig& config,
                                  const ArtifactPolicy& policy) {
  auto signer = signerOf(bundle, material, policy);
  if (!signer) return std::unexpected(signer.error());
  if (Error e = verifyContent(bundle, *signer, policy.Artifact)) return std::unexpected(e);

  VerificationResult result;
  if (config.TlogThreshold > 0) {
    const auto& entries = bundle.Material.TlogEntries;
    if (entries.size() < config.TlogThreshold) {
      return std::unexpected(Errorf("%d transparency log entries, at least %d required", static_cast<int64_t>(entries.size()),
                                    static_cast<int64_t>(config.TlogThreshold)));
    }
    for (const TransparencyLogEntry& e : entries) {
      auto ts = verifyEntry(e, bundle, *signer, material.Root, policy.Artifact);
      if (!ts) return std::unexpected(ts.error());
      if (*ts) result.Timestamps.push_back(**ts);
    }
  }
  if (config.ObserverTimestampThreshold > 0) {
    Bytes sig = bundle.SignatureBytes();
    for (const Bytes& token : bundle.Material.RFC3161Timestamps) {
      auto ts = verifyRFC3161(token, material.Root, sig);
      if (!ts) return std::unexpected(ts.error());
      result.Timestamps.push_back(*ts);
    }
    if (result.Timestamps.size() < config.ObserverTimestampThreshold) {
      return std::unexpected(Errorf("%d verified timestamps, at least %d required", static_cast<int64_t>(result.Timestamps.size()),
                                    static_cast<int64_t>(config.ObserverTimestampThreshold)));
    }
  }

  if (signer->Cert) {
    // A certificate lives minutes: it must have been valid whenever an observer saw the signature.
    if (result.Timestamps.empty()) return std::unexpected(New("a signing certificate needs a verified timestamp to be judged at"));
    for (const VerifiedTimestamp& ts : result.Timestamps) {
      if (Error e = verifyLeafAt(*signer->Cert, material.Root, ts.Time)) return std::unexpected(e);
    }
    auto summary = SummarizeCertificate(*signer->Cert);
    if (!summary) {
      if (!policy.Identities.empty()) return std::unexpected(Errorf("signing certificate: %w", summary.error()));
    } else {
      result.Certificate = *summary;
    }
  } else if (signer->Trusted) {
    for (const VerifiedTimestamp& ts : result.Timestamps) {
      if (!signer->Trusted->ValidFor.Contains(ts.Time)) {
        return std::unexpected(Errorf("the trusted key was not valid at %s", os::FormatRFC3339(ts.Time)));
      }
    }
  }

  if (!policy.Identities.empty()) {
    for (size_t i = 0; i < policy.Identities.size(); i++) {
      if (policy.Identities[i].Admits(*result.Certificate)) {
        result.MatchedIdentity = i;
        return result;
      }
    }
    return std::unexpected(Error::Make<IdentityMismatchError>(*result.Certificate));
  }
  return result;
}

}  // namespace vorlane::sigstore
