#pragma once

// Numbers by their exact value: an integer of any width, a finite floating-point value and the
// decimal text of a JSON number all become an exact decimal, so 1, 1.0, 1e0 and "1.00" are one
// value while 2^53 + 1 and the double 2^53 stay apart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::gotmpl {

// digits × 10^exponent with the sign; digits hold no leading or trailing zero, so zero has none.
class ExactNumber {
 public:
  static ExactNumber OfInt(int64_t v);
  static ExactNumber OfUint(uint64_t v);
  // nullopt for a NaN or an infinity. Every finite double has a finite decimal expansion.
  static std::optional<ExactNumber> OfFloat(double v);
  // Decimal notation: an optional sign, digits with an optional fraction, an optional exponent.
  // nullopt for anything else, and for an exponent beyond a million (which no real value
  // carries, and which would make the value's expansion huge).
  static std::optional<ExactNumber> OfDecimalText(std::string_view text);

  // -1, 0 or 1.
  friend int Compare(const ExactNumber& a, const ExactNumber& b);

 private:
  ExactNumber(bool negative, std::string digits, int64_t exponent);
  bool negative_ = false;
  std::string digits_;
  int64_t exponent_ = 0;
};

}  // namespace vorlane::gotmpl
