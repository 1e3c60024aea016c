#include "pkg/catalog/catalog.h"

#include "pkg/catalog/conditions.h"
#include "platform/base/strings.h"
#include "platform/record/yaml.h"

namespace vorlane::catalog {

RetractionScreen::~RetractionScreen() = default;

std::string OCILocation(std::string_view kind, std::string_view scope, std::string_view name) {
  std::string lowName = strings::ToLower(name);
  if (kind == "Plugin" || kind == "Wasm") return "plugin/" + strings::ToLower(scope) + "/" + lowName;
  if (kind == "Recipe" || kind == "FeatureRecipe") {
    // A provider written with its version ("helm:1.2") names the same repository as without.
    std::string_view provider = scope;
    if (size_t colon = provider.rfind(':'); colon != std::string_view::npos) provider = provider.substr(0, colon);
    return strings::ToLower(kind) + "/" + strings::ToLower(provider) + "/" + lowName;
  }
  return strings::ToLower(kind) + "/" + lowName;
}

namespace {

// What a skipped file says of itself; every other key is ignored.
struct fileHeaderMetadata {
  std::string Name;
  std::string Version;
};
struct fileHeaderSpec {
  std::string Capability;
};
struct fileHeader {
  std::string Kind;
  fileHeaderMetadata Metadata;
  fileHeaderSpec Spec;
};

}  // namespace

}  // namespace vorlane::catalog

namespace vorlane::record {
template <>
struct Fields<catalog::fileHeaderMetadata> {
  using R = catalog::fileHeaderMetadata;
  static constexpr auto list = fields(field("name", &R::Name), field("version", &R::Version));
};
template <>
struct Fields<catalog::fileHeaderSpec> {
  using R = catalog::fileHeaderSpec;
  static constexpr auto list = fields(field("capability", &R::Capability));
};
template <>
struct Fields<catalog::fileHeader> {
  using R = catalog::fileHeader;
  static constexpr auto list =
      fields(field("kind", &R::Kind), field("metadata", &R::Metadata), field("spec", &R::Spec));
};
}  // namespace vorlane::record

namespace vorlane::catalog {

bool SkippedEntity::KindNotHeld() const { return Err && Is(Err, ErrUnknownCatalogDocumentKind()); }

SkippedEntity newSkippedEntity(std::string path, const Bytes* bytes, Error err) {
  SkippedEntity out;
  out.Path = std::move(path);
  out.Err = std::move(err);
  if (bytes == nullptr || bytes->empty()) return out;
  // Lenient: a field that does not decode stays empty, the others are kept.
  fileHeader header;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  (void)record::UnmarshalYAML(text, header);
  out.Kind = std::move(header.Kind);
  out.Name = std::move(header.Metadata.Name);
  out.Version = std::move(header.Metadata.Version);
  out.Capability = std::move(header.Spec.Capability);
  return out;
}

std::vector<std::string> Catalog::LintWarnings() const {
  std::vector<std::string> out = pillarLintWarnings;
  out.insert(out.end(), narrowingWarnings.begin(), narrowingWarnings.end());
  return out;
}

}  // namespace vorlane::catalog
