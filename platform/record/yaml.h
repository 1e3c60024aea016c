#pragma once

// The YAML codec of records, derived from their field lists, in gopkg.in/yaml.v3's convention.
//
// Reading (DecodeYAML, UnmarshalYAML) works on a node tree: a document is stepped into, an alias
// is followed (an alias inside its own anchor is refused), a null node leaves the value as it was
// (it clears lists, maps and optionals) and never reaches a type's own decoder. Record fields
// match their YAML key exactly; undeclared keys are ignored; "<<" merges the mapping it names
// (keys written in place win). A key written twice in one mapping, or a field reached twice, is
// refused. A float read into an integer is truncated toward zero. Mismatches do not stop the
// reading: each one is noted and the value left as it was, and they come back together as a
// YAMLTypeError. Reading into an existing value replaces what the document writes: a record's
// fields and a map's keys one by one, lists whole.
//
// Writing (EncodeYAML to a node tree, MarshalYAML to text) puts fields in declared order, leaves
// out empty omitempty fields (a record is empty when all its fields are), writes maps with their
// keys in yaml.v3's order (yaml/keyorder.h: runs of digits by value), quotes text whose plain form would read back as something else (keys included), uses a
// literal block for text of several lines and "{}" for an empty map.
//
// Member types: bool, integers, float, double, std::string, Bytes (a list of numbers, as the
// reference does with byte slices), std::vector, std::map and std::unordered_map with text keys,
// std::optional and std::shared_ptr (null is their absent state), yaml::Node (kept as written),
// records, and types with their own YAML codec:
//   Error UnmarshalYAML(const yaml::Node&);          // never called for a null node
//   Result<yaml::NodePtr> MarshalYAML() const;
// A type whose decoder reads further nodes itself can take part in the reading it is called from
// (its alias budget and counts) instead of starting a fresh one:
//   Error UnmarshalYAMLIn(const yaml::Node&, Custom::YAMLState&);  // preferred when present
// (custom.h: the protocol such a decoder follows, and the node builders of own encoders)
// A field codec (fields.h `codec<C>`) takes part when C has
//   static Error UnmarshalYAML(const yaml::Node&, M&);  static Result<yaml::NodePtr> MarshalYAML(const M&);
// An own decoder that returns a YAMLTypeError has its lines joined to the caller's; any other
// error it returns ends the reading and comes back unchanged.
//
// Aliases are expanded, so the reading bounds what they add: the share of decode steps taken
// inside aliases (the reference's rule against alias bombs) and the bytes of the scalars reached
// through them (kMaxAliasedBytes), so one big scalar named by many aliases cannot multiply.
//
// The YAML key of a field is its declared one; a record whose reference form declares no YAML
// names gives each field `yamlKey` with its member name in lower case.

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/types.h"
#include "platform/record/fields.h"
#include "platform/record/json.h"
#include "platform/yaml/encode.h"
#include "platform/yaml/keyorder.h"
#include "platform/yaml/node.h"
#include "platform/yaml/parse.h"
#include "platform/yaml/resolve.h"

