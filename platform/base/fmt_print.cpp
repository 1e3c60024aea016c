// The formatting engine: Go's fmt printer over type-erased arguments. The structure follows Go's
// (a low-level number and text formatter, a per-kind printer, the format-string scanner) so that
// every flag interacts with every verb as it does there, byte for byte.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

// Guests print type names as the compiler mangled them: the demangler would be a good part of a
// small guest module.
#if __has_include(<cxxabi.h>) && !defined(__wasm__)
#include <cxxabi.h>
#define VORLANE_FMT_DEMANGLE 1
#endif

#include "platform/base/fmt.h"
#include "platform/base/fmt_printer.h"
#include "platform/base/strconv.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"

namespace vorlane::fmt::detail {

namespace {

constexpr std::string_view kLowerDigits = "0123456789abcdefx";
constexpr std::string_view kUpperDigits = "0123456789ABCDEFX";
constexpr std::string_view kNilAngle = "<nil>";
constexpr int kTooLarge = 1000000;

bool tooLarge(int64_t x) { return x > kTooLarge || x < -kTooLarge; }

// Go's parsenum: a decimal number in format[start:end), its presence, and where it stops.
struct Number {
  int value = 0;
  bool present = false;
  size_t next = 0;
};

Number parseNumber(std::string_view format, size_t start, size_t end) {
  Number n;
  n.next = start;
  if (start >= end) {
    n.next = end;
    return n;
  }
  for (; n.next < end && format[n.next] >= '0' && format[n.next] <= '9'; ++n.next) {
    if (tooLarge(n.value)) return Number{0, false, end};  // overflow: a crazy long number
    n.value = n.value * 10 + (format[n.next] - '0');
    n.present = true;
  }
  return n;
}

std::string demangle(const char* raw) {
#ifdef VORLANE_FMT_DEMANGLE
  int status = 0;
  char* out = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  if (status == 0 && out != nullptr) {
    std::string name(out);
    std::free(out);
    return name;
  }
  std::free(out);
#endif
  return raw;
}

bool isNaN(const Arg& a) { return a.kind == Kind::kFloat && std::isnan(a.floatValue); }

template <class T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Go's fmtsort order for map keys of one type; keys of different kinds (possible only behind
// interface{} keys, whose order Go leaves to type addresses) go by kind.
int CompareKeys(const Arg& a, const Arg& b) {
  bool aNil = a.kind == Kind::kNil, bNil = b.kind == Kind::kNil;
  if (aNil || bNil) return aNil == bNil ? 0 : (aNil ? -1 : 1);
  if (a.kind != b.kind) return threeWay(static_cast<int>(a.kind), static_cast<int>(b.kind));
  switch (a.kind) {
    case Kind::kBool:
      return threeWay(a.boolValue, b.boolValue);
    case Kind::kInt:
      return threeWay(a.intValue, b.intValue);
    case Kind::kUint:
      return threeWay(a.uintValue, b.uintValue);
    case Kind::kFloat:
      if (isNaN(a) || isNaN(b)) return isNaN(a) == isNaN(b) ? 0 : (isNaN(a) ? -1 : 1);
      return threeWay(a.floatValue, b.floatValue);
    case Kind::kString:
    case Kind::kBytes:
      return threeWay(a.text, b.text);
    case Kind::kList:
    case Kind::kStruct: {
      std::vector<Arg> x = Items(a), y = Items(b);
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (int c = CompareKeys(x[i], y[i]); c != 0) return c;
      }
      return threeWay(x.size(), y.size());
    }
    case Kind::kOpaque:
      return threeWay(a.methodText(a.self), b.methodText(b.self));
    case Kind::kNil:
    case Kind::kMap:
      return 0;
  }
  return 0;
}

std::vector<Arg> Items(const Arg& a) {
  std::vector<Arg> out;
  if (a.expand != nullptr) {
    a.expand(a.container, out);
  } else if (a.owned) {
    out = a.owned->items;
  }
  return out;
}

std::string TypeName(const Arg& a) {
  if (a.kind == Kind::kNil && a.methods == Methods::kNone) return std::string(kNilAngle);
  if (a.typeName.empty() && a.node != nullptr) {
    return "*" + GoStyleName(demangle(typeid(*a.node).name()));
  }
  return std::string(a.typeName);
}

// ---- the low-level formatter: numbers and text under width, precision and flags ----

void Printer::WritePadding(int n) {
  if (n <= 0) return;
  buf.append(static_cast<size_t>(n), zero ? '0' : ' ');
}

void Printer::Pad(std::string_view s) {
  if (!widPresent || wid == 0) {
    buf += s;
    return;
  }
  int width = wid - utf8::RuneCount(s);
  if (!minus) {
    WritePadding(width);
    buf += s;
  } else {
    buf += s;
    WritePadding(width);
  }
}

void Printer::FmtBoolean(bool v) { Pad(v ? "true" : "false"); }

void Printer::FmtUnicode(uint64_t u) {
  int digits = 4;
  if (precPresent && prec > 4) digits = prec;
  std::string tail;
  if (sharp && u <= static_cast<uint64_t>(utf8::kMaxRune) && unicode::IsPrint(static_cast<Rune>(u))) {
    tail = " '";
    utf8::AppendRune(tail, static_cast<Rune>(u));
    tail += '\'';
  }
  std::string hex;  // reversed
  do {
    hex += kUpperDigits[u & 0xF];
    u >>= 4;
    --digits;
  } while (u != 0);
  for (; digits > 0; --digits) hex += '0';
  std::string out = "U+";
  out.append(hex.rbegin(), hex.rend());
  out += tail;
  bool oldZero = zero;
  zero = false;
  Pad(out);
  zero = oldZero;
}

void Printer::FmtInteger(uint64_t u, int base, bool isSigned, char32_t verb, std::string_view digits) {
  bool negative = isSigned && static_cast<int64_t>(u) < 0;
  if (negative) u = ~u + 1;

  // Two ways to ask for leading zeros: %.3d and %03d; with both, the zero flag is ignored.
  int minDigits = 0;
  if (precPresent) {
    minDigits = prec;
    if (minDigits == 0 && u == 0) {  // precision 0 and value 0 print nothing but padding
      bool oldZero = zero;
      zero = false;
      WritePadding(wid);
      zero = oldZero;
      return;
    }
  } else if (zero && widPresent) {
    minDigits = wid;
    if (negative || plus || space) --minDigits;  // room for the sign
  }

  std::string out;  // built reversed
  const auto b = static_cast<uint64_t>(base);
  do {
    out += digits[u % b];
    u /= b;
  } while (u != 0);
  while (static_cast<int>(out.size()) < minDigits) out += '0';

  if (sharp) {
    if (base == 2) {
      out += "b0";
    } else if (base == 8) {
      if (out.back() != '0') out += '0';
    } else if (base == 16) {
      out += digits[16];
      out += '0';
    }
  }
  if (verb == 'O') out += "o0";
  if (negative) {
    out += '-';
  } else if (plus) {
    out += '+';
  } else if (space) {
    out += ' ';
  }
  std::reverse(out.begin(), out.end());

  // Zero padding was done above as precision, or is ignored because a precision was given.
  bool oldZero = zero;
  zero = false;
  Pad(out);
  zero = oldZero;
}

std::string_view Printer::Truncate(std::string_view s) const {
  if (!precPresent) return s;
  int n = prec;
  for (size_t i = 0; i < s.size();) {
    if (--n < 0) return s.substr(0, i);
    auto d = utf8::DecodeRune(s.substr(i));
    i += static_cast<size_t>(d.size);
  }
  return s;
}

void Printer::FmtS(std::string_view s) { Pad(Truncate(s)); }

void Printer::FmtSbx(std::string_view s, std::string_view digits) {
  int length = static_cast<int>(s.size());
  if (precPresent && prec < length) length = prec;
  // The width of the encoding, with 0x prefixes (sharp) and separating spaces (space).
  int width = 2 * length;
  if (width > 0) {
    if (space) {
      if (sharp) width *= 2;
      width += length - 1;
    } else if (sharp) {
      width += 2;
    }
  } else {
    if (widPresent) WritePadding(wid);
    return;
  }
  if (widPresent && wid > width && !minus) WritePadding(wid - width);
  if (sharp) {
    buf += '0';
    buf += digits[16];
  }
  for (int i = 0; i < length; ++i) {
    if (space && i > 0) {
      buf += ' ';
      if (sharp) {
        buf += '0';
        buf += digits[16];
      }
    }
    auto c = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    buf += digits[c >> 4];
    buf += digits[c & 0xF];
  }
  if (widPresent && wid > width && minus) WritePadding(wid - width);
}

void Printer::FmtQ(std::string_view s) {
  s = Truncate(s);
  if (sharp && strconv::CanBackquote(s)) {
    std::string raw = "`";
    raw += s;
    raw += '`';
    Pad(raw);
    return;
  }
  Pad(plus ? strconv::QuoteToASCII(s) : strconv::Quote(s));
}

namespace {
Rune runeOf(uint64_t c) {
  return c > static_cast<uint64_t>(utf8::kMaxRune) ? utf8::kRuneError : static_cast<Rune>(c);
}
}  // namespace

void Printer::FmtC(uint64_t c) { Pad(utf8::EncodeRune(runeOf(c))); }

void Printer::FmtQc(uint64_t c) {
  Rune r = runeOf(c);
  Pad(plus ? strconv::QuoteRuneToASCII(r) : strconv::QuoteRune(r));
}

void Printer::FmtFloat(double v, int size, char verb, int precision) {
  if (precPresent) precision = prec;
  std::string num = strconv::FormatFloat(v, verb, precision, size);
  if (num.empty() || (num[0] != '-' && num[0] != '+')) num.insert(num.begin(), '+');
  // The space flag asks for a space in place of a plus sign, unless plus asks for the sign.
  if (space && num[0] == '+' && !plus) num[0] = ' ';
  // Infinities and NaN do not look like numbers, so they are not padded with zeros.
  if (num[1] == 'I' || num[1] == 'N') {
    bool oldZero = zero;
    zero = false;
    if (num[1] == 'N' && !space && !plus) num.erase(0, 1);
    Pad(num);
    zero = oldZero;
    return;
  }
  // Sharp forces a decimal point and keeps trailing zeros (restoring them for %g).
  if (sharp && verb != 'b') {
    int digits = 0;
    if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') {
      digits = precision == -1 ? 6 : precision;
    }
    std::string tail;
    bool hasDecimalPoint = false;
    bool sawNonzeroDigit = false;
    for (size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        hasDecimalPoint = true;
        continue;
      }
      if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
        tail = num.substr(i);
        num.resize(i);
        break;
      }
      if (c != '0') sawNonzeroDigit = true;
      if (sawNonzeroDigit) --digits;  // significant digits after the first non-zero one
    }
    if (!hasDecimalPoint) {
      if (num.size() == 2 && num[1] == '0') --digits;  // a lone 0 counts once
      num += '.';
    }
    for (; digits > 0; --digits) num += '0';
    num += tail;
  }
  if (plus || num[0] != '+') {
    // Zero padding goes between the sign and the digits.
    if (zero && widPresent && wid > static_cast<int>(num.size())) {
      buf += num[0];
      WritePadding(wid - static_cast<int>(num.size()));
      buf.append(num, 1);
      return;
    }
    Pad(num);
    return;
  }
  Pad(std::string_view(num).substr(1));
}

