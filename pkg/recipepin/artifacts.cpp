// Artifact import pins: the files a Recipe's artifacts import, by their key.

#include <algorithm>

#include "pkg/digest/digest.h"
#include "pkg/errors/chain.h"
#include "pkg/errors/compiler_error.h"
#include "pkg/recipepin/recipepin.h"
#include "pkg/resolver/conditions.h"
#include "platform/base/fmt.h"

namespace vorlane::recipepin {

namespace {

constexpr std::string_view kFileImportRemedy =
    "if you meant a library entry rather than a file, the reference needs its fragment \u2014 an $import: carrying "
    "none is read as a file path, and an unquoted value ends where a space before # starts a comment, so quote the "
    "whole reference";

void add(PinnedArtifacts& out, std::string key, const types::ArtifactEntry& entry) {
  auto [it, inserted] = out.Entries.insert_or_assign(key, entry);
  if (inserted) out.Keys.push_back(std::move(key));
}

}  // namespace

PinnedArtifacts PinnedArtifactEntries(const types::Recipe* recipe) {
  PinnedArtifacts out;
  if (recipe == nullptr) return out;
  const types::OrderedMap<types::ArtifactEntry>& spec = recipe->Spec.Artifacts;
  for (const std::string& key : spec.Keys()) add(out, key, *spec.Find(key));
  if (!recipe->Spec.Boundary || recipe->Spec.Boundary->Artifacts.IsZero()) return out;
  const types::OrderedMap<types::ArtifactEntry>& boundary = recipe->Spec.Boundary->Artifacts;
  for (const std::string& key : boundary.Keys()) add(out, "boundary/" + key, *boundary.Find(key));
  return out;
}

Result<std::vector<types::ArtifactDigest>> ArtifactPinsForRecipe(
    const std::vector<std::string>& keys, const std::map<std::string, types::ArtifactEntry>& entries,
    std::string_view kind, std::string_view name) {
  std::vector<types::ArtifactDigest> rows;
  for (const std::string& key : keys) {
    auto it = entries.find(key);
    if (it == entries.end()) continue;
    const types::ArtifactEntry& entry = it->second;
    // Inline text is part of the entity; a library entry is pinned by the library's resolved
    // version and a registry reference by its digest.
    if (entry.Import.empty() || entry.IsLibraryImport() || entry.HasOCIPrefix()) continue;
    auto text = entry.Text();
    if (!text) {
      const errors::Identity& id = resolver::ErrDocumentNotLoadable();
      return std::unexpected(errors::Raise(
          errors::kCatalogError, id,
          errors::ComposeMessage(id, {Sprintf("%s %q artifact %q file import", kind, name, key), text.error().Text()},
                                 kFileImportRemedy),
          errors::SourceLocation{.File = entry.Import}));
    }
    rows.push_back({key, digest::ContentDigest(std::string_view(*text))});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return rows;
}

}  // namespace vorlane::recipepin
