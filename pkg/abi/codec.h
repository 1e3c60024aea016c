#pragma once

// The codec convention of the plug-in records. A record declares its field list once, with
// `using Convention = abi::Convention;`, and gets the eight operations below, derived from the
// list: a field's kind follows from its member type, its presence from its options (omitempty:
// optional, left out when empty; otherwise required, always written).
//
//   member type                       kind
//   std::string                       text
//   Bytes                             bytes (base64 in JSON, a byte string in CBOR)
//   int64_t                           integer
//   double                            double (never optional)
//   bool                              truth value
//   RawJSON                           raw JSON value (inserted as is in JSON, a byte string in CBOR)
//   std::vector<E>                    array of E
//   TextMap                           map of text to text (keys sorted when written)
//   a record                          nested record held by value (never optional)
//   std::optional<record>             nested record held by reference (absent is its own state)
//   types::OrderedMap<V>              order-preserving map (CBOR: an array of [key, value] pairs)
//   types::Any                        open value (CBOR: a byte string of its JSON text)
//   JSONValue                         a JSON value without member order (CBOR: a byte string of
//                                     its JSON text; JSON null reads as no value)
//   std::shared_ptr<record>           nested record held by reference (may recurse)
//
// A record of the record layer's JSON convention takes the five CBOR operations too when its
// field list carries `using CBOR = record::CanonicalCBOR;` (the IR records). Its JSON stays the
// record layer's; in CBOR its excluded fields are neither written nor read, and a field marked
// record::embeddedJSON travels as a byte string of the JSON text the record layer writes for it,
// read back through the field's own JSON reader (numbers as their text, bytes after the first
// value ignored, null leaving the field empty). A plug-in record may mark a member so too (a
// record of the record layer's convention carried whole): in its JSON the member is that text in
// place, read back through the same reader.
//
// An ordered map's members pass through the standard JSON writer, so a record held in one comes
// out compacted (raw JSON inside it included).
//
// Records nest at most kMaxRecordDepth deep in one CBOR reading (a FieldProvenance may hold the
// one it replaced, and so on); deeper input fails with "abi: cbor: records nested deeper than
// 200". Skipping is iterative and needs no bound.
//
// JSON writes keys in declared order, CBOR in canonical key order (fixed per record at compile
// time). The readers fill fields whose keys they meet (the last occurrence wins), skip other
// keys and require none; the strict readers first refuse an undeclared top-level key. Nested
// records are always read leniently.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "pkg/abi/cbor.h"
#include "pkg/abi/json.h"
#include "pkg/types/any.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/rawjson.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/types.h"
#include "platform/record/custom.h"
#include "platform/record/fields.h"
#include "platform/record/json.h"

