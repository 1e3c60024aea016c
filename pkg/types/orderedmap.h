#pragma once

// OrderedMap: the map of every authored and IR mapping. Keys keep the order in which they were
// first set, reading is strict (a key written twice is refused, free-form nesting is bounded) and
// writing puts the keys back in that order.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/untyped.h"
#include "platform/base/error.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/json/errors.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/record/custom.h"
#include "platform/record/json.h"
#include "platform/record/yaml.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// Looks keys up by std::string_view without building a std::string.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Registers the condition the strict readers raise; part of the start-up list.
void Init();

// document-nesting-depth-exceeded (E0192), for tests by identity.
Error ErrOrderedMapDecodeDepthExceeded();

// A lone free-form value written as JSON, as a map writes the values it holds: plain maps with
// their keys in byte order, ordered maps in their order, number texts as written.
Result<std::string> MarshalJSONAny(const Any& v);

// Free-form values below one map are read at most this many levels deep.
inline constexpr int kMaxDecodeDepth = 100;

// The value-kind probes, settled per instantiation at compile time rather than kept in run-time
// tables: how one value of an OrderedMap<V> is read.
namespace detail {
template <class T>
struct isSharedPtr : std::false_type {};
template <class T>
struct isSharedPtr<std::shared_ptr<T>> : std::true_type {
  using Elem = T;
};
template <class V>
constexpr bool ownJSON() {
  if constexpr (isSharedPtr<V>::value) return record::Custom::OwnJSONDecoder<typename isSharedPtr<V>::Elem>;
  else return record::Custom::OwnJSONDecoder<V>;
}
template <class V>
constexpr bool ownYAML() {
  if constexpr (isSharedPtr<V>::value) return record::Custom::OwnYAMLDecoder<typename isSharedPtr<V>::Elem>;
  else return record::Custom::OwnYAMLDecoder<V>;
}
}  // namespace detail

// V is the free-form value: its values are read untyped.
template <class V>
inline constexpr bool vIsInterface = std::is_same_v<V, Any>;
// V, or a reference to V, reads itself from JSON (nested ordered maps, records with own codecs).
// V is a list of untyped values: read and written the plain way, by the untyped field codec, so
// objects inside it become plain maps and numbers doubles.
template <class V>
inline constexpr bool vIsUntypedList = std::is_same_v<V, List>;
template <class V>
inline constexpr bool vImplementsJSONUnmarshaler = !vIsInterface<V> && detail::ownJSON<V>();
// V, or a reference to V, reads itself from a YAML node.
template <class V>
inline constexpr bool vImplementsYAMLUnmarshaler = !vIsInterface<V> && detail::ownYAML<V>();

// The three routes of one value: its own decoder, the untyped reading, the record layer's plain
// decoding by declared field names.
enum class ValueRoute : uint8_t { kOwn, kUntyped, kPlain };
template <class V>
inline constexpr ValueRoute kJSONRoute = vIsInterface<V> ? ValueRoute::kUntyped
                                         : vImplementsJSONUnmarshaler<V> ? ValueRoute::kOwn
                                                                          : ValueRoute::kPlain;
template <class V>
inline constexpr ValueRoute kYAMLRoute = vIsInterface<V> ? ValueRoute::kUntyped
                                         : vImplementsYAMLUnmarshaler<V> ? ValueRoute::kOwn
                                                                          : ValueRoute::kPlain;

namespace detail {
// The message of E0192, on the host and in guests alike.
inline constexpr std::string_view kDepthMessage = "a document nests too many levels deep";
// "%w: it is read at most %d levels deep" around E0192.
Error depthExceeded();
// The untyped routes for the free-form value.
Result<Any> decodeJSONAny(std::string_view raw, int depth);
Error appendJSONAny(std::string& out, const Any& v);
// A scalar, alias or document read untyped by the YAML reader's own rules: what an alias names
// becomes plain maps and lists, with the reader's duplicate-key, merge and alias checks.
// The state is the whole read's, so that aliasing is measured against the whole document.
Result<Any> decodeYAMLAnyPlain(const yaml::Node& n, record::Custom::YAMLState& s);
Result<yaml::NodePtr> encodeYAMLAny(const Any& v);
// "line %d: %s" for a node handed in where a mapping is expected.
Error notAMapping(const yaml::Node& n);
// A key as text, the reader's faults in plain words.
Result<std::string> decodeYAMLKey(const yaml::Node& k, record::Custom::YAMLState& s);
Error describe(const Error& err);
yaml::NodePtr keyNode(const std::string& key);
}  // namespace detail

