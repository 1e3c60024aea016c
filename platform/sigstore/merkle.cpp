#include "platform/sigstore/merkle.h"

#include <algorithm>

#include "platform/base/fmt.h"
#include "platform/crypto/digest.h"

namespace vorlane::sigstore {

namespace {

Bytes hashWithPrefix(uint8_t prefix, std::span<const uint8_t> a, std::span<const uint8_t> b) {
  Bytes in;
  in.reserve(1 + a.size() + b.size());
  in.push_back(prefix);
  in.insert(in.end(), a.begin(), a.end());
  in.insert(in.end(), b.begin(), b.end());
  return crypto::Sum(crypto::Hash::kSHA256, in).value();
}

// The largest power of two below n (n > 1).
size_t split(size_t n) {
  size_t k = 1;
  while (k << 1 < n) k <<= 1;
  return k;
}

}  // namespace

Bytes LeafHash(std::span<const uint8_t> leaf) { return hashWithPrefix(0x00, leaf, {}); }
Bytes NodeHash(std::span<const uint8_t> left, std::span<const uint8_t> right) { return hashWithPrefix(0x01, left, right); }

Error VerifyInclusion(uint64_t index, uint64_t size, std::span<const uint8_t> leafHash, const std::vector<Bytes>& proof,
                      std::span<const uint8_t> root) {
  if (index >= size) return Errorf("inclusion proof: index %d is outside a tree of %d leaves", index, size);
  uint64_t fn = index, sn = size - 1;
  Bytes r(leafHash.begin(), leafHash.end());
  for (const Bytes& p : proof) {
    if (p.size() != 32) return New("inclusion proof: a hash is not 32 bytes long");
    if (sn == 0) return New("inclusion proof: longer than the tree is deep");
    if ((fn & 1) == 1 || fn == sn) {
      r = NodeHash(p, r);
      while ((fn & 1) == 0 && fn != 0) {
        fn >>= 1;
        sn >>= 1;
      }
    } else {
      r = NodeHash(r, p);
    }
    fn >>= 1;
    sn >>= 1;
  }
  if (sn != 0) return New("inclusion proof: shorter than the tree is deep");
  if (!std::equal(r.begin(), r.end(), root.begin(), root.end())) {
    return New("inclusion proof: the computed root differs from the proof's root hash");
  }
  return nullptr;
}

uint64_t MerkleTree::Append(std::span<const uint8_t> leaf) {
  leaves_.push_back(LeafHash(leaf));
  return leaves_.size() - 1;
}

Bytes MerkleTree::rootOf(size_t begin, size_t end) const {
  if (end - begin == 1) return leaves_[begin];
  size_t k = split(end - begin);
  return NodeHash(rootOf(begin, begin + k), rootOf(begin + k, end));
}

Bytes MerkleTree::Root() const {
  if (leaves_.empty()) return crypto::Sum(crypto::Hash::kSHA256, std::span<const uint8_t>{}).value();
  return rootOf(0, leaves_.size());
}

void MerkleTree::pathOf(size_t m, size_t begin, size_t end, std::vector<Bytes>& out) const {
  if (end - begin <= 1) return;
  size_t k = split(end - begin);
  if (m < k) {
    pathOf(m, begin, begin + k, out);
    out.push_back(rootOf(begin + k, end));
  } else {
    pathOf(m - k, begin + k, end, out);
    out.push_back(rootOf(begin, begin + k));
  }
}

std::vector<Bytes> MerkleTree::InclusionProof(uint64_t index) const {
  std::vector<Bytes> out;
  if (index < leaves_.size()) pathOf(static_cast<size_t>(index), 0, leaves_.size(), out);
  return out;
}

}  // namespace vorlane::sigstore