namespace vorlane::abi {

// The text of one JSON value, carried verbatim and never parsed by the records.
using RawJSON = types::RawJSON;

// Any map from text to text serves: order is imposed only when writing.
using TextMap = std::map<std::string, std::string>;

// A JSON value as the standard reader decodes it, for members whose objects carry no member
// order of their own: objects are plain maps (later keys win, written in ascending byte order of
// their keys), numbers keep their text, and a JSON null is no value.
struct JSONValue {
  types::Any Value;
  bool IsAbsent() const { return Value.IsAbsent(); }
  friend bool operator==(const JSONValue&, const JSONValue&) = default;
};

struct Convention;

template <class T>
concept Record = record::Record<T> && requires { typename record::Fields<T>::Convention; } &&
                 std::same_as<typename record::Fields<T>::Convention, Convention>;

// Every record with the CBOR operations: the plug-in records and the record layer's records that
// carry the CanonicalCBOR marker.
template <class T>
concept CBORRecord = Record<T> || record::CanonicalCBORRecord<T>;

// The eight operations of every plug-in record; the CBOR ones also serve the marked records.
template <Record T>
Result<std::string> MarshalJSON(const T& v);
template <Record T>
Error UnmarshalJSON(std::string_view data, T& v);
template <Record T>
Error UnmarshalJSONStrict(std::string_view data, T& v);
template <CBORRecord T>
Result<Bytes> EncodeCBOR(const T& v);
// Appends v's canonical CBOR; on failure buf is left as it was.
template <CBORRecord T>
Error appendCBOR(Bytes& buf, const T& v);
template <CBORRecord T>
Error DecodeCBOR(std::span<const uint8_t> data, T& v);
// Reads one record at the reader's position and leaves the reader behind it.
template <CBORRecord T>
Error decodeCBOR(cborDec& d, T& v);
template <CBORRecord T>
Error DecodeCBORStrict(std::span<const uint8_t> data, T& v);

namespace detail {

template <Record T>
Error appendJSONRecord(std::string& out, const T& v);
template <CBORRecord T>
Error appendCBORRecord(Bytes& buf, const T& v);

template <class T>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {
  using Elem = E;
};
template <class T>
struct IsOptional : std::false_type {};
template <class E>
struct IsOptional<std::optional<E>> : std::true_type {
  using Elem = E;
};
template <class T>
struct IsShared : std::false_type {};
template <class E>
struct IsShared<std::shared_ptr<E>> : std::true_type {
  using Elem = E;
};
template <class T>
struct IsOrderedMap : std::false_type {};
template <class V>
struct IsOrderedMap<types::OrderedMap<V>> : std::true_type {
  using Elem = V;
};

template <class M>
constexpr bool kSupported = [] {
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, Bytes> || std::is_same_v<M, int64_t> ||
                std::is_same_v<M, double> || std::is_same_v<M, bool> || std::is_same_v<M, RawJSON> ||
                std::is_same_v<M, TextMap> || std::is_same_v<M, types::Any> || std::is_same_v<M, JSONValue> ||
                CBORRecord<M>) {
    return true;
  } else if constexpr (IsVector<M>::value) {
    return !std::is_same_v<typename IsVector<M>::Elem, bool> && kSupported<typename IsVector<M>::Elem>;
  } else if constexpr (IsOptional<M>::value) {
    return CBORRecord<typename IsOptional<M>::Elem>;
  } else if constexpr (IsShared<M>::value) {
    return CBORRecord<typename IsShared<M>::Elem>;
  } else if constexpr (IsOrderedMap<M>::value) {
    return kSupported<typename IsOrderedMap<M>::Elem>;
  } else {
    return false;
  }
}();

template <class T>
constexpr std::size_t kFieldCount = record::FieldCount<T>();

template <class T, std::size_t I>
constexpr const auto& fieldAt() {
  return std::get<I>(record::Fields<T>::list);
}

// Calls fn(std::integral_constant<size_t, I>) for each field index in order until fn gives false.
template <std::size_t... I, class Fn>
constexpr void forEachIndex(std::index_sequence<I...>, Fn&& fn) {
  (void)(fn(std::integral_constant<std::size_t, I>{}) && ...);
}

// The fields CBOR carries: all but the excluded ones.
template <class T>
constexpr std::size_t includedCount() {
  return std::apply([](const auto&... f) { return (std::size_t{0} + ... + (f.Excluded ? 0 : 1)); },
                    record::Fields<T>::list);
}

// Every field's key, excluded ones too, by field index.
template <class T>
constexpr auto allKeys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.Key...}; },
                    record::Fields<T>::list);
}

// The indices of the carried fields in canonical key order.
template <class T>
constexpr auto canonicalOrder() {
  constexpr auto keys = allKeys<T>();
  constexpr auto excluded = std::apply(
      [](const auto&... f) { return std::array<bool, sizeof...(f)>{f.Excluded...}; }, record::Fields<T>::list);
  std::array<std::size_t, includedCount<T>()> idx{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!excluded[i]) idx[n++] = i;
  }
  for (std::size_t i = 1; i < idx.size(); ++i) {
    for (std::size_t j = i; j > 0 && cborLessKey(keys[idx[j]], keys[idx[j - 1]]); --j) std::swap(idx[j], idx[j - 1]);
  }
  return idx;
}

// The keys of the carried fields, in declared order: what the strict readers admit.
template <class T>
constexpr auto declaredKeys() {
  constexpr auto keys = allKeys<T>();
  constexpr auto excluded = std::apply(
      [](const auto&... f) { return std::array<bool, sizeof...(f)>{f.Excluded...}; }, record::Fields<T>::list);
  std::array<std::string_view, includedCount<T>()> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!excluded[i]) out[n++] = keys[i];
  }
  return out;
}

template <class T>
constexpr bool keysDistinct() {
  constexpr auto keys = allKeys<T>();
  constexpr auto order = canonicalOrder<T>();
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (keys[order[i]] == keys[order[i - 1]]) return false;
  }
  return true;
}

