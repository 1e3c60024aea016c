#pragma once

// Library version selection. On a library reference a plain version is a floor: that version or
// any later stable release of the same major version, the highest held winning. Bare and caret
// references are the general selection's, unchanged. Generic over the held library type; the
// held table is any range of (key, value) pairs, as for the general selection.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/catalog/version_match.h"
#include "platform/base/error.h"

namespace vorlane::catalog {

// A floor that no held version satisfies. Its text is the message of unsatisfiable-entity-version
// (E0103) alone, and it tests as that condition; the held identities are for listing.
class unsatisfiedLibraryFloor final : public ErrorNode {
 public:
  unsatisfiedLibraryFloor(std::vector<std::string> held, std::vector<std::string> keys)
      : held_(std::move(held)), keys_(std::move(keys)) {}
  std::string Text() const override;
  Unwrapped Unwrap() const override;
  // name ":" version of each candidate of the library, lowest first.
  const std::vector<std::string>& HeldIdentities() const { return held_; }
  const std::vector<std::string>& Keys() const { return keys_; }

 private:
  std::vector<std::string> held_;
  std::vector<std::string> keys_;
};

// Whether a is listed before b among the held versions of a failed floor: lowest first, the
// reverse of higherCandidate (unparsed versions first, then rising precedence; at equal rank the
// larger key first).
bool inVersionOrder(const versionCandidate& a, const versionCandidate& b);

// The failure over the candidates, listed inVersionOrder.
Error newUnsatisfiedLibraryFloor(std::string_view name, std::vector<versionCandidate> candidates);

// The floor selection over candidates already narrowed to the reference's name; for bare and
// caret references, the general selection.
Selection selectLibraryAmong(std::vector<versionCandidate> candidates, const types::VersionPin& pin);

// The held value under the key a selection chose, or none.
template <class Held>
auto heldValueAt(const Held& held, std::string_view key) -> decltype(&held.begin()->second) {
  for (const auto& entry : held) {
    if (std::string_view(entry.first) == key) return &entry.second;
  }
  return nullptr;
}

template <class T>
struct LibraryPick {
  std::string Key;
  const T* Value = nullptr;  // borrowed from the table
  bool Found = false;
  Error Err;
};

template <class Held, class Identity>
Selection selectLibraryVersion(const Held& held, std::string_view reference, const Identity& identity) {
  types::VersionPin pin = types::ParseVersionPin(reference);
  return selectLibraryAmong(collectVersionCandidates(held, pin.Base(), identity), pin);
}

template <class Held, class Identity>
auto selectLibraryFloor(const Held& held, std::string_view reference, const Identity& identity) {
  using T = std::remove_cvref_t<decltype(held.begin()->second)>;
  Selection s = selectLibraryVersion(held, reference, identity);
  if (!s.Found) return LibraryPick<T>{"", nullptr, false, s.Err};
  return LibraryPick<T>{s.Key, heldValueAt(held, s.Key), true, {}};
}

// The held value whose name and version text equal the reference's, byte for byte (the smallest
// key among several); only for a reference with a version that is not a caret range.
template <class Held, class Identity>
Selection heldLibraryIdentity(const Held& held, std::string_view reference, const Identity& identity) {
  types::VersionPin pin = types::ParseVersionPin(reference);
  if (!pin.Pinned || (!pin.PinText.empty() && pin.PinText.front() == '^')) return {};
  Selection out;
  for (const auto& entry : held) {
    HeldIdentity id = identity(entry.second);
    if (id.Name != pin.Base() || id.Version != pin.PinText) continue;
    if (!out.Found || std::string_view(entry.first) < out.Key) out = {std::string(entry.first), true, {}};
  }
  return out;
}

// A reference lookup: the exact held identity when there is one, else the floor selection.
template <class Held, class Identity>
auto selectLibrary(const Held& held, std::string_view reference, const Identity& identity) {
  using T = std::remove_cvref_t<decltype(held.begin()->second)>;
  if (Selection exact = heldLibraryIdentity(held, reference, identity); exact.Found) {
    return LibraryPick<T>{exact.Key, heldValueAt(held, exact.Key), true, {}};
  }
  return selectLibraryFloor(held, reference, identity);
}

// One value per library name: the bare name's selection among that name's values (the highest
// stable version, else the highest of all). A name nothing can be selected for is left out.
template <class Held, class Identity>
auto defaultLibrarySelection(const Held& held, const Identity& identity) {
  using T = std::remove_cvref_t<decltype(held.begin()->second)>;
  std::map<std::string, std::vector<versionCandidate>> byName;
  std::map<std::string, const T*, std::less<>> byKey;
  for (const auto& entry : held) {
    HeldIdentity id = identity(entry.second);
    byName[id.Name].push_back(makeVersionCandidate(std::string(entry.first), std::move(id.Version)));
    byKey.emplace(std::string(entry.first), &entry.second);
  }
  std::map<std::string, T> out;
  for (auto& [name, candidates] : byName) {
    Selection s = selectLibraryAmong(std::move(candidates), types::ParseVersionPin(name));
    if (!s.Found || s.Err) continue;
    if (auto v = byKey.find(s.Key); v != byKey.end()) out.emplace(name, *v->second);
  }
  return out;
}

}  // namespace vorlane::catalog