// ---- the printer: each kind under each verb ----

void Printer::ClearFlags() {
  widPresent = precPresent = minus = plus = sharp = space = zero = plusV = sharpV = false;
  wid = prec = 0;
}

void Printer::WriteRune(char32_t r) { utf8::AppendRune(buf, static_cast<Rune>(r)); }

void Printer::BadVerb(char32_t verb, const Arg* a) {
  erroring = true;
  buf += "%!";
  WriteRune(verb);
  buf += '(';
  if (a != nullptr && !(a->kind == Kind::kNil && a->methods == Methods::kNone)) {
    buf += TypeName(*a);
    buf += '=';
    PrintValue(*a, 'v', 0, "interface {}");
  } else {
    buf += kNilAngle;
  }
  buf += ')';
  erroring = false;
}

void Printer::Fmt0x64(uint64_t v, bool leading0x) {
  bool oldSharp = sharp;
  sharp = leading0x;
  FmtInteger(v, 16, false, 'v', kLowerDigits);
  sharp = oldSharp;
}

void Printer::PrintInteger(uint64_t v, bool isSigned, char32_t verb, const Arg& a) {
  switch (verb) {
    case 'v':
      if (sharpV && !isSigned) {
        Fmt0x64(v, true);
      } else {
        FmtInteger(v, 10, isSigned, verb, kLowerDigits);
      }
      return;
    case 'd':
      return FmtInteger(v, 10, isSigned, verb, kLowerDigits);
    case 'b':
      return FmtInteger(v, 2, isSigned, verb, kLowerDigits);
    case 'o':
    case 'O':
      return FmtInteger(v, 8, isSigned, verb, kLowerDigits);
    case 'x':
      return FmtInteger(v, 16, isSigned, verb, kLowerDigits);
    case 'X':
      return FmtInteger(v, 16, isSigned, verb, kUpperDigits);
    case 'c':
      return FmtC(v);
    case 'q':
      return FmtQc(v);
    case 'U':
      return FmtUnicode(v);
    default:
      return BadVerb(verb, &a);
  }
}

