#include "pkg/errors/compiler_error.h"
#include "pkg/validator/pillars.h"
#include "platform/base/fmt.h"
#include "platform/base/strings.h"
#include "platform/yaml/parse.h"

namespace vorlane::validator {

namespace {

const types::PlainMap* lintsMapAt(const types::PlainMap& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) return nullptr;
  return it->second.As<types::PlainMap>();
}

// A schema the lint cannot see through: references, pattern properties, compositions, or
// additional properties that are anything but false.
bool hasOverlapEscapeHatch(const types::PlainMap& schema) {
  for (const char* key : {"$ref", "patternProperties", "oneOf", "anyOf", "allOf"}) {
    if (schema.contains(key)) return true;
  }
  auto it = schema.find("additionalProperties");
  if (it == schema.end()) return false;
  const bool* flag = it->second.As<bool>();
  return flag == nullptr || *flag;
}

// The names both maps hold, in byte order (the maps are ordered so).
std::vector<std::string> intersectionSorted(const types::PlainMap& a, const types::PlainMap& b) {
  std::vector<std::string> out;
  for (const auto& [name, value] : a) {
    if (b.contains(name)) out.push_back(name);
  }
  return out;
}

bool lintsHasNestedProperties(const types::PlainMap* schema) {
  if (schema == nullptr) return false;
  const types::PlainMap* properties = lintsMapAt(*schema, "properties");
  return properties != nullptr && !properties->empty();
}

void walkPillarOverlap(const std::string& kind, const std::string& name, const std::string& path,
                       const types::PlainMap& a, const types::PlainMap& b, const std::string& at,
                       std::vector<std::string>& lines) {
  if (hasOverlapEscapeHatch(a) || hasOverlapEscapeHatch(b)) return;
  const types::PlainMap* pa = lintsMapAt(a, "properties");
  const types::PlainMap* pb = lintsMapAt(b, "properties");
  if (pa == nullptr || pb == nullptr) return;
  for (const std::string& property : intersectionSorted(*pa, *pb)) {
    std::string child = at.empty() ? property : at + "." + property;
    const types::PlainMap* ca = lintsMapAt(*pa, property);
    const types::PlainMap* cb = lintsMapAt(*pb, property);
    if (lintsHasNestedProperties(ca) && lintsHasNestedProperties(cb)) {
      walkPillarOverlap(kind, name, path, *ca, *cb, child, lines);
      continue;
    }
    lines.push_back(Sprintf("LINT: %s %q at %s declares property %q in both values: and infra: pillars (path: %s)",
                            kind, name, path, property, child));
  }
}

const char* lintsRecommendation(const std::string& key) {
  if (key == "x-vorlane-inject") return "the usesSchema or featuresSchema declarative tables";
  if (key == "x-vorlane-selector") return "the usesSchema field's declarative socket table";
  return "the appropriate declarative table on spec";
}

// Aliases are not followed, so the walk visits each node of the tree once.
void walkForXVorlaneExtensions(const std::string& entity, const yaml::Node& node, const std::string& pointer,
                               std::vector<XVorlaneFinding>& out) {
  switch (node.kind) {
    case yaml::Kind::kDocument:
      for (const yaml::NodePtr& child : node.content) walkForXVorlaneExtensions(entity, *child, pointer, out);
      return;
    case yaml::Kind::kSequence:
      for (size_t i = 0; i < node.content.size(); ++i) {
        walkForXVorlaneExtensions(entity, *node.content[i], pointer + "/" + std::to_string(i), out);
      }
      return;
    case yaml::Kind::kMapping:
      for (size_t i = 0; i + 1 < node.content.size(); i += 2) {
        const yaml::Node& key = *node.content[i];
        if (key.kind != yaml::Kind::kScalar) continue;
        std::string child = pointer + "/" + escapePointerSegment(key.value);
        if (key.value.starts_with("x-vorlane-")) {
          out.push_back({entity, key.value, child, lintsRecommendation(key.value)});
        }
        walkForXVorlaneExtensions(entity, *node.content[i + 1], child, out);
      }
      return;
    default:
      return;
  }
}

}  // namespace

std::vector<std::string> ValidateSchemaPillarOverlap(const std::string& kind, const std::string& name,
                                                     const std::string& path, const yaml::Node* schema) {
  if (schema == nullptr) return {};
  yaml::Node copy = *schema;
  Result<types::PlainMap> compiled = compactform::Compile(&copy);
  if (!compiled) return {};
  const types::PlainMap* properties = lintsMapAt(*compiled, "properties");
  if (properties == nullptr) return {};
  const types::PlainMap* values = lintsMapAt(*properties, "values");
  const types::PlainMap* infra = lintsMapAt(*properties, "infra");
  if (values == nullptr || infra == nullptr) return {};
  std::vector<std::string> lines;
  walkPillarOverlap(kind, name, path, *values, *infra, "", lines);
  return lines;
}

std::string escapePointerSegment(const std::string& segment) {
  return strings::ReplaceAll(strings::ReplaceAll(segment, "~", "~0"), "/", "~1");
}

std::string XVorlaneFinding::Message() const {
  return Sprintf("entity %q authors %s at <%s> in schema content; recommended path is %s", Entity, Key, Pointer,
                 Recommended);
}

std::vector<XVorlaneFinding> DiscourageDirectXVorlaneInSchema(const std::string& entity, const yaml::Node* node) {
  std::vector<XVorlaneFinding> out;
  if (node == nullptr || node->kind == yaml::Kind::kZero) return out;
  walkForXVorlaneExtensions(entity, *node, "", out);
  return out;
}

Error validateProviderSchemaField(const std::string& kind, const std::string& field, const std::string& name,
                                  const std::string& path, const std::string& body) {
  if (strings::TrimSpace(body).empty()) return nullptr;
  errors::SourceLocation at;
  at.File = path;
  Result<yaml::NodePtr> tree = yaml::Parse(body);
  if (!tree) {
    return errors::Wrap(tree.error(), errors::kCatalogError,
                        Sprintf("%s %q: spec.%s body is not valid YAML: %s. Authored as JSON Schema 2020-12; "
                                "vocabulary/compact-form-authoring.md describes the authoring surface.",
                                kind, name, field, tree.error().Text()),
                        at);
  }
  Result<types::PlainMap> compiled = compactform::Compile(tree->get(), {compactform::WithConsumerFile(path)});
  if (!compiled) {
    return errors::Wrap(compiled.error(), errors::kCatalogError,
                        Sprintf("%s %q: spec.%s body failed to compile to JSON Schema 2020-12: %s. See "
                                "vocabulary/compact-form-authoring.md for the authoring surface.",
                                kind, name, field, compiled.error().Text()),
                        at);
  }
  return nullptr;
}

}  // namespace vorlane::validator
