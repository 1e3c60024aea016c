#pragma once

// The values templates compute with: a read-only view of the caller's data, or values that
// functions create and own. The engine knows nothing of the caller's types: data is presented to
// it through a Type (a Go type name, a kind and, for lists and maps, a Container that reads them).
//
// A Value is cheap to copy. A borrowed value (a view of the caller's data, a literal of a parse
// tree) points into storage that must outlive the execution; an owned value (text, lists and maps
// that functions build) keeps its storage alive itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlane::tmpl {

class Value;
class Func;

// The kinds of Go's reflect that templates tell apart.
enum class Kind : uint8_t {
  kInvalid,    // no value at all: a missing map key; printed as "<no value>"
  kInterface,  // types only: interface{} (and reflect.Value); a value of it is a nil interface
  kBool,
  kInt,        // int, int8 ... int64 and named integer types
  kUint,       // uint, uint8 ... uint64, uintptr
  kFloat,      // float32, float64
  kString,
  kList,       // a slice or array
  kMap,        // a map with text keys
  kFunc,       // a function value (for call)
  kOpaque,     // any other value (a struct, a point in time): printed through its stringer
};

// How the engine reads a list or map it does not own. `data` is the pointer the Value carries.
class Container {
 public:
  virtual ~Container() = default;
  virtual size_t Len(const void* data) const = 0;
  // Lists: item i < Len.
  virtual Value At(const void* data, size_t i) const;
  // Maps: the value under key, or false when the map does not hold it.
  virtual bool Find(const void* data, std::string_view key, Value* out) const;
  // Maps: the keys in byte order (Go's fmtsort order for text keys). Views borrow the map.
  virtual void SortedKeys(const void* data, std::vector<std::string_view>& out) const;
};

// A Go type as templates see it. Types are static objects, compared by name.
struct Type {
  Kind kind = Kind::kInvalid;
  std::string_view name;           // "int", "[]string", "map[string]interface {}", "json.Number"
  const Type* elem = nullptr;      // lists and maps: the item type (nullptr reads as interface {});
                                   // opaque pointer types: the type pointed to
  const Container* container = nullptr;  // lists and maps not owned by the engine
  uint8_t bits = 64;               // ints and floats: 8, 16, 32 or 64
  bool reflectValue = false;       // the parameter type reflect.Value: takes even "no value" as is
  // Go's String() (or Error()) method: what printing shows. nullptr when the type has none.
  std::string (*stringer)(const Value& self) = nullptr;
  // A method by name, bound to self, for .Method calls on values of this type.
  bool (*method)(const Value& self, std::string_view name, Func* out) = nullptr;
  // Opaque types: what encoding/json writes for a value (a time.Time's text, a struct's fields as
  // a map). nullptr writes the stringer's text.
  Value (*jsonValue)(const Value& self) = nullptr;
};

// The predeclared types the engine and the function library use.
namespace types {
extern const Type Interface;     // interface {}
extern const Type ReflectValue;  // reflect.Value
extern const Type Bool;
extern const Type Int;
extern const Type Int8;
extern const Type Int16;
extern const Type Int32;   // also rune
extern const Type Int64;
extern const Type Uint;
extern const Type Uint8;   // also byte
extern const Type Uint16;
extern const Type Uint32;
extern const Type Uint64;
extern const Type Uintptr;
extern const Type Float32;
extern const Type Float64;
extern const Type String;
extern const Type List;        // []interface {}, owned by the engine
extern const Type StringList;  // []string, owned by the engine
extern const Type Map;         // map[string]interface {}, owned by the engine
extern const Type StringMap;   // map[string]string, owned by the engine
}  // namespace types

struct ListObject;
struct MapObject;
class Object;
struct MapObject;

class Value {
 public:
  // No value ("<no value>").
  Value() = default;

