// Values become fmt arguments, built whole for one call so that nested items stay alive.

#include "platform/template/print.h"

#include <deque>
#include <vector>

#include "platform/base/fmt.h"

namespace vorlane::tmpl {

namespace {

// Keeps the values that items and stringers point at alive for one formatting call.
class ArgBuilder {
 public:
  fmt::Arg Make(const Value& in) {
    const Value& v = keep(in);
    fmt::Arg a = plain(v);
    if (v.IsValid() && v.type()->stringer != nullptr && !v.IsNil()) {
      a.methods = fmt::Methods::kStringer;
      a.self = &v;
      a.methodText = [](const void* self) {
        const Value& s = *static_cast<const Value*>(self);
        return s.type()->stringer(s);
      };
      if (a.kind == fmt::Kind::kNil) a.kind = fmt::Kind::kOpaque;
    }
    return a;
  }

 private:
  std::deque<Value> kept_;

  const Value& keep(const Value& v) {
    kept_.push_back(v);
    return kept_.back();
  }

  fmt::Arg plain(const Value& v) {
    const Type* t = v.type();
    switch (v.kind()) {
      case Kind::kInvalid:
      case Kind::kInterface:
        return fmt::Nil();
      case Kind::kBool:
        return fmt::Bool(v.AsBool(), t->name);
      case Kind::kInt:
        return fmt::Int(v.AsInt(), t->name);
      case Kind::kUint:
        return fmt::Uint(v.AsUint(), t->name);
      case Kind::kFloat:
        return fmt::Float(v.AsFloat(), t->bits == 32 ? 32 : 64, t->name);
      case Kind::kString:
        return fmt::String(v.AsString(), t->name);
      case Kind::kList: {
        std::vector<fmt::Arg> items;
        size_t n = v.Len();
        items.reserve(n);
        for (size_t i = 0; i < n; ++i) items.push_back(Make(v.At(i)));
        return fmt::List(t->name, std::move(items), elemName(t));
      }
      case Kind::kMap: {
        std::vector<std::pair<fmt::Arg, fmt::Arg>> entries;
        for (std::string_view k : v.SortedKeys()) {
          Value item;
          v.Find(k, &item);
          entries.emplace_back(fmt::String(k), Make(item));
        }
        return fmt::Map(t->name, std::move(entries), elemName(t));
      }
      case Kind::kFunc:
      case Kind::kOpaque: {
        fmt::Arg a;
        a.kind = fmt::Kind::kOpaque;
        a.typeName = t->name;
        a.methods = fmt::Methods::kStringer;
        a.self = &v;
        a.methodText = [](const void* self) {
          const Value& s = *static_cast<const Value*>(self);
          if (s.type()->stringer != nullptr) return s.type()->stringer(s);
          return std::string("{}");
        };
        return a;
      }
    }
    return fmt::Nil();
  }

  static std::string_view elemName(const Type* t) {
    return t->elem == nullptr ? std::string_view("interface {}") : t->elem->name;
  }
};

std::vector<fmt::Arg> makeArgs(ArgBuilder& b, std::span<const Value> args) {
  std::vector<fmt::Arg> out;
  out.reserve(args.size());
  for (const Value& v : args) out.push_back(b.Make(v));
  return out;
}

}  // namespace

std::string Sprint(std::span<const Value> args) {
  // The common case of one text needs no formatter.
  if (args.size() == 1 && args[0].kind() == Kind::kString && args[0].type()->stringer == nullptr) {
    return std::string(args[0].AsString());
  }
  ArgBuilder b;
  std::vector<fmt::Arg> list = makeArgs(b, args);
  return fmt::FormatPrint(list, false);
}

std::string Sprintln(std::span<const Value> args) {
  ArgBuilder b;
  std::vector<fmt::Arg> list = makeArgs(b, args);
  return fmt::FormatPrint(list, true);
}

std::string SprintfValues(std::string_view format, std::span<const Value> args) {
  ArgBuilder b;
  std::vector<fmt::Arg> list = makeArgs(b, args);
  return fmt::Format(format, list);
}

}  // namespace vorlane::tmpl
