#pragma once

// The JSON codec of records, derived from their field lists, in Go's encoding/json convention:
//
// Writing: compact, strings HTML-safe, fields in declared order, empty omitempty fields left
// out, plain maps with keys in bytewise order, a type's own MarshalJSON output checked,
// compacted and escaped the same way, NaN and infinities refused.
//
// Reading: the whole text is checked first (a syntax error fills nothing); members match a
// declared key exactly, else without regard to letter case; undeclared members are ignored; a
// key written twice is read twice (the later wins); null clears lists, maps and optionals and
// leaves everything else as it was; a type's own UnmarshalJSON gets the value's raw text, null
// included. A value of the wrong class is skipped and reading goes on; the first such mismatch
// is returned as a json::UnmarshalTypeError, with the dotted field path.
//
// Departures from Go: invalid UTF-8 inside a string is a syntax error (Go reads U+FFFD); an
// empty list, map or Bytes is written as [], {} or "" (there is no nil to write as null); a
// list of numbers does not read into Bytes; typed nesting is bounded by kMaxTypedDepth.
//
// Member types: bool, integers, float, double, std::string, Bytes (base64), std::vector,
// std::map and std::unordered_map with string keys, std::optional and std::shared_ptr (null is
// their absent state), records, and any type with its own MarshalJSON/UnmarshalJSON.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/base/base64.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/strconv.h"
#include "platform/base/strings.h"
#include "platform/base/types.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/fields.h"

namespace vorlane::record {

// How many typed containers (records, lists, maps) may nest in one reading; deeper input fails
// with a json::DepthError.
inline constexpr int kMaxTypedDepth = 1000;

namespace detail {

template <class T>
concept OwnMarshal = requires(const T& v) {
  { v.MarshalJSON() } -> std::same_as<Result<std::string>>;
};
template <class T>
concept OwnUnmarshal = requires(T& v, std::string_view s) {
  { v.UnmarshalJSON(s) } -> std::same_as<Error>;
};
// A record whose field list names a convention of its own (`using Convention = C;`) is written
// and read by that convention's C::AppendJSON(out, v) and C::UnmarshalJSON(text, v), as a type
// with its own codec is.
template <class T>
concept ConventionRecord = Record<T> && requires { typename Fields<T>::Convention; };

template <class T>
concept OwnEmpty = requires(const T& v) {
  { v.IsEmpty() } -> std::convertible_to<bool>;
};

template <class T>
struct IsVec : std::false_type {};
template <class E, class A>
struct IsVec<std::vector<E, A>> : std::true_type {
  using Elem = E;
};

template <class T>
struct IsStrMap : std::false_type {};
template <class E, class C, class A>
struct IsStrMap<std::map<std::string, E, C, A>> : std::true_type {
  using Elem = E;
  // Already in bytewise key order only under the plain comparison.
  static constexpr bool kSorted = std::is_same_v<C, std::less<std::string>> || std::is_same_v<C, std::less<>>;
};
template <class E, class H, class Q, class A>
struct IsStrMap<std::unordered_map<std::string, E, H, Q, A>> : std::true_type {
  using Elem = E;
  static constexpr bool kSorted = false;
};

template <class T>
struct IsOpt : std::false_type {};
template <class E>
struct IsOpt<std::optional<E>> : std::true_type {
  using Elem = E;
};

template <class T>
struct IsShared : std::false_type {};
template <class E>
struct IsShared<std::shared_ptr<E>> : std::true_type {
  using Elem = E;
};

template <class>
constexpr bool kUnsupported = false;

template <class T>
std::string_view typeName() {
  return fmt::detail::TypeNameOf<T>();
}

template <class T>
json::ExpectedKind expectedKind() {
  if constexpr (IsOpt<T>::value) return expectedKind<typename IsOpt<T>::Elem>();
  else if constexpr (IsShared<T>::value) return expectedKind<typename IsShared<T>::Elem>();
  else if constexpr (std::is_same_v<T, bool>) return json::ExpectedKind::kBool;
  else if constexpr (std::is_arithmetic_v<T>) return json::ExpectedKind::kNumber;
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) return json::ExpectedKind::kText;
  else if constexpr (IsVec<T>::value) return json::ExpectedKind::kList;
  else if constexpr (IsStrMap<T>::value || Record<T>) return json::ExpectedKind::kMap;
  else return json::ExpectedKind::kOther;
}

// Go's notion of an empty value, for omitempty.
template <class T>
bool isEmpty(const T& v) {
  if constexpr (OwnEmpty<T>) return v.IsEmpty();
  else if constexpr (std::is_same_v<T, Bytes>) return v.empty();
  else if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_arithmetic_v<T>) return v == 0;
  else if constexpr (std::is_same_v<T, std::string> || IsVec<T>::value || IsStrMap<T>::value) return v.empty();
  else if constexpr (IsOpt<T>::value) return !v.has_value();
  else if constexpr (IsShared<T>::value) return v == nullptr;
  else return false;  // records and own-codec types
}

