#pragma once

// RFC 6962 Merkle trees as transparency logs keep them: leaf and node hashes, inclusion-proof
// verification, and an in-memory tree that gives roots and inclusion proofs (for logs of our
// own and their tests).

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::sigstore {

Bytes LeafHash(std::span<const uint8_t> leaf);
Bytes NodeHash(std::span<const uint8_t> left, std::span<const uint8_t> right);

// Empty when proof shows the leaf hash at index in a tree of size leaves whose root is root.
Error VerifyInclusion(uint64_t index, uint64_t size, std::span<const uint8_t> leafHash,
                      const std::vector<Bytes>& proof, std::span<const uint8_t> root);

class MerkleTree {
 public:
  // Appends a leaf (its data; the tree keeps the leaf hash) and returns its index.
  uint64_t Append(std::span<const uint8_t> leaf);
  uint64_t Size() const { return leaves_.size(); }
  Bytes Root() const;
  // The audit path of the leaf at index in the tree as it is now.
  std::vector<Bytes> InclusionProof(uint64_t index) const;

 private:
  Bytes rootOf(size_t begin, size_t end) const;
  void pathOf(size_t m, size_t begin, size_t end, std::vector<Bytes>& out) const;
  std::vector<Bytes> leaves_;
};

}  // namespace vorlane::sigstore
