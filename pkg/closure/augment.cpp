// Closure augmentation: the extends bases first (so base schemas are consumers too), then the
// four library discoveries in table order, each over the consumers collected from the closure's
// members and the bodies of libraries held at their resolved versions.

#include "pkg/closure/augment.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "pkg/closure/conditions.h"
#include "pkg/types/rawnode.h"
#include "platform/base/fmt.h"

namespace vorlane::closure {

namespace {

// --- schema consumers ---

// The entities whose schemas are consumers, kept alive while discovery points into them.
struct schemaConsumerSet {
  std::vector<std::shared_ptr<const void>> owners;
  std::vector<SchemaConsumer> consumers;
};

template <class Spec>
void entitySchemaConsumers(std::string_view kind, const std::string& name, const Spec& spec,
                           std::vector<SchemaConsumer>& out) {
  out.push_back({name, std::string(kind), &spec.Schema});
  for (const std::string& key : spec.UsesSchema.KeyList()) {
    const types::UsesSchemaEntry& entry = *spec.UsesSchema.Find(key);
    if (!entry.ValueSchema.IsZero()) out.push_back({name, std::string(kind), &entry.ValueSchema});
    if (!entry.InfraSchema.IsZero()) out.push_back({name, std::string(kind), &entry.InfraSchema});
  }
}

void stableSortByURI(std::vector<SchemaConsumer>& v) {
  std::stable_sort(v.begin(), v.end(), [](const SchemaConsumer& a, const SchemaConsumer& b) { return a.URI < b.URI; });
}
void stableSortByURI(std::vector<TemplateConsumer>& v) {
  std::stable_sort(v.begin(), v.end(),
                   [](const TemplateConsumer& a, const TemplateConsumer& b) { return a.URI < b.URI; });
}

schemaConsumerSet collectSchemaConsumers(const os::Context& ctx, const Closure& c, LibrarySource& source) {
  schemaConsumerSet out;
  std::vector<SchemaConsumer> components;
  std::vector<SchemaConsumer> features;
  std::set<std::string> componentNames;
  std::set<std::string> featureNames;
  for (const ResolvedRef& member : c.Entities) {
    if (std::shared_ptr<const types::Component> comp = source.ClosureComponent(ctx, member)) {
      if (!componentNames.insert(comp->Metadata.Name).second) continue;
      entitySchemaConsumers("component", comp->Metadata.Name, comp->Spec, components);
      out.owners.push_back(comp);
    } else if (std::shared_ptr<const types::Feature> feat = source.ClosureFeature(ctx, member)) {
      if (!featureNames.insert(feat->Metadata.Name).second) continue;
      entitySchemaConsumers("feature", feat->Metadata.Name, feat->Spec, features);
      out.owners.push_back(feat);
    }
  }
  stableSortByURI(components);
  stableSortByURI(features);
  out.consumers = std::move(components);
  out.consumers.insert(out.consumers.end(), features.begin(), features.end());
  return out;
}

// --- template consumers ---

void importConsumer(std::string_view uri, const std::string& import, std::vector<TemplateConsumer>& out) {
  if (!import.empty()) out.push_back({std::string(uri), "", "", import});
}

// The consumers of one import field: none when it is empty.
std::vector<TemplateConsumer> importConsumers(std::string_view uri, const std::string& import) {
  std::vector<TemplateConsumer> out;
  importConsumer(uri, import, out);
  return out;
}

void artifactsImportConsumers(std::string_view uri, const types::OrderedMap<types::ArtifactEntry>& artifacts,
                              std::vector<TemplateConsumer>& out) {
  for (const std::string& key : artifacts.KeyList()) importConsumer(uri, artifacts.Find(key)->Import, out);
}

std::vector<TemplateConsumer> consumersOfKind(std::vector<TemplateConsumer> v, std::string_view kind) {
  for (TemplateConsumer& tc : v) tc.Kind = std::string(kind);
  return v;
}

using recipeExtractor = std::vector<TemplateConsumer> (*)(std::string_view, const types::RecipeSpec&);
using featureRecipeExtractor = std::vector<TemplateConsumer> (*)(std::string_view, const types::FeatureRecipeSpec&);

std::vector<TemplateConsumer> collectTemplateConsumers(const Closure& c, LibrarySource& source,
                                                       recipeExtractor fromRecipe,
                                                       featureRecipeExtractor fromFeatureRecipe) {
  std::vector<TemplateConsumer> recipes;
  std::vector<TemplateConsumer> featureRecipes;
  std::set<std::string> recipeURIs;
  std::set<std::string> featureRecipeURIs;
  auto append = [](std::vector<TemplateConsumer>& to, std::vector<TemplateConsumer> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  for (const ResolvedRef& member : c.Entities) {
    if (member.ReadableAs("recipe")) {
      if (std::shared_ptr<const types::Recipe> r = source.RecipeByURI(member.URI)) {
        if (recipeURIs.insert(member.URI).second) append(recipes, consumersOfKind(fromRecipe(member.URI, r->Spec), "recipe"));
        continue;
      }
    }
    if (member.ReadableAs("feature_recipe")) {
      if (std::shared_ptr<const types::FeatureRecipe> fr = source.FeatureRecipeByURI(member.URI)) {
        if (featureRecipeURIs.insert(member.URI).second) {
          append(featureRecipes, consumersOfKind(fromFeatureRecipe(member.URI, fr->Spec), "feature_recipe"));
        }
      }
    }
  }
  stableSortByURI(recipes);
  stableSortByURI(featureRecipes);
  append(recipes, std::move(featureRecipes));
  return recipes;
}

// --- library bodies ---

Error noCopyHeld(std::string_view reference, const Error& holdErr) {
  if (holdErr) {
    return Errorf("%w: library %q: no copy at that version could be held: %s", Error(ErrUnresolvableURI()), reference,
                  holdErr.Text());
  }
  return Errorf("%w: library %q: no copy at that version could be held", Error(ErrUnresolvableURI()), reference);
}

// The body function of one axis: hold the library at its resolution, read the held copy by its
// reference, and refuse a copy that declares another version. A hold failure matters only when
// no copy is found.
template <class Bodies, class Read, class Extract>
std::function<Result<Bodies>(const ResolvedLibrary&)> heldLibraryBodies(LibrarySource& source, const LibraryAxis& axis,
                                                                         Read read, Extract extract) {
  return [&source, &axis, read, extract](const ResolvedLibrary& lib) -> Result<Bodies> {
    const Error holdErr = source.HoldResolvedLibrary(axis, lib);
    const std::string reference = lib.Reference();
    auto doc = read(source, reference);
    if (doc == nullptr) return std::unexpected(noCopyHeld(reference, holdErr));
    if (!lib.ResolvedVersion.empty() && doc->Metadata.Version != lib.ResolvedVersion) {
      return std::unexpected(Errorf("%w: library %q: the copy held declares version %s", Error(ErrUnresolvableURI()),
                                    reference, doc->Metadata.Version));
    }
    Bodies out;
    out.Found = true;
    if (Error err = extract(*doc, out.Bodies)) return std::unexpected(err);
    return out;
  };
}

Error schemaLibraryBodies(const types::SchemaLibrary& lib, std::vector<std::shared_ptr<const yaml::Node>>& out) {
  for (const std::string& key : lib.Spec.Schemas.KeyList()) {
    Result<yaml::NodePtr> copy = types::KeepNode(lib.Spec.Schemas.Find(key)->Content);
    if (!copy) return copy.error();
    out.push_back(std::move(*copy));
  }
  return nullptr;
}

Error mappingLibraryBodies(const types::MappingLibrary& lib, std::vector<std::string>& out) {
  for (const std::string& key : lib.Spec.Mappings.KeyList()) out.push_back(lib.Spec.Mappings.Find(key)->Body);
  return nullptr;
}

Error workloadLibraryBodies(const types::WorkloadLibrary& lib, std::vector<std::string>& out) {
  for (const std::string& key : lib.Spec.Workloads.KeyList()) out.push_back(lib.Spec.Workloads.Find(key)->Body);
  return nullptr;
}

Error artifactLibraryBodies(const types::ArtifactLibrary& lib, std::vector<std::string>& out) {
  for (const std::string& key : lib.Spec.Artifacts.KeyList()) {
    const types::OrderedMap<std::string>& files = lib.Spec.Artifacts.Find(key)->Files;
    for (const std::string& file : files.KeyList()) out.push_back(*files.Find(file));
  }
  return nullptr;
}

// --- the discoverers ---

Error discoverClosureLibraries(const os::Context& ctx, Closure& c, LibrarySource& source, Lookup& lookup) {
  const LibraryAxis& axis = LibraryAxisNamed("SchemaLibraries");
  schemaConsumerSet set = collectSchemaConsumers(ctx, c, source);
  auto bodies = heldLibraryBodies<SchemaBodies>(
      source, axis, [](LibrarySource& s, std::string_view ref) { return s.SchemaLibrary(ref); }, schemaLibraryBodies);
  return c.DiscoverSchemaLibraries(ctx, lookup, set.consumers, bodies);
}

Error discoverClosureMappingLibraries(const os::Context& ctx, Closure& c, LibrarySource& source, Lookup& lookup) {
  const LibraryAxis& axis = LibraryAxisNamed("MappingLibraries");
  std::vector<TemplateConsumer> consumers = collectTemplateConsumers(c, source, MappingConsumers, MappingConsumers);
  auto bodies = heldLibraryBodies<TemplateBodies>(
      source, axis, [](LibrarySource& s, std::string_view ref) { return s.MappingLibrary(ref); }, mappingLibraryBodies);
  return c.DiscoverMappingLibraries(ctx, lookup, consumers, bodies);
}

Error discoverClosureWorkloadLibraries(const os::Context& ctx, Closure& c, LibrarySource& source, Lookup& lookup) {
  const LibraryAxis& axis = LibraryAxisNamed("WorkloadLibraries");
  std::vector<TemplateConsumer> consumers = collectTemplateConsumers(c, source, WorkloadConsumers, WorkloadConsumers);
  auto bodies = heldLibraryBodies<TemplateBodies>(
      source, axis, [](LibrarySource& s, std::string_view ref) { return s.WorkloadLibrary(ref); },
      workloadLibraryBodies);
  return c.DiscoverWorkloadLibraries(ctx, lookup, consumers, bodies);
}

Error discoverClosureArtifactLibraries(const os::Context& ctx, Closure& c, LibrarySource& source, Lookup& lookup) {
  const LibraryAxis& axis = LibraryAxisNamed("ArtifactLibraries");
  std::vector<TemplateConsumer> consumers = collectTemplateConsumers(c, source, ArtifactConsumers, ArtifactConsumers);
  auto bodies = heldLibraryBodies<TemplateBodies>(
      source, axis, [](LibrarySource& s, std::string_view ref) { return s.ArtifactLibrary(ref); },
      artifactLibraryBodies);
  return c.DiscoverArtifactLibraries(ctx, lookup, consumers, bodies);
}

struct libraryDiscoverer {
  std::string_view axis;
  Error (*discover)(const os::Context&, Closure&, LibrarySource&, Lookup&);
};

constexpr std::array<libraryDiscoverer, 4> libraryDiscoverers = {{
    {"SchemaLibraries", discoverClosureLibraries},
    {"MappingLibraries", discoverClosureMappingLibraries},
    {"WorkloadLibraries", discoverClosureWorkloadLibraries},
    {"ArtifactLibraries", discoverClosureArtifactLibraries},
}};

}  // namespace

std::vector<TemplateConsumer> MappingConsumers(std::string_view uri, const types::RecipeSpec& spec) {
  return importConsumers(uri, spec.ValuesMapping.Import);
}
std::vector<TemplateConsumer> MappingConsumers(std::string_view uri, const types::FeatureRecipeSpec& spec) {
  return importConsumers(uri, spec.ValuesMapping.Import);
}
std::vector<TemplateConsumer> WorkloadConsumers(std::string_view uri, const types::RecipeSpec& spec) {
  return importConsumers(uri, spec.Workload.Import);
}
std::vector<TemplateConsumer> WorkloadConsumers(std::string_view uri, const types::FeatureRecipeSpec& spec) {
  return importConsumers(uri, spec.Workload.Import);
}
std::vector<TemplateConsumer> ArtifactConsumers(std::string_view uri, const types::RecipeSpec& spec) {
  std::vector<TemplateConsumer> out;
  artifactsImportConsumers(uri, spec.Artifacts, out);
  if (spec.Boundary) artifactsImportConsumers(uri, spec.Boundary->Artifacts, out);
  return out;
}
std::vector<TemplateConsumer> ArtifactConsumers(std::string_view uri, const types::FeatureRecipeSpec& spec) {
  std::vector<TemplateConsumer> out;
  artifactsImportConsumers(uri, spec.Artifacts, out);
  return out;
}

Error AugmentClosure(const os::Context& ctx, Closure& c, LibrarySource& source, Lookup& lookup) {
  if (Error err = DescendExtendsBases(ctx, &c, &source, lookup)) {
    return Errorf("resolving the base a Component or Feature extends: %w", err);
  }
  for (const libraryDiscoverer& d : libraryDiscoverers) {
    const LibraryAxis& axis = LibraryAxisNamed(d.axis);
    if (Error err = d.discover(ctx, c, source, lookup)) return Errorf("%s discovery: %w", axis.Label, err);
  }
  return nullptr;
}

}  // namespace vorlane::closure