  // --- Building ---
  static Value Nil(const Type* type = &types::Interface);  // nil interface, or nil of a list/map type
  static Value Bool(bool v, const Type* type = &types::Bool);
  static Value Int(int64_t v, const Type* type = &types::Int);
  static Value Uint(uint64_t v, const Type* type = &types::Uint64);
  static Value Float(double v, const Type* type = &types::Float64);
  // Text the value keeps itself.
  static Value String(std::string v, const Type* type = &types::String);
  // Text borrowed from storage that outlives the execution.
  static Value StringView(std::string_view v, const Type* type = &types::String);
  // Owned lists and maps.
  static Value List(std::vector<Value> items, const Type* type = &types::List);
  static Value List(std::shared_ptr<ListObject> list, const Type* type = &types::List);
  static Value Map(std::shared_ptr<MapObject> map, const Type* type = &types::Map);
  static Value Map(std::map<std::string, Value, std::less<>> entries, const Type* type = &types::Map);
  // A list or map the caller owns, read through type->container; it must outlive the execution.
  static Value View(const void* data, const Type* type);
  static Value FromFunc(std::shared_ptr<const Func> f, const Type* type);
  static Value FromObject(std::shared_ptr<const Object> obj, const Type* type);

  // --- Reading ---
  // kInvalid for no value; kInterface for a nil interface.
  Kind kind() const { return type_ == nullptr ? Kind::kInvalid : type_->kind; }
  bool IsValid() const { return type_ != nullptr; }
  // A nil interface, or a nil list or map (a nil slice or map of its type).
  bool IsNil() const;
  const Type* type() const { return type_; }
  // Go's %T: "<nil>" for a nil interface, the type's name otherwise (empty for no value).
  std::string_view TypeName() const;

  bool AsBool() const { return u_.b; }
  int64_t AsInt() const { return u_.i; }
  uint64_t AsUint() const { return u_.u; }
  double AsFloat() const { return u_.f; }
  std::string_view AsString() const { return {u_.s.p, u_.s.n}; }

  // Lists, maps and text: the number of items (bytes for text); 0 otherwise.
  size_t Len() const;
  // Lists: item i (i < Len()).
  Value At(size_t i) const;
  // Maps: whether the map holds key, and its value.
  bool Find(std::string_view key, Value* out) const;
  // Maps: the keys in byte order; the views live as long as the map.
  std::vector<std::string_view> SortedKeys() const;

  // The owned list or map behind the value, for functions that change it in place (Go's maps and
  // slices are shared); nullptr for views of the caller's data and for nil ones.
  ListObject* MutableList() const;
  MapObject* MutableMap() const;
  const Func* AsFunc() const;
  const Object* AsObject() const;
  const void* Data() const { return u_.p; }
  // The storage an owned value keeps alive (shared by its copies); nullptr for borrowed ones.
  const void* Owner() const { return own_.get(); }
  // Read out of a list or map whose items are interface values (Go's reflect.Value of kind
  // Interface): only a few built-ins tell it apart, and a pipeline's result never is.
  bool Boxed() const { return boxed_; }
  Value Unboxed() const {
    Value v = *this;
    v.boxed_ = false;
    return v;
  }
  Value AsBoxed() const {
    Value v = *this;
    v.boxed_ = true;
    return v;
  }

  // An opaque value seen as another type that shares its object (a pointer as what it points to).
  Value Retyped(const Type* type) const {
    Value v = *this;
    v.type_ = type;
    return v;
  }

  // Go's default text of the value (fmt.Sprint): "<no value>" for no value.
  std::string ToString() const;

 private:
  const Type* type_ = nullptr;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
    struct {
      const char* p;
      size_t n;
    } s;
    const void* p;
  } u_ = {.s = {nullptr, 0}};
  bool boxed_ = false;
  std::shared_ptr<const void> own_;
};

// An owned list: what list-building functions return. Shared: a change shows through every value
// that holds it, as with a Go slice.
struct ListObject {
  std::vector<Value> items;
};

// An owned map with text keys, kept in key order. Shared like a Go map.
struct MapObject {
  std::map<std::string, Value, std::less<>> entries;
};

// A value that is none of the others (a struct, a point in time, a parsed version); its Type's
// stringer and methods say what it shows and offers.
class Object {
 public:
  virtual ~Object() = default;
};

}  // namespace vorlane::tmpl