void Printer::PrintFloat(double v, int size, char32_t verb, const Arg& a) {
  switch (verb) {
    case 'v':
      return FmtFloat(v, size, 'g', -1);
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
      return FmtFloat(v, size, static_cast<char>(verb), -1);
    case 'f':
    case 'e':
    case 'E':
      return FmtFloat(v, size, static_cast<char>(verb), 6);
    case 'F':
      return FmtFloat(v, size, 'f', 6);
    default:
      return BadVerb(verb, &a);
  }
}

void Printer::PrintString(std::string_view s, char32_t verb, const Arg* a) {
  switch (verb) {
    case 'v':
      if (sharpV) {
        FmtQ(s);
      } else {
        FmtS(s);
      }
      return;
    case 's':
      return FmtS(s);
    case 'x':
      return FmtSbx(s, kLowerDigits);
    case 'X':
      return FmtSbx(s, kUpperDigits);
    case 'q':
      return FmtQ(s);
    default:
      return BadVerb(verb, a);
  }
}

void Printer::PrintBytes(const Arg& a, char32_t verb, int depth) {
  std::string_view bytes = a.text;
  switch (verb) {
    case 's':
      return FmtS(bytes);
    case 'x':
      return FmtSbx(bytes, kLowerDigits);
    case 'X':
      return FmtSbx(bytes, kUpperDigits);
    case 'q':
      return FmtQ(bytes);
    default:
      break;
  }
  // The items are uint8 numbers; at the top %#v names the type []byte, nested its real name.
  std::string_view typeName = (depth == 0 && verb == 'v') ? std::string_view("[]byte") : a.typeName;
  buf += sharpV ? typeName : std::string_view();
  buf += sharpV ? '{' : '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) buf += sharpV ? ", " : " ";
    Arg item = Uint(static_cast<unsigned char>(bytes[i]), "uint8");
    if (depth == 0 && (verb == 'v' || verb == 'd')) {
      if (sharpV) {
        Fmt0x64(item.uintValue, true);
      } else {
        FmtInteger(item.uintValue, 10, false, verb, kLowerDigits);
      }
    } else {
      PrintValue(item, verb, depth + 1, "uint8");
    }
  }
  buf += sharpV ? '}' : ']';
}

