#pragma once

// Signed checkpoints of a transparency log: a signed note whose text is the log's origin line,
// the tree size, the root hash in base64 and optional further lines, followed by a blank line and
// one line per signature ("— <name> <base64 of a 4-byte key hint and the signature>").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"
#include "platform/crypto/key.h"

namespace vorlane::sigstore {

inline constexpr size_t kMaxCheckpointBytes = 64 << 10;
inline constexpr size_t kMaxCheckpointSignatures = 32;

struct Checkpoint {
  std::string Origin;
  uint64_t Size = 0;
  Bytes RootHash;
  std::vector<std::string> Other;
};

// The first 4 bytes of the SHA-256 of the key's DER form.
Result<Bytes> NoteKeyHint(const crypto::PublicKey& key);

// Reads the note and checks that a signature whose hint is the key's verifies under it.
Result<Checkpoint> VerifyCheckpoint(std::string_view note, const crypto::PublicKey& key);

// The note of a checkpoint signed by key under the signer name.
Result<std::string> SignCheckpoint(const Checkpoint& c, std::string_view name, const crypto::PrivateKey& key);

}  // namespace vorlane::sigstore
