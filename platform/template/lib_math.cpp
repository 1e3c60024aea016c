// Arithmetic: sprig's integer and float functions, reading their operands with cast's rules.

#include <cmath>
#include <limits>

#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/template/lib_support.h"

namespace vorlane::tmpl::lib {

namespace {

const Type kIntList{.kind = Kind::kList, .name = "[]int", .elem = &types::Int, .container = types::List.container};

Result<Value> i64(int64_t v) { return Value::Int(v, &types::Int64); }
Result<Value> f64(double v) { return Value::Float(v); }

// The numbers from start towards stop by step, asking room for perItem bytes each first. The
// count is worked out before anything is built, so a sequence that would pass the ends of int64
// stops there (Go's loop wraps around and never ends).
Result<std::vector<int64_t>> untilStep(int64_t start, int64_t stop, int64_t step, Func::Room room, size_t perItem) {
  std::vector<int64_t> v;
  const bool down = stop < start;
  if (down ? step >= 0 : step <= 0) return v;
  // The distance and stride fit an unsigned 64-bit number whatever the ends.
  const uint64_t distance = down ? static_cast<uint64_t>(start) - static_cast<uint64_t>(stop)
                                 : static_cast<uint64_t>(stop) - static_cast<uint64_t>(start);
  const uint64_t stride = down ? 0 - static_cast<uint64_t>(step) : static_cast<uint64_t>(step);
  const uint64_t count = distance / stride + (distance % stride != 0 ? 1 : 0);
  if (count > room.left / perItem) {
    return std::unexpected(Room(std::numeric_limits<size_t>::max(), Func::Room{0, room.limit}));
  }
  v.reserve(count);
  uint64_t i = static_cast<uint64_t>(start);
  for (uint64_t k = 0; k < count; ++k, i += static_cast<uint64_t>(step)) v.push_back(static_cast<int64_t>(i));
  return v;
}

Result<Value> intList(const Result<std::vector<int64_t>>& xs) {
  if (!xs) return std::unexpected(xs.error());
  std::vector<Value> vs;
  vs.reserve(xs->size());
  for (int64_t x : *xs) vs.push_back(Value::Int(x));
  return Value::List(std::move(vs), &kIntList);
}

std::string joinInts(const std::vector<int64_t>& xs) {
  std::string out;
  for (size_t i = 0; i < xs.size(); i++) {
    if (i > 0) out += " ";
    out += strconv::Itoa(xs[i]);
  }
  return out;
}

// Go wraps on overflow; the lowest int64 divided by -1 is itself.
Result<Value> divide(int64_t a, int64_t b, bool remainder) {
  if (b == 0) return std::unexpected(Panic("runtime error: integer divide by zero"));
  if (b == -1) return i64(remainder ? 0 : static_cast<int64_t>(0 - static_cast<uint64_t>(a)));
  return i64(remainder ? a % b : a / b);
}

int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

// Go's math.Max and math.Min: NaN wins, and the signs of zeros are told apart.
double goMax(double x, double y) {
  if (std::isinf(x) && x > 0) return x;
  if (std::isinf(y) && y > 0) return y;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0 && x == y) return std::signbit(x) ? y : x;
  return x > y ? x : y;
}
double goMin(double x, double y) {
  if (std::isinf(x) && x < 0) return x;
  if (std::isinf(y) && y < 0) return y;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0 && x == y) return std::signbit(x) ? x : y;
  return x < y ? x : y;
}

}  // namespace