Error wrapMarshalerError(std::string_view type, const Error& err);
void joinPath(std::string& out, const std::vector<std::string_view>& path);

// ---- writing ----

template <class T>
Error encode(std::string& out, const T& v);

template <class F, class R>
Error encodeFieldValue(std::string& out, const F& f, const R& rec) {
  using C = typename F::OwnCodec;
  if constexpr (std::is_void_v<C>) {
    return encode(out, f.Get(rec));
  } else {
    auto text = C::MarshalJSON(f.Get(rec));
    if (!text) return wrapMarshalerError(typeName<typename F::MemberType>(), text.error());
    if (Error err = json::AppendCompact(out, *text, true)) {
      return wrapMarshalerError(typeName<typename F::MemberType>(), err);
    }
    return nullptr;
  }
}

template <class F>
bool fieldEmpty(const F& f, const typename F::RecordType& rec) {
  using C = typename F::OwnCodec;
  if constexpr (!std::is_void_v<C> && requires { C::IsEmpty(f.Get(rec)); }) {
    return C::IsEmpty(f.Get(rec));
  } else {
    return isEmpty(f.Get(rec));
  }
}

template <Record T>
Error encodeRecord(std::string& out, const T& v) {
  out.push_back('{');
  bool first = true;
  Error err;
  ForEachField<T>([&](const auto& f) {
    if (err || f.Excluded) return;
    if (f.OmitEmpty() && fieldEmpty(f, v)) return;
    if (!first) out.push_back(',');
    first = false;
    json::AppendString(out, f.Key);
    out.push_back(':');
    err = encodeFieldValue(out, f, v);
  });
  if (err) return err;
  out.push_back('}');
  return nullptr;
}