// Compile-time checks of one field list.
template <class T>
constexpr bool checkFields() {
  static_assert(keysDistinct<T>(), "a record declares a key twice");
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    using M = typename std::remove_cvref_t<decltype(f)>::MemberType;
    static_assert(f.Excluded || f.EmbeddedJSON || kSupported<M>, "no CBOR kind for this member type");
    static_assert(std::is_void_v<typename std::remove_cvref_t<decltype(f)>::OwnCodec>,
                  "fields with CBOR have no codecs of their own");
    if constexpr (Record<T>) {
      static_assert(!f.Excluded, "plug-in record fields are all written and read");
      static_assert(!f.EmbeddedJSON || record::Record<M>, "a plug-in record embeds only a record's JSON");
    }
    static_assert(!(f.EmbeddedJSON && f.Excluded), "an excluded field carries no payload");
    static_assert(!(f.OmitEmpty() && std::is_same_v<M, double>), "a double field is always required");
    static_assert(!(f.OmitEmpty() && CBORRecord<M>), "a record held by value is always written");
    return true;
  });
  return true;
}

template <class T>
struct Layout {
  static_assert(checkFields<T>());
  static constexpr auto keys = declaredKeys<T>();
  static constexpr auto order = canonicalOrder<T>();
};

template <class M>
bool isEmpty(const M& v) {
  if constexpr (std::is_same_v<M, int64_t>) return v == 0;
  else if constexpr (std::is_same_v<M, bool>) return !v;
  else if constexpr (IsOptional<M>::value) return !v.has_value();
  else if constexpr (IsShared<M>::value) return v == nullptr;
  else if constexpr (IsOrderedMap<M>::value) return v.Len() == 0;
  else if constexpr (std::is_same_v<M, types::Any>) return v.IsAbsent();
  else if constexpr (std::is_same_v<M, JSONValue>) return v.IsAbsent();
  else if constexpr (record::Record<M> && !CBORRecord<M>) return false;
  else return v.empty();
}

inline std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Error duplicateKey(std::string_view key);
Error entrySize(uint64_t n);
Result<types::Any> decodeOpenValue(std::string_view text);
// One whole JSON value, objects as plain maps and numbers as their text; null is no value.
Result<types::Any> decodeJSONValueText(std::string_view text);
// The first JSON value of an embedded payload, numbers kept as their text; what follows it is
// not read. The reader's own error when there is none.
Result<std::string_view> firstJSONValue(std::string_view text);

template <class E>
Error readEmbeddedJSONInto(std::string_view raw, E& v) {
  if constexpr (record::Custom::OwnJSONDecoder<E>) return v.UnmarshalJSON(raw);
  else return record::UnmarshalJSON(raw, v);
}

// An embedded member in a plug-in record's JSON: the record layer's text in place.
template <class M>
Error readEmbeddedJSONText(json::Reader& r, M& v) {
  auto raw = readRaw(r);
  if (!raw) return raw.error();
  M fresh{};
  if (Error err = readEmbeddedJSONInto(*raw, fresh)) return err;
  v = std::move(fresh);
  return nullptr;
}

// An embedded payload's JSON text as the record layer writes the field.
template <class M>
Error appendEmbeddedJSON(Bytes& buf, const M& v) {
  std::string text;
  if (Error err = record::AppendJSON(text, v)) return err;
  appendCBORBytes(buf, bytesOf(text));
  return nullptr;
}

