// addf, add1f, subf, mulf and divf: shopspring/decimal arithmetic. Each operand becomes the
// shortest decimal that reads back as the same float64; sums, differences and products are
// exact; quotients are rounded to 16 decimal places, half away from zero; the result is the
// float64 nearest the decimal.

#include <algorithm>
#include <cmath>

#include "platform/base/strconv.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

// A magnitude as decimal digits, most significant first, without leading zeros ("" is 0).
using Digits = std::string;

int compareDigits(const Digits& a, const Digits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

Digits trimZeros(Digits d) {
  size_t i = d.find_first_not_of('0');
  return i == Digits::npos ? Digits() : d.substr(i);
}

Digits addDigits(const Digits& a, const Digits& b) {
  Digits out;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; i++) {
    int x = carry;
    if (i < a.size()) x += a[a.size() - 1 - i] - '0';
    if (i < b.size()) x += b[b.size() - 1 - i] - '0';
    out.push_back(static_cast<char>('0' + x % 10));
    carry = x / 10;
  }
  std::reverse(out.begin(), out.end());
  return trimZeros(out);
}

// a - b for a >= b.
Digits subDigits(const Digits& a, const Digits& b) {
  Digits out;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); i++) {
    int x = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = x < 0;
    out.push_back(static_cast<char>('0' + (x + 10) % 10));
  }
  std::reverse(out.begin(), out.end());
  return trimZeros(out);
}

Digits mulDigits(const Digits& a, const Digits& b) {
  if (a.empty() || b.empty()) return "";
  std::vector<int> acc(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++) {
    for (size_t j = 0; j < b.size(); j++) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  }
  for (size_t k = acc.size(); k-- > 1;) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  Digits out;
  for (int x : acc) out.push_back(static_cast<char>('0' + x));
  return trimZeros(out);
}

// a / b and a % b, b not zero.
std::pair<Digits, Digits> divDigits(const Digits& a, const Digits& b) {
  Digits q, r;
  for (char c : a) {
    r = trimZeros(r + c);
    int n = 0;
    while (compareDigits(r, b) >= 0) {
      r = subDigits(r, b);
      n++;
    }
    q.push_back(static_cast<char>('0' + n));
  }
  return {trimZeros(q), r};
}

struct Decimal {
  bool neg = false;
  Digits digits;  // value = digits * 10^exp
  int64_t exp = 0;
};

Result<Decimal> fromFloat(double f) {
  if (std::isnan(f) || std::isinf(f)) {
    std::string text = std::isnan(f) ? "NaN" : (f > 0 ? "+Inf" : "-Inf");
    return std::unexpected(Panic("Cannot create a Decimal from " + text));
  }
  Decimal d;
  if (f == 0) return d;
  std::string e = strconv::FormatFloat(f, 'e', -1, 64);  // "-1.2345e+06"
  size_t pos = 0;
  if (e[0] == '-') {
    d.neg = true;
    pos = 1;
  }
  size_t ePos = e.find('e');
  std::string mant = e.substr(pos, ePos - pos);
  int64_t exp10 = *strconv::ParseInt(e.substr(ePos + 1), 10, 64);
  size_t dot = mant.find('.');
  int64_t fracDigits = 0;
  if (dot != std::string::npos) {
    fracDigits = static_cast<int64_t>(mant.size() - dot - 1);
    mant.erase(dot, 1);
  }
  d.digits = trimZeros(mant);
  d.exp = exp10 - fracDigits;
  return d;
}

Digits shifted(const Digits& d, int64_t zeros) { return d.empty() ? d : d + std::string(static_cast<size_t>(zeros), '0'); }

Decimal add(Decimal a, Decimal b) {
  int64_t exp = std::min(a.exp, b.exp);
  Digits x = shifted(a.digits, a.exp - exp), y = shifted(b.digits, b.exp - exp);
  Decimal out;
  out.exp = exp;
  if (a.neg == b.neg) {
    out.neg = a.neg;
    out.digits = addDigits(x, y);
  } else if (compareDigits(x, y) >= 0) {
    out.neg = a.neg;
    out.digits = subDigits(x, y);
  } else {
    out.neg = b.neg;
    out.digits = subDigits(y, x);
  }
  if (out.digits.empty()) out.neg = false;
  return out;
}

Decimal mul(const Decimal& a, const Decimal& b) {
  Decimal out{a.neg != b.neg, mulDigits(a.digits, b.digits), a.exp + b.exp};
  if (out.digits.empty()) out.neg = false;
  return out;
}

constexpr int64_t kPrecision = 16;

Result<Decimal> div(const Decimal& a, const Decimal& b) {
  if (b.digits.empty()) return std::unexpected(Panic("decimal division by 0"));
  // a / b = (A / B) 10^(ea - eb); scaled to 10^-16 steps.
  int64_t e = a.exp - b.exp + kPrecision;
  Digits num = a.digits, den = b.digits;
  if (e >= 0) {
    num = shifted(num, e);
  } else {
    den = shifted(den, -e);
  }
  auto [q, r] = divDigits(num, den);
  if (compareDigits(addDigits(r, r), den) >= 0) q = addDigits(q, "1");
  Decimal out{a.neg != b.neg, q, -kPrecision};
  if (out.digits.empty()) out.neg = false;
  return out;
}

double toFloat(const Decimal& d) {
  if (d.digits.empty()) return 0;
  std::string text = (d.neg ? "-" : "") + d.digits + "e" + strconv::Itoa(d.exp);
  auto f = strconv::ParseFloat(text, 64);
  if (f) return *f;
  const auto* ne = As<strconv::NumError>(f.error());
  return ne != nullptr ? ne->Float : 0;
}

using Op = Result<Decimal> (*)(const Decimal&, const Decimal&);

Result<Value> fold(const Value& first, std::span<const Value> rest, Op op) {
  auto acc = fromFloat(ToFloat64(first));
  if (!acc) return std::unexpected(acc.error());
  for (const Value& v : rest) {
    auto x = fromFloat(ToFloat64(v));
    if (!x) return std::unexpected(x.error());
    acc = op(*acc, *x);
    if (!acc) return std::unexpected(acc.error());
  }
  return Value::Float(toFloat(*acc));
}

Result<Decimal> addOp(const Decimal& a, const Decimal& b) { return add(a, b); }
Result<Decimal> subOp(const Decimal& a, const Decimal& b) {
  Decimal nb = b;
  if (!nb.digits.empty()) nb.neg = !nb.neg;
  return add(a, nb);
}
Result<Decimal> mulOp(const Decimal& a, const Decimal& b) { return mul(a, b); }
Result<Decimal> divOp(const Decimal& a, const Decimal& b) { return div(a, b); }

}  // namespace

void AddDecimalFuncs(FuncMap& m) {
  const Type* any = &types::Interface;
  const Type* f64 = &types::Float64;
  m["add1f"] = Fn({any}, f64, [](std::span<const Value> a) {
    Value one = Value::Int(1);
    return fold(a[0], std::span<const Value>(&one, 1), addOp);
  });
  m["addf"] = VariadicFn({any}, f64, [](std::span<const Value> a) { return fold(Value::Float(0), a, addOp); });
  m["subf"] = VariadicFn({any, any}, f64, [](std::span<const Value> a) { return fold(a[0], a.subspan(1), subOp); });
  m["mulf"] = VariadicFn({any, any}, f64, [](std::span<const Value> a) { return fold(a[0], a.subspan(1), mulOp); });
  m["divf"] = VariadicFn({any, any}, f64, [](std::span<const Value> a) { return fold(a[0], a.subspan(1), divOp); });
}

}  // namespace vorlane::tmpl::lib