template <class V>
Result<V> decodeYAMLValueIn(const yaml::Node& n, int depth, record::Custom::YAMLState& s);
template <class V>
Result<V> decodeYAMLValue(const yaml::Node& n, int depth) {
  record::Custom::YAMLState s;
  return decodeYAMLValueIn<V>(n, depth, s);
}

template <class V>
Result<V> decodeJSONValue(std::string_view raw, int depth) {
  if (depth > kMaxDecodeDepth) return std::unexpected(detail::depthExceeded());
  if constexpr (vIsInterface<V>) {
    return detail::decodeJSONAny(raw, depth);
  } else if constexpr (vIsUntypedList<V>) {
    V v{};
    if (Error err = UntypedCodec::UnmarshalJSON(raw, v)) return std::unexpected(err);
    return v;
  } else {
    // Own and plain routes both go through the record layer, which hands a type with its own
    // decoder the raw text (null included) and decodes anything else by its field list. A
    // nested ordered map starts its own depth count again.
    V v{};
    if (Error err = record::UnmarshalJSON(raw, v)) return std::unexpected(err);
    return v;
  }
}

template <class V>
Error encodeJSONValue(std::string& out, const V& v) {
  if constexpr (vIsInterface<V>) {
    return detail::appendJSONAny(out, v);
  } else if constexpr (vIsUntypedList<V>) {
    auto text = UntypedCodec::MarshalJSON(v);
    if (!text) return text.error();
    out += *text;
    return nullptr;
  } else {
    return record::AppendJSON(out, v);
  }
}

inline constexpr std::string_view kNilSetMessage =
    "types.OrderedMap.Set: receiver is nil; construct via NewOrderedMap or use a non-nil struct value";

template <class V>
class OrderedMap {
 public:
  using value_type = V;
  using Table = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

  OrderedMap() = default;

  // A new key goes to the end; an existing key keeps its place and gets the new value.
  void Set(std::string key, V value) {
    auto it = values_.find(key);
    if (it != values_.end()) {
      it->second = std::move(value);
      return;
    }
    keys_.push_back(key);
    values_.emplace(std::move(key), std::move(value));
  }

