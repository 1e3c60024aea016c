// The built-in functions, with Go's signatures, results and error texts.

#include "platform/base/fmt.h"
#include "platform/base/unicode.h"
#include "platform/base/utf8.h"
#include "platform/template/exec_internal.h"
#include "platform/template/print.h"
#include "platform/template/template.h"

namespace vorlane::tmpl {

namespace {

using detail::IndirectInterface;

Result<Value> fail(std::string text) { return std::unexpected(New(std::move(text))); }

bool truth(const Value& v) { return detail::IsTrue(IndirectInterface(v)).first; }

// Go's indexArg: an integer index into something of length cap.
Result<int64_t> indexArg(const Value& index, size_t cap) {
  int64_t x = 0;
  if (index.Boxed() && index.IsValid()) return std::unexpected(New("cannot index slice/array with type interface {}"));
  switch (index.kind()) {
    case Kind::kInt:
      x = index.AsInt();
      break;
    case Kind::kUint:
      x = static_cast<int64_t>(index.AsUint());
      break;
    case Kind::kInvalid:
      return std::unexpected(New("cannot index slice/array with nil"));
    default:
      return std::unexpected(New(vorlane::Sprintf("cannot index slice/array with type %s", index.type()->name)));
  }
  if (x < 0 || static_cast<uint64_t>(x) > cap) return std::unexpected(New(vorlane::Sprintf("index out of range: %d", x)));
  return x;
}

// Go's prepareArg for a map key or a call argument.
Result<Value> prepareArg(const Value& value, const Type* argType) {
  if (!value.IsValid()) {
    if (!detail::CanBeNil(argType)) return std::unexpected(New(vorlane::Sprintf("value is nil; should be of type %s", argType->name)));
    return detail::Zero(argType);
  }
  if (argType->reflectValue) return value;
  if (detail::AssignableTo(value, argType)) return value;
  bool intLike = value.kind() == Kind::kInt || value.kind() == Kind::kUint;
  bool argIntLike = argType->kind == Kind::kInt || argType->kind == Kind::kUint;
  if (intLike && argIntLike) {
    if (argType->kind == Kind::kInt) {
      int64_t v = value.kind() == Kind::kInt ? value.AsInt() : static_cast<int64_t>(value.AsUint());
      return Value::Int(v, argType);
    }
    uint64_t v = value.kind() == Kind::kUint ? value.AsUint() : static_cast<uint64_t>(value.AsInt());
    return Value::Uint(v, argType);
  }
  return std::unexpected(New(vorlane::Sprintf("value has type %s; should be %s", value.type()->name, argType->name)));
}

std::string_view itemTypeName(const Value& v) { return v.type()->name; }

Result<Value> index(std::span<const Value> a) {
  Value item = IndirectInterface(a[0]);
  if (!item.IsValid()) return fail("index of untyped nil");
  for (size_t i = 1; i < a.size(); ++i) {
    Value ix = IndirectInterface(a[i]);
    if (item.kind() == Kind::kInterface) return fail("index of nil pointer");
    switch (item.kind()) {
      case Kind::kList:
      case Kind::kString: {
        Result<int64_t> x = indexArg(ix, item.Len());
        if (!x) return std::unexpected(x.error());
        if (static_cast<size_t>(*x) == item.Len()) {
          return fail(item.kind() == Kind::kString ? "reflect: string index out of range" : "reflect: slice index out of range");
        }
        if (item.kind() == Kind::kString) {
          item = Value::Uint(static_cast<uint8_t>(item.AsString()[static_cast<size_t>(*x)]), &types::Uint8);
        } else {
          item = item.At(static_cast<size_t>(*x));
        }
        break;
      }
      case Kind::kMap: {
        Result<Value> key = prepareArg(ix, &types::String);
        if (!key) return std::unexpected(key.error());
        Value found;
        if (key->IsValid() && key->kind() == Kind::kString && item.Find(key->AsString(), &found)) {
          item = found;
        } else {
          item = detail::Zero(item.type()->elem == nullptr ? &types::Interface : item.type()->elem);
        }
        break;
      }
      default:
        return fail(vorlane::Sprintf("can't index item of type %s", itemTypeName(item)));
    }
  }
  return item;
}

Result<Value> slice(std::span<const Value> a) {
  Value item = IndirectInterface(a[0]);
  if (!item.IsValid()) return fail("slice of untyped nil");
  std::span<const Value> indexes = a.subspan(1);
  if (indexes.size() > 3) return fail(vorlane::Sprintf("too many slice indexes: %d", indexes.size()));
  switch (item.kind()) {
    case Kind::kString:
      if (indexes.size() == 3) return fail("cannot 3-index slice a string");
      break;
    case Kind::kList:
      break;
    default:
      return fail(vorlane::Sprintf("can't slice item of type %s", itemTypeName(item)));
  }
  size_t cap = item.Len();
  int64_t idx[3] = {0, static_cast<int64_t>(item.Len()), 0};
  for (size_t i = 0; i < indexes.size(); ++i) {
    Result<int64_t> x = indexArg(indexes[i], cap);
    if (!x) return std::unexpected(x.error());
    idx[i] = *x;
  }
  if (idx[0] > idx[1]) return fail(vorlane::Sprintf("invalid slice index: %d > %d", idx[0], idx[1]));
  if (indexes.size() == 3 && idx[1] > idx[2]) return fail(vorlane::Sprintf("invalid slice index: %d > %d", idx[1], idx[2]));
  if (item.kind() == Kind::kString) {
    std::string_view s = item.AsString().substr(static_cast<size_t>(idx[0]), static_cast<size_t>(idx[1] - idx[0]));
    if (item.Data() != nullptr) return Value::StringView(s, item.type());
    return Value::String(std::string(s), item.type());
  }
  std::vector<Value> items;
  items.reserve(static_cast<size_t>(idx[1] - idx[0]));
  for (int64_t i = idx[0]; i < idx[1]; ++i) items.push_back(item.At(static_cast<size_t>(i)).Unboxed());
  const Type* t = item.type()->container != nullptr && item.MutableList() != nullptr ? item.type() : nullptr;
  if (t == nullptr) {
    // A view of the caller's list becomes an owned list of the same Go type.
    t = item.type()->elem == nullptr || item.type()->elem->kind == Kind::kInterface ? &types::List : item.type();
    if (t != &types::List && item.type()->elem == &types::String) t = &types::StringList;
    if (t != &types::List && t != &types::StringList) t = &types::List;
  }
  return Value::List(std::move(items), t);
}

Result<Value> length(std::span<const Value> a) {
  const Value& item = a[0];
  if (item.kind() == Kind::kInterface) return fail("len of nil pointer");
  switch (item.kind()) {
    case Kind::kList:
    case Kind::kMap:
    case Kind::kString:
      return Value::Int(static_cast<int64_t>(item.Len()));
    case Kind::kInvalid:
      return fail("reflect: call of reflect.Value.Type on zero Value");
    default:
      return fail(vorlane::Sprintf("len of type %s", itemTypeName(item)));
  }
}

Result<Value> call(std::span<const Value> a) {
  Value fn = IndirectInterface(a[0]);
  if (!fn.IsValid()) return fail("call of nil");
  const Func* f = fn.AsFunc();
  if (f == nullptr) return fail(vorlane::Sprintf("non-function of type %s", itemTypeName(fn)));
  std::span<const Value> args = a.subspan(1);
  size_t numIn = f->params.size();
  if (f->variadic) {
    if (args.size() < numIn - 1) {
      return fail(vorlane::Sprintf("wrong number of args: got %d want at least %d", args.size(), numIn - 1));
    }
  } else if (args.size() != numIn) {
    return fail(vorlane::Sprintf("wrong number of args: got %d want %d", args.size(), numIn));
  }
  std::vector<Value> argv(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    Value arg = IndirectInterface(args[i]);
    const Type* argType = f->variadic && i >= numIn - 1 ? f->params[numIn - 1] : f->params[i];
    Result<Value> p = prepareArg(arg, argType);
    if (!p) return std::unexpected(Errorf("arg %d: %w", i, p.error()));
    argv[i] = std::move(*p);
  }
  return f->body(argv);
}

// --- Comparison ---

enum class BasicKind : uint8_t { kInvalid, kBool, kComplex, kInt, kFloat, kString, kUint };

BasicKind basicKind(const Value& v) {
  switch (v.kind()) {
    case Kind::kBool: return BasicKind::kBool;
    case Kind::kInt: return BasicKind::kInt;
    case Kind::kUint: return BasicKind::kUint;
    case Kind::kFloat: return BasicKind::kFloat;
    case Kind::kString: return BasicKind::kString;
    default: return BasicKind::kInvalid;
  }
}

const char kBadComparisonType[] = "invalid type for comparison";
const char kBadComparison[] = "incompatible types for comparison";

bool isNilValue(const Value& v) { return !v.IsValid() || v.IsNil(); }

std::string show(std::string_view verb, const Value& v) { return tmpl::SprintfValues(verb, std::span<const Value>(&v, 1)); }

Result<bool> eq(std::span<const Value> a) {
  Value arg1 = IndirectInterface(a[0]);
  if (a.size() < 2) return std::unexpected(New("missing argument for comparison"));
  BasicKind k1 = basicKind(arg1);
  for (size_t i = 1; i < a.size(); ++i) {
    Value arg = IndirectInterface(a[i]);
    BasicKind k2 = basicKind(arg);
    bool t = false;
    if (k1 != k2) {
      if (k1 == BasicKind::kInt && k2 == BasicKind::kUint) {
        t = arg1.AsInt() >= 0 && static_cast<uint64_t>(arg1.AsInt()) == arg.AsUint();
      } else if (k1 == BasicKind::kUint && k2 == BasicKind::kInt) {
        t = arg.AsInt() >= 0 && arg1.AsUint() == static_cast<uint64_t>(arg.AsInt());
      } else if (arg1.IsValid() && arg.IsValid()) {
        return std::unexpected(New(kBadComparison));
      }
    } else {
      switch (k1) {
        case BasicKind::kBool: t = arg1.AsBool() == arg.AsBool(); break;
        case BasicKind::kFloat: t = arg1.AsFloat() == arg.AsFloat(); break;
        case BasicKind::kInt: t = arg1.AsInt() == arg.AsInt(); break;
        case BasicKind::kString: t = arg1.AsString() == arg.AsString(); break;
        case BasicKind::kUint: t = arg1.AsUint() == arg.AsUint(); break;
        default: {
          bool canCompare = arg1.kind() == arg.kind() || !arg1.IsValid() || !arg.IsValid();
          if (!canCompare) {
            return std::unexpected(New(vorlane::Sprintf("non-comparable types %s: %s, %s: %s", show("%s", arg1),
                                                arg1.type()->name, arg.type()->name, show("%v", arg))));
          }
          if (isNilValue(arg1) || isNilValue(arg)) {
            t = isNilValue(arg) == isNilValue(arg1);
          } else {
            if (arg.kind() == Kind::kList || arg.kind() == Kind::kMap || arg.kind() == Kind::kFunc) {
              return std::unexpected(
                  New(vorlane::Sprintf("non-comparable type %s: %s", show("%s", arg), arg.type()->name)));
            }
            t = arg1.type()->name == arg.type()->name && arg1.Data() == arg.Data();
          }
        }
      }
    }
    if (t) return true;
  }
  return false;
}

Result<bool> lt(const Value& a1, const Value& a2) {
  Value arg1 = IndirectInterface(a1);
  BasicKind k1 = basicKind(arg1);
  if (k1 == BasicKind::kInvalid) return std::unexpected(New(kBadComparisonType));
  Value arg2 = IndirectInterface(a2);
  BasicKind k2 = basicKind(arg2);
  if (k2 == BasicKind::kInvalid) return std::unexpected(New(kBadComparisonType));
  if (k1 != k2) {
    if (k1 == BasicKind::kInt && k2 == BasicKind::kUint) {
      return arg1.AsInt() < 0 || static_cast<uint64_t>(arg1.AsInt()) < arg2.AsUint();
    }
    if (k1 == BasicKind::kUint && k2 == BasicKind::kInt) {
      return arg2.AsInt() >= 0 && arg1.AsUint() < static_cast<uint64_t>(arg2.AsInt());
    }
    return std::unexpected(New(kBadComparison));
  }
  switch (k1) {
    case BasicKind::kBool:
    case BasicKind::kComplex:
      return std::unexpected(New(kBadComparisonType));
    case BasicKind::kFloat: return arg1.AsFloat() < arg2.AsFloat();
    case BasicKind::kInt: return arg1.AsInt() < arg2.AsInt();
    case BasicKind::kString: return arg1.AsString() < arg2.AsString();
    case BasicKind::kUint: return arg1.AsUint() < arg2.AsUint();
    default: return std::unexpected(New(kBadComparisonType));
  }
}

Result<bool> le(const Value& a, const Value& b) {
  Result<bool> less = lt(a, b);
  if (!less || *less) return less;
  const Value pair[] = {a, b};
  return eq(pair);
}

Result<Value> boolResult(Result<bool> r) {
  if (!r) return std::unexpected(r.error());
  return Value::Bool(*r);
}

// --- Escaping ---

std::string evalArgs(std::span<const Value> args) {
  if (args.size() == 1 && args[0].kind() == Kind::kString && args[0].type() == &types::String) {
    return std::string(args[0].AsString());
  }
  std::vector<Value> shown(args.begin(), args.end());
  for (Value& v : shown) {
    if (!v.IsValid() || v.kind() == Kind::kInterface) v = Value::StringView("<no value>");
  }
  return Sprint(shown);
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\0': out += "\uFFFD"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsEscape(std::string_view b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(b.size());
  for (size_t i = 0; i < b.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c < utf8::kRuneSelf) {
      switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\'': out += "\\'"; continue;
        case '"': out += "\\\""; continue;
        case '<': out += "\\u003C"; continue;
        case '>': out += "\\u003E"; continue;
        case '&': out += "\\u0026"; continue;
        case '=': out += "\\u003D"; continue;
        default: break;
      }
      if (c < ' ') {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0x0f];
      } else {
        out += static_cast<char>(c);
      }
      continue;
    }
    utf8::Decoded d = utf8::DecodeRune(b.substr(i));
    if (unicode::IsPrint(d.rune)) {
      out += b.substr(i, static_cast<size_t>(d.size));
    } else {
      out += vorlane::Sprintf("\\u%04X", static_cast<int64_t>(d.rune));
    }
    i += static_cast<size_t>(d.size) - 1;
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

const Type* const kRV = &types::ReflectValue;

FuncMap makeBuiltins() {
  FuncMap m;
  Func::Body unreachable = [](std::span<const Value>) -> Result<Value> { return fail("unreachable"); };
  m["and"] = MakeVariadicFunc({kRV, kRV}, kRV, unreachable, false);
  m["or"] = MakeVariadicFunc({kRV, kRV}, kRV, unreachable, false);
  m["not"] = MakeFunc({kRV}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    return Value::Bool(!truth(a[0]));
  }, false);
  m["call"] = MakeVariadicFunc({kRV, kRV}, kRV, call);
  m["html"] = MakeVariadicFunc({&types::Interface}, &types::String, [](std::span<const Value> a) -> Result<Value> {
    return Value::String(htmlEscape(evalArgs(a)));
  }, false);
  m["js"] = MakeVariadicFunc({&types::Interface}, &types::String, [](std::span<const Value> a) -> Result<Value> {
    return Value::String(jsEscape(evalArgs(a)));
  }, false);
  m["urlquery"] = MakeVariadicFunc({&types::Interface}, &types::String,
                                   [](std::span<const Value> a) -> Result<Value> {
                                     return Value::String(queryEscape(evalArgs(a)));
                                   }, false);
  m["index"] = MakeVariadicFunc({kRV, kRV}, kRV, index);
  m["slice"] = MakeVariadicFunc({kRV, kRV}, kRV, slice);
  m["len"] = MakeFunc({kRV}, &types::Int, length);
  m["print"] = MakeVariadicFunc({&types::Interface}, &types::String, [](std::span<const Value> a) -> Result<Value> {
    return Value::String(Sprint(a));
  }, false);
  m["println"] = MakeVariadicFunc({&types::Interface}, &types::String,
                                  [](std::span<const Value> a) -> Result<Value> { return Value::String(Sprintln(a)); },
                                  false);
  m["printf"] = MakeVariadicFunc({&types::String, &types::Interface}, &types::String,
                                 [](std::span<const Value> a) -> Result<Value> {
                                   return Value::String(tmpl::SprintfValues(a[0].AsString(), a.subspan(1)));
                                 }, false);
  m["eq"] = MakeVariadicFunc({kRV, kRV}, &types::Bool, [](std::span<const Value> a) { return boolResult(eq(a)); });
  m["ne"] = MakeFunc({kRV, kRV}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    Result<bool> r = eq(a);
    if (!r) return std::unexpected(r.error());
    return Value::Bool(!*r);
  });
  m["lt"] = MakeFunc({kRV, kRV}, &types::Bool, [](std::span<const Value> a) { return boolResult(lt(a[0], a[1])); });
  m["le"] = MakeFunc({kRV, kRV}, &types::Bool, [](std::span<const Value> a) { return boolResult(le(a[0], a[1])); });
  m["gt"] = MakeFunc({kRV, kRV}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    Result<bool> r = le(a[0], a[1]);
    if (!r) return std::unexpected(r.error());
    return Value::Bool(!*r);
  });
  m["ge"] = MakeFunc({kRV, kRV}, &types::Bool, [](std::span<const Value> a) -> Result<Value> {
    Result<bool> r = lt(a[0], a[1]);
    if (!r) return std::unexpected(r.error());
    return Value::Bool(!*r);
  });
  return m;
}

}  // namespace

const FuncMap& Builtins() {
  static const FuncMap builtins = makeBuiltins();
  return builtins;
}

}  // namespace vorlane::tmpl
