#include "pkg/abi/cbor.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "platform/base/fmt.h"

namespace vorlane::abi {

void appendCBORHead(Bytes& buf, uint8_t major, uint64_t arg) {
  const auto initial = static_cast<uint8_t>(major << 5);
  if (arg < 24) {
    buf.push_back(static_cast<uint8_t>(initial | arg));
    return;
  }
  int width = 8;
  uint8_t info = 27;
  if (arg < 0x100) {
    width = 1;
    info = 24;
  } else if (arg < 0x10000) {
    width = 2;
    info = 25;
  } else if (arg < 0x100000000ULL) {
    width = 4;
    info = 26;
  }
  buf.push_back(static_cast<uint8_t>(initial | info));
  for (int i = width - 1; i >= 0; --i) buf.push_back(static_cast<uint8_t>(arg >> (8 * i)));
}

void appendCBORInt(Bytes& buf, int64_t v) {
  if (v >= 0) {
    appendCBORHead(buf, kMajorUnsigned, static_cast<uint64_t>(v));
  } else {
    appendCBORHead(buf, kMajorNegative, ~static_cast<uint64_t>(v));  // -1 - v
  }
}

namespace {

void appendBigEndian(Bytes& buf, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) buf.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void appendCBORFloat(Bytes& buf, double v) {
  if (std::isnan(v)) {
    buf.insert(buf.end(), {0xf9, 0x7e, 0x00});
    return;
  }
  if (v > DBL_MAX) {
    buf.insert(buf.end(), {0xf9, 0x7c, 0x00});
    return;
  }
  if (v < -DBL_MAX) {
    buf.insert(buf.end(), {0xf9, 0xfc, 0x00});
    return;
  }
  // Beyond the single range nothing narrower holds the value (and the cast would be undefined).
  if (std::fabs(v) > FLT_MAX || static_cast<double>(static_cast<float>(v)) != v) {
    buf.push_back(0xfb);
    appendBigEndian(buf, std::bit_cast<uint64_t>(v), 8);
    return;
  }
  const uint32_t single = std::bit_cast<uint32_t>(static_cast<float>(v));
  if (auto [half, exact] = f32ToF16Exact(single); exact) {
    buf.push_back(0xf9);
    appendBigEndian(buf, half, 2);
    return;
  }
  buf.push_back(0xfa);
  appendBigEndian(buf, single, 4);
}

void appendCBORText(Bytes& buf, std::string_view s) {
  appendCBORHead(buf, kMajorText, s.size());
  buf.insert(buf.end(), s.begin(), s.end());
}

void appendCBORBytes(Bytes& buf, std::span<const uint8_t> b) {
  appendCBORHead(buf, kMajorBytes, b.size());
  buf.insert(buf.end(), b.begin(), b.end());
}

void appendCBORBool(Bytes& buf, bool v) { buf.push_back(v ? 0xf5 : 0xf4); }

std::pair<uint16_t, bool> f32ToF16Exact(uint32_t bits) {
  const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
  const uint32_t e = (bits >> 23) & 0xff;
  const uint32_t m = bits & 0x7fffff;
  if (e == 0) {
    // A signed zero; a single-precision subnormal is far below the half range.
    return {sign, m == 0};
  }
  if (e >= 113 && e <= 142) {
    if ((m & 0x1fff) != 0) return {0, false};
    return {static_cast<uint16_t>(sign | ((e - 112) << 10) | (m >> 13)), true};
  }
  if (e >= 103 && e <= 112) {
    const uint32_t full = m | (1u << 23);
    const uint32_t k = 126 - e;
    if ((full & ((1u << k) - 1)) != 0) return {0, false};
    const uint32_t frac = full >> k;
    if (frac < 1 || frac > 1023) return {0, false};
    return {static_cast<uint16_t>(sign | frac), true};
  }
  return {0, false};
}

double float16ToFloat64(uint16_t bits) {
  const bool negative = (bits & 0x8000) != 0;
  const int e = (bits >> 10) & 0x1f;
  const uint32_t frac = bits & 0x3ff;
  double v = 0;
  if (e == 0) {
    v = std::ldexp(static_cast<double>(frac), -24);
  } else if (e == 31) {
    if (frac == 0) {
      v = INFINITY;
    } else {
      const uint64_t nan = (uint64_t{0x7ff} << 52) | (uint64_t{frac} << 42);
      v = std::bit_cast<double>(nan);
    }
  } else {
    v = std::ldexp(static_cast<double>(1024 + frac), e - 25);
  }
  return negative ? -v : v;
}

// ---- reading ----

Result<cborDec::Head> cborDec::readHead() {
  if (Remaining() == 0) return std::unexpected(New("abi: cbor: unexpected end of input"));
  const uint8_t initial = in_[static_cast<size_t>(pos_++)];
  Head h;
  h.Major = initial >> 5;
  h.Info = initial & 0x1f;
  if (h.Info < 24) {
    h.Arg = h.Info;
    return h;
  }
  if (h.Info >= 28) return std::unexpected(Errorf("abi: cbor: reserved additional info %d", h.Info));
  const int width = 1 << (h.Info - 24);
  if (Remaining() < static_cast<uint64_t>(width)) {
    return std::unexpected(Errorf("abi: cbor: truncated %d-byte argument", width));
  }
  for (int i = 0; i < width; ++i) h.Arg = (h.Arg << 8) | in_[static_cast<size_t>(pos_++)];
  return h;
}

Result<uint64_t> cborDec::readMapHeader() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  if (h->Major != kMajorMap) return std::unexpected(Errorf("abi: cbor: expected map, got major %d", int{h->Major}));
  return h->Arg;
}

Result<uint64_t> cborDec::readArrayHeader() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  if (h->Major != kMajorArray) return std::unexpected(Errorf("abi: cbor: expected array, got major %d", int{h->Major}));
  return h->Arg;
}

