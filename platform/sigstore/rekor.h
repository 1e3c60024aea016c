#pragma once

// The transparency log's entry bodies this layer checks (hashedrekord 0.0.1 for message
// signatures, dsse 0.0.1 for envelopes) and the payload of its signed entry timestamps.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::sigstore {

struct HashedRekord {
  std::string HashAlgorithm;  // "sha256", "sha384", "sha512"
  std::string HashValue;      // hex
  Bytes Signature;
  Bytes PublicKey;  // PEM text of the certificate or the public key
};

struct DSSERekordSignature {
  Bytes Signature;
  Bytes Verifier;  // PEM text
};

struct DSSERekord {
  std::string PayloadHashAlgorithm, PayloadHash;
  std::string EnvelopeHashAlgorithm, EnvelopeHash;
  std::vector<DSSERekordSignature> Signatures;
};

// The body's "kind" and "apiVersion", whatever the kind.
struct BodyKind {
  std::string Kind, APIVersion;
};
Result<BodyKind> BodyKindOf(std::span<const uint8_t> body);

Result<HashedRekord> ParseHashedRekord(std::span<const uint8_t> body);
Result<DSSERekord> ParseDSSERekord(std::span<const uint8_t> body);

// Canonical bodies, as the log stores them.
Result<std::string> MarshalHashedRekord(const HashedRekord& r);
Result<std::string> MarshalDSSERekord(const DSSERekord& r);

// The canonical JSON a signed entry timestamp signs.
Result<std::string> SignedEntryTimestampPayload(std::span<const uint8_t> body, int64_t integratedTime,
                                                std::span<const uint8_t> logID, int64_t logIndex);

}  // namespace vorlane::sigstore
