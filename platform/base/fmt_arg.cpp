// Building arguments, and the Go-style names of C++ types.

#include <typeinfo>

#include "platform/base/fmt.h"

namespace vorlane::fmt {

Arg Nil() { return Arg(); }

Arg Bool(bool v, std::string_view type) {
  Arg a;
  a.kind = Kind::kBool;
  a.boolValue = v;
  a.typeName = type;
  return a;
}

Arg Int(int64_t v, std::string_view type) {
  Arg a;
  a.kind = Kind::kInt;
  a.intValue = v;
  a.typeName = type;
  return a;
}

Arg Uint(uint64_t v, std::string_view type) {
  Arg a;
  a.kind = Kind::kUint;
  a.uintValue = v;
  a.typeName = type;
  return a;
}

Arg Float(double v, int bits, std::string_view type) {
  Arg a;
  a.kind = Kind::kFloat;
  a.floatBits = bits == 32 ? 32 : 64;
  // A float32 holds only float32 values; rounding here keeps %v's shortest text honest.
  a.floatValue = bits == 32 ? static_cast<double>(static_cast<float>(v)) : v;
  a.typeName = type.empty() ? (bits == 32 ? "float32" : "float64") : type;
  return a;
}

Arg String(std::string_view v, std::string_view type) {
  Arg a;
  a.kind = Kind::kString;
  a.text = v;
  a.typeName = type;
  return a;
}

Arg StringCopy(std::string v, std::string_view type) {
  auto owned = std::make_shared<detail::Owned>();
  owned->text = std::move(v);
  Arg a = String(owned->text, type);
  a.owned = std::move(owned);
  return a;
}

Arg ByteString(std::string_view bytes, std::string_view type) {
  Arg a;
  a.kind = Kind::kBytes;
  a.text = bytes;
  a.typeName = type;
  return a;
}

Arg List(std::string_view type, std::vector<Arg> items, std::string_view elemType) {
  auto owned = std::make_shared<detail::Owned>();
  owned->items = std::move(items);
  Arg a;
  a.kind = Kind::kList;
  a.typeName = type;
  a.elemType = elemType;
  a.owned = std::move(owned);
  return a;
}

Arg Map(std::string_view type, std::vector<std::pair<Arg, Arg>> entries, std::string_view elemType) {
  auto owned = std::make_shared<detail::Owned>();
  owned->items.reserve(2 * entries.size());
  for (auto& [key, value] : entries) {
    owned->items.push_back(std::move(key));
    owned->items.push_back(std::move(value));
  }
  Arg a;
  a.kind = Kind::kMap;
  a.typeName = type;
  a.elemType = elemType;
  a.owned = std::move(owned);
  return a;
}

Arg Struct(std::string_view type, std::vector<Field> fields) {
  auto owned = std::make_shared<detail::Owned>();
  owned->items.reserve(fields.size());
  owned->names.reserve(fields.size());
  for (Field& field : fields) {
    owned->names.push_back(std::move(field.name));
    owned->items.push_back(std::move(field.value));
  }
  Arg a;
  a.kind = Kind::kStruct;
  a.typeName = type;
  a.owned = std::move(owned);
  return a;
}

namespace detail {

namespace {

std::string errorText(const void* self) { return static_cast<const Error*>(self)->Text(); }
Error errorCopy(const void* self) { return *static_cast<const Error*>(self); }

}  // namespace

Arg ErrorArg(const Error& err) {
  if (!err) return Nil();  // Go's nil error is a nil interface
  Arg a;
  a.kind = Kind::kOpaque;
  a.methods = Methods::kError;
  a.self = &err;
  a.node = err.Node();
  a.methodText = &errorText;
  a.toError = &errorCopy;
  return a;
}

std::string GoStyleName(std::string_view cppName) {
  std::string name(cppName);
  // Anonymous namespaces as the demangler and as g++'s signatures spell them.
  for (std::string_view anonymous : {"(anonymous namespace)::", "{anonymous}::"}) {
    for (size_t at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous, at)) {
      name.erase(at, anonymous.size());
    }
  }
  // Our own packages read like Go's: vorlane::strconv::NumError is strconv.NumError.
  constexpr std::string_view kRoot = "vorlane::";
  if (name.starts_with(kRoot) && name.find("::", kRoot.size()) != std::string::npos) {
    name.erase(0, kRoot.size());
  }
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out += '.';
      ++i;
    } else {
      out += name[i];
    }
  }
  return out;
}

std::string GoStyleNameFromSignature(std::string_view signature) {
  // g++: "... [with T = ns::Name; std::string_view = ...]"; clang: "... [T = ns::Name]".
  size_t start = signature.find("T = ");
  if (start == std::string_view::npos) return "?";
  start += 4;
  int depth = 0;
  size_t end = start;
  for (; end < signature.size(); ++end) {
    char c = signature[end];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')') --depth;
    if (c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ';' && depth == 0) break;
  }
  return GoStyleName(signature.substr(start, end - start));
}

}  // namespace detail

}  // namespace vorlane::fmt
