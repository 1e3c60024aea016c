#pragma once

// Storage for linear memories, tables and the block space: pages mapped from the system and
// grown in place or moved by the kernel (mremap), so growing never holds two copies and never
// throws: when the host cannot give the pages, Resize says so and the guest gets -1 or an error.
// And the budget they all draw on, one per instance.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vorlane::wasmrt {

class Region {
 public:
  Region() = default;
  ~Region();
  Region(Region&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        mapped_(std::exchange(other.mapped_, 0)) {}
  Region& operator=(Region&& other) noexcept;
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Makes the region n bytes; bytes past the old size read zero. false, unchanged, when the host
  // has no room.
  bool Resize(size_t n);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;   // bytes in use
  size_t mapped_ = 0;  // bytes mapped: size_ rounded up to whole system pages
};

// An array of T over a Region: what tables and memories keep their contents in.
template <class T>
class RegionArray {
 public:
  size_t size() const { return region_.size() / sizeof(T); }
  bool empty() const { return size() == 0; }
  T* data() const { return reinterpret_cast<T*>(region_.data()); }
  T* begin() const { return data(); }
  T* end() const { return data() + size(); }
  T& operator[](size_t i) const { return data()[i]; }
  // n items, the new ones set to fill; false, unchanged, when the host has no room.
  bool Resize(size_t n, T fill = T{}) {
    const size_t old = size();
    if (n > SIZE_MAX / sizeof(T) || !region_.Resize(n * sizeof(T))) return false;
    if (fill != T{}) {
      for (size_t i = old; i < n; ++i) data()[i] = fill;
    }
    return true;
  }

 private:
  Region region_;
};

// The bytes of memory, tables (8 bytes an element) and block space one instance may take.
class MemoryBudget {
 public:
  explicit MemoryBudget(uint64_t limit) : limit_(limit) {}
  // Takes n bytes; false, taking nothing, when fewer are left.
  bool Take(uint64_t n) {
    if (n > limit_ - used_) return false;
    used_ += n;
    return true;
  }
  void Give(uint64_t n) { used_ -= n < used_ ? n : used_; }
  uint64_t Limit() const { return limit_; }
  uint64_t Used() const { return used_; }

 private:
  uint64_t limit_;
  uint64_t used_ = 0;
};

}  // namespace vorlane::wasmrt
