#pragma once

// What the library's functions share: Go's reflection questions asked of values (kind names,
// emptiness, deep equality), spf13/cast's number conversions, sprig's text of a value, and the
// failures Go reports when a function panics.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/template/func.h"
#include "platform/template/value.h"

namespace vorlane::tmpl::lib {

// Shorthands for the parameter and result types the library's functions declare.
inline const Type* const kAny = &types::Interface;
inline const Type* const kStr = &types::String;
inline const Type* const kBool = &types::Bool;
inline const Type* const kInt = &types::Int;
inline const Type* const kI64 = &types::Int64;
inline const Type* const kF64 = &types::Float64;
inline const Type* const kList = &types::List;
inline const Type* const kMap = &types::Map;

// A text result.
inline Result<Value> Text(std::string s) { return Value::String(std::move(s)); }

// reflect.Kind's name of a value's kind: "int", "string", "slice", "map", "invalid" (no value or
// a nil interface), "ptr" for opaque values of a pointer type ("*semver.Version"), "struct" for
// other opaque values.
std::string KindName(const Value& v);
// Whether the value is a list (Go: a slice or an array).
bool IsList(const Value& v);

// sprig's empty: no value, nil, zero numbers, false, empty text, lists and maps.
bool Empty(const Value& v);
// reflect.DeepEqual: same type, then same contents; nil and empty lists differ.
bool DeepEqual(const Value& a, const Value& b);

// spf13/cast: ToInt64 (text read as a Go integer literal, "1.0" as 1), ToFloat64; 0 for what
// does not convert.
int64_t ToInt64(const Value& v);
double ToFloat64(const Value& v);
// Go's int64(f) on amd64, which gives the lowest int64 for NaN and values out of range.
int64_t FloatToInt64(double f);

// sprig's strval: text as it is, a stringer's text, fmt's %v otherwise.
std::string Strval(const Value& v);

// The items of a list as a vector.
std::vector<Value> Items(const Value& list);
// A new []interface {} list; nil when asked for.
Value NewList(std::vector<Value> items);
Value NilList();
// A new map[string]interface {}.
Value NewMap(std::map<std::string, Value, std::less<>> entries = {});
// The entries of a map, whoever owns it.
std::map<std::string, Value, std::less<>> Entries(const Value& map);

// Go's panic texts, as the template engine reports a function's panic.
Error NilDereference();
Error Panic(std::string text);

// A function of the library, declared by hand: parameter types, result type, body. Functions
// whose Go original panics on bad input fail with the panic's text instead.
Func Fn(std::initializer_list<const Type*> params, const Type* result, Func::Body body, bool returnsError = false);
Func VariadicFn(std::initializer_list<const Type*> params, const Type* result, Func::Body body,
                bool returnsError = false);

// A function whose result may dwarf its arguments: its body is told the room left (Func::Room)
// and asks for its result's size with Room() before it builds.
Func SizedFn(std::initializer_list<const Type*> params, const Type* result, Func::SizedBody body,
             bool returnsError = false);
// Refuses n bytes past the room: "result too large: values built exceed the limit of N bytes".
Error Room(size_t n, Func::Room room);
// Sizes that saturate instead of wrapping, for the sizes asked for.
size_t SizeMul(size_t a, size_t b);
size_t SizeAdd(size_t a, size_t b);

// The library's registrations, one per source file.
void AddTextFuncs(FuncMap& m);
void AddCaseFuncs(FuncMap& m);
void AddListFuncs(FuncMap& m);
void AddDictFuncs(FuncMap& m);
void AddMathFuncs(FuncMap& m);
void AddDecimalFuncs(FuncMap& m);
void AddDefaultFuncs(FuncMap& m);
void AddEncodingFuncs(FuncMap& m);
void AddRegexFuncs(FuncMap& m);
void AddSemverFuncs(FuncMap& m);
void AddPathFuncs(FuncMap& m);
void AddURLFuncs(FuncMap& m);
void AddReflectFuncs(FuncMap& m);

}  // namespace vorlane::tmpl::lib
