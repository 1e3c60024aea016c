#pragma once

// Test authorities for Sigstore bundles, with real keys and no network: a certificate authority
// (root and intermediate) that issues short-lived code-signing certificates with the e-mail or URI
// name and the OIDC issuer extensions, a transparency log over an in-memory RFC 6962 tree giving
// signed entry timestamps, inclusion proofs and signed checkpoints, and an RFC 3161 authority.
// Their trusted root is written from the same keys. Tests of the verifier build bundles here and
// mutate them; loopback signing services can stand on the same pieces.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"
#include "platform/crypto/timestamp.h"
#include "platform/crypto/x509.h"
#include "platform/os/time.h"
#include "platform/sigstore/bundle.h"
#include "platform/sigstore/merkle.h"
#include "platform/sigstore/trustedroot.h"

namespace vorlane::sigstore::testing {

inline constexpr std::string_view kCAURI = "https://ca.test";
inline constexpr std::string_view kLogURL = "https://log.test";
inline constexpr std::string_view kLogOrigin = "log.test - 1234";
inline constexpr std::string_view kLogName = "log.test";  // the signer name of its checkpoints
inline constexpr std::string_view kTSAURI = "https://tsa.test";

struct Leaf {
  crypto::PrivateKey Key;
  crypto::Certificate Cert;
};

struct LeafOptions {
  std::string Email;  // one of Email and URI
  std::string URI;
  std::string Issuer = "https://issuer.test";
  bool IssuerV1Only = false;  // only the older raw issuer extension
  int64_t ValidFromOffset = -60;  // seconds from the authority's now
  int64_t ValidSeconds = 600;
};

struct EntryOptions {
  bool Promise = true;  // a signed entry timestamp
  bool Proof = true;    // an inclusion proof with a signed checkpoint
  int64_t IntegratedOffset = 0;  // seconds from the authority's now
};

class Authority {
 public:
  static Result<Authority> Make(os::Time now);

  os::Time Now() const { return now_; }
  // The trusted root of all three authorities, valid from an hour before now, open-ended.
  TrustedRoot Root() const;
  Result<std::string> RootJSON() const;

  Result<Leaf> IssueLeaf(const LeafOptions& o) const;
  // A code-signing certificate for a key made elsewhere, as IssueLeaf issues them.
  Result<crypto::Certificate> CertifyKey(const crypto::PublicKey& key, const LeafOptions& o) const;
  // The certificate authority's chain below the leaf: intermediate, then root.
  std::vector<crypto::Certificate> CAChain() const { return {caIntermediate_, caRoot_}; }
  // The timestamp authority as OpenSSL's responder signs with it, and the root above it.
  crypto::TimestampAuthority TSA() const { return {tsaKey_, tsaCert_, {tsaCert_}}; }
  const crypto::Certificate& TSARoot() const { return tsaRoot_; }

  // A message-signature bundle over the artifact signed by the leaf, with one log entry.
  Result<Bundle> SignMessage(std::string_view artifact, const Leaf& leaf, const EntryOptions& e);
  // A DSSE bundle whose envelope carries the in-toto statement, with a dsse log entry.
  Result<Bundle> SignStatement(std::string_view statement, const Leaf& leaf, const EntryOptions& e);

  // An RFC 3161 response over the data, stamped at now plus the offset (what bundles carry).
  Result<Bytes> Timestamp(std::span<const uint8_t> data, int64_t offset) const;

  const crypto::PrivateKey& LogKey() const { return logKey_; }
  const Bytes& LogID() const { return logID_; }
  // Signs again an entry whose body or fields a test changed: promise, proof and checkpoint.
  Error Reseal(TransparencyLogEntry& e);
  // Appends a body to the log: the entry with its promise and proof as the options say.
  Result<TransparencyLogEntry> Record(const std::string& body, const std::string& kind, const EntryOptions& e) {
    return record(body, kind, e);
  }

 private:
  Authority(os::Time now, crypto::PrivateKey caRootKey, crypto::Certificate caRoot, crypto::PrivateKey caKey,
            crypto::Certificate caIntermediate, crypto::PrivateKey logKey, Bytes logID, crypto::PrivateKey tsaKey,
            crypto::Certificate tsaRoot, crypto::Certificate tsaCert)
      : now_(now), caRootKey_(std::move(caRootKey)), caRoot_(std::move(caRoot)), caKey_(std::move(caKey)),
        caIntermediate_(std::move(caIntermediate)), logKey_(std::move(logKey)), logID_(std::move(logID)),
        tsaKey_(std::move(tsaKey)), tsaRoot_(std::move(tsaRoot)), tsaCert_(std::move(tsaCert)) {}
  Result<TransparencyLogEntry> record(const std::string& body, const std::string& kind, const EntryOptions& e);

  os::Time now_;
  crypto::PrivateKey caRootKey_;
  crypto::Certificate caRoot_;
  crypto::PrivateKey caKey_;
  crypto::Certificate caIntermediate_;
  crypto::PrivateKey logKey_;
  Bytes logID_;
  MerkleTree tree_;
  crypto::PrivateKey tsaKey_;
  crypto::Certificate tsaRoot_, tsaCert_;
};

// The hint of a key: standard base64 of the SHA-256 of its DER form.
Result<std::string> KeyHint(const crypto::PublicKey& key);

// A keyed bundle: the hint and a message signature over the artifact, nothing else.
Result<Bundle> SignKeyed(std::string_view artifact, const crypto::PrivateKey& key);

// An in-toto statement naming one subject per digest map (algorithm name to hex).
std::string InTotoStatement(const std::vector<std::vector<std::pair<std::string, std::string>>>& subjects);

}  // namespace vorlane::sigstore::testing
