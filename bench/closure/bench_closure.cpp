// bench_closure: a Release whose Aggregate has n component instances of n component types is
// walked and resolved (ComputeClosure, the release walk), then augmented (AugmentClosure): every
// component's schema names one of n schema libraries and each recipe imports one of n/2 mapping
// libraries; each library version's body names the next library, so discovery runs several
// passes, and a quarter of the consumers ask for a higher version than the rest. Prints both times
// and their ratio at each size.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "internal/startup/startup.h"
#include "pkg/closure/augment.h"
#include "pkg/closure/compute.h"
#include "pkg/types/aggregate.h"
#include "pkg/types/release.h"
#include "platform/base/fmt.h"
#include "platform/record/yaml.h"
#include "platform/yaml/parse.h"

namespace {

namespace closure = vorlane::closure;
namespace types = vorlane::types;
using vorlane::Error;
using vorlane::Result;
using vorlane::Sprintf;

class benchLookup : public closure::Lookup {
 public:
  Result<closure::Resolution> ResolveAggregate(const vorlane::os::Context&, std::string_view) override {
    return found("1.0.0");
  }
  Result<closure::Resolution> ResolveCatalogEntity(const vorlane::os::Context&, std::string_view,
                                                   std::string_view) override {
    return found("1.0.0");
  }
  Result<closure::LibraryResolution> ResolveLibrary(const vorlane::os::Context&, const closure::LibraryAxis&,
                                                    std::string_view request) override {
    closure::LibraryResolution r;
    const size_t colon = request.find(':');
    r.ResolvedVersion = colon == std::string_view::npos ? "1.0.0" : std::string(request.substr(colon + 1));
    r.Digest = "sha256:" + std::string(request);
    r.ResolutionPath = "tier-1-catalog";
    return r;
  }
  Result<closure::Resolution> ResolvePlugin(const vorlane::os::Context&, std::string_view, std::string_view) override {
    return found("1.0.0");
  }

 private:
  static closure::Resolution found(std::string v) {
    closure::Resolution r;
    r.ResolvedVersion = std::move(v);
    r.Digest = "sha256:x";
    r.ResolutionPath = "tier-1-catalog";
    return r;
  }
};

vorlane::yaml::Node parseNode(const std::string& text) {
  Result<vorlane::yaml::NodePtr> n = vorlane::yaml::Parse(text);
  return n ? **n : vorlane::yaml::Node{};
}

class benchSource : public closure::LibrarySource {
 public:
  std::map<std::string, std::shared_ptr<const types::Component>, std::less<>> components;
  std::map<std::string, std::shared_ptr<const types::Recipe>, std::less<>> recipes;
  std::map<std::string, std::shared_ptr<const types::SchemaLibrary>, std::less<>> schemas;
  std::map<std::string, std::shared_ptr<const types::MappingLibrary>, std::less<>> mappings;

  std::shared_ptr<const types::Component> ClosureComponent(const vorlane::os::Context&,
                                                           const closure::ResolvedRef& m) override {
    return m.ReadableAs("component") ? find(components, m.URI) : nullptr;
  }
  std::shared_ptr<const types::Feature> ClosureFeature(const vorlane::os::Context&, const closure::ResolvedRef&) override {
    return nullptr;
  }
  int ExtendsChainBound() override { return 10; }
  std::shared_ptr<const types::ArtifactLibrary> ArtifactLibrary(std::string_view) override { return nullptr; }
  std::shared_ptr<const types::MappingLibrary> MappingLibrary(std::string_view ref) override { return find(mappings, ref); }
  std::shared_ptr<const types::SchemaLibrary> SchemaLibrary(std::string_view ref) override { return find(schemas, ref); }
  std::shared_ptr<const types::WorkloadLibrary> WorkloadLibrary(std::string_view) override { return nullptr; }
  std::shared_ptr<const types::FeatureRecipe> FeatureRecipeByURI(std::string_view) override { return nullptr; }
  std::shared_ptr<const types::Recipe> RecipeByURI(std::string_view uri) override { return find(recipes, uri); }
  Error HoldResolvedLibrary(const closure::LibraryAxis&, const closure::ResolvedLibrary&) override { return nullptr; }