bool Printer::HandleMethods(const Arg& a, char32_t& verb) {
  if (erroring) return false;
  if (verb == 'w') {
    // %w wants an error, and only Errorf wraps.
    if (a.methods != Methods::kError || !wrapErrs) {
      BadVerb('w', &a);
      return true;
    }
    if (sharpV) return false;
    verb = 'v';
  }
  if (sharpV || a.methods == Methods::kNone) return false;
  switch (verb) {
    case 'v':
    case 's':
    case 'x':
    case 'X':
    case 'q':
      PrintString(a.methodText(a.self), verb, nullptr);
      return true;
    default:
      return false;
  }
}

void Printer::PrintArg(const Arg& a, char32_t verb) {
  if (a.kind == Kind::kNil && a.methods == Methods::kNone) {
    if (verb == 'T' || verb == 'v') {
      Pad(kNilAngle);
    } else {
      BadVerb(verb, nullptr);
    }
    return;
  }
  if (verb == 'T') {
    FmtS(TypeName(a));
    return;
  }
  if (verb == 'p') {  // no pointers here
    BadVerb(verb, &a);
    return;
  }
  PrintValue(a, verb, 0, "interface {}");
}

void Printer::PrintValue(const Arg& a, char32_t verb, int depth, std::string_view nilType) {
  if (a.methods != Methods::kNone || verb == 'w') {
    char32_t methodVerb = verb;
    if (HandleMethods(a, methodVerb)) return;
  }
  switch (a.kind) {
    case Kind::kNil:  // a nil item: an interface holding nothing
      if (sharpV) {
        buf += nilType;
        buf += "(nil)";
      } else {
        buf += kNilAngle;
      }
      return;
    case Kind::kOpaque:
      // Inside an error mark only the text is left to show.
      if (erroring) return FmtS(a.methodText(a.self));
      return BadVerb(verb, &a);
    case Kind::kBool:
      if (verb == 't' || verb == 'v') return FmtBoolean(a.boolValue);
      return BadVerb(verb, &a);
    case Kind::kInt:
      return PrintInteger(static_cast<uint64_t>(a.intValue), true, verb, a);
    case Kind::kUint:
      return PrintInteger(a.uintValue, false, verb, a);
    case Kind::kFloat:
      return PrintFloat(a.floatValue, a.floatBits, verb, a);
    case Kind::kString:
      return PrintString(a.text, verb, &a);
    case Kind::kBytes:
      return PrintBytes(a, verb, depth);
    case Kind::kList: {
      std::vector<Arg> items = Items(a);
      if (sharpV) {
        buf += a.typeName;
        buf += '{';
      } else {
        buf += '[';
      }
      for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) buf += sharpV ? ", " : " ";
        PrintValue(items[i], verb, depth + 1, a.elemType);
      }
      buf += sharpV ? '}' : ']';
      return;
    }
    case Kind::kMap: {
      std::vector<Arg> flat = Items(a);
      std::vector<size_t> order;
      for (size_t i = 0; i + 1 < flat.size(); i += 2) order.push_back(i);
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t x, size_t y) { return CompareKeys(flat[x], flat[y]) < 0; });
      if (sharpV) {
        buf += a.typeName;
        buf += '{';
      } else {
        buf += "map[";
      }
      for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0) buf += sharpV ? ", " : " ";
        PrintValue(flat[order[i]], verb, depth + 1, "interface {}");
        buf += ':';
        PrintValue(flat[order[i] + 1], verb, depth + 1, a.elemType);
      }
      buf += sharpV ? '}' : ']';
      return;
    }
    case Kind::kStruct: {
      if (sharpV) buf += a.typeName;
      buf += '{';
      static const std::vector<Arg> kNoFields;
      const std::vector<Arg>& fields = a.owned ? a.owned->items : kNoFields;
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) buf += sharpV ? ", " : " ";
        if ((plusV || sharpV) && !a.owned->names[i].empty()) {
          buf += a.owned->names[i];
          buf += ':';
        }
        PrintValue(fields[i], verb, depth + 1, "interface {}");
      }
      buf += '}';
      return;
    }
  }
}

