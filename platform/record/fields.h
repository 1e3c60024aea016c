#pragma once

// One declarative field list per record type; every codec (JSON here, YAML and the plug-in
// records' CBOR and strict JSON elsewhere) is derived from it, so no record has a hand-written
// codec body:
//
//   template <> struct record::Fields<VersionPin> {
//     static constexpr auto list = record::fields(
//         record::field("name", &VersionPin::Name),
//         record::field("version", &VersionPin::Version),
//         record::field("tags", &VersionPin::Tags, record::omitempty));
//   };
//
// A field knows its member, its key (JSON and CBOR share it), its YAML key (the same unless
// given), its presence (written always, or left out when empty) and whether codecs skip it.
// Its value kind follows from the member's type; a field may name a codec of its own.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace vorlane::record {

// Specialised for each record type, with `static constexpr auto list = fields(...)`. A record of
// another convention (the plug-in records) also declares `using Convention = C;`: the codecs here
// then hand its JSON to C, wherever the record appears.
template <class T>
struct Fields;

template <class T>
concept Record = requires { Fields<T>::list; };

// The marker of a record that keeps this layer's JSON and YAML convention and also takes the
// canonical CBOR operations derived from the same list (by `pkg/abi`):
//
//   template <> struct record::Fields<IRNode> {
//     using CBOR = record::CanonicalCBOR;
//     static constexpr auto list = fields(...);
//   };
struct CanonicalCBOR {};

template <class T>
concept CanonicalCBORRecord =
    Record<T> && requires { typename Fields<T>::CBOR; } && std::is_same_v<typename Fields<T>::CBOR, CanonicalCBOR>;

// Field options.
struct OmitEmptyOption {};
// Left out of the output when its value is empty (false, zero, "", no items, absent).
inline constexpr OmitEmptyOption omitempty{};
struct AlwaysOption {};
// Written even when empty, by every convention (the plug-in records' "required").
inline constexpr AlwaysOption always{};
struct ExcludedOption {};
// Declared for completeness but neither written nor read by any codec.
inline constexpr ExcludedOption excluded{};
struct YAMLKeyOption {
  std::string_view key;
};
// A YAML key that differs from the JSON key.
constexpr YAMLKeyOption yamlKey(std::string_view key) { return YAMLKeyOption{key}; }
// A codec of the field's own: a type C with static
//   Result<std::string> MarshalJSON(const M&);  Error UnmarshalJSON(std::string_view, M&);
// and optionally `static bool IsEmpty(const M&)`.
struct EmbeddedJSONOption {};
// In CBOR the field travels as a byte string holding the JSON text this layer writes for it, and
// is read back through the field's own JSON reader.
inline constexpr EmbeddedJSONOption embeddedJSON{};
template <class C>
struct CodecOption {
  using type = C;
};
template <class C>
inline constexpr CodecOption<C> codec{};

enum class Presence : unsigned char {
  kDefault,    // the convention decides: Go's JSON convention writes it always
  kOmitEmpty,  // left out when empty
  kAlways,     // written always, whatever the convention
};

// One field. OwnCodec is void unless the field names a codec.
template <class T, class M, class C>
struct Field {
  using RecordType = T;
  using MemberType = M;
  using OwnCodec = C;

  std::string_view Key;
  std::string_view YAMLKey;
  M T::* Ptr = nullptr;
  Presence presence = Presence::kDefault;
  bool Excluded = false;
  bool EmbeddedJSON = false;

  constexpr const M& Get(const T& r) const { return r.*Ptr; }
  constexpr M& Get(T& r) const { return r.*Ptr; }
  constexpr bool OmitEmpty() const { return presence == Presence::kOmitEmpty; }
};

namespace detail {

template <class... O>
struct FindCodec {
  using type = void;
};
template <class C, class... R>
struct FindCodec<CodecOption<C>, R...> {
  using type = C;
};
template <class F, class... R>
struct FindCodec<F, R...> : FindCodec<R...> {};

template <class F>
constexpr void applyOption(F& f, OmitEmptyOption) {
  f.presence = Presence::kOmitEmpty;
}
template <class F>
constexpr void applyOption(F& f, AlwaysOption) {
  f.presence = Presence::kAlways;
}
template <class F>
constexpr void applyOption(F& f, ExcludedOption) {
  f.Excluded = true;
}
template <class F>
constexpr void applyOption(F& f, YAMLKeyOption o) {
  f.YAMLKey = o.key;
}
template <class F>
constexpr void applyOption(F& f, EmbeddedJSONOption) {
  f.EmbeddedJSON = true;
}
template <class F, class C>
constexpr void applyOption(F&, CodecOption<C>) {}

template <class O, class... All>
constexpr bool kHas = (std::is_same_v<O, All> || ...);

}  // namespace detail

template <class T, class M, class... O>
constexpr auto field(std::string_view key, M T::* member, O... options) {
  static_assert(!(detail::kHas<OmitEmptyOption, O...> && detail::kHas<AlwaysOption, O...>),
                "a field is either omitempty or always");
  Field<T, M, typename detail::FindCodec<O...>::type> f;
  f.Key = key;
  f.YAMLKey = key;
  f.Ptr = member;
  (detail::applyOption(f, options), ...);
  return f;
}

template <class... F>
constexpr auto fields(F... f) {
  return std::tuple<F...>{f...};
}

// Calls fn(field) for each declared field of T, in declared order.
template <Record T, class Fn>
constexpr void ForEachField(Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, Fields<T>::list);
}

template <Record T>
constexpr std::size_t FieldCount() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Fields<T>::list)>>;
}

}  // namespace vorlane::record
