#pragma once

// A bounds-checked cursor over a slice of a module's bytes; failures carry the offset.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/error.h"
#include "platform/wasmrt/module.h"

namespace vorlane::wasmrt {

// Implementation limit on locals per function (parameters excluded).
inline constexpr uint64_t kMaxLocals = 50000;

class Reader {
 public:
  Reader(const uint8_t* data, size_t pos, size_t end, size_t moduleEnd)
      : data_(data), pos_(pos), end_(end), moduleEnd_(moduleEnd) {}

  size_t Pos() const { return pos_; }
  size_t End() const { return end_; }
  size_t Remaining() const { return end_ - pos_; }
  const uint8_t* Data() const { return data_; }
  void Skip(size_t n) { pos_ += n; }

  Error Fail(std::string message) const;
  Error EndError() const;

  Result<uint8_t> Byte();
  Result<uint32_t> U32();
  Result<int32_t> S32();
  Result<int64_t> S33();
  Result<int64_t> S64();
  Result<uint32_t> Fixed32();
  Result<uint64_t> Fixed64();

 private:
  Result<uint64_t> leb(int maxBits, bool isSigned);

  const uint8_t* data_;
  size_t pos_;
  size_t end_;
  size_t moduleEnd_;
};

Result<ConstExpr> ReadConstExpr(Reader& r);

// Carries a failure out of a function returning either Error or Result<T>.
struct Propagate {
  Error err;
  operator Error() const { return err; }  // NOLINT: implicit on purpose
  template <class T>
  operator Result<T>() const {  // NOLINT
    return std::unexpected(err);
  }
};

#define WASMRT_TRY(var, expr)                          \
  auto var##_r = (expr);                               \
  if (!var##_r) return ::vorlane::wasmrt::Propagate{var##_r.error()}; \
  auto var = *var##_r

}  // namespace vorlane::wasmrt
