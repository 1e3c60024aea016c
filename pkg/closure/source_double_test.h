#pragma once

// Tests only: an in-memory library source of components, features, recipes, feature recipes and
// library copies, logging every hold and read. A library copy is readable once held (or at once
// with ReadUnheld); HoldErr makes every hold fail and hold nothing.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pkg/closure/augment.h"
#include "platform/base/fmt.h"
#include "platform/yaml/parse.h"

namespace vorlane::closure::testing {

// A YAML text parsed into one node; a failure is a test failure and an empty node.
inline yaml::Node SourceYAML(std::string_view text) {
  Result<yaml::NodePtr> n = yaml::Parse(text);
  if (!n) {
    ADD_FAILURE() << n.error().Text();
    return {};
  }
  return **n;
}

class MemSource : public LibrarySource {
 public:
  std::map<std::string, std::shared_ptr<const types::Component>> Components;  // by member URI
  std::map<std::string, std::shared_ptr<const types::Feature>> Features;
  std::map<std::string, std::shared_ptr<const types::Recipe>> Recipes;
  std::map<std::string, std::shared_ptr<const types::FeatureRecipe>> FeatureRecipes;
  // Library copies by reference (the URI, or URI ":" version).
  std::map<std::string, std::shared_ptr<const types::SchemaLibrary>> SchemaCopies;
  std::map<std::string, std::shared_ptr<const types::MappingLibrary>> MappingCopies;
  std::map<std::string, std::shared_ptr<const types::WorkloadLibrary>> WorkloadCopies;
  std::map<std::string, std::shared_ptr<const types::ArtifactLibrary>> ArtifactCopies;
  Error HoldErr;
  bool ReadUnheld = false;
  int Bound = 10;
  std::vector<std::string> Log;  // "hold <Kind> <reference>", "read <Kind> <reference>"

  std::shared_ptr<const types::Component> ClosureComponent(const os::Context&, const ResolvedRef& m) override {
    return m.ReadableAs("component") ? find(Components, m.URI) : nullptr;
  }
  std::shared_ptr<const types::Feature> ClosureFeature(const os::Context&, const ResolvedRef& m) override {
    return m.ReadableAs("feature") ? find(Features, m.URI) : nullptr;
  }
  int ExtendsChainBound() override { return Bound; }
  std::shared_ptr<const types::ArtifactLibrary> ArtifactLibrary(std::string_view ref) override {
    return read("ArtifactLibrary", ArtifactCopies, ref);
  }
  std::shared_ptr<const types::MappingLibrary> MappingLibrary(std::string_view ref) override {
    return read("MappingLibrary", MappingCopies, ref);
  }
  std::shared_ptr<const types::SchemaLibrary> SchemaLibrary(std::string_view ref) override {
    return read("SchemaLibrary", SchemaCopies, ref);
  }
  std::shared_ptr<const types::WorkloadLibrary> WorkloadLibrary(std::string_view ref) override {
    return read("WorkloadLibrary", WorkloadCopies, ref);
  }
  std::shared_ptr<const types::FeatureRecipe> FeatureRecipeByURI(std::string_view uri) override {
    return find(FeatureRecipes, uri);
  }
  std::shared_ptr<const types::Recipe> RecipeByURI(std::string_view uri) override { return find(Recipes, uri); }
  Error HoldResolvedLibrary(const LibraryAxis& axis, const ResolvedLibrary& lib) override {
    Log.push_back(Sprintf("hold %s %s", axis.Kind, lib.Reference()));
    if (HoldErr) return HoldErr;
    held_.insert(Sprintf("%s %s", axis.Kind, lib.Reference()));
    return nullptr;
  }

  // Builders.
  void AddComponent(const std::string& uri, const std::string& name, const std::string& version,
                    std::string_view schema, const std::string& extends = "") {
    auto c = std::make_shared<types::Component>();
    c->Metadata.Name = name;
    c->Metadata.Version = version;
    c->Spec.Extends = extends;
    if (!schema.empty()) c->Spec.Schema = SourceYAML(schema);
    Components[uri] = c;
  }
  void AddFeature(const std::string& uri, const std::string& name, const std::string& version,
                  std::string_view schema, const std::string& extends = "") {
    auto f = std::make_shared<types::Feature>();
    f->Metadata.Name = name;
    f->Metadata.Version = version;
    f->Spec.Extends = extends;
    if (!schema.empty()) f->Spec.Schema = SourceYAML(schema);
    Features[uri] = f;
  }
  // Entries named e0, e1, ... in order.
  void AddSchemaLibrary(const std::string& ref, const std::string& declared, const std::vector<std::string>& entries) {
    auto l = std::make_shared<types::SchemaLibrary>();
    l->Metadata.Version = declared;
    for (size_t i = 0; i < entries.size(); ++i) {
      types::SchemaEntry e;
      e.Content = SourceYAML(entries[i]);
      l->Spec.Schemas.Set(Sprintf("e%d", int(i)), std::move(e));
    }
    SchemaCopies[ref] = l;
  }
  void AddMappingLibrary(const std::string& ref, const std::string& declared, const std::vector<std::string>& bodies) {
    auto l = std::make_shared<types::MappingLibrary>();
    l->Metadata.Version = declared;
    for (size_t i = 0; i < bodies.size(); ++i) l->Spec.Mappings.Set(Sprintf("m%d", int(i)), types::MappingEntry{bodies[i]});
    MappingCopies[ref] = l;
  }

 private:
  std::set<std::string> held_;

  template <class T>
  static std::shared_ptr<const T> find(const std::map<std::string, std::shared_ptr<const T>>& m, std::string_view k) {
    auto it = m.find(std::string(k));
    return it == m.end() ? nullptr : it->second;
  }
  template <class T>
  std::shared_ptr<const T> read(std::string_view kind, const std::map<std::string, std::shared_ptr<const T>>& m,
                                std::string_view ref) {
    Log.push_back(Sprintf("read %s %s", kind, ref));
    if (!ReadUnheld && !held_.contains(Sprintf("%s %s", kind, ref))) return nullptr;
    return find(m, ref);
  }
};

}  // namespace vorlane::closure::testing