template <class T>
Error encode(std::string& out, const T& v) {
  if constexpr (ConventionRecord<T>) {
    const size_t mark = out.size();
    Error err = Fields<T>::Convention::AppendJSON(out, v);
    if (err) out.resize(mark);
    return err;
  } else if constexpr (OwnMarshal<T>) {
    auto text = v.MarshalJSON();
    if (!text) return wrapMarshalerError(typeName<T>(), text.error());
    if (Error err = json::AppendCompact(out, *text, true)) return wrapMarshalerError(typeName<T>(), err);
    return nullptr;
  } else if constexpr (Record<T>) {
    return encodeRecord(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
    return nullptr;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    json::AppendInt(out, v);
    return nullptr;
  } else if constexpr (std::is_integral_v<T>) {
    json::AppendUint(out, v);
    return nullptr;
  } else if constexpr (std::is_floating_point_v<T>) {
    return json::AppendFloat(out, static_cast<double>(v), sizeof(T) == 4 ? 32 : 64);
  } else if constexpr (std::is_same_v<T, std::string>) {
    json::AppendString(out, v);
    return nullptr;
  } else if constexpr (std::is_same_v<T, Bytes>) {
    out.push_back('"');
    out += base64::StdEncoding.EncodeToString(std::span<const uint8_t>(v));
    out.push_back('"');
    return nullptr;
  } else if constexpr (IsVec<T>::value) {
    out.push_back('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.push_back(',');
      if constexpr (std::is_same_v<T, std::vector<bool>>) {
        out += v[i] ? "true" : "false";
      } else if (Error err = encode(out, v[i])) {
        return err;
      }
    }
    out.push_back(']');
    return nullptr;
  } else if constexpr (IsStrMap<T>::value) {
    std::vector<const typename T::value_type*> entries;
    entries.reserve(v.size());
    for (const auto& e : v) entries.push_back(&e);
    if constexpr (!IsStrMap<T>::kSorted) {
      std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    }
    out.push_back('{');
    bool first = true;
    for (const auto* e : entries) {
      if (!first) out.push_back(',');
      first = false;
      json::AppendString(out, e->first);
      out.push_back(':');
      if (Error err = encode(out, e->second)) return err;
    }
    out.push_back('}');
    return nullptr;
  } else if constexpr (IsOpt<T>::value || IsShared<T>::value) {
    if (!v) {
      out += "null";
      return nullptr;
    }
    return encode(out, *v);
  } else {
    static_assert(kUnsupported<T>, "no JSON form for this member type");
  }
}

// ---- reading ----

struct DecodeState {
  json::Reader reader;
  Error mismatch;  // the first one
  std::vector<std::string_view> path;
  std::string_view record;
  int depth = 0;  // typed containers open
  bool disallowUnknown = false;  // a member that names no field is a mismatch
};

// `json: unknown field "name"`.
Error unknownField(std::string_view name);

// A type's own decoder reports offsets within the value it was given; this moves a syntax,
// duplicate-key or depth failure it returns to the value's place in the whole input.
Error atValue(const DecodeState& s, std::string_view raw, Error err);

// Opens one typed container: typed reading recurses on the call stack, so a recursive record
// type over deep input is refused here instead of exhausting the stack. Unmatched members and
// a type's own decoder are not counted: they are read without recursion.
Error enterContainer(DecodeState& s, const json::Token& t);

struct ContainerExit {
  DecodeState& s;
  ~ContainerExit() { --s.depth; }
};

std::string_view classOf(const json::Token& t);

template <class T>
Error mismatch(DecodeState& s, const json::Token& t, std::string value) {
  if (!s.mismatch) {
    auto e = std::make_shared<json::UnmarshalTypeError>();
    e->Value = std::move(value);
    e->Type = std::string(typeName<T>());
    e->Kind = expectedKind<T>();
    if constexpr (IsVec<T>::value) e->ElemType = std::string(typeName<typename IsVec<T>::Elem>());
    e->Record = std::string(s.record);
    joinPath(e->Field, s.path);
    e->Offset = t.Offset;
    s.mismatch = Error(std::move(e));
  }
  return s.reader.SkipRest(t);
}

template <class T>
Error decode(DecodeState& s, T& v);

template <class T>
Error decodeScalar(DecodeState& s, T& v, const json::Token& t) {
  if constexpr (std::is_same_v<T, bool>) {
    if (t.Kind == json::TokenKind::kTrue || t.Kind == json::TokenKind::kFalse) {
      v = t.Kind == json::TokenKind::kTrue;
      return nullptr;
    }
  } else if constexpr (std::is_integral_v<T>) {
    if (t.Kind == json::TokenKind::kNumber) {
      if constexpr (std::is_signed_v<T>) {
        auto n = strconv::ParseInt(t.Text, 10, 64);
        if (n && *n >= std::numeric_limits<T>::min() && *n <= std::numeric_limits<T>::max()) {
          v = static_cast<T>(*n);
          return nullptr;
        }
      } else {
        auto n = strconv::ParseUint(t.Text, 10, 64);
        if (n && *n <= std::numeric_limits<T>::max()) {
          v = static_cast<T>(*n);
          return nullptr;
        }
      }
      return mismatch<T>(s, t, "number " + std::string(t.Text));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (t.Kind == json::TokenKind::kNumber) {
      auto n = strconv::ParseFloat(t.Text, sizeof(T) == 4 ? 32 : 64);
      if (!n) return mismatch<T>(s, t, "number " + std::string(t.Text));
      v = static_cast<T>(*n);
      return nullptr;
    }
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (t.Kind == json::TokenKind::kString) {
      v.assign(t.Text);
      return nullptr;
    }
  } else if constexpr (std::is_same_v<T, Bytes>) {
    if (t.Kind == json::TokenKind::kString) {
      auto b = base64::StdEncoding.DecodeString(t.Text);
      if (!b) {
        if (!s.mismatch) s.mismatch = b.error();
        return nullptr;
      }
      v = std::move(*b);
      return nullptr;
    }
  }
  return mismatch<T>(s, t, std::string(classOf(t)));
}

template <class F, class R>
Error decodeFieldValue(DecodeState& s, const F& f, R& rec) {
  using C = typename F::OwnCodec;
  if constexpr (std::is_void_v<C>) {
    return decode(s, f.Get(rec));
  } else {
    auto raw = s.reader.RawValue();
    if (!raw) return raw.error();
    return atValue(s, *raw, C::UnmarshalJSON(*raw, f.Get(rec)));
  }
}

template <Record T>
Error decodeRecordMembers(DecodeState& s, T& v) {
  const std::string_view outer = s.record;
  s.record = typeName<T>();
  Error err;
  while (!err && s.reader.More()) {
    auto key = s.reader.Next();
    if (!key) {
      err = key.error();
      break;
    }
    // Copied: the token's text lives only until the next read.
    std::string name(key->Text);
    bool matched = false;
    auto tryField = [&](const auto& f, bool exact) {
      if (matched || f.Excluded) return;
      if (exact ? f.Key != name : !strings::EqualFold(f.Key, name)) return;
      matched = true;
      s.path.push_back(f.Key);
      err = decodeFieldValue(s, f, v);
      s.path.pop_back();
    };
    ForEachField<T>([&](const auto& f) { tryField(f, true); });
    ForEachField<T>([&](const auto& f) { tryField(f, false); });
    if (!matched) {
      if (s.disallowUnknown && !s.mismatch) s.mismatch = unknownField(name);
      auto skipped = s.reader.RawValue();
      if (!skipped) err = skipped.error();
    }
  }
  if (!err) {
    auto close = s.reader.Next();
    if (!close) err = close.error();
  }
  s.record = outer;
  return err;
}

template <class T>
Error decode(DecodeState& s, T& v) {
  if constexpr (ConventionRecord<T>) {
    auto raw = s.reader.RawValue();
    if (!raw) return raw.error();
    return atValue(s, *raw, Fields<T>::Convention::UnmarshalJSON(*raw, v));
  } else if constexpr (OwnUnmarshal<T>) {
    auto raw = s.reader.RawValue();
    if (!raw) return raw.error();
    return atValue(s, *raw, v.UnmarshalJSON(*raw));
  } else if constexpr (IsOpt<T>::value || IsShared<T>::value) {
    if (s.reader.PeekValue() == 'n') {
      auto t = s.reader.Next();
      if (!t) return t.error();
      v = T{};
      return nullptr;
    }
    if (!v) {
      if constexpr (IsOpt<T>::value) {
        v.emplace();
      } else {
        v = std::make_shared<typename IsShared<T>::Elem>();
      }
    }
    return decode(s, *v);
  } else {
    auto t = s.reader.Next();
    if (!t) return t.error();
    if (t->Kind == json::TokenKind::kNull) {
      if constexpr (IsVec<T>::value || IsStrMap<T>::value) v.clear();
      return nullptr;
    }
    if constexpr (Record<T>) {
      if (t->Kind != json::TokenKind::kBeginObject) return mismatch<T>(s, *t, std::string(classOf(*t)));
      if (Error err = enterContainer(s, *t)) return err;
      ContainerExit exit{s};
      return decodeRecordMembers(s, v);
    } else if constexpr (std::is_same_v<T, Bytes>) {
      return decodeScalar(s, v, *t);
    } else if constexpr (IsVec<T>::value) {
      if (t->Kind != json::TokenKind::kBeginArray) return mismatch<T>(s, *t, std::string(classOf(*t)));
      if (Error err = enterContainer(s, *t)) return err;
      ContainerExit exit{s};
      size_t i = 0;
      while (s.reader.More()) {
        if (i >= v.size()) v.emplace_back();
        if constexpr (std::is_same_v<T, std::vector<bool>>) {
          bool b = v[i];
          if (Error err = decode(s, b)) return err;
          v[i] = b;
        } else if (Error err = decode(s, v[i])) {
          return err;
        }
        ++i;
      }
      v.resize(i);
      auto close = s.reader.Next();
      if (!close) return close.error();
      return nullptr;
    } else if constexpr (IsStrMap<T>::value) {
      if (t->Kind != json::TokenKind::kBeginObject) return mismatch<T>(s, *t, std::string(classOf(*t)));
      if (Error err = enterContainer(s, *t)) return err;
      ContainerExit exit{s};
      while (s.reader.More()) {
        auto key = s.reader.Next();
        if (!key) return key.error();
        std::string name(key->Text);
        typename IsStrMap<T>::Elem elem{};
        if (Error err = decode(s, elem)) return err;
        v[std::move(name)] = std::move(elem);
      }
      auto close = s.reader.Next();
      if (!close) return close.error();
      return nullptr;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
      return decodeScalar(s, v, *t);
    } else {
      static_assert(kUnsupported<T>, "no JSON reading for this member type");
    }
  }
}

// Checks that data holds exactly one well-formed value.
Error checkValid(std::string_view data);
// The length of data up to the end of its first value, which is checked; "EOF" when data holds
// nothing but white space, "unexpected EOF" when it ends inside the value.
Result<size_t> firstValueEnd(std::string_view data);
json::ReaderOptions decodeOptions();

}  // namespace detail

// Appends v's JSON form; on failure out keeps what was written before.
template <class T>
Error AppendJSON(std::string& out, const T& v) {
  return detail::encode(out, v);
}

template <class T>
Result<std::string> MarshalJSON(const T& v) {
  std::string out;
  if (Error err = detail::encode(out, v)) return std::unexpected(err);
  return out;
}

template <class T>
Error UnmarshalJSON(std::string_view data, T& v) {
  if (Error err = detail::checkValid(data)) return err;
  detail::DecodeState s{json::Reader(data, detail::decodeOptions()), {}, {}, {}};
  if (Error err = detail::decode(s, v)) return err;
  return s.mismatch;
}

// How DecodeFirstJSON reads.
struct FirstValueOptions {
  // Go's Decoder.DisallowUnknownFields: a member that matches no field (exactly or without regard
  // to letter case) is refused as `json: unknown field "name"`. It is noted as a mismatch is, so
  // the first of either in document order is returned, and reading goes on.
  bool DisallowUnknownFields = false;
};

// Reads the first JSON value of data, as one call of Go's json.Decoder.Decode does: that value is
// checked whole before anything is filled, and whatever follows it is never examined. Input of
// white space alone fails with "EOF", input that ends inside the value with "unexpected EOF";
// otherwise the rules are UnmarshalJSON's.
template <class T>
Error DecodeFirstJSON(std::string_view data, T& v, FirstValueOptions options = {}) {
  auto end = detail::firstValueEnd(data);
  if (!end) return end.error();
  detail::DecodeState s{json::Reader(data.substr(0, *end), detail::decodeOptions()), {}, {}, {}};
  s.disallowUnknown = options.DisallowUnknownFields;
  if (Error err = detail::decode(s, v)) return err;
  return s.mismatch;
}

}  // namespace vorlane::record
