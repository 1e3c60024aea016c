#pragma once

// Exact decimal numbers for the numeric keywords: JSON numbers of any length compare, test for a
// fraction and divide exactly, so 1.0 equals 1, 1e308 is an integer and 0.0075 is a multiple of
// 0.0001.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/jsonschema/view.h"

namespace vorlane::jsonschema {

class Decimal {
 public:
  Decimal() = default;  // zero
  // One JSON number literal; anything else gives nothing.
  static std::optional<Decimal> Parse(std::string_view literal);
  static Decimal FromInt(int64_t v);
  static Decimal FromUint(uint64_t v);
  // Nothing for NaN and the infinities.
  static std::optional<Decimal> FromDouble(double v);
  static std::optional<Decimal> FromRef(const NumberRef& n);

  bool IsZero() const { return digits_.empty(); }
  bool IsInteger() const { return exp_ >= 0; }
  bool Negative() const { return neg_; }
  // Whether this is an integer multiple of m (m > 0).
  bool MultipleOf(const Decimal& m) const;
  double ToDouble() const;
  // Shortest text: "12", "-0.5", "1e+400".
  std::string Text() const;

  friend int Compare(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }

 private:
  void normalize();
  bool neg_ = false;
  std::string digits_;  // no leading or trailing zeros; empty for zero
  int64_t exp_ = 0;     // value = digits * 10^exp
};

}  // namespace vorlane::jsonschema
