#include "platform/jsonschema/decimal.h"

#include <cmath>

#include "platform/base/strconv.h"

namespace vorlane::jsonschema {

namespace {
// Exponents beyond this saturate: such numbers still order correctly against any literal a
// schema or document can hold.
__extension__ typedef unsigned __int128 u128;

constexpr int64_t kExpLimit = int64_t{1} << 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void Decimal::normalize() {
  size_t lead = 0;
  while (lead < digits_.size() && digits_[lead] == '0') ++lead;
  digits_.erase(0, lead);
  size_t trail = 0;
  while (trail < digits_.size() && digits_[digits_.size() - 1 - trail] == '0') ++trail;
  digits_.resize(digits_.size() - trail);
  exp_ += static_cast<int64_t>(trail);
  if (digits_.empty()) {
    exp_ = 0;
    neg_ = false;
  }
}

std::optional<Decimal> Decimal::Parse(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    d.neg_ = true;
    ++i;
  }
  const size_t intStart = i;
  while (i < s.size() && isDigit(s[i])) d.digits_.push_back(s[i++]);
  if (i == intStart) return std::nullopt;
  if (i - intStart > 1 && s[intStart] == '0') return std::nullopt;
  int64_t exp = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t fracStart = i;
    while (i < s.size() && isDigit(s[i])) {
      d.digits_.push_back(s[i++]);
      --exp;
    }
    if (i == fracStart) return std::nullopt;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    const size_t expStart = i;
    int64_t e = 0;
    while (i < s.size() && isDigit(s[i])) {
      if (e < kExpLimit) e = e * 10 + (s[i] - '0');
      ++i;
    }
    if (i == expStart) return std::nullopt;
    exp += eneg ? -e : e;
  }
  if (i != s.size()) return std::nullopt;
  d.exp_ = exp;
  d.normalize();
  return d;
}

Decimal Decimal::FromUint(uint64_t v) {
  Decimal d;
  d.digits_ = std::to_string(v);
  d.normalize();
  return d;
}

Decimal Decimal::FromInt(int64_t v) {
  Decimal d;
  if (v < 0) {
    d.neg_ = true;
    d.digits_ = std::to_string(v).substr(1);
  } else {
    d.digits_ = std::to_string(v);
  }
  d.normalize();
  return d;
}

std::optional<Decimal> Decimal::FromDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return Parse(strconv::FormatFloat(v, 'e', -1, 64));
}

std::optional<Decimal> Decimal::FromRef(const NumberRef& n) {
  switch (n.form) {
    case NumberRef::Form::kInt: return FromInt(n.i);
    case NumberRef::Form::kUint: return FromUint(n.u);
    case NumberRef::Form::kFloat: return FromDouble(n.f);
    case NumberRef::Form::kText: return Parse(n.text);
  }
  return std::nullopt;
}

int Compare(const Decimal& a, const Decimal& b) {
  if (a.neg_ != b.neg_) return a.neg_ ? -1 : 1;
  const int sign = a.neg_ ? -1 : 1;
  if (a.IsZero() || b.IsZero()) {
    if (a.IsZero() && b.IsZero()) return 0;
    return a.IsZero() ? -1 : 1;  // both non-negative here
  }
  const int64_t adjA = static_cast<int64_t>(a.digits_.size()) + a.exp_;
  const int64_t adjB = static_cast<int64_t>(b.digits_.size()) + b.exp_;
  if (adjA != adjB) return adjA < adjB ? -sign : sign;
  const int c = a.digits_.compare(b.digits_);
  if (c == 0) return 0;
  return c < 0 ? -sign : sign;
}

bool Decimal::MultipleOf(const Decimal& m) const {
  if (IsZero()) return true;
  if (m.IsZero()) return false;
  const int64_t e = exp_ - m.exp_;
  // Neither digit string ends in zero, so a negative e leaves a factor of ten undivided.
  if (e < 0) return false;
  if (m.digits_.size() <= 18) {
    const u128 b = std::stoull(m.digits_);
    u128 r = 0;
    for (char c : digits_) r = (r * 10 + static_cast<unsigned>(c - '0')) % b;
    // r * 10^e mod b, by squaring.
    u128 base = 10 % b, acc = 1 % b;
    for (int64_t k = e; k > 0; k >>= 1) {
      if (k & 1) acc = acc * base % b;
      base = base * base % b;
    }
    return r * acc % b == 0;
  }
  const double q = ToDouble() / m.ToDouble();
  return std::isfinite(q) && q == std::floor(q);
}

double Decimal::ToDouble() const {
  auto r = strconv::ParseFloat(Text(), 64);
  if (r) return *r;
  // Out of range: ParseFloat reports the overflow, the sign of the infinity is ours.
  if (exp_ > 0) return neg_ ? -HUGE_VAL : HUGE_VAL;
  return neg_ ? -0.0 : 0.0;
}

std::string Decimal::Text() const {
  if (IsZero()) return "0";
  std::string out = neg_ ? "-" : "";
  const int64_t n = static_cast<int64_t>(digits_.size());
  if (exp_ >= 0 && exp_ + n <= 21) {
    out += digits_;
    out.append(static_cast<size_t>(exp_), '0');
  } else if (exp_ < 0 && -exp_ < n) {
    out += digits_.substr(0, static_cast<size_t>(n + exp_));
    out += '.';
    out += digits_.substr(static_cast<size_t>(n + exp_));
  } else if (exp_ < 0 && n - exp_ <= 27 && -exp_ >= n) {
    out += "0.";
    out.append(static_cast<size_t>(-exp_ - n), '0');
    out += digits_;
  } else {
    out += digits_.substr(0, 1);
    if (n > 1) out += "." + digits_.substr(1);
    const int64_t e = exp_ + n - 1;
    out += e < 0 ? "e-" : "e+";
    out += std::to_string(e < 0 ? -e : e);
  }
  return out;
}

}  // namespace vorlane::jsonschema
