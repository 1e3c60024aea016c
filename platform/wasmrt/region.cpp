#include "platform/wasmrt/region.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vorlane::wasmrt {

namespace {

size_t pageRound(size_t n) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return n > SIZE_MAX - page ? 0 : (n + page - 1) / page * page;
}

}  // namespace

Region::~Region() {
  if (data_ != nullptr) munmap(data_, mapped_);
}

Region& Region::operator=(Region&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) munmap(data_, mapped_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

bool Region::Resize(size_t n) {
  const size_t want = pageRound(n);
  if (n != 0 && want == 0) return false;
  if (want == mapped_) {
    // Shrinking within the last page: what lies past the new end must read zero when it grows back.
    if (n < size_) std::memset(data_ + n, 0, size_ - n);
    size_ = n;
    return true;
  }
  if (want == 0) {
    munmap(data_, mapped_);
    data_ = nullptr;
    size_ = mapped_ = 0;
    return true;
  }
  void* p = data_ == nullptr ? mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : mremap(data_, mapped_, want, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<uint8_t*>(p);
  if (n < size_) std::memset(data_ + n, 0, want - n);
  size_ = n;
  mapped_ = want;
  return true;
}

}  // namespace vorlane::wasmrt
