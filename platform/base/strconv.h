#pragma once

// Quoting and number text with Go's strconv semantics and error texts
// ("strconv.ParseInt: parsing \"x\": invalid syntax").

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error.h"
#include "platform/base/types.h"

namespace vorlane::strconv {

// The sentinels a NumError wraps.
const Error& ErrRange();
const Error& ErrSyntax();

// A failed conversion: Func ("ParseInt"), Num (the input) and the cause.
//
// Go returns a value beside the error; since a Result carries one or the other, the node keeps it:
// with ErrRange, the clamped bound of ParseInt and Atoi is in Int, that of ParseUint in Uint, and
// ParseFloat's ±Inf in Float; otherwise they are 0. Reach them with As<NumError>(err).
class NumError final : public ErrorNode {
 public:
  NumError(std::string func, std::string num, Error err)
      : Func(std::move(func)), Num(std::move(num)), Err(std::move(err)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override { return Unwrapped::One(Err); }
  std::string Func, Num;
  Error Err;
  int64_t Int = 0;
  uint64_t Uint = 0;
  double Float = 0;
};

// Bits in Go's int, the size that bitSize 0 stands for in ParseInt and ParseUint.
inline constexpr int kIntSize = 64;

std::string Quote(std::string_view s);
std::string QuoteToASCII(std::string_view s);
std::string QuoteToGraphic(std::string_view s);
std::string QuoteRune(Rune r);
std::string QuoteRuneToASCII(Rune r);
std::string QuoteRuneToGraphic(Rune r);
bool CanBackquote(std::string_view s);
Result<std::string> Unquote(std::string_view s);

struct UnquotedChar {
  Rune value;
  bool multibyte;
  std::string_view tail;
};
// One character of a quoted text's body; quote is the enclosing quote byte (or 0).
Result<UnquotedChar> UnquoteChar(std::string_view s, char quote);

Result<bool> ParseBool(std::string_view s);
// Base 0 reads the prefix (0x, 0o, 0b, or a legacy leading 0 for octal) and allows underscores
// between digits; bitSize 0 means kIntSize. Out of range fails with ErrRange and the clamped bound
// in the NumError.
Result<int64_t> ParseInt(std::string_view s, int base, int bitSize);
Result<uint64_t> ParseUint(std::string_view s, int base, int bitSize);
// Go's grammar: decimal and hexadecimal mantissas, exponents, underscores between digits (or after
// the 0x prefix), "inf", "infinity", "nan" in any case; correctly rounded, half to even, and for
// bitSize 32 rounded once, straight to float32. Out of range gives ±Inf with ErrRange (the ±Inf is
// also in the NumError's Float); underflow gives ±0 without an error.
Result<double> ParseFloat(std::string_view s, int bitSize);
// ParseInt(s, 10, 32): our int is 32 bits, so out-of-range texts fail as they do on Go's 32-bit
// platforms ("strconv.Atoi: parsing ...: value out of range").
Result<int> Atoi(std::string_view s);

std::string FormatBool(bool b);
std::string FormatInt(int64_t i, int base);
std::string FormatUint(uint64_t i, int base);
std::string Itoa(int64_t i);
// fmt is one of 'b' 'e' 'E' 'f' 'g' 'G' 'x' 'X'; prec -1 is the shortest text that reads back
// exactly; bitSize 32 rounds as a float32.
std::string FormatFloat(double f, char fmt, int prec, int bitSize);

}  // namespace vorlane::strconv
