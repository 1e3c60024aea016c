// The canonical order of a closure: one order whatever order its lists were built in.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pkg/closure/compute.h"
#include "pkg/closure/lookup_double_test.h"
#include "pkg/closure/walkstate.h"
#include "platform/base/fmt.h"

namespace vorlane::closure {
namespace {

std::string canonicalDump(const Closure& c) {
  std::string out;
  auto refs = [&](std::string_view list, const std::vector<ResolvedRef>& rs) {
    for (const ResolvedRef& r : rs) {
      out += Sprintf("%s %q %q %q %q %q %q %v\n", list, r.URI, r.KindHint, r.ResolvedVersion, r.Digest,
                     r.ManifestDigest, r.ResolutionPath, r.ReferencedFrom);
    }
  };
  refs("entity", c.Entities);
  refs("plugin", c.Plugins);
  for (const LibraryAxis& axis : kLibraryAxes) {
    for (const ResolvedLibrary& l : axis.Libraries(c)) {
      out += Sprintf("%s %q %q %q\n", axis.Axis, l.URI, l.ResolvedVersion, l.Digest);
      for (const LibraryConsumer& k : l.Consumers) out += Sprintf("  %q %v\n", k.ConsumerURI, k.Fragments);
    }
  }
  for (const InstanceReference& i : c.Instances) out += Sprintf("instance %s %s\n", i.Path, i.Reference);
  return out;
}

TEST(ClosureCanonical, EntitiesByURIThenDerivedKind) {
  Closure c;
  c.Entities = {{"b", "", "", "", "", {}, "component"},       {"a", "", "", "", "", {}, "recipe"},
                {"a", "", "", "", "", {}, "component"},       {"m", "", "", "", "", {}, "release_aggregate"},
                {"m", "", "", "", "", {}, "feature"},         {"m", "", "", "", "", {}, "widget"},
                {"m", "", "", "", "", {}, "plugin"}};
  canonicaliseClosure(c);
  std::vector<std::string> order;
  for (const ResolvedRef& r : c.Entities) order.push_back(r.URI + "/" + r.KindHint);
  // "release_aggregate" sorts as "aggregate"; a hint that names no kind as the empty kind, first.
  EXPECT_EQ(order, (std::vector<std::string>{"a/component", "a/recipe", "b/component", "m/widget",
                                             "m/release_aggregate", "m/feature", "m/plugin"}));
}

// Every list the canonical order covers, shuffled; Instances and SourceArtifacts keep theirs.
void canonicalShuffle(Closure& c, std::mt19937& rng) {
  std::shuffle(c.Entities.begin(), c.Entities.end(), rng);
  std::shuffle(c.Plugins.begin(), c.Plugins.end(), rng);
  for (ResolvedRef& r : c.Entities) std::shuffle(r.ReferencedFrom.begin(), r.ReferencedFrom.end(), rng);
  for (ResolvedRef& r : c.Plugins) std::shuffle(r.ReferencedFrom.begin(), r.ReferencedFrom.end(), rng);
  for (const LibraryAxis& axis : kLibraryAxes) {
    std::vector<ResolvedLibrary> libs = axis.Libraries(c);
    std::shuffle(libs.begin(), libs.end(), rng);
    for (ResolvedLibrary& l : libs) {
      std::shuffle(l.Consumers.begin(), l.Consumers.end(), rng);
      for (LibraryConsumer& k : l.Consumers) std::shuffle(k.Fragments.begin(), k.Fragments.end(), rng);
    }
    axis.SetLibraries(c, std::move(libs));
  }
}

TEST(ClosureCanonical, ShuffledInputGivesByteIdenticalOutput) {
  types::Release release = types::NormalizeRelease(testing::Fixture<types::Release>("shop-release.yaml"));
  types::Aggregate aggregate = testing::Fixture<types::Aggregate>("shop-aggregate.yaml");
  types::Manifest manifest = testing::Fixture<types::Manifest>("shop-manifest.yaml");
  testing::TableLookup lookup;
  Result<Closure> computed =
      ComputeClosure(os::Background(), &release, &manifest, types::Normalize(aggregate), lookup, {});
  ASSERT_TRUE(computed);
  Closure base = *computed;
  // Libraries and plug-ins as the later descents add them, in an order of their own.
  base.Plugins = {{"provider/helm", "1", "", "", "", {"z", "a"}, "plugin"},
                  {"linter/publishing", "1", "", "", "", {"m"}, "plugin"}};
  const LibraryAxis& schemas = LibraryAxisNamed("SchemaLibraries");
  const LibraryAxis& mappings = LibraryAxisNamed("MappingLibraries");
  schemas.SetLibraries(base, {{"net", "1.0.0", "d", "", "", {{"web", {"#/schemas/b", "#/schemas/a"}}, {"api", {"#/schemas/c"}}}},
                              {"common", "", "", "", "", {{"x", {}}}}});
  mappings.SetLibraries(base, {{"maps", "2.0.0", "", "", "", {{"r2", {"#/mappings/y", "#/mappings/x"}}, {"r1", {}}}}});
  canonicaliseClosure(base);
  const std::string want = canonicalDump(base);
  std::mt19937 rng(20261218);
  for (int round = 0; round < 200; ++round) {
    Closure shuffled = base;
    canonicalShuffle(shuffled, rng);
    canonicaliseClosure(shuffled);
    ASSERT_EQ(canonicalDump(shuffled), want) << "round " << round;
    ASSERT_EQ(shuffled, base) << "round " << round;
  }

  // The same closure from walk state built in another order, with the keys answered in another
  // order by the double: the walk's maps are keyed, so only Instances keep the walk's order.
  walkState forward;
  walkState backward;
  std::vector<std::pair<EntityKey, std::string>> uses;
  for (const ResolvedRef& r : computed->Entities) {
    for (const std::string& site : r.ReferencedFrom) uses.push_back({r.Key(), site});
  }
  for (const auto& [key, site] : uses) forward.addEntityKind(key.URI, site, key.Kind);
  for (auto it = uses.rbegin(); it != uses.rend(); ++it) backward.addEntityKind(it->first.URI, it->second, it->first.Kind);
  for (walkState* s : {&forward, &backward}) {
    for (auto& [key, ref] : s->entities) {
      testing::Answer a = testing::Answer::Found("1.0.0");
      ref.resolution = a.Res;
    }
  }
  Closure f = forward.materialise();
  Closure b = backward.materialise();
  canonicaliseClosure(f);
  canonicaliseClosure(b);
  EXPECT_EQ(canonicalDump(f), canonicalDump(b));
}

}  // namespace
}  // namespace vorlane::closure