namespace vorlane::record {

// The reference's type-mismatch error: one line per problem, in document order, each one of
//   "line N: cannot unmarshal !!tag `text` into TYPE"   (text cut to 7 bytes and "..." past 10)
//   "line N: mapping key \"k\" already defined at line M"
//   "line N: field k already set in type TYPE"
// TYPE in Go's notation (int, []string, map[string]int, *record.Port).
class YAMLTypeError final : public ErrorNode {
 public:
  explicit YAMLTypeError(std::vector<std::string> errors) : Errors(std::move(errors)) {}
  std::string Text() const override;
  std::vector<std::string> Errors;
};

// The most bytes of scalar text one reading may copy out of anchors through aliases.
inline constexpr uint64_t kMaxAliasedBytes = uint64_t(64) << 20;

namespace detail {

struct YAMLDecodeState;

template <class T>
concept OwnYAMLUnmarshalIn = requires(T& v, const yaml::Node& n, YAMLDecodeState& s) {
  { v.UnmarshalYAMLIn(n, s) } -> std::same_as<Error>;
};
template <class T>
concept OwnYAMLUnmarshal = requires(T& v, const yaml::Node& n) {
  { v.UnmarshalYAML(n) } -> std::same_as<Error>;
};
template <class T>
concept OwnYAMLMarshal = requires(const T& v) {
  { v.MarshalYAML() } -> std::same_as<Result<yaml::NodePtr>>;
};
template <class C, class M>
concept CodecYAMLUnmarshal = requires(const yaml::Node& n, M& m) {
  { C::UnmarshalYAML(n, m) } -> std::same_as<Error>;
};
template <class C, class M>
concept CodecYAMLMarshal = requires(const M& m) {
  { C::MarshalYAML(m) } -> std::same_as<Result<yaml::NodePtr>>;
};

// A field's member seen through its codec: behaves as a type with its own YAML codec.
template <class C, class M>
struct CodecRef {
  M* m;
  Error UnmarshalYAML(const yaml::Node& n) { return C::UnmarshalYAML(n, *m); }
};

// Type names in Go's notation, as the reference's messages give them.
template <class T>
std::string_view yamlTypeName();

template <class T>
std::string buildYAMLTypeName() {
  if constexpr (std::is_same_v<T, Bytes>) return "[]uint8";
  else if constexpr (IsOpt<T>::value) return "*" + std::string(yamlTypeName<typename IsOpt<T>::Elem>());
  else if constexpr (IsShared<T>::value) return "*" + std::string(yamlTypeName<typename IsShared<T>::Elem>());
  else if constexpr (IsVec<T>::value) return "[]" + std::string(yamlTypeName<typename IsVec<T>::Elem>());
  else if constexpr (IsStrMap<T>::value) return "map[string]" + std::string(yamlTypeName<typename IsStrMap<T>::Elem>());
  else if constexpr (std::is_same_v<T, yaml::Node>) return "yaml.Node";
  else return std::string(fmt::detail::TypeNameOf<T>());
}

template <class T>
std::string_view yamlTypeName() {
  static const std::string name = buildYAMLTypeName<T>();
  return name;
}

struct YAMLDecodeState {
  std::vector<std::string> terrors;
  Error fatal;  // ends the reading
  std::set<const yaml::Node*> aliases;  // aliases being followed
  // Keys already given by the mapping being merged into (nullptr when no merge is going on),
  // each as its kind and text.
  std::set<std::string>* mergedFields = nullptr;
  int decodeCount = 0, aliasCount = 0, aliasDepth = 0;
  uint64_t aliasedBytes = 0;  // scalar bytes read inside aliases