Result<std::string_view> cborDec::readTextStringView() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  if (h->Major != kMajorText) {
    return std::unexpected(Errorf("abi: cbor: expected text string, got major %d", int{h->Major}));
  }
  if (h->Arg > Remaining()) return std::unexpected(New("abi: cbor: truncated text string"));
  const auto* start = in_.data() + pos_;
  pos_ += static_cast<int64_t>(h->Arg);
  return std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(h->Arg));
}

Result<std::string> cborDec::readTextString() {
  auto s = readTextStringView();
  if (!s) return std::unexpected(s.error());
  return std::string(*s);
}

Result<std::span<const uint8_t>> cborDec::readByteStringView() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  if (h->Major != kMajorBytes) {
    return std::unexpected(Errorf("abi: cbor: expected byte string, got major %d", int{h->Major}));
  }
  if (h->Arg > Remaining()) return std::unexpected(New("abi: cbor: truncated byte string"));
  const auto* start = in_.data() + pos_;
  pos_ += static_cast<int64_t>(h->Arg);
  return std::span<const uint8_t>(start, static_cast<size_t>(h->Arg));
}

Result<Bytes> cborDec::readByteString() {
  auto b = readByteStringView();
  if (!b) return std::unexpected(b.error());
  return Bytes(b->begin(), b->end());
}

Error cborDec::enterRecord() {
  if (depth_ >= kMaxRecordDepth) return Errorf("abi: cbor: records nested deeper than %d", kMaxRecordDepth);
  ++depth_;
  return nullptr;
}

Result<int64_t> cborDec::readInt() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  // Arguments of 2^63 and above carry no meaning here; they wrap rather than trap.
  if (h->Major == kMajorUnsigned) return static_cast<int64_t>(h->Arg);
  if (h->Major == kMajorNegative) return static_cast<int64_t>(~h->Arg);
  return std::unexpected(Errorf("abi: cbor: expected integer, got major %d", int{h->Major}));
}

Result<double> cborDec::readFloat() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  if (h->Major != kMajorSimple) return std::unexpected(Errorf("abi: cbor: expected float, got major %d", int{h->Major}));
  switch (h->Info) {
    case 25: return float16ToFloat64(static_cast<uint16_t>(h->Arg));
    case 26: return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(h->Arg)));
    case 27: return std::bit_cast<double>(h->Arg);
    default: return std::unexpected(Errorf("abi: cbor: expected float, got additional info %d", int{h->Info}));
  }
}

Result<bool> cborDec::readBool() {
  auto h = readHead();
  if (!h) return std::unexpected(h.error());
  if (h->Major == kMajorSimple && h->Info == 20) return false;
  if (h->Major == kMajorSimple && h->Info == 21) return true;
  return std::unexpected(New("abi: cbor: expected bool"));
}

Error cborDec::skip() {
  // Items still to step over. Each needs at least one byte, so a count beyond the bytes left is
  // held at one more than them: the walk then fails at the first missing item just the same.
  uint64_t pending = 1;
  auto add = [&](uint64_t n) {
    const uint64_t cap = Remaining() + 1;
    pending = n >= cap || pending >= cap - n ? cap : pending + n;
  };
  while (pending > 0) {
    --pending;
    auto h = readHead();
    if (!h) return h.error();
    switch (h->Major) {
      case kMajorBytes:
      case kMajorText:
        if (h->Arg > Remaining()) return New("abi: cbor: truncated string");
        pos_ += static_cast<int64_t>(h->Arg);
        break;
      case kMajorArray: add(h->Arg); break;
      case kMajorMap: add(h->Arg > UINT64_MAX / 2 ? UINT64_MAX : 2 * h->Arg); break;
      case kMajorTag: return Errorf("abi: cbor: cannot skip major %d", int{h->Major});
      default: break;  // integers, floats and simple values are whole after their head
    }
  }
  return nullptr;
}

Error unexpectedField(std::string_view key) { return Errorf("abi: unexpected field %q", key); }

Error refuseUndeclaredCBORKeys(std::span<const uint8_t> in, std::span<const std::string_view> declared) {
  cborDec d(in);
  auto n = d.readMapHeader();
  if (!n) return n.error();
  for (uint64_t i = 0; i < *n; ++i) {
    auto key = d.readTextString();
    if (!key) return key.error();
    if (std::find(declared.begin(), declared.end(), *key) == declared.end()) return unexpectedField(*key);
    if (Error err = d.skip()) return err;
  }
  return nullptr;
}

}  // namespace vorlane::abi
