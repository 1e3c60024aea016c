#pragma once

// The Sigstore signature bundle (media types of versions 0.1 to 0.3) in its protobuf JSON form:
// the signed content (a message signature or a DSSE envelope), the verification material (a
// public-key hint, a certificate or a chain) with transparency-log entries and RFC 3161
// time-stamps. The reader follows proto3's JSON rules and then checks what a bundle of its
// version must hold; the writer gives the canonical form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::sigstore {

inline constexpr std::string_view kBundleMediaType = "application/vnd.dev.sigstore.bundle.v0.3+json";

// Caps on what one bundle may hold; past any of them the reader fails naming the cap.
inline constexpr size_t kMaxBundleBytes = 8 << 20;
inline constexpr size_t kMaxCertificateChain = 10;
inline constexpr size_t kMaxTlogEntries = 16;
inline constexpr size_t kMaxProofHashes = 64;
inline constexpr size_t kMaxTimestamps = 16;
inline constexpr size_t kMaxEnvelopeSignatures = 16;
inline constexpr int kMaxJSONDepth = 32;

// The hash algorithms of the Sigstore common records (names as written, numbers as defined).
enum class HashAlgorithm : int {
  kUnspecified = 0,
  kSHA2_256 = 1,
  kSHA2_384 = 2,
  kSHA2_512 = 3,
  kSHA3_256 = 4,
  kSHA3_384 = 5,
};
// "SHA2_256", …; "HASH_ALGORITHM_UNSPECIFIED" for 0; the number as text for others.
std::string HashAlgorithmName(HashAlgorithm a);

struct HashOutput {
  HashAlgorithm Algorithm = HashAlgorithm::kUnspecified;
  Bytes Digest;
  friend bool operator==(const HashOutput&, const HashOutput&) = default;
};

struct MessageSignature {
  std::optional<HashOutput> MessageDigest;
  Bytes Signature;
  friend bool operator==(const MessageSignature&, const MessageSignature&) = default;
};

struct EnvelopeSignature {
  Bytes Sig;
  std::string KeyID;
  friend bool operator==(const EnvelopeSignature&, const EnvelopeSignature&) = default;
};

// A DSSE envelope.
struct Envelope {
  Bytes Payload;
  std::string PayloadType;
  std::vector<EnvelopeSignature> Signatures;
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

struct InclusionProof {
  int64_t LogIndex = 0;
  Bytes RootHash;
  int64_t TreeSize = 0;
  std::vector<Bytes> Hashes;
  std::string Checkpoint;  // the signed note, as text
  friend bool operator==(const InclusionProof&, const InclusionProof&) = default;
};

struct TransparencyLogEntry {
  int64_t LogIndex = 0;
  Bytes LogID;  // the log's key id: SHA-256 of its public key's DER form
  std::string Kind, Version;
  int64_t IntegratedTime = 0;  // Unix seconds
  std::optional<Bytes> SignedEntryTimestamp;  // the inclusion promise
  std::optional<InclusionProof> Proof;
  Bytes CanonicalizedBody;
  friend bool operator==(const TransparencyLogEntry&, const TransparencyLogEntry&) = default;
};

struct VerificationMaterial {
  // Exactly one of the three is the content.
  std::optional<std::string> PublicKeyHint;
  std::optional<std::vector<Bytes>> CertificateChain;  // DER, leaf first
  std::optional<Bytes> Certificate;                    // DER
  std::vector<TransparencyLogEntry> TlogEntries;
  std::vector<Bytes> RFC3161Timestamps;  // DER TimeStampResp, each carrying its token
  friend bool operator==(const VerificationMaterial&, const VerificationMaterial&) = default;
};

struct Bundle {
  std::string MediaType;
  VerificationMaterial Material;
  // Exactly one of the two is the content.
  std::optional<MessageSignature> Message;
  std::optional<Envelope> DSSE;

  // The minor version the media type names (1, 2 or 3).
  int MinorVersion() const;
  // The signing certificate (DER): the single certificate, or the chain's first.
  std::optional<Bytes> LeafCertificate() const;
  // The signature bytes the log entries and time-stamps cover: the message signature's, or the
  // envelope's first signature's.
  Bytes SignatureBytes() const;
  friend bool operator==(const Bundle&, const Bundle&) = default;
};

// Reads and checks a bundle. Refusals: beyond the caps, not proto JSON of the bundle, an unknown
// media type, no or two contents, no verification material, a log entry without the inclusion
// promise (0.1) or the inclusion proof (0.2 and later) its version requires.
Result<Bundle> ParseBundle(std::string_view json);

// The canonical JSON form.
std::string MarshalBundle(const Bundle& b);

}  // namespace vorlane::sigstore
