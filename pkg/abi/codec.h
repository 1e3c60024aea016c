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
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/types.h"
#include "platform/record/fields.h"

namespace vorlane::abi {

// The text of one JSON value, carried verbatim and never parsed by the records.
struct RawJSON {
  std::string Text;
  bool empty() const { return Text.empty(); }
  friend bool operator==(const RawJSON&, const RawJSON&) = default;
};

// Any map from text to text serves: order is imposed only when writing.
using TextMap = std::map<std::string, std::string>;

struct Convention;

template <class T>
concept Record = record::Record<T> && requires { typename record::Fields<T>::Convention; } &&
                 std::same_as<typename record::Fields<T>::Convention, Convention>;

// The eight operations of every plug-in record.
template <Record T>
Result<std::string> MarshalJSON(const T& v);
template <Record T>
Error UnmarshalJSON(std::string_view data, T& v);
template <Record T>
Error UnmarshalJSONStrict(std::string_view data, T& v);
template <Record T>
Result<Bytes> EncodeCBOR(const T& v);
// Appends v's canonical CBOR; on failure buf is left as it was.
template <Record T>
Error appendCBOR(Bytes& buf, const T& v);
template <Record T>
Error DecodeCBOR(std::span<const uint8_t> data, T& v);
// Reads one record at the reader's position and leaves the reader behind it.
template <Record T>
Error decodeCBOR(cborDec& d, T& v);
template <Record T>
Error DecodeCBORStrict(std::span<const uint8_t> data, T& v);

namespace detail {

template <Record T>
Error appendJSONRecord(std::string& out, const T& v);
template <Record T>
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
struct IsOrderedMap : std::false_type {};
template <class V>
struct IsOrderedMap<types::OrderedMap<V>> : std::true_type {
  using Elem = V;
};

template <class M>
constexpr bool kSupported = [] {
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, Bytes> || std::is_same_v<M, int64_t> ||
                std::is_same_v<M, double> || std::is_same_v<M, bool> || std::is_same_v<M, RawJSON> ||
                std::is_same_v<M, TextMap> || std::is_same_v<M, types::Any> || Record<M>) {
    return true;
  } else if constexpr (IsVector<M>::value) {
    return !std::is_same_v<typename IsVector<M>::Elem, bool> && kSupported<typename IsVector<M>::Elem>;
  } else if constexpr (IsOptional<M>::value) {
    return Record<typename IsOptional<M>::Elem>;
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

template <class T>
constexpr auto declaredKeys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.Key...}; },
                    record::Fields<T>::list);
}

// The field indices in canonical key order.
template <class T>
constexpr auto canonicalOrder() {
  constexpr auto keys = declaredKeys<T>();
  std::array<std::size_t, keys.size()> idx{};
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  for (std::size_t i = 1; i < idx.size(); ++i) {
    for (std::size_t j = i; j > 0 && cborLessKey(keys[idx[j]], keys[idx[j - 1]]); --j) std::swap(idx[j], idx[j - 1]);
  }
  return idx;
}

template <class T>
constexpr bool keysDistinct() {
  constexpr auto keys = declaredKeys<T>();
  constexpr auto order = canonicalOrder<T>();
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (keys[order[i]] == keys[order[i - 1]]) return false;
  }
  return true;
}

// Compile-time checks of one field list.
template <class T>
constexpr bool checkFields() {
  static_assert(keysDistinct<T>(), "a plug-in record declares a key twice");
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    using M = typename std::remove_cvref_t<decltype(f)>::MemberType;
    static_assert(kSupported<M>, "no plug-in record kind for this member type");
    static_assert(std::is_void_v<typename std::remove_cvref_t<decltype(f)>::OwnCodec>,
                  "plug-in record fields have no codecs of their own");
    static_assert(!f.Excluded, "plug-in record fields are all written and read");
    static_assert(!(f.OmitEmpty() && std::is_same_v<M, double>), "a double field is always required");
    static_assert(!(f.OmitEmpty() && Record<M>), "a record held by value is always written");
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
  else if constexpr (IsOrderedMap<M>::value) return v.Len() == 0;
  else if constexpr (std::is_same_v<M, types::Any>) return v.IsAbsent();
  else return v.empty();
}

