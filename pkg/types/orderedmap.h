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
#include "platform/base/error.h"

namespace vorlane::types {

// Looks keys up by std::string_view without building a std::string.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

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