// An embedded payload read back through the field's own JSON reader; null leaves it empty.
template <class M>
Error readEmbeddedJSON(cborDec& d, M& v) {
  auto b = d.readByteStringView();
  if (!b) return b.error();
  auto raw = firstJSONValue(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
  if (!raw) return raw.error();
  if (*raw == "null") {
    v = M{};
    return nullptr;
  }
  if constexpr (IsOptional<M>::value || IsShared<M>::value) {
    using E = std::remove_cvref_t<decltype(*v)>;
    E fresh{};
    if (Error err = readEmbeddedJSONInto(*raw, fresh)) return err;
    if constexpr (IsOptional<M>::value) v = std::move(fresh);
    else v = std::make_shared<E>(std::move(fresh));
    return nullptr;
  } else {
    M fresh{};
    if (Error err = readEmbeddedJSONInto(*raw, fresh)) return err;
    v = std::move(fresh);
    return nullptr;
  }
}

// ---- JSON ----

template <class M>
Error appendJSONValue(std::string& out, const M& v) {
  if constexpr (std::is_same_v<M, std::string>) {
    writeJSONString(out, v);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    writeJSONBytes(out, v);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    json::AppendInt(out, v);
  } else if constexpr (std::is_same_v<M, double>) {
    return writeJSONFloat(out, v);
  } else if constexpr (std::is_same_v<M, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<M, RawJSON>) {
    out += v.Text;
  } else if constexpr (std::is_same_v<M, TextMap>) {
    out.push_back('{');
    bool first = true;
    for (const auto& [k, s] : v) {  // std::map keeps the bytewise order
      if (!first) out.push_back(',');
      first = false;
      writeJSONString(out, k);
      out.push_back(':');
      writeJSONString(out, s);
    }
    out.push_back('}');
  } else if constexpr (std::is_same_v<M, types::Any>) {
    return types::encodeJSONValue(out, v);
  } else if constexpr (std::is_same_v<M, JSONValue>) {
    return types::encodeJSONValue(out, v.Value);
  } else if constexpr (IsVector<M>::value) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.push_back(',');
      if (Error err = appendJSONValue(out, v[i])) return err;
    }
    out.push_back(']');
  } else if constexpr (record::CanonicalCBORRecord<M>) {
    return record::AppendJSON(out, v);
  } else if constexpr (IsOptional<M>::value || IsShared<M>::value) {
    return appendJSONValue(out, *v);
  } else if constexpr (IsOrderedMap<M>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& k : v.KeyList()) {
      if (!first) out.push_back(',');
      first = false;
      writeJSONString(out, k);
      out.push_back(':');
      if constexpr (CBORRecord<typename IsOrderedMap<M>::Elem>) {
        std::string member;
        if (Error err = appendJSONValue(member, *v.Find(k))) return err;
        if (Error err = json::AppendCompact(out, member, true)) return err;
      } else {
        if (Error err = appendJSONValue(out, *v.Find(k))) return err;
      }
    }
    out.push_back('}');
  } else {
    return appendJSONRecord(out, v);
  }
  return nullptr;
}

template <class M>
Error readJSONValue(json::Reader& r, M& v) {
  if constexpr (std::is_same_v<M, std::string>) {
    auto s = readString(r);
    if (!s) return s.error();
    v = std::move(*s);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    auto b = readBytes(r);
    if (!b) return b.error();
    v = std::move(*b);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    auto d = readFloat(r);
    if (!d) return d.error();
    v = truncateToInt(*d);
  } else if constexpr (std::is_same_v<M, double>) {
    auto d = readFloat(r);
    if (!d) return d.error();
    v = *d;
  } else if constexpr (std::is_same_v<M, bool>) {
    auto b = readBool(r);
    if (!b) return b.error();
    v = *b;
  } else if constexpr (std::is_same_v<M, RawJSON>) {
    auto raw = readRaw(r);
    if (!raw) return raw.error();
    v.Text = std::move(*raw);
  } else if constexpr (std::is_same_v<M, TextMap>) {
    v = TextMap{};
    if (Error err = expectDelim(r, '{')) return err;
    while (moreJSON(r)) {
      auto k = readKey(r);
      if (!k) return k.error();
      auto s = readString(r);
      if (!s) return s.error();
      v[std::move(*k)] = std::move(*s);
    }
    return expectDelim(r, '}');
  } else if constexpr (std::is_same_v<M, types::Any>) {
    auto raw = readRaw(r);
    if (!raw) return raw.error();
    auto a = decodeOpenValue(*raw);
    if (!a) return a.error();
    v = std::move(*a);
  } else if constexpr (std::is_same_v<M, JSONValue>) {
    auto raw = readRaw(r);
    if (!raw) return raw.error();
    auto a = decodeJSONValueText(*raw);
    if (!a) return a.error();
    v.Value = std::move(*a);
  } else if constexpr (IsVector<M>::value) {
    if (Error err = expectDelim(r, '[')) return err;
    v.clear();
    while (moreJSON(r)) {
      typename IsVector<M>::Elem e{};
      if (Error err = readJSONValue(r, e)) return err;
      v.push_back(std::move(e));
    }
    return expectDelim(r, ']');
  } else if constexpr (record::CanonicalCBORRecord<M>) {
    auto raw = readRaw(r);
    if (!raw) return raw.error();
    return record::UnmarshalJSON(*raw, v);
  } else if constexpr (IsOptional<M>::value || IsShared<M>::value) {
    using E = std::remove_cvref_t<decltype(*v)>;
    E fresh{};
    if (Error err = readJSONValue(r, fresh)) return err;
    if constexpr (IsOptional<M>::value) v = std::move(fresh);
    else v = std::make_shared<E>(std::move(fresh));
  } else if constexpr (IsOrderedMap<M>::value) {
    if (Error err = expectDelim(r, '{')) return err;
    M m;
    while (moreJSON(r)) {
      auto k = readKey(r);
      if (!k) return k.error();
      if (m.Has(*k)) return duplicateKey(*k);
      typename IsOrderedMap<M>::Elem e{};
      if (Error err = readJSONValue(r, e)) return err;
      m.Set(std::move(*k), std::move(e));
    }
    if (Error err = expectDelim(r, '}')) return err;
    v = std::move(m);
  } else {
    // A record held by value is read again in place: keys only an earlier occurrence carried stay.
    auto raw = readRaw(r);
    if (!raw) return raw.error();
    return UnmarshalJSON(*raw, v);
  }
  return nullptr;
}

