#pragma once

// Inside the lockfile: the library sections, one per closure library axis, as the writer, the
// facts and the verifier walk them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/closure/closure.h"
#include "pkg/lockfile/lockfile.h"

namespace vorlane::lockfile {

// Comparison key of one row: URI, resolved version, digest.
struct LibraryKey {
  std::string URI;
  std::string ResolvedVersion;
  std::string Digest;
};
struct LibrarySection {
  const closure::LibraryAxis* Axis;
  std::string_view Key;  // the section's YAML key
  std::function<std::vector<LibraryKey>(const Lockfile&)> Rows;
  std::function<void(const Lockfile& from, Lockfile& to)> CopyCanonical;
};
// Built on every call from the closure's axis table.
std::vector<LibrarySection> librarySections();

}  // namespace vorlane::lockfile
