#include "platform/base/strconv.h"

#include <memory>

#include "platform/base/strconv_internal.h"

namespace vorlane::strconv {

const Error& ErrRange() {
  static const Error err = New("value out of range");
  return err;
}

const Error& ErrSyntax() {
  static const Error err = New("invalid syntax");
  return err;
}

std::string NumError::Text() const {
  return "strconv." + Func + ": parsing " + Quote(Num) + ": " + Err.Text();
}

namespace detail {

Error MakeNumError(std::string_view func, std::string_view num, Error cause, int64_t i, uint64_t u,
                   double f) {
  auto node = std::make_shared<NumError>(std::string(func), std::string(num), std::move(cause));
  node->Int = i;
  node->Uint = u;
  node->Float = f;
  return Error(std::shared_ptr<const ErrorNode>(std::move(node)));
}

}  // namespace detail

namespace {

using detail::MakeNumError;

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";


Error syntaxError(std::string_view func, std::string_view num) {
  return MakeNumError(func, num, ErrSyntax());
}

}  // namespace

bool detail::UnderscoreOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (detail::LowerASCII(s[1]) == 'b' || detail::LowerASCII(s[1]) == 'o' || detail::LowerASCII(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = detail::LowerASCII(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    unsigned char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && detail::LowerASCII(c) >= 'a' && detail::LowerASCII(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

namespace {

// ParseUint's work, named for the caller's error texts.
Result<uint64_t> parseUint(std::string_view s, int base, int bitSize, std::string_view func,
                           std::string_view num) {
  if (s.empty()) return std::unexpected(syntaxError(func, num));
  bool base0 = base == 0;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && detail::LowerASCII(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && detail::LowerASCII(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && detail::LowerASCII(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return std::unexpected(MakeNumError(func, num, New("invalid base " + Itoa(base))));
  }
  if (bitSize == 0) {
    bitSize = kIntSize;
  } else if (bitSize < 0 || bitSize > 64) {
    return std::unexpected(MakeNumError(func, num, New("invalid bit size " + Itoa(bitSize))));
  }
  const uint64_t cutoff = UINT64_MAX / static_cast<uint64_t>(base) + 1;
  const uint64_t maxVal = bitSize == 64 ? UINT64_MAX : (uint64_t{1} << bitSize) - 1;
  auto rangeError = [&] {
    return std::unexpected(MakeNumError(func, num, ErrRange(), 0, maxVal));
  };
  bool underscores = false;
  uint64_t n = 0;
  for (unsigned char c : s) {
    unsigned d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (detail::LowerASCII(c) >= 'a' && detail::LowerASCII(c) <= 'z') {
      d = detail::LowerASCII(c) - 'a' + 10;
    } else {
      return std::unexpected(syntaxError(func, num));
    }
    if (d >= static_cast<unsigned>(base)) return std::unexpected(syntaxError(func, num));
    if (n >= cutoff) return rangeError();
    n *= static_cast<uint64_t>(base);
    uint64_t n1 = n + d;
    if (n1 < n || n1 > maxVal) return rangeError();
    n = n1;
  }
  if (underscores && !detail::UnderscoreOK(num)) return std::unexpected(syntaxError(func, num));
  return n;
}

Result<int64_t> parseInt(std::string_view s, int base, int bitSize, std::string_view func) {
  if (s.empty()) return std::unexpected(syntaxError(func, s));
  std::string_view s0 = s;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  // The unsigned part fails with the caller's name and the whole text, so no renaming is needed.
  Result<uint64_t> un = parseUint(s, base, bitSize, func, s0);
  if (!un.has_value() && !Is(un.error(), ErrRange())) return std::unexpected(un.error());
  uint64_t u = un.has_value() ? *un : As<NumError>(un.error())->Uint;
  if (bitSize == 0) bitSize = kIntSize;
  const uint64_t cutoff = uint64_t{1} << (bitSize - 1);
  if (!neg && u >= cutoff) {
    auto v = static_cast<int64_t>(cutoff - 1);
    return std::unexpected(MakeNumError(func, s0, ErrRange(), v));
  }
  if (neg && u > cutoff) {
    int64_t v = -static_cast<int64_t>(cutoff - 1) - 1;
    return std::unexpected(MakeNumError(func, s0, ErrRange(), v));
  }
  // Two's complement negation of the magnitude; cutoff itself gives the minimum.
  return static_cast<int64_t>(neg ? ~u + 1 : u);
}

}  // namespace

Result<uint64_t> ParseUint(std::string_view s, int base, int bitSize) {
  return parseUint(s, base, bitSize, "ParseUint", s);
}

Result<int64_t> ParseInt(std::string_view s, int base, int bitSize) {
  return parseInt(s, base, bitSize, "ParseInt");
}

Result<int> Atoi(std::string_view s) {
  Result<int64_t> r = parseInt(s, 10, 32, "Atoi");
  if (!r.has_value()) return std::unexpected(r.error());
  return static_cast<int>(*r);
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return std::unexpected(syntaxError("ParseBool", s));
}

std::string FormatBool(bool b) { return b ? "true" : "false"; }

std::string FormatUint(uint64_t i, int base) {
  if (base < 2 || base > 36) Fatal("strconv: illegal FormatUint base");
  char buf[65];
  int pos = sizeof buf;
  do {
    buf[--pos] = kDigits[i % static_cast<uint64_t>(base)];
    i /= static_cast<uint64_t>(base);
  } while (i != 0);
  return std::string(buf + pos, sizeof buf - pos);
}

std::string FormatInt(int64_t i, int base) {
  if (base < 2 || base > 36) Fatal("strconv: illegal FormatInt base");
  if (i >= 0) return FormatUint(static_cast<uint64_t>(i), base);
  return "-" + FormatUint(~static_cast<uint64_t>(i) + 1, base);
}

std::string Itoa(int64_t i) { return FormatInt(i, 10); }

}  // namespace vorlane::strconv