template <Record T>
Error appendJSONRecord(std::string& out, const T& v) {
  out.push_back('{');
  bool first = true;
  Error err;
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    const auto& value = v.*f.Ptr;
    if constexpr (f.OmitEmpty()) {
      if (isEmpty(value)) return true;
    }
    if (!first) out.push_back(',');
    first = false;
    writeJSONString(out, f.Key);
    out.push_back(':');
    if constexpr (f.EmbeddedJSON) {
      err = record::AppendJSON(out, value);
    } else {
      err = appendJSONValue(out, value);
    }
    return !err;
  });
  if (err) return err;
  out.push_back('}');
  return nullptr;
}

// ---- CBOR ----

template <class M>
Error appendCBORValue(Bytes& buf, const M& v) {
  if constexpr (std::is_same_v<M, std::string>) {
    appendCBORText(buf, v);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    appendCBORBytes(buf, v);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    appendCBORInt(buf, v);
  } else if constexpr (std::is_same_v<M, double>) {
    appendCBORFloat(buf, v);
  } else if constexpr (std::is_same_v<M, bool>) {
    appendCBORBool(buf, v);
  } else if constexpr (std::is_same_v<M, RawJSON>) {
    appendCBORBytes(buf, bytesOf(v.Text));
  } else if constexpr (std::is_same_v<M, TextMap>) {
    std::vector<const TextMap::value_type*> entries;
    entries.reserve(v.size());
    for (const auto& e : v) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return cborLessKey(a->first, b->first); });
    appendCBORHead(buf, kMajorMap, entries.size());
    for (const auto* e : entries) {
      appendCBORText(buf, e->first);
      appendCBORText(buf, e->second);
    }
  } else if constexpr (std::is_same_v<M, types::Any> || std::is_same_v<M, JSONValue>) {
    std::string text;
    if constexpr (std::is_same_v<M, JSONValue>) {
      if (Error err = types::encodeJSONValue(text, v.Value)) return err;
    } else {
      if (Error err = types::encodeJSONValue(text, v)) return err;
    }
    appendCBORBytes(buf, bytesOf(text));
  } else if constexpr (IsVector<M>::value) {
    appendCBORHead(buf, kMajorArray, v.size());
    for (const auto& e : v) {
      if (Error err = appendCBORValue(buf, e)) return err;
    }
  } else if constexpr (IsOptional<M>::value || IsShared<M>::value) {
    return appendCBORRecord(buf, *v);
  } else if constexpr (IsOrderedMap<M>::value) {
    appendCBORHead(buf, kMajorArray, v.Len());
    for (const auto& k : v.KeyList()) {
      appendCBORHead(buf, kMajorArray, 2);
      appendCBORText(buf, k);
      if (Error err = appendCBORValue(buf, *v.Find(k))) return err;
    }
  } else {
    return appendCBORRecord(buf, v);
  }
  return nullptr;
}

