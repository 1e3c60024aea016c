#include "pkg/closure/closure.h"

#include <algorithm>

#include "platform/base/error.h"
#include "platform/base/fmt.h"

namespace vorlane::closure {

bool IsEntityKind(std::string_view text) {
  return std::find(kEntityKinds.begin(), kEntityKinds.end(), text) != kEntityKinds.end();
}

std::string EntityKindOf(std::string_view hint) {
  if (hint == kReleaseAggregateHint) return "aggregate";
  if (IsEntityKind(hint)) return std::string(hint);
  return "";
}

std::string_view DocumentKind(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDocumentKinds = {{
      {"aggregate", "Aggregate"},
      {"component", "Component"},
      {"feature", "Feature"},
      {"feature_recipe", "FeatureRecipe"},
      {"manifest", "Manifest"},
      {"plugin", "Plugin"},
      {"recipe", "Recipe"},
  }};
  for (const auto& [entity, document] : kDocumentKinds) {
    if (entity == kind) return document;
  }
  return {};
}

bool KindReadableAs(std::string_view kind, std::string_view wanted) { return kind.empty() || kind == wanted; }

void Closure::NameInstanceFiles(std::string_view releaseFile, std::string_view aggregateFile) {
  for (InstanceReference& i : Instances) {
    if (i.Document == InstanceDocument::kAggregate) i.File = std::string(aggregateFile);
    if (i.Document == InstanceDocument::kRelease) i.File = std::string(releaseFile);
  }
}

bool EntityKey::Less(const EntityKey& other) const {
  if (URI != other.URI) return URI < other.URI;
  return Kind < other.Kind;
}

std::string EntityKey::Quoted() const {
  if (Kind.empty()) return Sprintf("%q", URI);
  return Sprintf("%q (%s)", URI, Kind);
}

const LibraryAxis& LibraryAxisNamed(std::string_view name) {
  for (const LibraryAxis& axis : kLibraryAxes) {
    if (axis.Axis == name) return axis;
  }
  Fatal("closure: no library axis named " + std::string(name));
}

std::string ReferencedFromPreview(const std::vector<std::string>& origins) {
  std::vector<std::string> sorted = origins;
  std::sort(sorted.begin(), sorted.end());
  std::string out;
  for (size_t i = 0; i < sorted.size() && i < 3; ++i) {
    if (i > 0) out += ", ";
    out += sorted[i];
  }
  if (sorted.size() > 3) out += ", ...";
  return out;
}

}  // namespace vorlane::closure
