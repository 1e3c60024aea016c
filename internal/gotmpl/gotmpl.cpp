#include "internal/gotmpl/gotmpl.h"

#include <span>

#include "pkg/errors/chain.h"
#include "pkg/errors/slot.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"

namespace vorlane::gotmpl {

namespace {

constinit errors::Slot kAbsentMapKey("gotmpl", "index-of-absent-map-key");

using tmpl::Kind;
using tmpl::Value;

Result<Value> fail(std::string text) { return std::unexpected(New(std::move(text))); }

// The value inside an interface; no value for a nil one.
Value indirectInterface(const Value& v) {
  if (v.kind() == Kind::kInterface) return Value();
  return v.Unboxed();
}

// A list or text position: any integer, read as a signed 64-bit number.
Result<int64_t> position(const Value& index, size_t length) {
  int64_t x = 0;
  switch (index.kind()) {
    case Kind::kInt: x = index.AsInt(); break;
    case Kind::kUint: x = static_cast<int64_t>(index.AsUint()); break;
    case Kind::kInvalid: return std::unexpected(New("cannot index slice/array with nil"));
    default: return std::unexpected(New(Sprintf("cannot index slice/array with type %s", index.type()->name)));
  }
  if (x < 0 || static_cast<uint64_t>(x) >= length) return std::unexpected(New(Sprintf("index out of range: %d", x)));
  return x;
}

Result<Value> strictIndex(std::span<const Value> args) {
  Value item = indirectInterface(args[0]);
  if (!item.IsValid()) return fail("index of untyped nil");
  for (size_t i = 1; i < args.size(); ++i) {
    const Value index = indirectInterface(args[i]);
    if (item.kind() == Kind::kInterface) return fail("index of nil pointer");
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
        // The engine's maps all have text keys.
        if (!index.IsValid()) return fail("value is nil; should be of type string");
        if (index.type()->name != tmpl::types::String.name) {
          return fail(Sprintf("value has type %s; should be string", index.type()->name));
        }
        Value found;
        if (!item.Find(index.AsString(), &found)) {
          return std::unexpected(Error::Make<absentMapKeyError>(strconv::Quote(index.AsString())));
        }
        item = found;
        break;
      }
      default:
        return fail(Sprintf("can't index item of type %s", item.type()->name));
    }
  }
  return item;
}

}  // namespace

void Init() {
  kAbsentMapKey.Register("template indexes a map with a key the map does not hold", "E0327", "", 3,
      "The map and the key exist only inside one evaluation of a template, on every surface that evaluates one "
      "(render, a source template pinned by a pull, a schema predicate, parameter interpolation), so no declared "
      "compile stage holds the fact the rule turns on.");
}

const errors::Identity& ErrIndexOfAbsentMapKey() { return kAbsentMapKey.Get(); }

std::string absentMapKeyError::Text() const {
  return errors::ComposeMessage(ErrIndexOfAbsentMapKey(), {"key " + key},
                                "read a key that may be absent through a function that tests for it first, such as "
                                "optional, get or hasKey");
}

Unwrapped absentMapKeyError::Unwrap() const { return Unwrapped::One(ErrIndexOfAbsentMapKey()); }

tmpl::Func StrictIndex() {
  return tmpl::MakeVariadicFunc({&tmpl::types::ReflectValue, &tmpl::types::ReflectValue}, &tmpl::types::ReflectValue,
                                strictIndex);
}

tmpl::FuncMap BuiltinReplacements() {
  tmpl::FuncMap m;
  m["index"] = StrictIndex();
  return m;
}

}  // namespace vorlane::gotmpl
