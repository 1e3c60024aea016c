#pragma once

// Component and Feature composition under extends: the chain walked with the shared walk, the
// assertion names of a Component chain held to one rule each, and the chain merged root first
// into one effective record. A Feature's schema chain is merged separately, child onto parent,
// through the schema merger, and yields an effective schema with the narrowing lines to warn of.
// Every call works on copies; the inputs are left as they were.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/compactform/compactform.h"
#include "pkg/types/any.h"
#include "pkg/types/component.h"
#include "pkg/validator/merger/merger.h"
#include "pkg/validator/validator.h"
#include "platform/jsonschema/schema.h"
#include "platform/yaml/node.h"

namespace vorlane::validator {

template <class T>
using EntityLookup = std::function<std::pair<T, bool>(const std::string& reference)>;

// The composed Component and no failures, or the input unchanged and every failure.
std::pair<types::Component, std::vector<ValidationErrorRef>> ResolveComponentExtends(
    const EntityLookup<types::Component>& lookup, const types::Component& component);
std::pair<types::Feature, std::vector<ValidationErrorRef>> ResolveFeatureExtends(
    const EntityLookup<types::Feature>& lookup, const types::Feature& feature);

// The Component's bases from its direct base to the root; empty when it extends nothing.
std::expected<std::vector<types::Component>, ValidationErrorRef> ComponentAncestry(
    const EntityLookup<types::Component>& lookup, const types::Component& component);

// One element of a Feature schema chain.
struct CatalogEntry {
  // The Feature's name: the chain key and the merge source.
  std::string URI;
  std::string Extends;
  // None when the Feature declares no usable schema.
  std::optional<::vorlane::jsonschema::Schema> JSONSchema;
};

// The composed Feature schema.
struct ExtendsComposition {
  types::PlainMap EffectiveSchema;
  std::vector<std::string> Narrowings;
};

// The schema node compiled from the compact form into a schema record; none when the node is
// empty or any step fails (other checks report unusable schemas).
std::optional<::vorlane::jsonschema::Schema> CompileSchemaForMerge(const compactform::Libraries& libraries,
                                                                   const yaml::Node& schema);

// The merge of the schemas along the chain, root first, with its narrowing violations; none when
// no element carries a schema. A chain failure comes back as the one failure and no schema.
std::pair<std::optional<merger::Schema>, std::vector<ValidationErrorRef>> ResolveFeatureSchemaChain(
    const CatalogEntry& start, const EntityLookup<CatalogEntry>& lookup);

// The merged schema as a plain map, with one line per narrowing violation; none without a merge.
std::optional<ExtendsComposition> CompositionFromResult(const std::string& entityName,
                                                        const std::optional<merger::Schema>& merged);

// The merge steps.
types::Component mergeComponent(const types::Component& base, const types::Component& child);
types::Feature mergeFeature(const types::Feature& base, const types::Feature& child);
std::vector<ValidationErrorRef> validateChainAssertionNames(const std::vector<types::Component>& chain);

}  // namespace vorlane::validator
