#include "pkg/validator/compose.h"

#include <algorithm>
#include <map>

#include "pkg/types/untyped.h"
#include "pkg/validator/chain.h"
#include "pkg/validator/documentviews.h"
#include "pkg/validator/rules.h"
#include "platform/base/fmt.h"

namespace vorlane::validator {

namespace {

template <class T>
ExtendsChainSpec<T> composeEntitySpec(const EntityLookup<T>& lookup) {
  ExtendsChainSpec<T> spec;
  spec.Key = [](const T& e) { return e.Metadata.Name; };
  spec.ParentLink = [](const T& e) { return e.Spec.Extends; };
  spec.Lookup = lookup;
  return spec;
}

// Base entries in the base's order, then the child's: a child key already present replaces the
// base's value in place, a new one is appended.
template <class V>
types::OrderedMap<V> composeReplacing(const types::OrderedMap<V>& base, const types::OrderedMap<V>& child) {
  types::OrderedMap<V> out;
  for (const std::string& key : base.KeyList()) out.Set(key, *base.Find(key));
  for (const std::string& key : child.KeyList()) out.Set(key, *child.Find(key));
  return out;
}

// As composeReplacing, except that a base's rule is never replaced.
types::OrderedMap<std::string> mergeAssertions(const types::OrderedMap<std::string>& base,
                                               const types::OrderedMap<std::string>& child) {
  types::OrderedMap<std::string> out;
  for (const std::string& key : base.KeyList()) out.Set(key, *base.Find(key));
  for (const std::string& key : child.KeyList()) {
    if (!out.Has(key)) out.Set(key, *child.Find(key));
  }
  return out;
}

std::vector<std::string> composeInject(const std::vector<std::string>& base, const std::vector<std::string>& child) {
  std::vector<std::string> out;
  for (const auto* list : {&base, &child}) {
    for (const std::string& v : *list) {
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
  }
  return out;
}

template <class T, class Merge>
T composeFold(const std::vector<T>& chain, Merge merge) {
  T composed = chain.back();
  for (size_t i = chain.size() - 1; i-- > 0;) composed = merge(composed, chain[i]);
  return composed;
}

}  // namespace

types::Component mergeComponent(const types::Component& base, const types::Component& child) {
  types::Component out = child;
  out.Metadata.Labels = composeReplacing(base.Metadata.Labels, child.Metadata.Labels);
  out.Metadata.Annotations = composeReplacing(base.Metadata.Annotations, child.Metadata.Annotations);
  out.Spec.Schema = base.Spec.Schema;
  out.Spec.FeaturesSchema = composeReplacing(base.Spec.FeaturesSchema, child.Spec.FeaturesSchema);
  out.Spec.Inject = composeInject(base.Spec.Inject, child.Spec.Inject);
  out.Spec.UsesSchema = composeReplacing(base.Spec.UsesSchema, child.Spec.UsesSchema);
  out.Spec.Assertions = mergeAssertions(base.Spec.Assertions, child.Spec.Assertions);
  return out;
}

types::Feature mergeFeature(const types::Feature& base, const types::Feature& child) {
  types::Feature out = child;
  out.Metadata.Labels = composeReplacing(base.Metadata.Labels, child.Metadata.Labels);
  out.Metadata.Annotations = composeReplacing(base.Metadata.Annotations, child.Metadata.Annotations);
  out.Spec.FeaturesSchema = composeReplacing(base.Spec.FeaturesSchema, child.Spec.FeaturesSchema);
  out.Spec.UsesSchema = composeReplacing(base.Spec.UsesSchema, child.Spec.UsesSchema);
  if (child.Spec.AppliesTo.empty()) out.Spec.AppliesTo = base.Spec.AppliesTo;
  if (child.Spec.AppliesToAnyOf.empty()) out.Spec.AppliesToAnyOf = base.Spec.AppliesToAnyOf;
  out.Spec.Interoperability.reset();
  if (base.Spec.Interoperability || child.Spec.Interoperability) {
    types::Interoperability block;
    if (base.Spec.Interoperability) block.ConflictsWith = base.Spec.Interoperability->ConflictsWith;
    if (child.Spec.Interoperability && !child.Spec.Interoperability->ConflictsWith.empty()) {
      block.ConflictsWith = child.Spec.Interoperability->ConflictsWith;
    }
    out.Spec.Interoperability = std::move(block);
  }
  return out;
}

std::vector<ValidationErrorRef> validateChainAssertionNames(const std::vector<types::Component>& chain) {
  componentDocumentView view = newComponentDocumentView("", chain);
  std::vector<cf::Objection> objections = cf::RunOnDocumentAssertions<cf::DocumentView>(
      "", chainAssertionNames(view), view, entityAssertionNamesCarryOneRule());
  const types::Component& start = chain.front();
  return shapeRuleErrorsFrom(objections, "Component", start.Metadata.Name, start.Metadata.Version, "assertions");
}

std::vector<cf::Objection> assertionNameObjections(const cf::DocumentView& view,
                                                   const cf::DocumentAssertionSubject& subject, const Error& sentinel) {
  const std::string& name = subject.AssertionName();
  std::vector<std::string> declarations = view.EntityAssertionNameSet(subject.SourceFile());
  if (std::count(declarations.begin(), declarations.end(), name) < 2) return {};
  constexpr const char* kRename =
      "rename the extending entity's assertion; an extending entity's assertions add to the base's and never replace "
      "one";
  auto [declaring, known] = view.EntityAssertionDeclaringEntity(subject.SourceFile(), name);
  if (!known) return {subject.RaiseWithAdvice(sentinel, kRename)};
  return {subject.RaiseWithAdvice(
      sentinel, Sprintf("assertion %q is already declared by the base Component %q, carrying a different rule; %s",
                        name, declaring, kRename))};
}

std::pair<types::Component, std::vector<ValidationErrorRef>> ResolveComponentExtends(
    const EntityLookup<types::Component>& lookup, const types::Component& component) {
  if (component.Spec.Extends.empty()) return {component, {}};
  auto chain = ResolveExtendsChain("Component", component, composeEntitySpec(lookup));
  if (!chain) return {component, {chain.error()}};
  if (std::vector<ValidationErrorRef> collisions = validateChainAssertionNames(*chain); !collisions.empty()) {
    return {component, std::move(collisions)};
  }
  return {composeFold(*chain, &mergeComponent), {}};
}

std::pair<types::Feature, std::vector<ValidationErrorRef>> ResolveFeatureExtends(
    const EntityLookup<types::Feature>& lookup, const types::Feature& feature) {
  if (feature.Spec.Extends.empty()) return {feature, {}};
  auto chain = ResolveExtendsChain("Feature", feature, composeEntitySpec(lookup));
  if (!chain) return {feature, {chain.error()}};
  return {composeFold(*chain, &mergeFeature), {}};
}

std::expected<std::vector<types::Component>, ValidationErrorRef> ComponentAncestry(
    const EntityLookup<types::Component>& lookup, const types::Component& component) {
  if (component.Spec.Extends.empty()) return std::vector<types::Component>{};
  auto chain = ResolveExtendsChain("Component", component, composeEntitySpec(lookup));
  if (!chain) return std::unexpected(chain.error());
  chain->erase(chain->begin());
  return *std::move(chain);
}

std::optional<::vorlane::jsonschema::Schema> CompileSchemaForMerge(const compactform::Libraries& libraries,
                                                                   const yaml::Node& schema) {
  yaml::Node node = schema;
  if (node.IsZero()) return std::nullopt;
  std::vector<compactform::CompileOption> options;
  if (!libraries.empty()) options.push_back(compactform::WithSchemaLibraries(libraries));
  Result<types::PlainMap> compiled = compactform::Compile(&node, options);
  if (!compiled) return std::nullopt;
  Result<std::string> text = types::UntypedCodec::MarshalJSON(types::Any(*std::move(compiled)));
  if (!text) return std::nullopt;
  Result<::vorlane::jsonschema::Schema> record = ::vorlane::jsonschema::ReadJSON(*text);
  if (!record) return std::nullopt;
  return *std::move(record);
}

std::pair<std::optional<merger::Schema>, std::vector<ValidationErrorRef>> ResolveFeatureSchemaChain(
    const CatalogEntry& start, const EntityLookup<CatalogEntry>& lookup) {
  ExtendsChainSpec<CatalogEntry> spec;
  spec.Key = [](const CatalogEntry& e) { return e.URI; };
  spec.ParentLink = [](const CatalogEntry& e) { return e.Extends; };
  spec.Lookup = lookup;
  auto chain = ResolveExtendsChain("Feature", start, spec);
  if (!chain) return {std::nullopt, {chain.error()}};
  std::vector<merger::Schema> inputs;
  for (auto it = chain->rbegin(); it != chain->rend(); ++it) {
    if (!it->JSONSchema) continue;
    merger::Schema member;
    member.Record = merger::lib::Box<merger::lib::Schema>(*it->JSONSchema);
    member.Source = it->URI;
    inputs.push_back(std::move(member));
  }
  if (inputs.empty()) return {std::nullopt, {}};
  std::vector<const merger::Schema*> members;
  for (const merger::Schema& member : inputs) members.push_back(&member);
  Result<merger::Schema> merged = merger::Merge(members);
  // The merge refuses only an empty chain or a member without a schema, which cannot reach it.
  if (!merged) return {std::nullopt, {}};
  return {*std::move(merged), {}};
}

std::optional<ExtendsComposition> CompositionFromResult(const std::string& entityName,
                                                        const std::optional<merger::Schema>& merged) {
  if (!merged || !merged->Record) return std::nullopt;
  std::string text = ::vorlane::jsonschema::WriteJSON(*merged->Record);
  Result<types::Any> plain = types::DecodePlainJSON(text);
  if (!plain || !plain->Is<types::PlainMap>()) return std::nullopt;
  ExtendsComposition out;
  out.EffectiveSchema = *plain->As<types::PlainMap>();
  for (const merger::NarrowingViolation& v : merged->NarrowingViolations) {
    out.Narrowings.push_back(
        Sprintf("%s: child replaces inherited %s at %s: %s", entityName, v.Keyword, v.FieldPath, v.Detail));
  }
  return out;
}

}  // namespace vorlane::validator