void AddMathFuncs(FuncMap& m) {
  m["atoi"] = Fn({&types::String}, kInt, [](std::span<const Value> a) -> Result<Value> {
    auto n = strconv::ParseInt(a[0].AsString(), 10, 0);
    if (n) return Value::Int(*n);
    const auto* ne = As<strconv::NumError>(n.error());
    return Value::Int(ne != nullptr ? ne->Int : 0);
  });
  m["int64"] = Fn({kAny}, kI64, [](std::span<const Value> a) { return i64(ToInt64(a[0])); });
  m["int"] = Fn({kAny}, kInt, [](std::span<const Value> a) -> Result<Value> { return Value::Int(ToInt64(a[0])); });
  m["float64"] = Fn({kAny}, kF64, [](std::span<const Value> a) { return f64(ToFloat64(a[0])); });
  m["toDecimal"] = Fn({kAny}, kI64, [](std::span<const Value> a) {
    auto n = strconv::ParseInt(a[0].ToString(), 8, 64);
    return i64(n ? *n : 0);
  });
  // A list item costs a value (and the list's int on the way).
  constexpr size_t kItem = sizeof(Value) + sizeof(int64_t);
  m["until"] = SizedFn({kInt}, &kIntList, [](std::span<const Value> a, Func::Room room) -> Result<Value> {
    int64_t count = a[0].AsInt();
    return intList(untilStep(0, count, count < 0 ? -1 : 1, room, kItem));
  });
  m["untilStep"] = SizedFn({kInt, kInt, kInt}, &kIntList, [](std::span<const Value> a, Func::Room room) -> Result<Value> {
    return intList(untilStep(a[0].AsInt(), a[1].AsInt(), a[2].AsInt(), room, kItem));
  });
  m["seq"] = SizedFn({kInt}, &types::String, [](std::span<const Value> a, Func::Room room) -> Result<Value> {
    std::vector<int64_t> p;
    for (const Value& v : a) p.push_back(v.AsInt());
    // Each number costs its int on the way and at least two bytes of text.
    constexpr size_t kNumber = sizeof(int64_t) + 2;
    Result<std::vector<int64_t>> out;
    switch (p.size()) {
      case 1: {
        int64_t inc = p[0] < 1 ? -1 : 1;
        out = untilStep(1, wrapAdd(p[0], inc), inc, room, kNumber);
        break;
      }
      case 2: {
        int64_t step = p[1] < p[0] ? -1 : 1;
        out = untilStep(p[0], wrapAdd(p[1], step), step, room, kNumber);
        break;
      }
      case 3: {
        int64_t inc = 1;
        if (p[2] < p[0]) {
          inc = -1;
          if (p[1] > 0) return Value::String("");
        }
        out = untilStep(p[0], wrapAdd(p[2], inc), p[1], room, kNumber);
        break;
      }
      default:
        return Value::String("");
    }
    if (!out) return std::unexpected(out.error());
    return Value::String(joinInts(*out));
  }, false);
  m["seq"].variadic = true;
  m["add1"] = Fn({kAny}, kI64, [](std::span<const Value> a) { return i64(wrapAdd(ToInt64(a[0]), 1)); });
  m["add"] = VariadicFn({kAny}, kI64, [](std::span<const Value> a) {
    int64_t sum = 0;
    for (const Value& v : a) sum = wrapAdd(sum, ToInt64(v));
    return i64(sum);
  });
  m["sub"] = Fn({kAny, kAny}, kI64, [](std::span<const Value> a) {
    return i64(static_cast<int64_t>(static_cast<uint64_t>(ToInt64(a[0])) - static_cast<uint64_t>(ToInt64(a[1]))));
  });
  m["div"] = Fn({kAny, kAny}, kI64, [](std::span<const Value> a) { return divide(ToInt64(a[0]), ToInt64(a[1]), false); });
  m["mod"] = Fn({kAny, kAny}, kI64, [](std::span<const Value> a) { return divide(ToInt64(a[0]), ToInt64(a[1]), true); });
  m["mul"] = VariadicFn({kAny, kAny}, kI64, [](std::span<const Value> a) {
    int64_t p = ToInt64(a[0]);
    for (size_t i = 1; i < a.size(); i++) p = wrapMul(p, ToInt64(a[i]));
    return i64(p);
  });
  Func biggest = VariadicFn({kAny, kAny}, kI64, [](std::span<const Value> a) {
    int64_t best = ToInt64(a[0]);
    for (size_t i = 1; i < a.size(); i++) best = std::max(best, ToInt64(a[i]));
    return i64(best);
  });
  m["biggest"] = biggest;
  m["max"] = biggest;
  m["min"] = VariadicFn({kAny, kAny}, kI64, [](std::span<const Value> a) {
    int64_t least = ToInt64(a[0]);
    for (size_t i = 1; i < a.size(); i++) least = std::min(least, ToInt64(a[i]));
    return i64(least);
  });
  m["maxf"] = VariadicFn({kAny, kAny}, kF64, [](std::span<const Value> a) {
    double best = ToFloat64(a[0]);
    for (size_t i = 1; i < a.size(); i++) best = goMax(best, ToFloat64(a[i]));
    return f64(best);
  });
  m["minf"] = VariadicFn({kAny, kAny}, kF64, [](std::span<const Value> a) {
    double least = ToFloat64(a[0]);
    for (size_t i = 1; i < a.size(); i++) least = goMin(least, ToFloat64(a[i]));
    return f64(least);
  });
  m["ceil"] = Fn({kAny}, kF64, [](std::span<const Value> a) { return f64(std::ceil(ToFloat64(a[0]))); });
  m["floor"] = Fn({kAny}, kF64, [](std::span<const Value> a) { return f64(std::floor(ToFloat64(a[0]))); });
  m["round"] = VariadicFn({kAny, kInt, kF64}, kF64, [](std::span<const Value> a) {
    double roundOn = a.size() > 2 ? a[2].AsFloat() : 0.5;
    double val = ToFloat64(a[0]);
    double pow = std::pow(10.0, static_cast<double>(a[1].AsInt()));
    double digit = pow * val;
    double intPart;
    double frac = std::modf(digit, &intPart);
    double r = frac >= roundOn ? std::ceil(digit) : std::floor(digit);
    return f64(r / pow);
  });
}

}  // namespace vorlane::tmpl::lib
