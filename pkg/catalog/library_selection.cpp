#include "pkg/catalog/library_selection.h"

#include <algorithm>

#include "pkg/catalog/conditions.h"

namespace vorlane::catalog {

std::string unsatisfiedLibraryFloor::Text() const { return ErrUnsatisfiableEntityVersion().Text(); }

Unwrapped unsatisfiedLibraryFloor::Unwrap() const { return Unwrapped::One(ErrUnsatisfiableEntityVersion()); }

bool inVersionOrder(const versionCandidate& a, const versionCandidate& b) { return higherCandidate(b, a); }

Error newUnsatisfiedLibraryFloor(std::string_view name, std::vector<versionCandidate> candidates) {
  std::sort(candidates.begin(), candidates.end(), inVersionOrder);
  std::vector<std::string> held, keys;
  for (versionCandidate& c : candidates) {
    held.push_back(std::string(name) + ":" + c.raw);
    keys.push_back(std::move(c.key));
  }
  return Error::Make<unsatisfiedLibraryFloor>(std::move(held), std::move(keys));
}

Selection selectLibraryAmong(std::vector<versionCandidate> candidates, const types::VersionPin& pin) {
  if (!pin.Pinned || (!pin.PinText.empty() && pin.PinText.front() == '^')) {
    return selectAmongCandidates(std::move(candidates), pin, VersionFilter());
  }
  if (candidates.empty()) return {};
  // A floor that reads leniently is used even when it is no strict version ("1.2", "v1.2.0").
  auto floor = semver::Version::Parse(pin.PinText);
  if (!floor) {
    if (pin.Err) return {"", false, pin.Err->AsError()};
    return {"", false, newUnsatisfiedLibraryFloor(pin.Base(), std::move(candidates))};
  }
  const semver::Version& f = *floor;
  VersionFilter atOrAboveFloor = [&f](std::string_view text) {
    auto v = semver::Version::Parse(text);
    return v && v->Prerelease().empty() && v->Major() == f.Major() && !v->LessThan(f);
  };
  types::VersionPin bare = pin;
  bare.Pinned = false;
  bare.PinText.clear();
  bare.CaretRange.reset();
  bare.Exact.reset();
  bare.Err.reset();
  Selection s = selectAmongCandidates(candidates, bare, atOrAboveFloor);
  if (s.Found) return s;
  if (s.Err && !Is(s.Err, ErrConflictingVersionConstraints())) return s;
  // A pre-release floor satisfies itself: a held text equal to it is selected as an exact pin.
  if (!f.Prerelease().empty()) {
    if (Selection exact = selectAmongCandidates(candidates, pin, VersionFilter()); exact.Found) return exact;
  }
  return {"", false, newUnsatisfiedLibraryFloor(pin.Base(), std::move(candidates))};
}

}  // namespace vorlane::catalog
