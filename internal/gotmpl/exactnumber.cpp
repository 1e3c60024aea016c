#include "internal/gotmpl/exactnumber.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace vorlane::gotmpl {

namespace exactnumber_detail {

constexpr int64_t kMaxDecimalExponent = 1'000'000;

// A non-negative integer in base 10^9, least significant limb first: enough to write out the
// exact value of any double.
class bigDecimal {
 public:
  explicit bigDecimal(uint64_t v) {
    do {
      limbs_.push_back(static_cast<uint32_t>(v % kBase));
      v /= kBase;
    } while (v != 0);
  }
  // factor < 2^31, so limb × factor + carry stays within 64 bits.
  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& limb : limbs_) {
      const uint64_t x = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(x % kBase);
      carry = x / kBase;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  void multiplyPower(uint32_t base, uint32_t chunkFactor, int chunk, int64_t times) {
    for (; times >= chunk; times -= chunk) multiply(chunkFactor);
    uint32_t rest = 1;
    for (; times > 0; --times) rest *= base;
    multiply(rest);
  }
  std::string digits() const {
    std::string out = std::to_string(limbs_.back());
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      std::string part = std::to_string(limbs_[i]);
      out.append(9 - part.size(), '0');
      out += part;
    }
    return out;
  }

 private:
  static constexpr uint64_t kBase = 1'000'000'000;
  std::vector<uint32_t> limbs_;
};

}  // namespace exactnumber_detail

using exactnumber_detail::bigDecimal;
using exactnumber_detail::kMaxDecimalExponent;

ExactNumber::ExactNumber(bool negative, std::string digits, int64_t exponent) {
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  size_t end = digits.size();
  while (end > 0 && digits[end - 1] == '0') --end;
  exponent += static_cast<int64_t>(digits.size() - end);
  digits.resize(end);
  digits_ = std::move(digits);
  negative_ = negative && !digits_.empty();
  exponent_ = digits_.empty() ? 0 : exponent;
}

ExactNumber ExactNumber::OfInt(int64_t v) {
  const uint64_t magnitude = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return ExactNumber(v < 0, std::to_string(magnitude), 0);
}

ExactNumber ExactNumber::OfUint(uint64_t v) { return ExactNumber(false, std::to_string(v), 0); }

std::optional<ExactNumber> ExactNumber::OfFloat(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<int64_t>((bits >> 52) & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int64_t exp2 = -1074;  // subnormals and zero
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exp2 = biased - 1075;
  }
  bigDecimal n(mantissa);
  if (exp2 >= 0) {
    n.multiplyPower(2, uint32_t{1} << 30, 30, exp2);
    return ExactNumber(negative, n.digits(), 0);
  }
  // m × 2^-k = m × 5^k × 10^-k.
  n.multiplyPower(5, 1'220'703'125, 13, -exp2);
  return ExactNumber(negative, n.digits(), exp2);
}

std::optional<ExactNumber> ExactNumber::OfDecimalText(std::string_view text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string digits;
  int64_t fraction = 0;
  bool seenPoint = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (seenPoint) ++fraction;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
    const size_t start = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      exponent = exponent * 10 + (text[at] - '0');
      if (exponent > kMaxDecimalExponent) return std::nullopt;
    }
    if (at == start) return std::nullopt;
    if (negativeExponent) exponent = -exponent;
  }
  if (at != text.size()) return std::nullopt;
  exponent -= fraction;
  if (exponent > kMaxDecimalExponent || exponent < -kMaxDecimalExponent) return std::nullopt;
  return ExactNumber(negative, std::move(digits), exponent);
}

int Compare(const ExactNumber& a, const ExactNumber& b) {
  const int signA = a.digits_.empty() ? 0 : (a.negative_ ? -1 : 1);
  const int signB = b.digits_.empty() ? 0 : (b.negative_ ? -1 : 1);
  if (signA != signB) return signA < signB ? -1 : 1;
  if (signA == 0) return 0;
  // Magnitudes: the place of the leading digit first, then the digits from the left.
  int magnitude = 0;
  const int64_t leadA = static_cast<int64_t>(a.digits_.size()) + a.exponent_;
  const int64_t leadB = static_cast<int64_t>(b.digits_.size()) + b.exponent_;
  if (leadA != leadB) {
    magnitude = leadA < leadB ? -1 : 1;
  } else {
    const int c = a.digits_.compare(b.digits_);
    magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return signA * magnitude;
}

}  // namespace vorlane::gotmpl
