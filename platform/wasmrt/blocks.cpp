#include "platform/wasmrt/blocks.h"

#include <algorithm>
#include <cstring>

namespace vorlane::wasmrt {

BlockSpace::BlockSpace(uint32_t maxPages, MemoryBudget* budget)
    : maxBytes_(static_cast<uint64_t>(maxPages) * kPageSize), budget_(budget) {
  // The first bytes are never handed out; they are not charged.
  (void)data_.Resize(kFirst);
}

uint64_t BlockSpace::Alloc(uint64_t n) {
  const uint64_t want = n == 0 ? 8 : (n + 7) & ~uint64_t{7};
  if (want < n) return 0;
  auto fit = freeByCap_.lower_bound(want);
  if (fit != freeByCap_.end()) {
    const uint64_t offset = fit->second;
    freeByCap_.erase(fit);
    Entry& e = blocks_[offset];
    e.length = n;
    e.live = true;
    std::memset(At(offset), 0, e.capacity);
    return offset;
  }
  if (want > maxBytes_ || top_ > maxBytes_ - want) return 0;
  const uint64_t offset = top_;
  if (data_.size() < top_ + want) {
    // Grow by whole pages, at least doubling where the budget allows, never past the cap.
    const uint64_t need = (top_ + want + kPageSize - 1) / kPageSize * kPageSize;
    uint64_t size = std::min(std::max<uint64_t>(data_.size() * 2, need), maxBytes_);
    if (need > size) size = need;
    const uint64_t old = data_.size() <= kFirst ? 0 : data_.size();
    if (budget_ != nullptr && !budget_->Take(size - old)) {
      size = need;
      if (!budget_->Take(size - old)) return 0;
    }
    if (!data_.Resize(size)) {
      if (budget_ != nullptr) budget_->Give(size - old);
      return 0;
    }
  }
  top_ += want;
  std::memset(At(offset), 0, want);
  blocks_.emplace(offset, Entry{n, want, true});
  return offset;
}

void BlockSpace::Free(uint64_t offset) {
  auto it = blocks_.find(offset);
  if (it == blocks_.end() || !it->second.live) return;
  it->second.live = false;
  freeByCap_.emplace(it->second.capacity, offset);
}

uint64_t BlockSpace::Length(uint64_t offset) const {
  auto it = blocks_.find(offset);
  return it == blocks_.end() || !it->second.live ? 0 : it->second.length;
}

bool BlockSpace::IsBlock(uint64_t offset) const {
  auto it = blocks_.find(offset);
  return it != blocks_.end() && it->second.live;
}

void BlockSpace::Reset() {
  blocks_.clear();
  freeByCap_.clear();
  top_ = kFirst;
}

}  // namespace vorlane::wasmrt
