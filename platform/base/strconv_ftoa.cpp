// FormatFloat: the decimal digits come from std::to_chars (shortest, or correctly rounded to a
// precision with ties to even); the layouts are Go's.

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/base/strconv.h"
#include "platform/base/strconv_internal.h"

namespace vorlane::strconv {

namespace {

// Decimal digits without leading or trailing zeros: value = 0.d * 10^dp; zero has no digits.
struct Digits {
  std::string d;
  int dp = 0;
  int nd() const { return static_cast<int>(d.size()); }
};

void trimZeros(Digits& out) {
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  if (out.d.empty()) out.dp = 0;
}

// Reads to_chars output: "d[.ddd]e±xx" or "ddd[.ddd]" (no sign: callers pass magnitudes).
Digits readDigits(std::string_view text) {
  Digits out;
  int intDigits = 0;
  bool inFraction = false;
  bool leading = true;
  int leadingFractionZeros = 0;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if (c == 'e') break;
    if (leading && c == '0') {
      if (inFraction) ++leadingFractionZeros;
      continue;
    }
    leading = false;
    out.d.push_back(c);
    if (!inFraction) ++intDigits;
  }
  int exp = 0;
  if (i < text.size()) {
    bool neg = text[i + 1] == '-';
    for (size_t j = i + 2; j < text.size(); ++j) exp = exp * 10 + (text[j] - '0');
    if (neg) exp = -exp;
  }
  out.dp = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exp;
  trimZeros(out);
  return out;
}

template <class F>
Digits toDigits(F v, std::chars_format fmt, int prec) {
  // Fixed layout of the largest double with prec decimals, plus room.
  std::string buf(static_cast<size_t>(prec < 0 ? 0 : prec) + 400, '\0');
  std::to_chars_result r = prec < 0 ? std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt)
                                    : std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, prec);
  if (r.ec != std::errc()) Fatal("strconv: to_chars buffer too small");
  return readDigits(std::string_view(buf.data(), static_cast<size_t>(r.ptr - buf.data())));
}

void fmtE(std::string& out, bool neg, const Digits& d, int prec, char fmt) {
  if (neg) out += '-';
  out += d.nd() != 0 ? d.d[0] : '0';
  if (prec > 0) {
    out += '.';
    int i = 1;
    int m = d.nd() < prec + 1 ? d.nd() : prec + 1;
    if (i < m) {
      out.append(d.d, static_cast<size_t>(i), static_cast<size_t>(m - i));
      i = m;
    }
    for (; i <= prec; ++i) out += '0';
  }
  out += fmt;
  int exp = d.nd() == 0 ? 0 : d.dp - 1;
  out += exp < 0 ? '-' : '+';
  if (exp < 0) exp = -exp;
  if (exp < 10) {
    out += '0';
    out += static_cast<char>('0' + exp);
  } else if (exp < 100) {
    out += static_cast<char>('0' + exp / 10);
    out += static_cast<char>('0' + exp % 10);
  } else {
    out += static_cast<char>('0' + exp / 100);
    out += static_cast<char>('0' + exp / 10 % 10);
    out += static_cast<char>('0' + exp % 10);
  }
}

void fmtF(std::string& out, bool neg, const Digits& d, int prec) {
  if (neg) out += '-';
  if (d.dp > 0) {
    int m = d.nd() < d.dp ? d.nd() : d.dp;
    out.append(d.d, 0, static_cast<size_t>(m));
    for (; m < d.dp; ++m) out += '0';
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    for (int i = 0; i < prec; ++i) {
      int j = d.dp + i;
      out += (j >= 0 && j < d.nd()) ? d.d[static_cast<size_t>(j)] : '0';
    }
  }
}

// mant * 2^(exp - mantBits), Go's binary layout: "4503599627370496p-52".
void fmtB(std::string& out, bool neg, uint64_t mant, int exp, int mantBits) {
  if (neg) out += '-';
  out += FormatUint(mant, 10);
  out += 'p';
  exp -= mantBits;
  if (exp >= 0) out += '+';
  out += Itoa(exp);
}

