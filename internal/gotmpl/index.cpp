// The strict index: the engine's index, except that a map key the map does not hold is refused.

#include <optional>
#include <span>

#include "internal/gotmpl/follow.h"
#include "internal/gotmpl/gotmpl.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"

namespace vorlane::gotmpl {

namespace index_detail {

using tmpl::Kind;
using tmpl::Value;

Error indexFailure(std::string text) { return New(std::move(text)); }

// The value in a box; no value for a nil one.
Value unboxed(const Value& v) { return v.kind() == Kind::kInterface ? Value() : v.Unboxed(); }

// A list or text position: any integer, read as a signed 64-bit number.
Result<int64_t> position(const Value& index, size_t length) {
  int64_t x = 0;
  switch (index.kind()) {
    case Kind::kInt: x = index.AsInt(); break;
    case Kind::kUint: x = static_cast<int64_t>(index.AsUint()); break;
    case Kind::kInvalid: return std::unexpected(indexFailure("cannot index slice/array with nil"));
    default: return std::unexpected(indexFailure(Sprintf("cannot index slice/array with type %s", index.type()->name)));
  }
  if (x < 0 || static_cast<uint64_t>(x) >= length) return std::unexpected(indexFailure(Sprintf("index out of range: %d", x)));
  return x;
}

// The argument as a key of a map. The engine's maps all have text keys, and Go's rule of key
// conversion leaves only text assignable to one.
Result<std::string_view> textKey(const Value& index) {
  if (!index.IsValid()) return std::unexpected(indexFailure("value is nil; should be of type string"));
  if (index.type()->name != tmpl::types::String.name) {
    return std::unexpected(indexFailure(Sprintf("value has type %s; should be string", index.type()->name)));
  }
  return index.AsString();
}

Result<Value> strictIndex(std::span<const Value> args) {
  Value item = unboxed(args[0]);
  if (!item.IsValid()) return std::unexpected(indexFailure("index of untyped nil"));
  for (size_t i = 1; i < args.size(); ++i) {
    const Value index = unboxed(args[i]);
    std::optional<Value> target = detail::Followed(item);
    if (!target) return std::unexpected(indexFailure("index of nil pointer"));
    item = *target;
    switch (item.kind()) {
      case Kind::kList:
      case Kind::kString: {
        Result<int64_t> x = position(index, item.Len());
        if (!x) return std::unexpected(x.error());
        const auto at = static_cast<size_t>(*x);
        item = item.kind() == Kind::kString
                   ? Value::Uint(static_cast<uint8_t>(item.AsString()[at]), &tmpl::types::Uint8)
                   : item.At(at);
        break;
      }
      case Kind::kMap: {
        Result<std::string_view> key = textKey(index);
        if (!key) return std::unexpected(key.error());
        Value found;
        if (!item.Find(*key, &found)) return std::unexpected(Error::Make<absentMapKeyError>(strconv::Quote(*key)));
        item = found;
        break;
      }
      default:
        return std::unexpected(indexFailure(Sprintf("can't index item of type %s", item.type()->name)));
    }
  }
  return item;
}

}  // namespace index_detail

namespace detail {

std::optional<tmpl::Value> Followed(const tmpl::Value& in) {
  tmpl::Value v = in.Unboxed();
  while (v.kind() == tmpl::Kind::kOpaque && v.type()->elem != nullptr) {
    if (v.Data() == nullptr) return std::nullopt;
    v = v.Retyped(v.type()->elem);
  }
  if (v.kind() == tmpl::Kind::kInterface) return std::nullopt;
  return v;
}

}  // namespace detail

tmpl::Func StrictIndex() {
  return tmpl::MakeVariadicFunc({&tmpl::types::ReflectValue, &tmpl::types::ReflectValue}, &tmpl::types::ReflectValue,
                                index_detail::strictIndex);
}

}  // namespace vorlane::gotmpl
