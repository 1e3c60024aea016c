#pragma once

// The formatting engine's printer, shared by Sprintf, Sprint and Errorf. Internal to fmt*.cpp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fmt.h"

namespace vorlane::fmt::detail {

// The items of a list or struct, or the interleaved keys and values of a map.
std::vector<Arg> Items(const Arg& a);
// What %T prints.
std::string TypeName(const Arg& a);
// Go's fmtsort order of map keys: negative, zero or positive.
int CompareKeys(const Arg& a, const Arg& b);

class Printer {
 public:
  std::string buf;

  // Errorf: %w may wrap; the argument numbers of the %w verbs, in format order.
  bool wrapErrs = false;
  std::vector<size_t> wrapped;
  // Whether an explicit index like [2] appeared.
  bool reordered = false;

  void DoPrintf(std::string_view format, std::span<const Arg> args);
  void DoPrint(std::span<const Arg> args, bool line);

 private:
  // Flags of the current verb; %+v and %#v move plus and sharp to plusV and sharpV.
  bool widPresent = false, precPresent = false, minus = false, plus = false, sharp = false,
       space = false, zero = false, plusV = false, sharpV = false;
  int wid = 0, prec = 0;
  bool erroring = false;  // inside an error mark: methods are not called
  bool goodArgNum = true;

  void ClearFlags();
  void WriteRune(char32_t r);

  void WritePadding(int n);
  void Pad(std::string_view s);
  void FmtBoolean(bool v);
  void FmtUnicode(uint64_t u);
  void FmtInteger(uint64_t u, int base, bool isSigned, char32_t verb, std::string_view digits);
  std::string_view Truncate(std::string_view s) const;
  void FmtS(std::string_view s);
  void FmtSbx(std::string_view s, std::string_view digits);
  void FmtQ(std::string_view s);
  void FmtC(uint64_t c);
  void FmtQc(uint64_t c);
  void FmtFloat(double v, int size, char verb, int precision);
  void Fmt0x64(uint64_t v, bool leading0x);

  void BadVerb(char32_t verb, const Arg* a);
  void PrintInteger(uint64_t v, bool isSigned, char32_t verb, const Arg& a);
  void PrintFloat(double v, int size, char32_t verb, const Arg& a);
  void PrintString(std::string_view s, char32_t verb, const Arg* a);
  void PrintBytes(const Arg& a, char32_t verb, int depth);
  bool HandleMethods(const Arg& a, char32_t& verb);
  void PrintArg(const Arg& a, char32_t verb);
  void PrintValue(const Arg& a, char32_t verb, int depth, std::string_view nilType);
  bool ArgNumber(size_t& argNum, std::string_view format, size_t& i, size_t numArgs);
};

}  // namespace vorlane::fmt::detail
