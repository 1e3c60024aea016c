#pragma once

// The SchemaLibrary: reusable schema entries, kept as the YAML nodes they were written as (so
// later diagnostics keep their positions), and parameterized templates that an entry expands by
// naming one under $instantiate and binding its parameters under $args. Expansion is whole-scalar
// substitution only: a placeholder is a scalar reading "$" and a parameter name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/types/any.h"
#include "pkg/types/entity.h"
#include "pkg/types/orderedmap.h"
#include "pkg/types/rawnode.h"
#include "pkg/types/untyped.h"
#include "platform/base/error.h"
#include "platform/record/fields.h"
#include "platform/yaml/node.h"

namespace vorlane::types {

// One schema entry: the whole node as written. In JSON an empty object.
struct SchemaEntry {
  yaml::Node Content;

  bool IsEmpty() const { return Content.IsZero(); }
  // Keeps a self-contained copy of the node; never fails but for a copy past its bound.
  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
};

// One declared template parameter.
struct ParamDecl {
  std::string Type;  // string, integer, number, boolean, or empty for any value
  Any Default;       // a null default is no default
  std::string Constraint;  // carried and written back; instantiation does not evaluate it
  friend bool operator==(const ParamDecl&, const ParamDecl&) = default;
};

// A template: its parameters and, apart, the rest of its mapping (the body). In JSON only the
// parameters travel, under $params.
struct TemplateEntry {
  OrderedMap<ParamDecl> Params;
  yaml::Node Body;

  Error UnmarshalYAML(const yaml::Node& n);
  Result<yaml::NodePtr> MarshalYAML() const;
};

struct SchemaLibrarySpec {
  OrderedMap<SchemaEntry> Schemas;
  OrderedMap<TemplateEntry> Templates;
};

struct SchemaLibrary {
  std::string APIVersion;
  std::string Kind;
  SchemaLibraryMetadata Metadata;
  SchemaLibrarySpec Spec;
};

// An entry's request to expand a template.
struct Instantiation {
  std::string Template;
  std::optional<PlainMap> Args;  // absent when $args is absent or null
};

// Whether the node is an instantiation ({$instantiate: Name, $args: {...}}), and if so the
// request. A malformed instantiation comes back with true and the error.
std::tuple<Instantiation, bool, Error> ParseInstantiation(const yaml::Node* n);

// The template's body with the arguments (or the defaults) in place of its placeholders, as a new
// node; the template is never changed. Fails under template-not-found, template-param-missing or
// template-param-type-mismatch, or forbidden-keyword when the result uses a dynamic reference.
Result<yaml::NodePtr> InstantiateTemplate(const SchemaLibrary* lib, std::string_view name, const PlainMap* args);

// Each key double-quoted with escapes, joined by ", ".
std::string quotedKeyList(const std::vector<std::string>& keys);

// Whether the value suits the declared type; only the type is consulted.
Error typecheckParam(std::string_view name, std::string_view type, const Any& def, std::string_view constraint,
                     const Any& value);

// Rewrites in place every scalar that reads "$" and a bound parameter's name: the value's text
// and the tag of its kind, style, position and comments kept.
void substituteParams(yaml::Node* n, const std::map<std::string, Any>& bound);

// The first key $dynamicAnchor or $dynamicRef, depth first, refused under forbidden-keyword.
Error scanForbiddenKeywords(const yaml::Node* n);

// An independent copy; an alias keeps pointing at its source's target.
yaml::NodePtr deepCopyNode(const yaml::Node* n);

}  // namespace vorlane::types

namespace vorlane::record {

template <>
struct Fields<types::SchemaEntry> {
  static constexpr auto list =
      fields(field("Content", &types::SchemaEntry::Content, excluded, codec<types::RawNodeCodec>));
};
template <>
struct Fields<types::ParamDecl> {
  using R = types::ParamDecl;
  static constexpr auto list = fields(field("type", &R::Type),
                                      field("default", &R::Default, omitempty, codec<types::UntypedCodec>),
                                      field("constraint", &R::Constraint, omitempty));
};
template <>
struct Fields<types::TemplateEntry> {
  using R = types::TemplateEntry;
  static constexpr auto list = fields(field("$params", &R::Params, omitempty),
                                      field("Body", &R::Body, excluded, codec<types::RawNodeCodec>));
};
template <>
struct Fields<types::SchemaLibrarySpec> {
  using R = types::SchemaLibrarySpec;
  static constexpr auto list = fields(field("schemas", &R::Schemas), field("templates", &R::Templates, omitempty));
};
template <>
struct Fields<types::SchemaLibrary> {
  using R = types::SchemaLibrary;
  static constexpr auto list = fields(field("apiVersion", &R::APIVersion), field("kind", &R::Kind),
                                      field("metadata", &R::Metadata), field("spec", &R::Spec));
};

}  // namespace vorlane::record
