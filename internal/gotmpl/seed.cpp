// Seeding absent leaves before a run with missing keys read as zero, where an absent leaf would
// print as "<no value>": a path the template prints becomes empty text instead. A path that is
// also iterated cannot be both a value and a list, so nothing there is refused rather than
// guessed.

#include <algorithm>
#include <optional>

#include "internal/gotmpl/gotmpl.h"
#include "internal/gotmpl/rootrefs.h"
#include "pkg/errors/chain.h"
#include "pkg/types/orderedmap.h"

namespace vorlane::gotmpl {

namespace seed_detail {

// A map of the data, plain or ordered, written in place.
class dataMap {
 public:
  static std::optional<dataMap> of(types::Any& v) {
    if (auto* plain = v.As<types::PlainMap>()) return dataMap(plain, nullptr);
    if (auto* ref = v.As<types::MapRef>(); ref != nullptr && *ref != nullptr) return dataMap(nullptr, ref->get());
    return std::nullopt;
  }
  explicit dataMap(types::PlainMap* plain) : plain_(plain) {}

  types::Any* find(const std::string& key) const {
    if (plain_ != nullptr) {
      auto it = plain_->find(key);
      return it == plain_->end() ? nullptr : &it->second;
    }
    return ordered_->Find(key);
  }
  void set(const std::string& key, types::Any v) const {
    if (plain_ != nullptr) {
      (*plain_)[key] = std::move(v);
    } else {
      ordered_->Set(key, std::move(v));
    }
  }

 private:
  dataMap(types::PlainMap* plain, types::OrderedMap<types::Any>* ordered) : plain_(plain), ordered_(ordered) {}
  types::PlainMap* plain_ = nullptr;
  types::OrderedMap<types::Any>* ordered_ = nullptr;
};

bool admits(std::span<const std::string> admitted, const std::string& key) {
  return std::find(admitted.begin(), admitted.end(), key) != admitted.end();
}

// The map that holds the reference's last segment; nullopt when a segment before it is missing
// or not a map.
std::optional<dataMap> parentOf(const dataMap& root, const RootRef& ref) {
  dataMap at = root;
  for (size_t i = 0; i + 1 < ref.Segs.size(); ++i) {
    types::Any* v = at.find(ref.Segs[i]);
    if (v == nullptr) return std::nullopt;
    std::optional<dataMap> next = dataMap::of(*v);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

bool holdsNothing(const dataMap& root, const RootRef& ref, std::span<const std::string> admitted) {
  if (ref.Segs.size() == 1) {
    const types::Any* v = root.find(ref.Segs[0]);
    return v == nullptr ? admits(admitted, ref.Segs[0]) : v->IsAbsent();
  }
  std::optional<dataMap> parent = parentOf(root, ref);
  if (!parent) return false;
  const types::Any* v = parent->find(ref.Segs.back());
  return v == nullptr || v->IsAbsent();
}

Error seed(const dataMap& root, std::span<const RootRef> refs, std::span<const std::string> admitted) {
  for (const RootRef& ref : refs) {
    if (ref.Iterated && ref.Printed && holdsNothing(root, ref, admitted)) {
      return Error::Make<absentPathReadAndIteratedError>(ref.Path);
    }
  }
  for (const RootRef& ref : refs) {
    if (ref.Iterated) continue;
    if (ref.Segs.size() == 1) {
      const types::Any* v = root.find(ref.Segs[0]);
      if (v == nullptr ? admits(admitted, ref.Segs[0]) : v->IsAbsent()) root.set(ref.Segs[0], types::Any(""));
      continue;
    }
    std::optional<dataMap> parent = parentOf(root, ref);
    if (parent && parent->find(ref.Segs.back()) == nullptr) parent->set(ref.Segs.back(), types::Any(""));
  }
  return nullptr;
}

}  // namespace seed_detail

std::string absentPathReadAndIteratedError::Text() const {
  return errors::ComposeMessage(
      ErrAbsentPathReadAndIterated(), {"path " + path},
      "supply a value at the path, guard the printed read with an if or with over the path, or read it one way only");
}

Unwrapped absentPathReadAndIteratedError::Unwrap() const { return Unwrapped::One(ErrAbsentPathReadAndIterated()); }

Error SeedAbsentLeafKeys(types::Any& data, std::span<const RootRef> refs, std::span<const std::string> admitted) {
  std::optional<seed_detail::dataMap> root = seed_detail::dataMap::of(data);
  if (!root) return nullptr;
  return seed_detail::seed(*root, refs, admitted);
}

Error SeedAbsentLeafKeys(types::PlainMap& data, std::span<const RootRef> refs, std::span<const std::string> admitted) {
  return seed_detail::seed(seed_detail::dataMap(&data), refs, admitted);
}

}  // namespace vorlane::gotmpl
