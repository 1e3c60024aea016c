#include "pkg/types/manifest.h"

#include "internal/authoredshape/authoredshape.h"
#include "pkg/types/conditions.h"
#include "pkg/types/importable.h"
#include "pkg/types/reference.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/record/custom.h"
#include "platform/record/yaml.h"

namespace vorlane::types {

namespace {

yaml::NodePtr manifestNull() { return record::Custom::ScalarNode(std::string(yaml::kNullTag), "null"); }

}  // namespace

std::pair<std::string, bool> AnnotationBindingMaps::Lookup(std::string_view path) const {
  for (const auto& p : Infra) {
    if (p == path) return {"infra", true};
  }
  for (const auto& p : Values) {
    if (p == path) return {"values", true};
  }
  return {"", false};
}

std::vector<MappingTierEntries> Tiers(const MappingTier* tier) {
  if (tier == nullptr) return {};
  return {MappingTierEntries{"name", true, tier->Name}, MappingTierEntries{"type", false, tier->Type}};
}

std::vector<MappingTierEntries> MappingTier::Tiers() const { return types::Tiers(this); }

Error ManifestMappings::UnmarshalYAML(const yaml::Node& n) {
  record::Custom::YAMLState s;
  return UnmarshalYAMLIn(n, s);
}

Error ManifestMappings::UnmarshalYAMLIn(const yaml::Node& n, record::Custom::YAMLState& s) {
  if (n.kind != yaml::Kind::kMapping) {
    return Errorf("Manifest mappings: expected map, got kind %d at line %d", static_cast<uint32_t>(n.kind), n.line);
  }
  for (size_t i = 0; i + 1 < n.content.size(); i += 2) {
    const yaml::Node& key = *n.content[i];
    const yaml::Node& value = *n.content[i + 1];
    const bool features = key.value == "features";
    if (!features && key.value != "components") {
      return Errorf(
          "Manifest mappings: unexpected key %q at line %d; mappings accepts only components and features. Declare "
          "component mappings under components: and feature mappings under features:",
          key.value, key.line);
    }
    MappingTier tier;
    if (Error err = record::Custom::DecodeYAMLIn(s, value, tier)) {
      return Errorf(features ? "Manifest mappings.features: %w" : "Manifest mappings.components: %w", err);
    }
    (features ? Features : Components) = std::move(tier);
  }
  return nullptr;
}

Result<yaml::NodePtr> ManifestMappings::MarshalYAML() const {
  if (!Components && !Features) return manifestNull();
  yaml::NodePtr m = record::Custom::CollectionNode(yaml::Kind::kMapping);
  m->tag = std::string(yaml::kMapTag);
  for (const auto& [key, tier] : {std::pair{"components", &Components}, std::pair{"features", &Features}}) {
    if (!*tier) continue;
    auto node = record::EncodeYAML(**tier);
    if (!node) return node;
    m->content.push_back(record::Custom::TextNode(key));
    m->content.push_back(std::move(*node));
  }
  return m;
}

bool ValuesMapping::IsLibraryImport() const { return IdentityRefParts(Import, "/mappings/").Ok; }

bool ValuesMapping::HasOCIPrefix() const { return strings::HasPrefix(Import, "oci://"); }

Error ValuesMapping::UnmarshalYAML(const yaml::Node& n) {
  auto v = unmarshalImportable(&n, ErrValuesMappingShape());
  if (!v) return v.error();
  Inline = std::move(v->Inline);
  Import = std::move(v->Import);
  return nullptr;
}

Result<yaml::NodePtr> ValuesMapping::MarshalYAML() const { return marshalImportableTemplate(Inline, Import); }

Error MappingEntry::UnmarshalYAML(const yaml::Node& n) {
  if (n.kind != yaml::Kind::kScalar) {
    return Errorf("%w: line %d: %s", ErrMappingEntryNotScalar(), n.line,
                  authoredshape::WrittenWhereExpected(authoredshape::OfYAMLNode(&n), "text"));
  }
  Body = n.value;
  return nullptr;
}

Result<yaml::NodePtr> MappingEntry::MarshalYAML() const {
  if (Body.empty()) return manifestNull();
  return templateTextNode(Body);
}

}  // namespace vorlane::types