// Room to reserve for n announced members: never more than the input left can hold.
inline std::size_t reserveFor(const cborDec& d, uint64_t n) {
  return static_cast<std::size_t>(std::min<uint64_t>(n, d.Remaining()));
}

template <class M>
Error readCBORValue(cborDec& d, M& v) {
  if constexpr (std::is_same_v<M, std::string>) {
    auto s = d.readTextString();
    if (!s) return s.error();
    v = std::move(*s);
  } else if constexpr (std::is_same_v<M, Bytes>) {
    auto b = d.readByteString();
    if (!b) return b.error();
    v = std::move(*b);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    auto n = d.readInt();
    if (!n) return n.error();
    v = *n;
  } else if constexpr (std::is_same_v<M, double>) {
    auto f = d.readFloat();
    if (!f) return f.error();
    v = *f;
  } else if constexpr (std::is_same_v<M, bool>) {
    auto b = d.readBool();
    if (!b) return b.error();
    v = *b;
  } else if constexpr (std::is_same_v<M, RawJSON>) {
    auto b = d.readByteStringView();
    if (!b) return b.error();
    v.Text.assign(b->begin(), b->end());
  } else if constexpr (std::is_same_v<M, TextMap>) {
    auto n = d.readMapHeader();
    if (!n) return n.error();
    TextMap m;
    for (uint64_t i = 0; i < *n; ++i) {
      auto k = d.readTextString();
      if (!k) return k.error();
      auto s = d.readTextString();
      if (!s) return s.error();
      m[std::move(*k)] = std::move(*s);
    }
    v = std::move(m);
  } else if constexpr (std::is_same_v<M, types::Any>) {
    auto b = d.readByteStringView();
    if (!b) return b.error();
    auto a = decodeOpenValue(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    if (!a) return a.error();
    v = std::move(*a);
  } else if constexpr (std::is_same_v<M, JSONValue>) {
    auto b = d.readByteStringView();
    if (!b) return b.error();
    auto a = decodeJSONValueText(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    if (!a) return a.error();
    v.Value = std::move(*a);
  } else if constexpr (IsVector<M>::value) {
    auto n = d.readArrayHeader();
    if (!n) return n.error();
    M list;
    list.reserve(reserveFor(d, *n));
    for (uint64_t i = 0; i < *n; ++i) {
      typename IsVector<M>::Elem e{};
      if (Error err = readCBORValue(d, e)) return err;
      list.push_back(std::move(e));
    }
    v = std::move(list);
  } else if constexpr (IsOptional<M>::value) {
    typename IsOptional<M>::Elem fresh{};
    if (Error err = decodeCBOR(d, fresh)) return err;
    v = std::move(fresh);
  } else if constexpr (IsShared<M>::value) {
    auto fresh = std::make_shared<typename IsShared<M>::Elem>();
    if (Error err = decodeCBOR(d, *fresh)) return err;
    v = std::move(fresh);
  } else if constexpr (IsOrderedMap<M>::value) {
    auto n = d.readArrayHeader();
    if (!n) return n.error();
    M m;
    for (uint64_t i = 0; i < *n; ++i) {
      auto size = d.readArrayHeader();
      if (!size) return size.error();
      if (*size != 2) return entrySize(*size);
      auto k = d.readTextString();
      if (!k) return k.error();
      if (m.Has(*k)) return duplicateKey(*k);
      typename IsOrderedMap<M>::Elem e{};
      if (Error err = readCBORValue(d, e)) return err;
      m.Set(std::move(*k), std::move(e));
    }
    v = std::move(m);
  } else {
    return decodeCBOR(d, v);
  }
  return nullptr;
}

template <CBORRecord T>
Error appendCBORRecord(Bytes& buf, const T& v) {
  using L = Layout<T>;
  uint64_t count = 0;
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    if constexpr (f.Excluded) return true;
    if constexpr (f.OmitEmpty()) {
      if (isEmpty(v.*f.Ptr)) return true;
    }
    ++count;
    return true;
  });
  appendCBORHead(buf, kMajorMap, count);
  Error err;
  forEachIndex(std::make_index_sequence<L::order.size()>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, L::order[decltype(ic)::value]>();
    const auto& value = v.*f.Ptr;
    if constexpr (f.OmitEmpty()) {
      if (isEmpty(value)) return true;
    }
    appendCBORText(buf, f.Key);
    if constexpr (f.EmbeddedJSON) {
      err = appendEmbeddedJSON(buf, value);
    } else {
      err = appendCBORValue(buf, value);
    }
    return !err;
  });
  return err;
}

