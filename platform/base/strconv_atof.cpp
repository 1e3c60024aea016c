// ParseFloat: Go's grammar, correctly rounded (half to even) to float64 or directly to float32.
//
// Short decimal inputs take the exact floating-point path (both operands exact, one rounding).
// Everything else is computed exactly: the decimal digits become a big integer ratio num/den, the
// ratio is scaled by a power of two so that its integer quotient has 63 or 64 bits, and that
// quotient plus a sticky bit for the remainder is rounded once to the target format.

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/strconv.h"
#include "platform/base/strconv_internal.h"

namespace vorlane::strconv {

namespace {

using detail::MakeNumError;

constexpr std::string_view kFunc = "ParseFloat";

// Digits beyond this many only matter as "something nonzero follows": every value at a rounding
// boundary of a float64 has fewer than 770 significant digits.
constexpr int kMaxDigits = 800;


// Unsigned big integer, little-endian 32-bit limbs, no leading zero limbs.
class BigNat {
 public:
  bool IsZero() const { return limbs_.empty(); }

  void MulAdd(uint32_t mul, uint32_t add) {
    uint64_t carry = add;
    for (uint32_t& l : limbs_) {
      uint64_t t = static_cast<uint64_t>(l) * mul + carry;
      l = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }

  void MulPow10(int n) {
    for (; n >= 9; n -= 9) MulAdd(1000000000u, 0);
    static constexpr uint32_t kSmall[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                          100000000};
    if (n > 0) MulAdd(kSmall[n], 0);
  }

  int BitLen() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(limbs_.size() - 1) * 32 + std::bit_width(limbs_.back());
  }

  void Shl(int n) {
    if (limbs_.empty() || n == 0) return;
    int words = n / 32, bits = n % 32;
    std::vector<uint32_t> out(limbs_.size() + words + 1, 0);
    for (size_t i = 0; i < limbs_.size(); ++i) {
      uint64_t v = static_cast<uint64_t>(limbs_[i]) << bits;
      out[i + words] |= static_cast<uint32_t>(v);
      out[i + words + 1] |= static_cast<uint32_t>(v >> 32);
    }
    limbs_ = std::move(out);
    trim();
  }

  // Compares this with b * 2^(32*shift); b must not be zero.
  int CompareShifted(const BigNat& b, size_t shift) const {
    const size_t bn = b.limbs_.size() + shift;
    if (limbs_.size() != bn) return limbs_.size() < bn ? -1 : 1;
    for (size_t i = limbs_.size(); i-- > shift;) {
      if (limbs_[i] != b.limbs_[i - shift]) return limbs_[i] < b.limbs_[i - shift] ? -1 : 1;
    }
    for (size_t i = shift; i-- > 0;) {
      if (limbs_[i] != 0) return 1;
    }
    return 0;
  }

  // this -= b * m * 2^(32*shift); the result must not be negative.
  void SubMulShifted(const BigNat& b, uint32_t m, size_t shift) {
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (size_t i = 0; i + shift < limbs_.size(); ++i) {
      if (i >= b.limbs_.size() && carry == 0 && borrow == 0) break;
      uint64_t p = (i < b.limbs_.size() ? static_cast<uint64_t>(b.limbs_[i]) * m : 0) + carry;
      carry = p >> 32;
      uint32_t& l = limbs_[i + shift];
      uint64_t sub = (p & 0xFFFFFFFFu) + borrow;
      borrow = static_cast<uint64_t>(l) < sub ? 1 : 0;
      l = static_cast<uint32_t>(static_cast<uint64_t>(l) + (static_cast<uint64_t>(borrow) << 32) - sub);
    }
    trim();
  }

