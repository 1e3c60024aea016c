#pragma once

// The canonical CBOR routines every plug-in record's codec calls: shortest heads, integers,
// doubles in their shortest exact width, the canonical key order, and the reader with its
// messages. Records are written whole into one growing buffer; the reader walks its input front
// to back and copies out what it stores.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::abi {

inline constexpr uint8_t kMajorUnsigned = 0;
inline constexpr uint8_t kMajorNegative = 1;
inline constexpr uint8_t kMajorBytes = 2;
inline constexpr uint8_t kMajorText = 3;
inline constexpr uint8_t kMajorArray = 4;
inline constexpr uint8_t kMajorMap = 5;
inline constexpr uint8_t kMajorTag = 6;
inline constexpr uint8_t kMajorSimple = 7;

// ---- writing ----

// A head in its shortest form.
void appendCBORHead(Bytes& buf, uint8_t major, uint64_t arg);
void appendCBORInt(Bytes& buf, int64_t v);
// NaN is always f9 7e 00; otherwise the narrowest of half, single and double that holds v.
void appendCBORFloat(Bytes& buf, double v);
void appendCBORText(Bytes& buf, std::string_view s);
void appendCBORBytes(Bytes& buf, std::span<const uint8_t> b);
void appendCBORBool(Bytes& buf, bool v);

// The half-precision bits of a single-precision pattern, and whether they hold the same value.
std::pair<uint16_t, bool> f32ToF16Exact(uint32_t bits);
// Exact widening; NaNs keep their fraction bits.
double float16ToFloat64(uint16_t bits);

// The canonical key order: shorter keys first, keys of one length bytewise. Decided on the
// CBOR heads of the lengths, which grow with the length, so this is also the bytewise order of
// the keys' encodings.
constexpr bool cborLessKey(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y;
    }
    return false;
  }
  auto head = [](uint64_t n, uint8_t (&out)[9]) {
    int len = 0;
    if (n < 24) {
      out[len++] = static_cast<uint8_t>(0x60 + n);
    } else {
      int width = n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x100000000ULL ? 4 : 8;
      out[len++] = static_cast<uint8_t>(0x60 + (width == 1 ? 24 : width == 2 ? 25 : width == 4 ? 26 : 27));
      for (int i = width - 1; i >= 0; --i) out[len++] = static_cast<uint8_t>(n >> (8 * i));
    }
    return len;
  };
  uint8_t ha[9] = {};
  uint8_t hb[9] = {};
  const int la = head(a.size(), ha);
  const int lb = head(b.size(), hb);
  for (int i = 0; i < la && i < lb; ++i) {
    if (ha[i] != hb[i]) return ha[i] < hb[i];
  }
  return la < lb;
}

// ---- reading ----

// How deep records may nest in one reading. Only a chain of replaced provenance nests without a
// bound of its own; this keeps hostile input from running the reading's recursion off the stack.
inline constexpr int kMaxRecordDepth = 200;

// The reader shared by a record and every record nested in it.
class cborDec {
 public:
  explicit cborDec(std::span<const uint8_t> in) : in_(in) {}

  struct Head {
    uint8_t Major = 0;
    uint8_t Info = 0;
    uint64_t Arg = 0;
  };

  Result<Head> readHead();
  Result<uint64_t> readMapHeader();
  Result<uint64_t> readArrayHeader();
  Result<std::string> readTextString();
  Result<Bytes> readByteString();
  // The same, borrowed from the input rather than copied.
  Result<std::string_view> readTextStringView();
  Result<std::span<const uint8_t>> readByteStringView();
  Result<int64_t> readInt();
  Result<double> readFloat();
  Result<bool> readBool();
  // Steps over one complete item. Iterative, so deep nesting costs no stack.
  Error skip();

  // A record begins and ends: more than kMaxRecordDepth open at once fails with
  // "abi: cbor: records nested deeper than 200".
  Error enterRecord();
  void leaveRecord() { --depth_; }

  // Bytes consumed so far.
  int64_t Pos() const { return pos_; }
  // Bytes left: every further item needs at least one, so no count needs more room than this.
  uint64_t Remaining() const { return in_.size() - static_cast<size_t>(pos_); }

 private:
  std::span<const uint8_t> in_;
  int64_t pos_ = 0;
  int depth_ = 0;
};

// The top-level key check of the strict reading: the first key not among declared is refused
// with "abi: unexpected field %q".
Error refuseUndeclaredCBORKeys(std::span<const uint8_t> in, std::span<const std::string_view> declared);

// "abi: unexpected field %q", the refusal of both strict readers.
Error unexpectedField(std::string_view key);

}  // namespace vorlane::abi