// "-0x1.yyyyp±dd", the fraction rounded (half to even) to prec hex digits when prec >= 0.
void fmtX(std::string& out, int prec, char fmt, bool neg, uint64_t mant, int exp, int mantBits) {
  if (mant == 0) exp = 0;
  mant <<= 60 - mantBits;  // leading 1 (if any) at bit 60
  while (mant != 0 && (mant & (uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    const unsigned shift = static_cast<unsigned>(prec) * 4;
    const uint64_t extra = (mant << shift) & ((uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    if ((extra | (mant & 1)) > (uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    if ((mant & (uint64_t{1} << 61)) != 0) {  // carried into a new leading digit
      mant >>= 1;
      ++exp;
    }
  }
  const char* hex = fmt == 'X' ? detail::kUpperHex : detail::kLowerHex;
  if (neg) out += '-';
  out += '0';
  out += fmt;
  out += static_cast<char>('0' + ((mant >> 60) & 1));
  mant <<= 4;
  if (prec < 0 && mant != 0) {
    out += '.';
    while (mant != 0) {
      out += hex[(mant >> 60) & 15];
      mant <<= 4;
    }
  } else if (prec > 0) {
    out += '.';
    for (int i = 0; i < prec; ++i) {
      out += hex[(mant >> 60) & 15];
      mant <<= 4;
    }
  }
  out += fmt == 'X' ? 'P' : 'p';
  out += exp < 0 ? '-' : '+';
  if (exp < 0) exp = -exp;
  std::string e = Itoa(exp);
  if (e.size() < 2) out += '0';
  out += e;
}

void formatDigits(std::string& out, bool shortest, bool neg, const Digits& d, int prec, char fmt) {
  switch (fmt) {
    case 'e':
    case 'E':
      fmtE(out, neg, d, prec, fmt);
      return;
    case 'f':
      fmtF(out, neg, d, prec);
      return;
    case 'g':
    case 'G': {
      int eprec = prec;
      if (eprec > d.nd() && d.nd() >= d.dp) eprec = d.nd();
      // Shortest texts switch to %e by the exponent alone, as if the precision were 6.
      if (shortest) eprec = 6;
      const int exp = d.dp - 1;
      if (exp < -4 || exp >= eprec) {
        if (prec > d.nd()) prec = d.nd();
        fmtE(out, neg, d, prec - 1, static_cast<char>(fmt + 'e' - 'g'));
        return;
      }
      if (prec > d.dp) prec = d.nd();
      fmtF(out, neg, d, prec - d.dp > 0 ? prec - d.dp : 0);
      return;
    }
    default:
      out += '%';
      out += fmt;
  }
}

}  // namespace

std::string FormatFloat(double f, char fmt, int prec, int bitSize) {
  uint64_t bits;
  int mantBits, expBits, bias;
  float f32 = 0;
  if (bitSize == 32) {
    f32 = static_cast<float>(f);
    uint32_t b;
    std::memcpy(&b, &f32, sizeof b);
    bits = b;
    mantBits = 23;
    expBits = 8;
    bias = -127;
  } else if (bitSize == 64) {
    std::memcpy(&bits, &f, sizeof bits);
    mantBits = 52;
    expBits = 11;
    bias = -1023;
  } else {
    Fatal("strconv: illegal FormatFloat bitSize");
  }
  const bool neg = (bits >> (expBits + mantBits)) != 0;
  int exp = static_cast<int>(bits >> mantBits) & ((1 << expBits) - 1);
  uint64_t mant = bits & ((uint64_t{1} << mantBits) - 1);
  if (exp == (1 << expBits) - 1) {
    if (mant != 0) return "NaN";
    return neg ? "-Inf" : "+Inf";
  }
  if (exp == 0) {
    ++exp;  // subnormal
  } else {
    mant |= uint64_t{1} << mantBits;
  }
  exp += bias;

  std::string out;
  if (fmt == 'b') {
    fmtB(out, neg, mant, exp, mantBits);
    return out;
  }
  if (fmt == 'x' || fmt == 'X') {
    fmtX(out, prec, fmt, neg, mant, exp, mantBits);
    return out;
  }

  const double mag = std::fabs(f);
  const float mag32 = std::fabs(f32);
  auto digitsOf = [&](std::chars_format cf, int p) {
    return bitSize == 32 ? toDigits(mag32, cf, p) : toDigits(mag, cf, p);
  };
  const bool shortest = prec < 0;
  Digits d;
  if (shortest) {
    d = digitsOf(std::chars_format::scientific, -1);
    switch (fmt) {
      case 'e':
      case 'E':
        prec = d.nd() - 1 > 0 ? d.nd() - 1 : 0;
        break;
      case 'f':
        prec = d.nd() - d.dp > 0 ? d.nd() - d.dp : 0;
        break;
      case 'g':
      case 'G':
        prec = d.nd();
        break;
      default:
        break;
    }
  } else {
    switch (fmt) {
      case 'e':
      case 'E':
        d = digitsOf(std::chars_format::scientific, prec);
        break;
      case 'f':
        d = digitsOf(std::chars_format::fixed, prec);
        break;
      case 'g':
      case 'G':
        if (prec == 0) prec = 1;
        d = digitsOf(std::chars_format::scientific, prec - 1);
        break;
      default:
        break;
    }
  }
  formatDigits(out, shortest, neg, d, prec, fmt);
  return out;
}

}  // namespace vorlane::strconv