  bool fail(Error err) {
    if (!fatal) fatal = std::move(err);
    return false;
  }
};

void yamlTypeMismatch(YAMLDecodeState& s, const yaml::Node& n, std::string_view tag, std::string_view type);
// Notes the keys written twice in a mapping; true when there are any.
bool yamlDuplicateKeys(YAMLDecodeState& s, const yaml::Node& n);
bool yamlIsMerge(const yaml::Node& n);
// Counts a decode step; false (and the error noted) when aliases have been expanded too much.
bool yamlCountStep(YAMLDecodeState& s);
// Counts a decode step of n, charging a scalar's bytes to the alias budget when it is reached
// through an alias; false (and the error noted) when a budget is spent.
bool yamlCountNode(YAMLDecodeState& s, const yaml::Node& n);
// The key's identity as the reference's untyped reading would give it ("s:text", "i:5", ...);
// nothing for a key that has none (a collection).
std::optional<std::string> yamlKeyIdentity(YAMLDecodeState& s, const yaml::Node& n);
void yamlMergeKeysOf(YAMLDecodeState& s, const yaml::Node& parent, std::set<std::string>& into);
bool yamlCheckMergeValue(YAMLDecodeState& s, const yaml::Node& merge);

// A scalar's resolution as the decoder sees it: the tag and value, !!binary already decoded.
struct YAMLScalar {
  std::string tag;
  yaml::ScalarValue value;
};
std::optional<YAMLScalar> yamlResolveScalar(YAMLDecodeState& s, const yaml::Node& n);

// The conversions of Go on amd64, for floats stored into integers.
int64_t yamlFloatToInt(double f);
uint64_t yamlFloatToUint(double f);
float yamlNarrow(double f);

template <class T>
bool yamlUnmarshal(YAMLDecodeState& s, const yaml::Node& n, T& out);

template <class T>
bool yamlNull(T& out) {
  if constexpr (IsVec<T>::value || IsStrMap<T>::value || IsOpt<T>::value || IsShared<T>::value) {
    out = T{};
    return true;
  } else {
    return false;
  }
}

template <class T>
bool yamlScalar(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  std::optional<YAMLScalar> r = yamlResolveScalar(s, n);
  if (!r) return false;
  if (std::holds_alternative<std::monostate>(r->value)) return yamlNull(out);
  const auto* i = std::get_if<int64_t>(&r->value);
  const auto* u = std::get_if<uint64_t>(&r->value);
  const auto* f = std::get_if<double>(&r->value);
  if constexpr (std::is_same_v<T, std::string>) {
    if (r->tag == yaml::kBinaryTag) {
      out = std::get<std::string>(r->value);
    } else {
      out = n.value;
    }
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (const auto* b = std::get_if<bool>(&r->value)) {
      out = *b;
      return true;
    }
    if (const auto* t = std::get_if<std::string>(&r->value)) {
      for (std::string_view w : {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
        if (*t == w) return out = true, true;
      }
      for (std::string_view w : {"n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
        if (*t == w) return out = false, true;
      }
    }
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    using L = std::numeric_limits<T>;
    auto fits = [](int64_t v) { return v >= L::min() && v <= L::max(); };
    std::optional<int64_t> v;
    if (i) v = *i;
    if (u && *u <= uint64_t(std::numeric_limits<int64_t>::max())) v = int64_t(*u);
    if (f && *f <= 9223372036854775807.0) v = yamlFloatToInt(*f);
    if (v && fits(*v)) {
      out = static_cast<T>(*v);
      return true;
    }
  } else if constexpr (std::is_integral_v<T>) {
    std::optional<uint64_t> v;
    if (i && *i >= 0) v = uint64_t(*i);
    if (u) v = *u;
    if (f && *f <= 18446744073709551615.0) v = yamlFloatToUint(*f);
    if (v && *v <= std::numeric_limits<T>::max()) {
      out = static_cast<T>(*v);
      return true;
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    std::optional<double> v;
    if (i) v = double(*i);
    if (u) v = double(*u);
    if (f) v = *f;
    if (v) {
      if constexpr (sizeof(T) == 4) {
        out = yamlNarrow(*v);
      } else {
        out = static_cast<T>(*v);
      }
      return true;
    }
  }
  yamlTypeMismatch(s, n, r->tag, yamlTypeName<T>());
  return false;
}

template <class T>
bool yamlSequence(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  if constexpr (IsVec<T>::value) {
    using E = typename IsVec<T>::Elem;
    out.assign(n.content.size(), E{});
    size_t j = 0;
    for (const auto& child : n.content) {
      E e{};
      bool good = yamlUnmarshal(s, *child, e);
      if (s.fatal) return false;
      if (good) out[j++] = std::move(e);
    }
    out.resize(j);
    return true;
  } else {
    yamlTypeMismatch(s, n, yaml::kSeqTag, yamlTypeName<T>());
    return false;
  }
}

template <class T>
void yamlMerge(YAMLDecodeState& s, const yaml::Node& parent, const yaml::Node& merge, T& out) {
  std::set<std::string>* outer = s.mergedFields;
  std::set<std::string> fresh;
  if (outer == nullptr) {
    yamlMergeKeysOf(s, parent, fresh);
    if (s.fatal) return;
    s.mergedFields = &fresh;
  }
  if (yamlCheckMergeValue(s, merge)) {
    if (merge.kind == yaml::Kind::kSequence) {
      for (const auto& item : merge.content) {
        yamlUnmarshal(s, *item, out);
        if (s.fatal) break;
      }
    } else {
      yamlUnmarshal(s, merge, out);
    }
  }
  s.mergedFields = outer;
}

// Whether the key, already decoded, was given before by a mapping being merged into.
inline bool yamlMergedBefore(std::set<std::string>* merged, const std::string& key) {
  if (merged == nullptr) return false;
  return !merged->insert("s:" + key).second;
}

template <class F, class R>
bool yamlField(YAMLDecodeState& s, const yaml::Node& n, const F& f, R& rec) {
  using C = typename F::OwnCodec;
  using M = typename F::MemberType;
  if constexpr (!std::is_void_v<C> && CodecYAMLUnmarshal<C, M>) {
    CodecRef<C, M> ref{&f.Get(rec)};
    return yamlUnmarshal(s, n, ref);
  } else {
    return yamlUnmarshal(s, n, f.Get(rec));
  }
}

template <Record T>
bool yamlRecord(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  std::set<std::string>* merged = std::exchange(s.mergedFields, nullptr);
  const yaml::Node* mergeNode = nullptr;
  bool done[FieldCount<T>() + 1] = {};
  std::string name;
  for (size_t i = 0; i + 1 < n.content.size() && !s.fatal; i += 2) {
    const yaml::Node& key = *n.content[i];
    if (yamlIsMerge(key)) {
      mergeNode = n.content[i + 1].get();
      continue;
    }
    if (!yamlUnmarshal(s, key, name)) continue;
    if (yamlMergedBefore(merged, name)) continue;
    size_t index = 0;
    bool found = false;
    ForEachField<T>([&](const auto& f) {
      if (found || f.Excluded || f.YAMLKey != name) {
        ++index;
        return;
      }
      found = true;
      if (done[index]) {
        s.terrors.push_back(Sprintf("line %d: field %s already set in type %s", key.line, name, yamlTypeName<T>()));
        return;
      }
      done[index] = true;
      yamlField(s, *n.content[i + 1], f, out);
    });
  }
  s.mergedFields = merged;
  if (mergeNode != nullptr && !s.fatal) yamlMerge(s, n, *mergeNode, out);
  return true;
}

template <class T>
bool yamlMap(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  using E = typename IsStrMap<T>::Elem;
  std::set<std::string>* merged = std::exchange(s.mergedFields, nullptr);
  const yaml::Node* mergeNode = nullptr;
  const bool wasEmpty = out.empty();
  for (size_t i = 0; i + 1 < n.content.size() && !s.fatal; i += 2) {
    const yaml::Node& key = *n.content[i];
    if (yamlIsMerge(key)) {
      mergeNode = n.content[i + 1].get();
      continue;
    }
    std::string k;
    if (!yamlUnmarshal(s, key, k)) continue;
    if (yamlMergedBefore(merged, k)) continue;
    const yaml::Node& value = *n.content[i + 1];
    E e{};
    bool good = yamlUnmarshal(s, value, e);
    if (s.fatal) break;
    if (good || (value.ShortTag() == yaml::kNullTag && (wasEmpty || !out.contains(k)))) {
      out.insert_or_assign(std::move(k), std::move(e));
    }
  }
  s.mergedFields = merged;
  if (mergeNode != nullptr && !s.fatal) yamlMerge(s, n, *mergeNode, out);
  return true;
}

template <class T>
bool yamlMapping(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  if (yamlDuplicateKeys(s, n)) return false;
  if constexpr (Record<T>) {
    return yamlRecord(s, n, out);
  } else if constexpr (IsStrMap<T>::value) {
    return yamlMap(s, n, out);
  } else {
    yamlTypeMismatch(s, n, yaml::kMapTag, yamlTypeName<T>());
    return false;
  }
}

// Decodes n by its kind into out, pointers already followed.
template <class T>
bool yamlByKind(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  switch (n.kind) {
    case yaml::Kind::kScalar: return yamlScalar(s, n, out);
    case yaml::Kind::kMapping: return yamlMapping(s, n, out);
    case yaml::Kind::kSequence: return yamlSequence(s, n, out);
    case yaml::Kind::kZero:
      if (n.IsZero()) return yamlNull(out);
      break;
    default: break;
  }
  return s.fail(Errorf("yaml: cannot decode node with unknown kind %d", static_cast<uint32_t>(n.kind)));
}

// A node that is not null: optionals are filled and a type's own decoder takes over.
template <class T>
bool yamlPrepared(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  if constexpr (IsOpt<T>::value) {
    if (!out) out.emplace();
    return yamlPrepared(s, n, *out);
  } else if constexpr (IsShared<T>::value) {
    if (!out) out = std::make_shared<typename IsShared<T>::Elem>();
    return yamlPrepared(s, n, *out);
  } else if constexpr (OwnYAMLUnmarshalIn<T>) {
    Error err = out.UnmarshalYAMLIn(n, s);
    if (const auto* te = dynamic_cast<const YAMLTypeError*>(err.Node())) {
      s.terrors.insert(s.terrors.end(), te->Errors.begin(), te->Errors.end());
      return false;
    }
    if (err) {
      // The decoder's own error is the answer, also when it wraps a failure it met in the reading.
      s.fatal = std::move(err);
      return false;
    }
    return true;
  } else if constexpr (OwnYAMLUnmarshal<T>) {
    Error err = out.UnmarshalYAML(n);
    if (const auto* te = dynamic_cast<const YAMLTypeError*>(err.Node())) {
      s.terrors.insert(s.terrors.end(), te->Errors.begin(), te->Errors.end());
      return false;
    }
    if (err) return s.fail(std::move(err));
    return true;
  } else {
    return yamlByKind(s, n, out);
  }
}

template <class T>
bool yamlUnmarshal(YAMLDecodeState& s, const yaml::Node& n, T& out) {
  if (s.fatal || !yamlCountNode(s, n)) return false;
  if constexpr (std::is_same_v<T, yaml::Node>) {
    out = n;
    return true;
  } else {
    if (n.kind == yaml::Kind::kDocument) {
      if (n.content.size() != 1) return false;
      yamlUnmarshal(s, *n.content[0], out);
      return true;
    }
    if (n.kind == yaml::Kind::kAlias) {
      if (s.aliases.contains(&n)) return s.fail(Errorf("yaml: anchor '%s' value contains itself", n.value));
      if (n.alias == nullptr) return s.fail(Errorf("yaml: unknown anchor '%s' referenced", n.value));
      s.aliases.insert(&n);
      ++s.aliasDepth;
      bool good = yamlUnmarshal(s, *n.alias, out);
      --s.aliasDepth;
      s.aliases.erase(&n);
      return good;
    }
    if (n.ShortTag() == yaml::kNullTag) return yamlByKind(s, n, out);
    return yamlPrepared(s, n, out);
  }
}

Error yamlDecodeResult(YAMLDecodeState& s);

// Decodes n into v as part of the reading s: its own fatal error or, as a YAMLTypeError, the
// mismatches it noted (taken out of s).
template <class T>
Error yamlDecodeIn(YAMLDecodeState& s, const yaml::Node& n, T& v) {
  const size_t before = s.terrors.size();
  yamlUnmarshal(s, n, v);
  if (s.fatal) return s.fatal;
  if (s.terrors.size() == before) return nullptr;
  std::vector<std::string> mine(s.terrors.begin() + long(before), s.terrors.end());
  s.terrors.resize(before);
  return Error::Make<YAMLTypeError>(std::move(mine));
}

// ---- writing ----

yaml::NodePtr yamlScalarNode(std::string tag, std::string value, yaml::Style style = yaml::Style::kNone);
yaml::NodePtr yamlTextNode(const std::string& text);
yaml::NodePtr yamlFloatNode(double f, int bitSize);
yaml::NodePtr yamlCollectionNode(yaml::Kind kind);

template <class T>
bool yamlIsZero(const T& v) {
  if constexpr (std::is_same_v<T, yaml::Node>) return v.IsZero();
  else if constexpr (OwnEmpty<T>) return v.IsEmpty();
  else if constexpr (Record<T>) {
    bool zero = true;
    ForEachField<T>([&](const auto& f) { zero = zero && yamlIsZero(f.Get(v)); });
    return zero;
  } else {
    return isEmpty(v);
  }
}

template <class F>
bool yamlFieldEmpty(const F& f, const typename F::RecordType& rec) {
  using C = typename F::OwnCodec;
  if constexpr (!std::is_void_v<C> && requires { C::IsEmpty(f.Get(rec)); }) {
    return C::IsEmpty(f.Get(rec));
  } else {
    return yamlIsZero(f.Get(rec));
  }
}

template <class T>
Result<yaml::NodePtr> yamlEncode(const T& v);

inline Result<yaml::NodePtr> yamlOwnNode(Result<yaml::NodePtr> r) {
  if (!r) return r;
  if (*r == nullptr) return yamlScalarNode(std::string(yaml::kNullTag), "null");
  return r;
}

template <class F, class R>
Result<yaml::NodePtr> yamlEncodeField(const F& f, const R& rec) {
  using C = typename F::OwnCodec;
  using M = typename F::MemberType;
  if constexpr (!std::is_void_v<C> && CodecYAMLMarshal<C, M>) {
    return yamlOwnNode(C::MarshalYAML(f.Get(rec)));
  } else {
    return yamlEncode(f.Get(rec));
  }
}

template <class T>
Result<yaml::NodePtr> yamlEncode(const T& v) {
  if constexpr (std::is_same_v<T, yaml::Node>) {
    return std::make_shared<yaml::Node>(v);
  } else if constexpr (OwnYAMLMarshal<T>) {
    return yamlOwnNode(v.MarshalYAML());
  } else if constexpr (Record<T>) {
    yaml::NodePtr m = yamlCollectionNode(yaml::Kind::kMapping);
    Error err;
    ForEachField<T>([&](const auto& f) {
      if (err || f.Excluded) return;
      if (f.OmitEmpty() && yamlFieldEmpty(f, v)) return;
      auto value = yamlEncodeField(f, v);
      if (!value) {
        err = value.error();
        return;
      }
      m->content.push_back(yamlTextNode(std::string(f.YAMLKey)));
      m->content.push_back(std::move(*value));
    });
    if (err) return std::unexpected(err);
    return m;
  } else if constexpr (std::is_same_v<T, bool>) {
    return yamlScalarNode(std::string(yaml::kBoolTag), v ? "true" : "false");
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return yamlScalarNode(std::string(yaml::kIntTag), std::to_string(int64_t(v)));
  } else if constexpr (std::is_integral_v<T>) {
    return yamlScalarNode(std::string(yaml::kIntTag), std::to_string(uint64_t(v)));
  } else if constexpr (std::is_floating_point_v<T>) {
    return yamlFloatNode(double(v), sizeof(T) == 4 ? 32 : 64);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return yamlTextNode(v);
  } else if constexpr (IsVec<T>::value) {
    yaml::NodePtr seq = yamlCollectionNode(yaml::Kind::kSequence);
    seq->content.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      Result<yaml::NodePtr> item = [&] {
        if constexpr (std::is_same_v<T, std::vector<bool>>) {
          return yamlEncode(static_cast<bool>(v[i]));
        } else {
          return yamlEncode(v[i]);
        }
      }();
      if (!item) return item;
      seq->content.push_back(std::move(*item));
    }
    return seq;
  } else if constexpr (IsStrMap<T>::value) {
    std::vector<const typename T::value_type*> entries;
    entries.reserve(v.size());
    for (const auto& e : v) entries.push_back(&e);
    yaml::SortByKey(entries, [](const auto* e) -> std::string_view { return e->first; });
    yaml::NodePtr m = yamlCollectionNode(yaml::Kind::kMapping);
    m->content.reserve(2 * entries.size());
    for (const auto* e : entries) {
      auto value = yamlEncode(e->second);
      if (!value) return value;
      m->content.push_back(yamlTextNode(e->first));
      m->content.push_back(std::move(*value));
    }
    return m;
  } else if constexpr (IsOpt<T>::value || IsShared<T>::value) {
    if (!v) return yamlScalarNode(std::string(yaml::kNullTag), "null");
    return yamlEncode(*v);
  } else {
    static_assert(kUnsupported<T>, "no YAML form for this member type");
  }
}

}  // namespace detail

// Decodes the node into v, over what v holds. See the top of this file.
template <class T>
Error DecodeYAML(const yaml::Node& node, T& v) {
  detail::YAMLDecodeState s;
  detail::yamlUnmarshal(s, node, v);
  return detail::yamlDecodeResult(s);
}

// Reads the first document of data into v; an input without a document leaves v as it was.
template <class T>
Error UnmarshalYAML(std::string_view data, T& v) {
  auto doc = yaml::Parse(data);
  if (!doc) return doc.error();
  if ((*doc)->kind == yaml::Kind::kZero) return nullptr;
  return DecodeYAML(**doc, v);
}

// The node tree of v, as the reference's encoder would read its own output back: scalars carry
// their resolved tags and the styles they are written in.
template <class T>
Result<yaml::NodePtr> EncodeYAML(const T& v) {
  return detail::yamlEncode(v);
}

// v as a YAML document, indented by the given number of spaces per level.
template <class T>
Result<std::string> MarshalYAML(const T& v, int indent = yaml::kDefaultIndent) {
  auto node = detail::yamlEncode(v);
  if (!node) return std::unexpected(node.error());
  return yaml::Encode(**node, indent);
}

}  // namespace vorlane::record
