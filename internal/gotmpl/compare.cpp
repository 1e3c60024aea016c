#include "internal/gotmpl/compare.h"

#include <span>
#include <string>

#include "internal/authoredshape/authoredshape.h"
#include "internal/gotmpl/exactnumber.h"
#include "internal/gotmpl/follow.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"

namespace vorlane::gotmpl {

namespace compare_detail {

using authoredshape::Kind;
using tmpl::Value;

// What the JSON reader's number text is called in the engine's view.
constexpr std::string_view kNumberTextType = "json.Number";

// The value behind boxes and references; no value for a null one.
Value operand(const Value& in) { return detail::Followed(in).value_or(Value()); }

Kind shapeOf(const Value& v) {
  switch (v.kind()) {
    case tmpl::Kind::kInvalid:
    case tmpl::Kind::kInterface: return authoredshape::KindNone;
    case tmpl::Kind::kBool: return authoredshape::KindTrueFalse;
    case tmpl::Kind::kInt:
    case tmpl::Kind::kUint:
    case tmpl::Kind::kFloat: return authoredshape::KindNumber;
    case tmpl::Kind::kString:
      return v.type()->name == kNumberTextType ? authoredshape::KindNumber : authoredshape::KindText;
    case tmpl::Kind::kList: return authoredshape::KindList;
    case tmpl::Kind::kMap: return authoredshape::KindMap;
    default: return authoredshape::KindOther;
  }
}

std::optional<ExactNumber> exact(const Value& v) {
  switch (v.kind()) {
    case tmpl::Kind::kInt: return ExactNumber::OfInt(v.AsInt());
    case tmpl::Kind::kUint: return ExactNumber::OfUint(v.AsUint());
    case tmpl::Kind::kFloat: return ExactNumber::OfFloat(v.AsFloat());
    default: return ExactNumber::OfDecimalText(v.AsString());
  }
}

double asDouble(const Value& v) {
  switch (v.kind()) {
    case tmpl::Kind::kInt: return static_cast<double>(v.AsInt());
    case tmpl::Kind::kUint: return static_cast<double>(v.AsUint());
    case tmpl::Kind::kFloat: return v.AsFloat();
    default: break;
  }
  Result<double> f = strconv::ParseFloat(v.AsString(), 64);
  if (f) return *f;
  // Past the range of a double the text still reads as the infinity it tends to.
  const auto* numErr = As<strconv::NumError>(f.error());
  return numErr != nullptr && Is(f.error(), strconv::ErrRange()) ? numErr->Float : 0;
}

std::optional<int> orderOperands(const Value& a, const Value& b) {
  std::optional<ExactNumber> x = exact(a);
  std::optional<ExactNumber> y = exact(b);
  if (x && y) return Compare(*x, *y);
  const double p = asDouble(a);
  const double q = asDouble(b);
  if (p < q) return -1;
  if (p > q) return 1;
  if (p == q) return 0;
  return std::nullopt;
}

Error equalityRefusal(Kind a, Kind b) {
  return New(Sprintf(
      "cannot compare %s with %s: it compares a number with a number, text with text, or a true/false value with a "
      "true/false value",
      authoredshape::Phrase(a), authoredshape::Phrase(b)));
}

Result<bool> equalOperands(const Value& a, const Value& b) {
  const Kind ka = shapeOf(a);
  const Kind kb = shapeOf(b);
  if (ka == authoredshape::KindNone || kb == authoredshape::KindNone) return ka == kb;
  if (ka != kb) return std::unexpected(equalityRefusal(ka, kb));
  switch (ka) {
    case authoredshape::KindNumber: return orderOperands(a, b) == 0;
    case authoredshape::KindText: return a.AsString() == b.AsString();
    case authoredshape::KindTrueFalse: return a.AsBool() == b.AsBool();
    default: break;
  }
  // Records compare as the engine's own eq compares them: one type, one object. Functions, lists
  // and maps have no equality.
  if (ka == authoredshape::KindOther && a.kind() == tmpl::Kind::kOpaque && b.kind() == tmpl::Kind::kOpaque &&
      a.type()->name == b.type()->name) {
    return a.Data() == b.Data();
  }
  return std::unexpected(equalityRefusal(ka, kb));
}

Result<int> order(const Value& in1, const Value& in2) {
  const Value a = operand(in1);
  const Value b = operand(in2);
  const Kind ka = shapeOf(a);
  const Kind kb = shapeOf(b);
  if (ka == authoredshape::KindNumber && kb == authoredshape::KindNumber) {
    std::optional<int> o = orderOperands(a, b);
    if (!o) return std::unexpected(New("cannot order a floating-point not-a-number value"));
    return *o;
  }
  if (ka == authoredshape::KindText && kb == authoredshape::KindText) {
    const int c = a.AsString().compare(b.AsString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return std::unexpected(New(Sprintf("cannot compare %s with %s: it orders two numbers or two pieces of text",
                                     authoredshape::Phrase(ka), authoredshape::Phrase(kb))));
}

Result<Value> eq(std::span<const Value> args) {
  if (args.size() < 2) return std::unexpected(New("needs a second value to compare the first with"));
  for (size_t i = 1; i < args.size(); ++i) {
    Result<bool> same = Equal(args[0], args[i]);
    if (!same) return std::unexpected(same.error());
    if (*same) return Value::Bool(true);
  }
  return Value::Bool(false);
}

Result<Value> ne(std::span<const Value> args) {
  Result<bool> same = Equal(args[0], args[1]);
  if (!same) return std::unexpected(same.error());
  return Value::Bool(!*same);
}

template <bool (*Holds)(int)>
tmpl::Func ordering() {
  return tmpl::MakeFunc({&tmpl::types::ReflectValue, &tmpl::types::ReflectValue}, &tmpl::types::Bool,
                        [](std::span<const Value> args) -> Result<Value> {
                          Result<int> o = order(args[0], args[1]);
                          if (!o) return std::unexpected(o.error());
                          return Value::Bool(Holds(*o));
                        });
}

bool isLess(int o) { return o < 0; }
bool isLessOrEqual(int o) { return o <= 0; }
bool isGreater(int o) { return o > 0; }
bool isGreaterOrEqual(int o) { return o >= 0; }

}  // namespace compare_detail

std::optional<int> OrderNumbers(const tmpl::Value& a, const tmpl::Value& b) {
  const tmpl::Value x = compare_detail::operand(a);
  const tmpl::Value y = compare_detail::operand(b);
  if (compare_detail::shapeOf(x) != authoredshape::KindNumber || compare_detail::shapeOf(y) != authoredshape::KindNumber) {
    return std::nullopt;
  }
  return compare_detail::orderOperands(x, y);
}

Result<bool> Equal(const tmpl::Value& a, const tmpl::Value& b) {
  return compare_detail::equalOperands(compare_detail::operand(a), compare_detail::operand(b));
}

tmpl::FuncMap AssertionComparisons() {
  using namespace compare_detail;
  const auto* rv = &tmpl::types::ReflectValue;
  tmpl::FuncMap m;
  m["eq"] = tmpl::MakeVariadicFunc({rv, rv}, &tmpl::types::Bool, eq);
  m["ne"] = tmpl::MakeFunc({rv, rv}, &tmpl::types::Bool, ne);
  m["lt"] = ordering<isLess>();
  m["le"] = ordering<isLessOrEqual>();
  m["gt"] = ordering<isGreater>();
  m["ge"] = ordering<isGreaterOrEqual>();
  return m;
}

}  // namespace vorlane::gotmpl
