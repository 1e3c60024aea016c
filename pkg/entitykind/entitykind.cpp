#include "pkg/entitykind/entitykind.h"

#include "platform/base/strings.h"

namespace vorlane::entitykind {

namespace {
// Start-up table, read-only once the command line runs.
std::vector<Row> entries;
}  // namespace

void Init() {
  entries = {
      {"Component", true, true, false},      {"Feature", true, true, false},
      {"Recipe", true, true, false},         {"FeatureRecipe", true, true, false},
      {"SchemaLibrary", true, true, false},  {"MappingLibrary", true, true, false},
      {"WorkloadLibrary", true, false, false}, {"ArtifactLibrary", true, false, false},
      {"Aggregate", false, true, true},      {"Plugin", true, true, false},
      {"Workload", false, true, false},      {"Manifest", false, true, true},
      {"Release", false, true, true},
  };
}

std::vector<Kind> Kinds() {
  std::vector<Kind> out;
  for (const Row& r : entries) out.push_back(r.Kind);
  return out;
}

std::optional<Row> Lookup(std::string_view kind) {
  for (const Row& r : entries) {
    if (r.Kind == kind) return r;
  }
  return std::nullopt;
}

bool IsKind(std::string_view text) { return Lookup(text).has_value(); }

std::string Segment(std::string_view kind) { return strings::ToLower(kind); }

std::optional<Kind> BySegment(std::string_view segment) {
  for (const Row& r : entries) {
    if (Segment(r.Kind) == segment) return r.Kind;
  }
  return std::nullopt;
}

std::vector<std::string> Segments() {
  std::vector<std::string> out;
  for (const Row& r : entries) out.push_back(Segment(r.Kind));
  return out;
}

bool IsConventionsLinted(std::string_view kind) {
  auto r = Lookup(kind);
  return r && r->ConventionsLinted;
}

bool SharesDirectory(std::string_view kind) {
  auto r = Lookup(kind);
  return r && r->SharesDirectory;
}

std::vector<Kind> DirectorySharing() {
  std::vector<Kind> out;
  for (const Row& r : entries) {
    if (r.SharesDirectory) out.push_back(r.Kind);
  }
  return out;
}

const std::vector<Kind>& SignableKinds() {
  static const std::vector<Kind> kinds = {"Component",     "Feature",        "Recipe",          "FeatureRecipe",
                                          "SchemaLibrary", "MappingLibrary", "WorkloadLibrary", "ArtifactLibrary",
                                          "Aggregate",     "Plugin"};
  return kinds;
}

}  // namespace vorlane::entitykind