inline std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Error duplicateKey(std::string_view key);
Error entrySize(uint64_t n);
Result<types::Any> decodeOpenValue(std::string_view text);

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
  } else if constexpr (IsVector<M>::value) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.push_back(',');
      if (Error err = appendJSONValue(out, v[i])) return err;
    }
    out.push_back(']');
  } else if constexpr (IsOptional<M>::value) {
    return appendJSONRecord(out, *v);
  } else if constexpr (IsOrderedMap<M>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& k : v.KeyList()) {
      if (!first) out.push_back(',');
      first = false;
      writeJSONString(out, k);
      out.push_back(':');
      if (Error err = appendJSONValue(out, *v.Find(k))) return err;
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
  } else if constexpr (IsVector<M>::value) {
    if (Error err = expectDelim(r, '[')) return err;
    v.clear();
    while (moreJSON(r)) {
      typename IsVector<M>::Elem e{};
      if (Error err = readJSONValue(r, e)) return err;
      v.push_back(std::move(e));
    }
    return expectDelim(r, ']');
  } else if constexpr (IsOptional<M>::value) {
    auto raw = readRaw(r);
    if (!raw) return raw.error();
    typename IsOptional<M>::Elem fresh{};
    if (Error err = UnmarshalJSON(*raw, fresh)) return err;
    v = std::move(fresh);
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
    err = appendJSONValue(out, value);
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
  } else if constexpr (std::is_same_v<M, types::Any>) {
    std::string text;
    if (Error err = types::encodeJSONValue(text, v)) return err;
    appendCBORBytes(buf, bytesOf(text));
  } else if constexpr (IsVector<M>::value) {
    appendCBORHead(buf, kMajorArray, v.size());
    for (const auto& e : v) {
      if (Error err = appendCBORValue(buf, e)) return err;
    }
  } else if constexpr (IsOptional<M>::value) {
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
    auto b = d.readByteString();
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
    auto b = d.readByteString();
    if (!b) return b.error();
    auto a = decodeOpenValue(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
    if (!a) return a.error();
    v = std::move(*a);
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

template <Record T>
Error appendCBORRecord(Bytes& buf, const T& v) {
  using L = Layout<T>;
  uint64_t count = 0;
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    if constexpr (f.OmitEmpty()) {
      if (isEmpty(v.*f.Ptr)) return true;
    }
    ++count;
    return true;
  });
  appendCBORHead(buf, kMajorMap, count);
  Error err;
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, L::order[decltype(ic)::value]>();
    const auto& value = v.*f.Ptr;
    if constexpr (f.OmitEmpty()) {
      if (isEmpty(value)) return true;
    }
    appendCBORText(buf, f.Key);
    err = appendCBORValue(buf, value);
    return !err;
  });
  return err;
}

// Reads the value of one member into the field with that key (exact, bytewise comparison), or
// steps over it when the record declares no such key.
template <Record T, class Read, class Skip>
Error readMember(T& v, std::string_view key, Read&& read, Skip&& skip) {
  bool matched = false;
  Error err;
  forEachIndex(std::make_index_sequence<kFieldCount<T>>{}, [&](auto ic) {
    constexpr const auto& f = fieldAt<T, decltype(ic)::value>();
    if (f.Key != key) return true;
    matched = true;
    err = read(v.*f.Ptr);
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
    Error err = detail::readMember(v, *key, [&](auto& member) { return detail::readJSONValue(r, member); },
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

template <Record T>
Result<Bytes> EncodeCBOR(const T& v) {
  Bytes buf;
  if (Error err = detail::appendCBORRecord(buf, v)) return std::unexpected(err);
  return buf;
}

template <Record T>
Error appendCBOR(Bytes& buf, const T& v) {
  const std::size_t mark = buf.size();
  if (Error err = detail::appendCBORRecord(buf, v)) {
    buf.resize(mark);
    return err;
  }
  return nullptr;
}

template <Record T>
Error decodeCBOR(cborDec& d, T& v) {
  (void)detail::Layout<T>{};
  auto n = d.readMapHeader();
  if (!n) return n.error();
  for (uint64_t i = 0; i < *n; ++i) {
    auto key = d.readTextString();
    if (!key) return key.error();
    Error err = detail::readMember(v, *key, [&](auto& member) { return detail::readCBORValue(d, member); },
                                   [&] { return d.skip(); });
    if (err) return err;
  }
  // Bytes after the record are the caller's.
  return nullptr;
}

template <Record T>
Error DecodeCBOR(std::span<const uint8_t> data, T& v) {
  cborDec d(data);
  return decodeCBOR(d, v);
}

template <Record T>
Error DecodeCBORStrict(std::span<const uint8_t> data, T& v) {
  if (Error err = refuseUndeclaredCBORKeys(data, detail::Layout<T>::keys)) return err;
  cborDec d(data);
  return decodeCBOR(d, v);
}

}  // namespace vorlane::abi