// Reads the value of one member into the field with that key (exact, bytewise comparison), or
// steps over it when the record declares no such key.
template <CBORRecord T, class Read, class Skip>
Error readMember(T& v, std::string_view key, Read&& read, Skip&& skip) {
  bool matched = false;
  Error err;
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    if constexpr (f.Excluded) return true;
    if (f.Key != key) return true;
    matched = true;
    err = read(std::bool_constant<f.EmbeddedJSON>{}, v.*f.Ptr);
    return false;
  });
  if (!matched) return skip();
  return err;
}

}  // namespace detail

// The records' JSON side as the record layer's codecs see it, so that a plug-in record inside a
// record of the other convention is still written and read in its own form.
struct Convention {
  template <class T>
  static Error AppendJSON(std::string& out, const T& v) {
    return detail::appendJSONRecord(out, v);
  }
  template <class T>
  static Error UnmarshalJSON(std::string_view data, T& v) {
    return abi::UnmarshalJSON(data, v);
  }
};

template <Record T>
Result<std::string> MarshalJSON(const T& v) {
  std::string out;
  if (Error err = detail::appendJSONRecord(out, v)) return std::unexpected(err);
  return out;
}

template <Record T>
Error UnmarshalJSON(std::string_view data, T& v) {
  (void)detail::Layout<T>{};
  json::Reader r = newJSONReader(data);
  if (Error err = expectDelim(r, '{')) return err;
  while (moreJSON(r)) {
    auto key = readKey(r);
    if (!key) return key.error();
    Error err = detail::readMember(v, *key,
                                   [&](auto embedded, auto& member) {
                                     if constexpr (decltype(embedded)::value) {
                                       return detail::readEmbeddedJSONText(r, member);
                                     } else {
                                       return detail::readJSONValue(r, member);
                                     }
                                   },
                                   [&]() -> Error {
                                     if (auto raw = readRaw(r); !raw) return raw.error();
                                     return nullptr;
                                   });
    if (err) return err;
  }
  // Whatever follows the closing brace is not examined.
  return expectDelim(r, '}');
}

template <Record T>
Error UnmarshalJSONStrict(std::string_view data, T& v) {
  if (Error err = refuseUndeclaredJSONKeys(data, detail::Layout<T>::keys)) return err;
  return UnmarshalJSON(data, v);
}

template <CBORRecord T>
Result<Bytes> EncodeCBOR(const T& v) {
  Bytes buf;
  if (Error err = detail::appendCBORRecord(buf, v)) return std::unexpected(err);
  return buf;
}

template <CBORRecord T>
Error appendCBOR(Bytes& buf, const T& v) {
  const std::size_t mark = buf.size();
  if (Error err = detail::appendCBORRecord(buf, v)) {
    buf.resize(mark);
    return err;
  }
  return nullptr;
}

template <CBORRecord T>
Error decodeCBOR(cborDec& d, T& v) {
  (void)detail::Layout<T>{};
  if (Error err = d.enterRecord()) return err;
  struct Leave {
    cborDec& d;
    ~Leave() { d.leaveRecord(); }
  } leave{d};
  auto n = d.readMapHeader();
  if (!n) return n.error();
  for (uint64_t i = 0; i < *n; ++i) {
    auto key = d.readTextStringView();
    if (!key) return key.error();
    Error err = detail::readMember(
        v, *key,
        [&](auto embedded, auto& member) {
          if constexpr (decltype(embedded)::value) {
            return detail::readEmbeddedJSON(d, member);
          } else {
            return detail::readCBORValue(d, member);
          }
        },
        [&] { return d.skip(); });
    if (err) return err;
  }
  // Bytes after the record are the caller's.
  return nullptr;
}

template <CBORRecord T>
Error DecodeCBOR(std::span<const uint8_t> data, T& v) {
  cborDec d(data);
  return decodeCBOR(d, v);
}

template <CBORRecord T>
Error DecodeCBORStrict(std::span<const uint8_t> data, T& v) {
  if (Error err = refuseUndeclaredCBORKeys(data, detail::Layout<T>::keys)) return err;
  cborDec d(data);
  return decodeCBOR(d, v);
}

}  // namespace vorlane::abi