  uint32_t Limb(size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  size_t Size() const { return limbs_.size(); }

  // floor(this / den) when it is below 2^64, leaving the remainder in this. Long division in
  // base 2^32 with an underestimated digit and a short correction loop.
  uint64_t DivSmallQuotient(BigNat den) {
    const int norm = 32 - std::bit_width(den.limbs_.back());
    Shl(norm);
    den.Shl(norm);
    const size_t n = den.limbs_.size();
    const uint64_t top = static_cast<uint64_t>(den.limbs_.back()) + 1;
    uint64_t q = 0;
    for (size_t j = 2; j-- > 0;) {
      const uint64_t head = (static_cast<uint64_t>(Limb(n + j)) << 32) | Limb(n + j - 1);
      auto digit = static_cast<uint32_t>(head / top);
      if (digit != 0) SubMulShifted(den, digit, j);
      while (CompareShifted(den, j) >= 0) {
        SubMulShifted(den, 1, j);
        ++digit;
      }
      q = (q << 32) | digit;
    }
    return q;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

struct Format {
  int mantBits;  // stored fraction bits
  int expBits;
  int bias;      // stored exponent = e - bias for a value in [2^e, 2^(e+1))
};
constexpr Format kFloat64{52, 11, -1023};
constexpr Format kFloat32{23, 8, -127};

struct Rounded {
  uint64_t bits;  // without the sign
  bool overflow;
};

// Rounds (q + sticky fraction) * 2^exp2 to the format, half to even.
Rounded roundBinary(uint64_t q, bool sticky, int exp2, const Format& f) {
  const int p = f.mantBits + 1;
  const int emin = f.bias + 1;
  const int emax = -f.bias;
  const uint64_t infBits = ((uint64_t{1} << f.expBits) - 1) << f.mantBits;
  if (q == 0) return {0, false};
  const int e = std::bit_width(q) - 1 + exp2;  // floor(log2 value)
  if (e > emax) return {infBits, true};
  const int ulpExp = (e > emin ? e : emin) - p + 1;
  const int shift = ulpExp - exp2;  // low bits of q below the unit in the last place
  uint64_t m;
  if (shift <= 0) {
    m = q << -shift;  // exact; sticky cannot be set here because callers pass >= 63 bits or exact
  } else if (shift > 64) {
    return {0, false};
  } else if (shift == 64) {
    m = 0;
    const uint64_t half = uint64_t{1} << 63;
    if (q > half || (q == half && sticky)) m = 1;
  } else {
    m = q >> shift;
    const uint64_t rem = q & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rem > half || (rem == half && (sticky || (m & 1) != 0))) ++m;
  }
  if (e < emin) return {m, false};  // subnormal; m == 2^(p-1) encodes the smallest normal
  int biased = e - f.bias;
  if (m == uint64_t{1} << p) {
    m >>= 1;
    ++biased;
  }
  if (biased >= (1 << f.expBits) - 1) return {infBits, true};
  return {(static_cast<uint64_t>(biased) << f.mantBits) | (m & ((uint64_t{1} << f.mantBits) - 1)),
          false};
}

// What the scanner found in a well-formed text.
struct Scanned {
  bool neg = false;
  bool hex = false;
  std::string digits;  // decimal: significant digits, no leading zeros, at most kMaxDigits
  bool trunc = false;  // nonzero digits were dropped
  int dp = 0;          // decimal: value is 0.digits * 10^dp
  uint64_t mant = 0;   // hex: value is mant * 2^exp2
  int exp2 = 0;
  uint64_t small = 0;  // decimal: the first 19 digits as an integer
};

// Go's float syntax; returns the length of the longest well-formed prefix, or 0.
size_t scanFloat(std::string_view s, Scanned& out) {
  size_t i = 0;
  bool underscores = false;
  if (i >= s.size()) return 0;
  if (s[i] == '+') {
    ++i;
  } else if (s[i] == '-') {
    out.neg = true;
    ++i;
  }
  int base = 10;
  char expChar = 'e';
  if (i + 2 < s.size() && s[i] == '0' && detail::LowerASCII(s[i + 1]) == 'x') {
    base = 16;
    i += 2;
    expChar = 'p';
    out.hex = true;
  }
  bool sawDot = false, sawDigits = false;
  int nd = 0;      // significant digits seen
  int ndMant = 0;  // hex digits kept in mant
  int dp = 0;
  constexpr int kDigitCap = 1 << 26;  // keeps dp * 4 in range
  for (; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (sawDot) break;
      sawDot = true;
      dp = nd;
      continue;
    }
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && detail::LowerASCII(c) >= 'a' && detail::LowerASCII(c) <= 'f') {
      d = detail::LowerASCII(c) - 'a' + 10;
    } else {
      break;
    }
    sawDigits = true;
    if (d == 0 && nd == 0) {  // leading zero
      if (dp > -kDigitCap) --dp;
      continue;
    }
    if (nd < kDigitCap) ++nd;
    if (base == 16) {
      if (ndMant < 16) {
        out.mant = out.mant * 16 + static_cast<uint64_t>(d);
        ++ndMant;
      } else if (d != 0) {
        out.trunc = true;
      }
    } else {
      if (out.digits.size() < static_cast<size_t>(kMaxDigits)) {
        out.digits.push_back(static_cast<char>('0' + d));
        if (out.digits.size() <= 19) out.small = out.small * 10 + static_cast<uint64_t>(d);
      } else if (d != 0) {
        out.trunc = true;
      }
    }
  }
  if (!sawDigits) return 0;
  if (!sawDot) dp = nd;
  if (base == 16) {
    dp *= 4;
    ndMant *= 4;
  }
  if (i < s.size() && detail::LowerASCII(s[i]) == expChar) {
    ++i;
    if (i >= s.size()) return 0;
    int esign = 1;
    if (s[i] == '+') {
      ++i;
    } else if (s[i] == '-') {
      ++i;
      esign = -1;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
    int e = 0;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      if (e < 10000) e = e * 10 + (s[i] - '0');
    }
    dp += e * esign;
  } else if (base == 16) {
    return 0;  // a hexadecimal mantissa needs its exponent
  }
  if (base == 16) {
    out.exp2 = dp - ndMant;
  } else {
    out.dp = dp;
  }
  if (underscores && !detail::UnderscoreOK(s.substr(0, i))) return 0;
  return i;
}

// Go's math.NaN(), so that parsed NaNs compare bit for bit.
constexpr uint64_t kNaNBits = 0x7FF8000000000001;

// "inf", "infinity" (optionally signed) and "nan", any case; the length matched, or 0.
size_t scanSpecial(std::string_view s, double& v) {
  auto prefixLen = [](std::string_view t, std::string_view word) {
    size_t n = 0;
    while (n < t.size() && n < word.size() && detail::LowerASCII(t[n]) == word[n]) ++n;
    return n;
  };
  if (s.empty()) return 0;
  size_t nsign = 0;
  double sign = 1;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '-' ? -1 : 1;
    nsign = 1;
    s.remove_prefix(1);
  } else if (detail::LowerASCII(s[0]) == 'n') {
    if (prefixLen(s, "nan") == 3) {
      v = std::bit_cast<double>(kNaNBits);
      return 3;
    }
    return 0;
  }
  size_t n = prefixLen(s, "infinity");
  if (n > 3 && n < 8) n = 3;
  if (n == 3 || n == 8) {
    v = sign * HUGE_VAL;
    return nsign + n;
  }
  return 0;
}

double fromBits(uint64_t bits, bool neg, const Format& f) {
  if (f.mantBits == kFloat32.mantBits) {
    uint32_t b = static_cast<uint32_t>(bits) | (neg ? 0x80000000u : 0u);
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
  }
  uint64_t b = bits | (neg ? uint64_t{1} << 63 : 0);
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The exact floating-point path: a mantissa and a power of ten both exact in the target type.
bool exactDecimal(const Scanned& sc, bool is32, double& v) {
  if (sc.trunc || sc.digits.size() > 19) return false;
  const int exp10 = sc.dp - static_cast<int>(sc.digits.size());
  if (is32) {
    static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (sc.small >= (uint64_t{1} << 24) || exp10 < -10 || exp10 > 10) return false;
    auto m = static_cast<float>(sc.small);
    float r = exp10 >= 0 ? m * kPow[exp10] : m / kPow[-exp10];
    v = sc.neg ? -r : r;
    return true;
  }
  static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (sc.small >= (uint64_t{1} << 53) || exp10 < -22 || exp10 > 22) return false;
  auto m = static_cast<double>(sc.small);
  double r = exp10 >= 0 ? m * kPow[exp10] : m / kPow[-exp10];
  v = sc.neg ? -r : r;
  return true;
}

// The exact path for any decimal: round num/den once.
Rounded bigDecimal(const Scanned& sc, const Format& f) {
  const int nd = static_cast<int>(sc.digits.size());
  if (sc.dp > 310) return roundBinary(1, false, 100000, f);  // certainly beyond the largest
  if (sc.dp < -330) return {0, false};                        // certainly below half the smallest
  BigNat num, den;
  for (size_t i = 0; i < sc.digits.size(); i += 9) {
    uint32_t chunk = 0, scale = 1;
    for (size_t j = i; j < i + 9 && j < sc.digits.size(); ++j) {
      chunk = chunk * 10 + static_cast<uint32_t>(sc.digits[j] - '0');
      scale *= 10;
    }
    num.MulAdd(scale, chunk);
  }
  den.MulAdd(1, 1);
  const int exp10 = sc.dp - nd;
  if (exp10 >= 0) {
    num.MulPow10(exp10);
  } else {
    den.MulPow10(-exp10);
  }
  // Scale so that num/den lies in [2^62, 2^64).
  const int s = 63 + den.BitLen() - num.BitLen();
  if (s >= 0) {
    num.Shl(s);
  } else {
    den.Shl(-s);
  }
  const uint64_t q = num.DivSmallQuotient(den);
  return roundBinary(q, !num.IsZero() || sc.trunc, -s, f);
}

}  // namespace

Result<double> ParseFloat(std::string_view s, int bitSize) {
  const bool is32 = bitSize == 32;
  const Format& f = is32 ? kFloat32 : kFloat64;
  auto syntax = [&] { return std::unexpected(MakeNumError(kFunc, s, ErrSyntax())); };
  double special = 0;
  if (size_t n = scanSpecial(s, special); n != 0) {
    if (n != s.size()) return syntax();
    return special;
  }
  Scanned sc;
  size_t n = scanFloat(s, sc);
  if (n == 0 || n != s.size()) return syntax();
  Rounded r;
  if (sc.hex) {
    r = roundBinary(sc.mant, sc.trunc, sc.exp2, f);
  } else {
    if (sc.digits.empty()) return sc.neg ? -0.0 : 0.0;
    double v;
    if (exactDecimal(sc, is32, v)) return v;
    r = bigDecimal(sc, f);
  }
  double v = fromBits(r.bits, sc.neg, f);
  if (r.overflow) return std::unexpected(MakeNumError(kFunc, s, ErrRange(), 0, 0, v));
  return v;
}

}  // namespace vorlane::strconv