  // The stored value and true, or V's empty value and false.
  std::pair<V, bool> Get(std::string_view key) const {
    if (const V* v = Find(key)) return {*v, true};
    return {V{}, false};
  }
  // The stored value itself, or nullptr.
  const V* Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }
  V* Find(std::string_view key) {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }
  bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }

  // Removes the key; the other keys keep their relative order. False when it was not there.
  bool Delete(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    values_.erase(it);
    for (auto k = keys_.begin(); k != keys_.end(); ++k) {
      if (*k == key) {
        keys_.erase(k);
        break;
      }
    }
    return true;
  }

  size_t Len() const { return keys_.size(); }
  // A copy: changing it leaves the map alone.
  std::vector<std::string> Keys() const { return keys_; }
  // The key list itself, for walks that do not change the map.
  const std::vector<std::string>& KeyList() const { return keys_; }

  // Visits (key, value) in key order until the visitor answers false. The key count is taken when
  // the walk starts, so keys the visitor appends are not visited; each value is looked up when
  // its key is visited, so a value the visitor replaces ahead is seen new.
  template <class F>
  void All(F&& visit) const {
    const size_t n = keys_.size();
    for (size_t i = 0; i < n && i < keys_.size(); ++i) {
      const std::string key = keys_[i];
      const V* v = Find(key);
      if (v == nullptr) continue;
      if (!visit(key, *v)) return;
    }
  }

  bool IsZero() const { return keys_.empty(); }
  // The record codecs' test for omitting an empty field.
  bool IsEmpty() const { return keys_.empty(); }

  // Strict JSON reading: a key written twice is refused, free-form nesting is bounded, numbers in
  // free-form values keep their text. null empties the map.
  Error UnmarshalJSON(std::string_view text) { return unmarshalJSONWithDepth(text, 0); }
  Error unmarshalJSONWithDepth(std::string_view text, int depth);
  // Compact, keys in order, texts HTML-safe.
  Result<std::string> MarshalJSON() const;

  // Strict YAML reading of a mapping node: keys as text in written order, a key written twice
  // refused, every fault with its line and in plain words, free-form nesting bounded.
  Error UnmarshalYAML(const yaml::Node& n) { return unmarshalYAMLWithDepth(n, 0); }
  Error unmarshalYAMLWithDepth(const yaml::Node& n, int depth) {
    record::Custom::YAMLState s;
    return unmarshalYAMLIn(n, depth, s);
  }
  Error unmarshalYAMLIn(const yaml::Node& n, int depth, record::Custom::YAMLState& s);
  // As a member of a record: part of the record's reading, so aliases count against one budget.
  Error UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s) { return unmarshalYAMLIn(n, 0, s); }
  // A mapping node in key order; the writer quotes keys that would read back as other than text.
  Result<yaml::NodePtr> MarshalYAML() const;

  // Template views: plain maps, which the template engine walks in byte order of the keys. The
  // deep view turns free-form maps and lists at every depth into plain maps and lists.
  std::map<std::string, V> TemplateAlphabeticalMap() const {
    return std::map<std::string, V>(values_.begin(), values_.end());
  }
  std::map<std::string, V> TemplateAlphabeticalMapDeep() const;

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.keys_ != b.keys_) return false;
    for (const auto& k : a.keys_) {
      if (!(*a.Find(k) == *b.Find(k))) return false;
    }
    return true;
  }

 private:
  template <class>
  friend class OrderedMapAccess;

  std::vector<std::string> keys_;  // each key once, in the order first set
  Table values_;                   // exactly the keys of keys_
};

template <class V>
Error OrderedMap<V>::unmarshalJSONWithDepth(std::string_view text, int depth) {
  if (depth > kMaxDecodeDepth) return detail::depthExceeded();
  keys_.clear();
  values_ = Table{};
  if (strings::TrimSpace(text) == "null") return nullptr;
  json::ReaderOptions opts;
  opts.NumbersAsText = true;
  json::Reader r(text, opts);
  auto open = r.Next();
  if (!open) return Errorf("reading the opening of a JSON object: %w", open.error());
  if (open->Kind != json::TokenKind::kBeginObject) return Errorf("expected JSON object, found %v", *open);
  while (r.More()) {
    auto k = r.Next();
    if (!k) return Errorf("reading a JSON key: %w", k.error());
    if (k->Kind != json::TokenKind::kString) return Errorf("expected a JSON key written as text, found %v", *k);
    std::string key(k->Text);
    if (Has(key)) return Errorf("duplicate key %q: a key is written once in an object", key);
    auto raw = r.RawValue();
    if (!raw) return Errorf("reading the JSON value of key %q: %w", key, raw.error());
    auto v = decodeJSONValue<V>(*raw, depth + 1);
    if (!v) return Errorf("under key %q: %w", key, v.error());
    keys_.push_back(key);
    values_.emplace(std::move(key), std::move(*v));
  }
  auto close = r.Next();
  if (!close && !Is(close.error(), json::ErrEndOfInput())) {
    return Errorf("reading the close of a JSON object: %w", close.error());
  }
  return nullptr;
}

template <class V>
Result<std::string> OrderedMap<V>::MarshalJSON() const {
  std::string out = "{";
  std::string value;
  for (const auto& key : keys_) {
    if (out.size() > 1) out.push_back(',');
    json::AppendString(out, key, true);
    out.push_back(':');
    value.clear();
    if (Error err = encodeJSONValue(value, *Find(key))) {
      return std::unexpected(Errorf("encoding the JSON value of key %q: %w", key, err));
    }
    out += value;
  }
  out.push_back('}');
  return out;
}