 private:
  template <class M>
  static auto find(const M& m, std::string_view k) -> typename M::mapped_type {
    auto it = m.find(k);
    return it == m.end() ? nullptr : it->second;
  }
};

struct benchWorkspace {
  types::Release release;
  types::Aggregate aggregate;
  benchSource source;
};

std::unique_ptr<benchWorkspace> generate(int n) {
  auto w = std::make_unique<benchWorkspace>();
  std::string agg = "apiVersion: vorlane.dev/v1beta1\nkind: Aggregate\nmetadata:\n  name: bench\nspec:\n  components:\n";
  for (int i = 0; i < n; ++i) agg += Sprintf("    c%04d:\n      type: type-%04d\n", i, i);
  std::string rel = "apiVersion: vorlane.dev/v1beta1\nkind: Release\nmetadata:\n  name: bench-prod\nspec:\n  aggregate: bench\n";
  if (Error err = vorlane::record::UnmarshalYAML(agg, w->aggregate)) std::fprintf(stderr, "%s\n", err.Text().c_str());
  types::Release raw;
  if (Error err = vorlane::record::UnmarshalYAML(rel, raw)) std::fprintf(stderr, "%s\n", err.Text().c_str());
  w->release = types::NormalizeRelease(raw);
  const int libs = n;
  const int maps = n / 2;
  for (int i = 0; i < n; ++i) {
    auto c = std::make_shared<types::Component>();
    c->Metadata.Name = Sprintf("type-%04d", i);
    const char* version = i % 4 == 0 ? "1.1.0" : "1.0.0";
    c->Spec.Schema = parseNode(Sprintf("{type: object, properties: {p: {$ref: \"slib-%04d:%s#/schemas/e\"}}}", i % libs, version));
    w->source.components[Sprintf("type-%04d", i)] = c;
    auto r = std::make_shared<types::Recipe>();
    r->Spec.ValuesMapping.Import = Sprintf("mlib-%04d:%s#/mappings/m", i % maps, version);
    w->source.recipes[Sprintf("recipe-%04d", i)] = r;
  }
  for (int j = 0; j < libs; ++j) {
    for (const char* version : {"1.0.0", "1.1.0"}) {
      auto s = std::make_shared<types::SchemaLibrary>();
      s->Metadata.Version = version;
      types::SchemaEntry e;
      // Each library names the next in a chain of eight.
      e.Content = parseNode(j % 8 == 7 || j + 1 == libs ? "{type: string}" : Sprintf("{$ref: \"slib-%04d:1.0.0#/schemas/e\"}", j + 1));
      s->Spec.Schemas.Set("e", std::move(e));
      w->source.schemas[Sprintf("slib-%04d:%s", j, version)] = s;
    }
  }
  for (int j = 0; j < maps; ++j) {
    for (const char* version : {"1.0.0", "1.1.0"}) {
      auto m = std::make_shared<types::MappingLibrary>();
      m->Metadata.Version = version;
      const std::string body = j % 8 == 7 || j + 1 == maps ? "replicas: 1" : Sprintf("$import: mlib-%04d:1.0.0#/mappings/m", j + 1);
      m->Spec.Mappings.Set("m", types::MappingEntry{body});
      w->source.mappings[Sprintf("mlib-%04d:%s", j, version)] = m;
    }
  }
  return w;
}

}  // namespace

int main() {
  vorlane::startup::Run();
  std::printf("closure augmentation against the release walk alone\n");
  for (int n : {150, 300, 600, 1200}) {
    std::unique_ptr<benchWorkspace> w = generate(n);
    double bestWalk = 1e30, bestAugment = 1e30;
    size_t libraries = 0;
    for (int round = 0; round < 5; ++round) {
      benchLookup lookup;
      auto t0 = std::chrono::steady_clock::now();
      Result<closure::Closure> c = closure::ComputeClosure(vorlane::os::Background(), &w->release, nullptr,
                                                           types::Normalize(w->aggregate), lookup, {});
      auto t1 = std::chrono::steady_clock::now();
      if (!c) {
        std::fprintf(stderr, "bench_closure: %s\n", c.error().Text().c_str());
        return 1;
      }
      // The recipes the Manifest would add, as members of the closure.
      for (int i = 0; i < n; ++i) c->Entities.push_back({Sprintf("recipe-%04d", i), "1.0.0", "sha256:x", "", "tier-1-catalog", {}, "recipe"});
      auto t2 = std::chrono::steady_clock::now();
      if (Error err = closure::AugmentClosure(vorlane::os::Background(), *c, w->source, lookup)) {
        std::fprintf(stderr, "bench_closure: %s\n", err.Text().c_str());
        return 1;
      }
      auto t3 = std::chrono::steady_clock::now();
      bestWalk = std::min(bestWalk, std::chrono::duration<double>(t1 - t0).count());
      bestAugment = std::min(bestAugment, std::chrono::duration<double>(t3 - t2).count());
      libraries = c->SchemaLibraries.size() + c->MappingLibraries.size();
    }
    std::printf("  %5d consumers, %5zu libraries: walk %8.2f ms, augment %8.2f ms, ratio %.2f, augment %.1f us per consumer\n",
                2 * n, libraries, bestWalk * 1e3, bestAugment * 1e3, bestAugment / bestWalk, bestAugment * 1e6 / (2 * n));
  }
  return 0;
}