// ---- the format scanner ----

namespace {

struct IntArg {
  int value = 0;
  bool ok = false;
  size_t next = 0;
};

// A '*' width or precision: the argument must be an integer of reasonable size.
IntArg intFromArg(std::span<const Arg> args, size_t argNum) {
  IntArg r;
  r.next = argNum;
  if (argNum >= args.size()) return r;
  const Arg& a = args[argNum];
  if (a.kind == Kind::kInt) {
    if (!tooLarge(a.intValue)) {
      r.value = static_cast<int>(a.intValue);
      r.ok = true;
    }
  } else if (a.kind == Kind::kUint) {
    if (a.uintValue <= static_cast<uint64_t>(kTooLarge)) {
      r.value = static_cast<int>(a.uintValue);
      r.ok = true;
    }
  }
  r.next = argNum + 1;
  return r;
}

}  // namespace

bool Printer::ArgNumber(size_t& argNum, std::string_view format, size_t& i, size_t numArgs) {
  if (i >= format.size() || format[i] != '[') return false;
  reordered = true;
  // Go's parseArgNumber: "[n]" with n one-based.
  std::string_view rest = format.substr(i);
  size_t width = 1;
  bool ok = false;
  int index = 0;
  if (rest.size() >= 3) {
    for (size_t j = 1; j < rest.size(); ++j) {
      if (rest[j] == ']') {
        Number n = parseNumber(rest, 1, j);
        if (!n.present || n.next != j) {
          width = j + 1;
          ok = false;
        } else {
          index = n.value - 1;
          width = j + 1;
          ok = true;
        }
        break;
      }
    }
  }
  i += width;
  if (ok && index >= 0 && static_cast<size_t>(index) < numArgs) {
    argNum = static_cast<size_t>(index);
    return true;
  }
  goodArgNum = false;
  return ok;
}