template <class V>
Result<V> decodeYAMLValueIn(const yaml::Node& n, int depth, record::Custom::YAMLState& s) {
  if (depth > kMaxDecodeDepth) return std::unexpected(detail::depthExceeded());
  if (!record::Custom::CountStep(s)) return std::unexpected(s.fatal);
  if constexpr (kYAMLRoute<V> == ValueRoute::kUntyped) {
    if (n.kind == yaml::Kind::kSequence) {
      List list;
      list.reserve(n.content.size());
      for (const auto& child : n.content) {
        auto v = decodeYAMLValueIn<Any>(*child, depth + 1, s);
        if (!v) return v;
        list.push_back(std::move(*v));
      }
      return Any(std::move(list));
    }
    if (n.kind == yaml::Kind::kMapping) {
      MapRef m = std::make_shared<OrderedMap<Any>>();
      if (Error err = m->unmarshalYAMLIn(n, depth, s)) return std::unexpected(err);
      return Any(std::move(m));
    }
    return detail::decodeYAMLAnyPlain(n, s);
  } else if constexpr (vIsUntypedList<V>) {
    // A null leaves the list empty without a call, as for every plain value.
    const yaml::Node* at = &n;
    if (at->kind == yaml::Kind::kDocument && at->content.size() == 1) at = at->content[0].get();
    V v{};
    if (at->ShortTag() == yaml::kNullTag) return v;
    if (Error err = UntypedCodec::UnmarshalYAML(*at, v)) return std::unexpected(err);
    return v;
  } else {
    // Own and plain routes both go through the record layer: it steps into documents, follows
    // aliases, leaves a null at V's empty value and hands any other node to V's own decoder. A
    // nested ordered map starts its own depth count again.
    V v{};
    if (Error err = record::Custom::DecodeYAMLIn(s, n, v)) return std::unexpected(err);
    return v;
  }
}

template <class V>
Error OrderedMap<V>::unmarshalYAMLIn(const yaml::Node& n, int depth, record::Custom::YAMLState& s) {
  if (depth > kMaxDecodeDepth) return detail::depthExceeded();
  if (n.kind == yaml::Kind::kDocument) {
    // As the record reader does: a document is stepped into; one without content, or holding a
    // null, leaves the map as it was.
    if (n.content.size() != 1) return nullptr;
    const yaml::Node& inner = *n.content[0];
    if (inner.ShortTag() == yaml::kNullTag || (inner.kind == yaml::Kind::kZero && inner.IsZero())) return nullptr;
    return unmarshalYAMLIn(inner, depth, s);
  }
  if (n.kind != yaml::Kind::kMapping) return detail::notAMapping(n);
  const size_t entries = n.content.size() / 2;
  keys_ = {};
  keys_.reserve(entries);
  values_ = Table{};
  values_.reserve(entries);
  for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
    const yaml::Node& k = *n.content[i];
    const yaml::Node& w = *n.content[i + 1];
    if (!record::Custom::CountStep(s)) return s.fatal;
    auto key = detail::decodeYAMLKey(k, s);
    if (!key) return Errorf("line %d: reading a key: %w", k.line, key.error());
    if (Has(*key)) return Errorf("line %d: duplicate key %q: a key is written once in a map", k.line, *key);
    auto v = decodeYAMLValueIn<V>(w, depth + 1, s);
    if (!v) return Errorf("under key %q (line %d): %w", *key, w.line, detail::describe(v.error()));
    keys_.push_back(*key);
    values_.emplace(std::move(*key), std::move(*v));
  }
  return nullptr;
}

template <class V>
Result<yaml::NodePtr> OrderedMap<V>::MarshalYAML() const {
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  m->content.reserve(2 * keys_.size());
  for (const auto& key : keys_) {
    Result<yaml::NodePtr> value = [&] {
      if constexpr (vIsInterface<V>) return detail::encodeYAMLAny(*Find(key));
      else if constexpr (vIsUntypedList<V>) return UntypedCodec::MarshalYAML(*Find(key));
      else return record::EncodeYAML(*Find(key));
    }();
    if (!value) return std::unexpected(Errorf("encoding the value of key %q: %w", key, value.error()));
    m->content.push_back(detail::keyNode(key));
    m->content.push_back(std::move(*value));
  }
  return m;
}

