// The harness over a fixture of its own: a driver that reads every part of a loaded fixture (the
// normalized Aggregate, the Release entries, the Manifest and each catalog hook) and reports what
// it finds through the framework's traversals, as a rule family's driver does.

#include <gtest/gtest.h>

#include "pkg/resolver/conditions.h"
#include "pkg/resolver/manifest_implements.h"
#include "pkg/resolver/objection_findings.h"
#include "pkg/resolver/objections_test.h"
#include "pkg/resolver/release_entries.h"
#include "pkg/resolver/rule_fixture_test.h"

namespace vorlane::resolver {
namespace {

namespace cf = compiler::constraint;

class harnessNodes final : public cf::NodeEnumerator {
 public:
  explicit harnessNodes(const types::Aggregate& aggregate) {
    for (const types::ComponentInstanceRef& ref : types::Normalize(aggregate).ComponentInstances()) {
      nodes_.push_back(cf::NodeInstance{ref.Name, "", ref.Name, ref.SubsystemPath, ref.Synthesized});
      types_[ref.Name] = ref.Instance.Type;
    }
  }
  std::vector<cf::NodeInstance> Nodes() const override { return nodes_; }
  // Empty for a name no instance has.
  std::string TypeOf(const std::string& id) const {
    auto it = types_.find(id);
    return it == types_.end() ? std::string() : it->second;
  }

 private:
  std::vector<cf::NodeInstance> nodes_;
  std::map<std::string, std::string> types_;
};

// A node whose type the catalog lacks, and a Manifest type mapping whose recipe implements
// another type.
std::vector<std::string> harnessDriver(const rulefixture::Fixture& fixture) {
  std::vector<std::string> texts;
  harnessNodes nodes(fixture.Aggregate);
  resolvertests::emptyNormalizedView view;
  const CatalogLookup& catalog = fixture.Catalog;
  cf::Check<cf::NormalizedView, cf::NodeSubject> typeKnown{
      ErrGuardEntityViewInconsistency(), cf::kSeverityFatal, "",
      [&](const cf::NormalizedView&, std::shared_ptr<const cf::NodeSubject> node) {
        std::string type = nodes.TypeOf(node->NodeID());
        std::vector<cf::Objection> out;
        // A type pinned to a version is found under its name and version.
        if (!catalog.Component(type).second) out.push_back(node->Raise(ErrGuardEntityViewInconsistency(), {type}));
        return out;
      }};
  auto objections = cf::RunOnNodes<cf::NormalizedView>(cf::Cancellation(), nodes, view, typeKnown);
  EXPECT_TRUE(objections);
  for (const ResolverErrorRef& f : FindingsFromObjections(*objections, "Aggregate " + fixture.Aggregate.Metadata.Name)) {
    texts.push_back(f->Text());
  }

  // Every Release entry places a component of the Aggregate, and every attachment's feature and
  // its recipe are in the catalog.
  for (const ReleaseComponentEntry& entry : ReleaseComponentEntries(fixture.Release ? &*fixture.Release : nullptr)) {
    EXPECT_FALSE(nodes.TypeOf(entry.NodeID).empty()) << entry.NodeID;
  }
  for (const types::ComponentInstanceRef& ref : types::Normalize(fixture.Aggregate).ComponentInstances()) {
    for (const std::string& slot : ref.Instance.Features.KeyList()) {
      const std::string& feature = ref.Instance.Features.Find(slot)->Type;
      EXPECT_TRUE(lookupFeature(feature, catalog)) << feature;
      EXPECT_TRUE(mappedRecipeImplements("features", feature + "-cert", catalog).second);
    }
  }

  std::vector<cf::ManifestRecipeMapping> entries;
  const types::MappingTier* components =
      fixture.Manifest && fixture.Manifest->Spec.Mappings.Components ? &*fixture.Manifest->Spec.Mappings.Components
                                                                      : nullptr;
  if (components != nullptr) {
    for (const std::string& key : components->Type.KeyList()) entries.push_back({"components", "type", key});
  }
  cf::Check<cf::DocumentView, cf::DocumentMappingEntrySubject> implementsKey{
      ErrManifestImplementsMismatch(), cf::kSeverityFatal, "",
      [&](const cf::DocumentView&, std::shared_ptr<const cf::DocumentMappingEntrySubject> entry) {
        std::vector<cf::Objection> out;
        const std::string& reference = *components->Type.Find(entry->MappingKey());
        auto [implements, found] = mappedRecipeImplements("components", reference, catalog);
        if (found && !manifestMappingConsistent(implements, entry->MappingKey())) {
          out.push_back(entry->Raise(ErrManifestImplementsMismatch(), {entry->MappingKey(), implements}));
        }
        return out;
      }};
  resolvertests::emptyAggregateView document;
  for (const ResolverErrorRef& f : FindingsFromObjections(
           cf::RunOnDocumentMappingEntries<cf::DocumentView>(fixture.ManifestPath, entries, document, implementsKey),
           "Manifest")) {
    texts.push_back(f->Text());
  }
  return texts;
}

TEST(ResolverRuleFixtures, TheHarnessLoadsAndHoldsBothCases) {
  rulefixture::ExpectFixtures("harness", harnessDriver);
}

TEST(ResolverRuleFixtures, LoadsEveryPart) {
  Result<rulefixture::Fixture> fixture = rulefixture::Load(rulefixture::RuleDir("harness") + "/fires");
  ASSERT_TRUE(fixture) << fixture.error().Text();
  // The Aggregate's top-level components sit in the synthesized subsystem.
  ASSERT_TRUE(fixture->Aggregate.Spec.Subsystems.Has("default"));
  EXPECT_TRUE(fixture->Aggregate.Spec.Components.IsZero());
  ASSERT_TRUE(fixture->Release);
  EXPECT_EQ(fixture->ReleasePath, "pkg/resolver/testdata/rules/harness/fires/release.yaml");
  ASSERT_TRUE(fixture->Manifest);
  EXPECT_TRUE(fixture->Catalog.Component("web").second);
  EXPECT_TRUE(fixture->Catalog.Component("web:1.2.0").second);
  EXPECT_FALSE(fixture->Catalog.Component("web:1.3.0").second);
  EXPECT_TRUE(fixture->Catalog.Feature("tls").second);
  EXPECT_EQ(fixture->Catalog.Recipe("web-helm").first.Spec.Implements, "web:^2.0.0");
  EXPECT_TRUE(fixture->Catalog.FeatureRecipe("tls-cert").second);
  EXPECT_FALSE(fixture->Catalog.Plugin);
  EXPECT_EQ(fixture->Expected.size(), 2u);

  EXPECT_FALSE(rulefixture::Load(rulefixture::RuleDir("no-such-rule") + "/fires"));
}

}  // namespace
}  // namespace vorlane::resolver