void Printer::DoPrintf(std::string_view format, std::span<const Arg> args) {
  const size_t end = format.size();
  size_t argNum = 0;
  bool afterIndex = false;  // the previous item was an index like [3]
  reordered = false;
  size_t i = 0;
  while (i < end) {
    goodArgNum = true;
    size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf += format.substr(lasti, i - lasti);
    if (i >= end) break;
    ++i;  // skip %

    ClearFlags();
    bool simpleDone = false;
    for (; i < end; ++i) {
      char c = format[i];
      if (c == '#') {
        sharp = true;
      } else if (c == '0') {
        zero = !minus;  // zero padding only on the left
      } else if (c == '+') {
        plus = true;
      } else if (c == '-') {
        minus = true;
        zero = false;
      } else if (c == ' ') {
        space = true;
      } else {
        // The common case: a lower-case verb with no width, precision or index.
        if (c >= 'a' && c <= 'z' && argNum < args.size()) {
          if (c == 'w') wrapped.push_back(argNum);
          if (c == 'v' || c == 'w') {
            sharpV = sharp;
            sharp = false;
            plusV = plus;
            plus = false;
          }
          PrintArg(args[argNum], static_cast<char32_t>(c));
          ++argNum;
          ++i;
          simpleDone = true;
        }
        break;
      }
    }
    if (simpleDone) continue;

    afterIndex = ArgNumber(argNum, format, i, args.size());

    if (i < end && format[i] == '*') {
      ++i;
      IntArg w = intFromArg(args, argNum);
      wid = w.value;
      widPresent = w.ok;
      argNum = w.next;
      if (!widPresent) buf += "%!(BADWIDTH)";
      if (wid < 0) {  // a negative width means left alignment
        wid = -wid;
        minus = true;
        zero = false;
      }
      afterIndex = false;
    } else {
      Number n = parseNumber(format, i, end);
      wid = n.value;
      widPresent = n.present;
      i = n.next;
      if (afterIndex && widPresent) goodArgNum = false;  // "%[3]2d"
    }

    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (afterIndex) goodArgNum = false;  // "%[3].2d"
      afterIndex = ArgNumber(argNum, format, i, args.size());
      if (i < end && format[i] == '*') {
        ++i;
        IntArg p = intFromArg(args, argNum);
        prec = p.value;
        precPresent = p.ok;
        argNum = p.next;
        if (prec < 0) {  // a negative precision means none
          prec = 0;
          precPresent = false;
        }
        if (!precPresent) buf += "%!(BADPREC)";
        afterIndex = false;
      } else {
        Number n = parseNumber(format, i, end);
        prec = n.value;
        precPresent = n.present;
        i = n.next;
        if (!precPresent) {
          prec = 0;
          precPresent = true;
        }
      }
    }

    if (!afterIndex) afterIndex = ArgNumber(argNum, format, i, args.size());

    if (i >= end) {
      buf += "%!(NOVERB)";
      break;
    }

    char32_t verb = static_cast<unsigned char>(format[i]);
    size_t size = 1;
    if (verb >= static_cast<char32_t>(utf8::kRuneSelf)) {
      auto d = utf8::DecodeRune(format.substr(i));
      verb = static_cast<char32_t>(d.rune);
      size = static_cast<size_t>(d.size);
    }
    i += size;

    if (verb == '%') {  // a percent takes no operand and ignores width and precision
      buf += '%';
    } else if (!goodArgNum) {
      buf += "%!";
      WriteRune(verb);
      buf += "(BADINDEX)";
    } else if (argNum >= args.size()) {
      buf += "%!";
      WriteRune(verb);
      buf += "(MISSING)";
    } else {
      if (verb == 'w') wrapped.push_back(argNum);
      if (verb == 'v' || verb == 'w') {
        sharpV = sharp;
        sharp = false;
        plusV = plus;
        plus = false;
      }
      PrintArg(args[argNum], verb);
      ++argNum;
    }
  }

  if (!reordered && argNum < args.size()) {
    ClearFlags();
    buf += "%!(EXTRA ";
    for (size_t k = argNum; k < args.size(); ++k) {
      if (k > argNum) buf += ", ";
      const Arg& a = args[k];
      if (a.kind == Kind::kNil && a.methods == Methods::kNone) {
        buf += kNilAngle;
      } else {
        buf += TypeName(a);
        buf += '=';
        PrintArg(a, 'v');
      }
    }
    buf += ')';
  }
}

void Printer::DoPrint(std::span<const Arg> args, bool line) {
  bool prevString = false;
  for (size_t k = 0; k < args.size(); ++k) {
    bool isString = args[k].kind == Kind::kString;
    // Sprint puts spaces between operands when neither is a string; Sprintln always.
    if (k > 0 && (line || (!isString && !prevString))) buf += ' ';
    PrintArg(args[k], 'v');
    prevString = isString;
  }
  if (line) buf += '\n';
}

}  // namespace vorlane::fmt::detail

namespace vorlane::fmt {

std::string Format(std::string_view format, std::span<const Arg> args) {
  detail::Printer p;
  p.DoPrintf(format, args);
  return std::move(p.buf);
}

std::string FormatPrint(std::span<const Arg> args, bool line) {
  detail::Printer p;
  p.DoPrint(args, line);
  return std::move(p.buf);
}

}  // namespace vorlane::fmt