// Free-form maps (by reference) become plain maps and lists are converted element by element;
// everything else is kept as it is.
Any unwrapForTemplate(const Any& v);

template <class V>
std::map<std::string, V> OrderedMap<V>::TemplateAlphabeticalMapDeep() const {
  if constexpr (vIsInterface<V>) {
    std::map<std::string, V> out;
    for (const auto& [k, v] : values_) out.emplace(k, unwrapForTemplate(v));
    return out;
  } else if constexpr (vIsUntypedList<V>) {
    // Only lists change: each becomes a new list whose free-form maps are plain maps.
    std::map<std::string, V> out;
    for (const auto& [k, v] : values_) {
      Any conv = unwrapForTemplate(Any(v));
      out.emplace(k, conv.Is<List>() ? *conv.As<List>() : v);
    }
    return out;
  } else {
    return TemplateAlphabeticalMap();
  }
}

// One leaf of a flattened map: keys from the top joined with ".", unescaped.
struct FlatLeaf {
  std::string Path;
  Any Value;
  friend bool operator==(const FlatLeaf&, const FlatLeaf&) = default;
};

// The leaves in walk order: non-empty free-form maps are entered, everything else (lists, plain
// maps, empty maps, absent references, scalars) is one leaf. Empty for a map with no keys.
std::vector<FlatLeaf> FlattenLeaves(const OrderedMap<Any>& m);
void flattenLeavesWalk(std::string_view prefix, const OrderedMap<Any>& m, std::vector<FlatLeaf>& out);

// Sets the value at a dotted path, replacing whatever lies on the way by a map (every segment,
// empty ones included, is a key). Stops the program on an absent map, as Set does.
void SetLeafAtPath(OrderedMap<Any>* m, std::string_view path, Any value);
inline void SetLeafAtPath(const MapRef& m, std::string_view path, Any value) {
  SetLeafAtPath(m.get(), path, std::move(value));
}

template <class V>
std::shared_ptr<OrderedMap<V>> NewOrderedMap() {
  return std::make_shared<OrderedMap<V>>();
}

// The operations on a reference that may be absent: an absent map reads as an empty one.
template <class V>
void Set(OrderedMap<V>* m, std::string key, V value) {
  if (m == nullptr) Fatal(kNilSetMessage);
  m->Set(std::move(key), std::move(value));
}
template <class V>
void Set(const std::shared_ptr<OrderedMap<V>>& m, std::string key, V value) {
  Set(m.get(), std::move(key), std::move(value));
}
template <class V>
std::pair<V, bool> Get(const OrderedMap<V>* m, std::string_view key) {
  if (m == nullptr) return {V{}, false};
  return m->Get(key);
}
template <class V>
std::pair<V, bool> Get(const std::shared_ptr<OrderedMap<V>>& m, std::string_view key) {
  return Get(static_cast<const OrderedMap<V>*>(m.get()), key);
}
template <class V>
bool Delete(OrderedMap<V>* m, std::string_view key) {
  return m != nullptr && m->Delete(key);
}
template <class V>
bool Delete(const std::shared_ptr<OrderedMap<V>>& m, std::string_view key) {
  return Delete(m.get(), key);
}
template <class V>
size_t Len(const OrderedMap<V>* m) {
  return m == nullptr ? 0 : m->Len();
}
template <class V>
size_t Len(const std::shared_ptr<OrderedMap<V>>& m) {
  return Len(static_cast<const OrderedMap<V>*>(m.get()));
}
template <class V>
std::vector<std::string> Keys(const OrderedMap<V>* m) {
  return m == nullptr ? std::vector<std::string>{} : m->Keys();
}
template <class V>
std::vector<std::string> Keys(const std::shared_ptr<OrderedMap<V>>& m) {
  return Keys(static_cast<const OrderedMap<V>*>(m.get()));
}
template <class V, class F>
void All(const OrderedMap<V>* m, F&& visit) {
  if (m != nullptr) m->All(std::forward<F>(visit));
}
template <class V, class F>
void All(const std::shared_ptr<OrderedMap<V>>& m, F&& visit) {
  All(static_cast<const OrderedMap<V>*>(m.get()), std::forward<F>(visit));
}

}  // namespace vorlane::types
