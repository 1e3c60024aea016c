#pragma once

// The block space of a plug-in instance: a byte space of its own, beside the guest's linear
// memory, in which guest and host hand each other byte strings. A block is named by its offset
// (never 0) and knows its length; freed blocks are reused. The space grows in 64 KiB pages up to
// its cap and is emptied at the start of every call. Its pages are drawn from the instance's
// budget, which its linear memory and tables share.

#include <cstdint>
#include <map>
#include <span>

#include "platform/base/types.h"
#include "platform/wasmrt/region.h"

namespace vorlane::wasmrt {

class BlockSpace {
 public:
  static constexpr uint64_t kPageSize = 65536;
  explicit BlockSpace(uint32_t maxPages, MemoryBudget* budget = nullptr);

  // A new block of n bytes, zeroed; 0 when the space would pass its cap or its budget, or the
  // host has no room.
  uint64_t Alloc(uint64_t n);
  // Frees the block at offset; anything else is ignored.
  void Free(uint64_t offset);
  // The length of the live block that begins at offset, 0 when none does.
  uint64_t Length(uint64_t offset) const;
  // Whether a live block (perhaps empty) begins at offset.
  bool IsBlock(uint64_t offset) const;
  // Whether [offset, offset+n) lies inside the space in use.
  bool InRange(uint64_t offset, uint64_t n) const { return offset <= top_ && n <= top_ - offset; }
  // The bytes at offset; InRange must hold for the range used.
  uint8_t* At(uint64_t offset) { return data_.data() + offset; }
  const uint8_t* At(uint64_t offset) const { return data_.data() + offset; }
  std::span<const uint8_t> Block(uint64_t offset) const { return {At(offset), Length(offset)}; }
  // Empties the space.
  void Reset();
  uint64_t Used() const { return top_; }

 private:
  static constexpr uint64_t kFirst = 8;  // offsets below are never blocks, so 0 means none
  struct Entry {
    uint64_t length;    // bytes asked for
    uint64_t capacity;  // bytes reserved, a multiple of 8
    bool live;
  };
  uint64_t maxBytes_;
  uint64_t top_ = kFirst;
  MemoryBudget* budget_;
  RegionArray<uint8_t> data_;
  std::map<uint64_t, Entry> blocks_;             // by offset
  std::multimap<uint64_t, uint64_t> freeByCap_;  // capacity -> offset of a freed block
};

}  // namespace vorlane::wasmrt
