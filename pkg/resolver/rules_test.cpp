#include "pkg/resolver/rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pkg/errors/condition.h"
#include "pkg/resolver/conditions.h"
#include "pkg/resolver/objection_findings.h"
#include "pkg/resolver/objections_test.h"
#include "pkg/types/conditions.h"

namespace vorlane::resolver {
namespace {

namespace cf = compiler::constraint;

// The stage's list of records, and the runner positions the runners fix.
struct rulesExpected {
  std::string name, severity, condition, unit;
  bool exported;
  int guards, advisories, module;
};

const std::vector<rulesExpected>& rulesList() {
  static const std::vector<rulesExpected> list = {
    {"aggregateTextParsesAsATemplate", "fatal", "invalid-parameter-ref", "checks", false, 0, 0, 0},
    {"declaredParameterRead", "warning", "unread-parameter", "checks", false, 0, 0, 0},
    {"annotationBindingRouteIsClaimedOnce", "fatal", "manifest-cross-binding-pillar-collision", "checks_annotation_binding_collision", false, 0, 0, 0},
    {"annotationBindingPathRoutesThroughOnePillar", "warning", "annotation-binding-pillar-overlap", "checks_annotation_binding_pillar_overlap", false, 0, 0, 0},
    {"annotationBindingKeyAvoidsTheReservedPrefix", "fatal", "manifest-reserved-prefix", "checks_annotation_binding_prefix", false, 0, 0, 0},
    {"annotationBindingResolvesAgainstItsTargetFeature", "fatal", "annotation-binding-target-unresolved", "checks_annotation_binding_target", false, 0, 0, 0},
    {"attachmentDeliveryIsSlotPermitted", "fatal", "attachment-slot-shape", "checks_attachment_slot_shape", false, 13, 0, 0},
    {"annotationSubkeyConformsToTheTargetFeature", "fatal", "annotation-subkey-not-conforming", "checks_authored_annotation", false, 0, 0, 0},
    {"annotationSubkeyIsRoutedByItsBinding", "fatal", "annotation-subkey-not-bound", "checks_authored_annotation", false, 0, 0, 0},
    {"annotationBareValueRoutesThroughOnePath", "fatal", "annotation-scalar-not-routable", "checks_authored_annotation", false, 0, 0, 0},
    {"annotationRoutesThroughItsAuthoringSidesPillar", "fatal", "annotation-side-pillar-mismatch", "checks_authored_annotation", false, 0, 0, 0},
    {"componentIsPlacedInOneBoundary", "fatal", "duplicate-boundary-component", "checks_boundary_placement", false, 0, 0, 0},
    {"connectionAttachmentFillsADeclaredSlot", "fatal", "connection-attachment-slot-undeclared", "checks_connection_attachment_slot", false, 9, 0, 0},
    {"ModuleConnectionAttachmentFillsADeclaredSlot", "fatal", "connection-attachment-slot-undeclared", "checks_connection_attachment_slot", true, 0, 0, 0},
    {"ReleaseConnectionAttachmentFillsADeclaredSlot", "fatal", "connection-attachment-slot-undeclared", "checks_connection_attachment_slot", true, 0, 0, 0},
    {"ConnectionInjectKeyNotDeliveredByAnotherConnection", "fatal", "inject-key-collision", "checks_connection_inject", true, 0, 0, 0},
    {"selfInjectReferenceIsPublished", "fatal", "invalid-inject-key", "checks_inject", false, 16, 0, 4},
    {"connectionInjectReferenceIsPublished", "fatal", "invalid-inject-key", "checks_inject", false, 8, 0, 0},
    {"OriginatedConnectionInjectReferenceIsPublished", "fatal", "invalid-inject-key", "checks_inject", true, 0, 0, 0},
    {"OriginatedConnectionInjectEntryNamesAKey", "fatal", "uses-inject-value", "checks_inject", true, 0, 0, 0},
    {"injectDeliveryIsAList", "fatal", "inject-delivery-shape", "checks_inject_delivery", false, 19, 0, 0},
    {"injectDeliveryEntryIsUnambiguous", "fatal", "inject-entry-ambiguous", "checks_inject_delivery", false, 20, 0, 0},
    {"attachmentInjectEntryNamesAKey", "fatal", "attachment-inject-value", "checks_inject_delivery", false, 21, 0, 7},
    {"manifestMappingRecipeImplementsTheMappedType", "fatal", "manifest-implements-mismatch", "checks_manifest_implements_consistency", false, 0, 0, 0},
    {"manifestMappingPinsAreWellFormed", "fatal", "malformed-version-pin", "checks_manifest_mapping_pin", false, 0, 0, 0},
    {"manifestRecipeReferenceIsWellShaped", "fatal", "malformed-recipe-reference", "checks_manifest_recipe_reference_shape", false, 0, 0, 0},
    {"manifestRecipeReferenceNamesABareCapability", "fatal", "malformed-recipe-reference", "checks_manifest_recipe_reference_shape", false, 0, 0, 0},
    {"attachmentTypeAgreesAcrossDocuments", "fatal", "feature-merge-conflict", "checks_merge", false, 12, 0, 0},
    {"authoredSocketNameNearADeclaredOne", "warning", "uses-socket-near-miss", "checks_near_miss", false, 0, 1, 0},
    {"attachmentNameNearADeclaredSlot", "warning", "attachment-slot-near-miss", "checks_near_miss", false, 0, 2, 0},
    {"NodeMappedRecipeImplementsTheNodeVersion", "fatal", "manifest-implements-mismatch", "checks_node_mapped_recipe_implements", true, 0, 0, 0},
    {"publishedProvidesKeyIsDeclared", "warning", "provides-key-not-declared", "checks_provides_publication", false, 0, 3, 0},
    {"releaseChainComposesOneRoutingShape", "fatal", "release-chain-composes-both-routing-keys", "checks_release_chain_composition", false, 0, 0, 0},
    {"inheritedBoundaryDirectoryResolvesWhereItsParentWrites", "warning", "inherited-boundary-directory-is-literal", "checks_release_chain_composition", false, 0, 0, 0},
    {"RequiredSocketIsPopulated", "fatal", "missing-required-socket", "checks_required_socket", true, 0, 0, 0},
    {"componentValuesConformToTheType", "fatal", "schema-conformance", "checks_schema", false, 2, 0, 0},
    {"componentInfraConformsToTheType", "fatal", "schema-conformance", "checks_schema", false, 3, 0, 0},
    {"connectionValuesConformToTheSocket", "fatal", "schema-conformance", "checks_schema", false, 6, 0, 0},
    {"connectionInfraConformsToTheSocket", "fatal", "schema-conformance", "checks_schema", false, 7, 0, 0},
    {"selfInjectBlockAllowed", "fatal", "self-inject-forbidden", "checks_self_inject", false, 4, 0, 1},
    {"selfInjectMechanismAllowed", "fatal", "self-inject-forbidden", "checks_self_inject", false, 14, 0, 2},
    {"selfInjectKeyWrittenOnce", "fatal", "inject-key-collision", "checks_self_inject", false, 15, 0, 3},
    {"selfInjectKeyNotAlsoOnAConnection", "fatal", "inject-key-collision", "checks_self_inject", false, 17, 0, 5},
    {"selfInjectKeyNotOnTwoMechanisms", "fatal", "inject-key-collision", "checks_self_inject", false, 18, 0, 6},
    {"componentAttachmentSocketDeclared", "fatal", "unknown-uses-socket", "checks_uses_socket", false, 10, 0, 0},
    {"releaseComponentAttachmentSocketDeclared", "fatal", "unknown-uses-socket", "checks_uses_socket", false, 11, 0, 0},
    {"subsystemAttachmentSocketDeclared", "fatal", "unknown-uses-socket", "checks_uses_socket", false, 22, 0, 8},
    {"boundaryAttachmentSocketDeclared", "fatal", "unknown-uses-socket", "checks_uses_socket", false, 23, 0, 0},
    {"releaseEdgeSocketDeclared", "fatal", "unknown-uses-socket", "checks_uses_socket", false, 5, 0, 0},
    {"componentTypeResolvesToACatalogEntry", "fatal", "internal-catalog-view-disagreement", "checks_view_consistency", false, 1, 0, 0},
  };
  return list;
}

TEST(ResolverRules, TheRegistryMatchesTheList) {
  std::vector<RuleRecord> records = RuleRecords();
  const std::vector<rulesExpected>& want = rulesList();
  ASSERT_EQ(want.size(), kRuleCount);
  std::set<std::string> listed, coded;
  for (const rulesExpected& w : want) listed.insert(w.name);
  for (const RuleRecord& r : records) coded.insert(std::string(r.Name));
  for (const std::string& name : listed) EXPECT_TRUE(coded.count(name)) << "the code lacks " << name;
  for (const std::string& name : coded) EXPECT_TRUE(listed.count(name)) << "the list lacks " << name;
  ASSERT_EQ(records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    const RuleRecord& r = records[i];
    EXPECT_EQ(r.Name, want[i].name);
    EXPECT_EQ(r.Severity, want[i].severity);
    EXPECT_EQ(r.RecordSeverity, want[i].severity);
    EXPECT_EQ(r.Condition, want[i].condition);
    EXPECT_EQ(r.Unit, want[i].unit);
    EXPECT_EQ(r.Exported, want[i].exported);
    EXPECT_EQ(r.Exported, std::isupper(static_cast<unsigned char>(r.Name[0])) != 0);
    EXPECT_EQ(r.GuardPosition, want[i].guards);
    EXPECT_EQ(r.AdvisoryPosition, want[i].advisories);
    EXPECT_EQ(r.ModulePosition, want[i].module);
    // Every record carries the very identity of the condition its row names.
    std::optional<std::string> code = errors::CodeOf(r.Sentinel);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, want[i].condition);
    EXPECT_EQ(r.Subject.ends_with("Subject"), true);
    EXPECT_EQ(r.Traversal.starts_with("RunOn"), true);
    EXPECT_FALSE(r.BodyBound && r.RunBy.empty() && r.GuardPosition + r.AdvisoryPosition + r.ModulePosition == 0);
    // A rule no runner here runs names the entry point that does.
    EXPECT_EQ(r.RunBy.empty(), r.GuardPosition + r.AdvisoryPosition + r.ModulePosition > 0);
  }
}

TEST(ResolverRules, RunnerPositionsAreTheRunnersOrder) {
  std::map<int, std::string> guards, advisories, module;
  for (const RuleRecord& r : RuleRecords()) {
    if (r.GuardPosition > 0) {
      EXPECT_TRUE(guards.emplace(r.GuardPosition, r.Name).second);
    }
    if (r.AdvisoryPosition > 0) {
      EXPECT_TRUE(advisories.emplace(r.AdvisoryPosition, r.Name).second);
    }
    if (r.ModulePosition > 0) {
      EXPECT_TRUE(module.emplace(r.ModulePosition, r.Name).second);
    }
    if (r.GuardPosition > 0) {
      EXPECT_EQ(r.Severity, "fatal");
    }
    if (r.AdvisoryPosition > 0) {
      EXPECT_EQ(r.Severity, "warning");
    }
    if (r.GuardPosition + r.AdvisoryPosition + r.ModulePosition > 0) {
      EXPECT_EQ(r.View, "NormalizedView");
    }
  }
  ASSERT_EQ(guards.size(), 23u);
  EXPECT_EQ(guards.rbegin()->first, 23);
  EXPECT_EQ(guards[1], "componentTypeResolvesToACatalogEntry");
  EXPECT_EQ(guards[11], "releaseComponentAttachmentSocketDeclared");
  ASSERT_EQ(advisories.size(), 3u);
  EXPECT_EQ(advisories[3], "publishedProvidesKeyIsDeclared");
  ASSERT_EQ(module.size(), 8u);
  EXPECT_EQ(module[1], "selfInjectBlockAllowed");
  EXPECT_EQ(module[8], "subsystemAttachmentSocketDeclared");
}

TEST(ResolverRules, SentinelsByIdentity) {
  Error socket = ErrUnknownUsesSocket();
  for (const Error& sentinel :
       {Error(componentAttachmentSocketDeclared().Sentinel), Error(releaseComponentAttachmentSocketDeclared().Sentinel),
        Error(subsystemAttachmentSocketDeclared().Sentinel), Error(boundaryAttachmentSocketDeclared().Sentinel),
        Error(releaseEdgeSocketDeclared().Sentinel)}) {
    EXPECT_TRUE(sentinel == socket);
  }
  // A finding of the pin rule tests as the entity model's condition, not as the recipe-reference one.
  Error pin = manifestMappingPinsAreWellFormed().Sentinel;
  std::vector<ResolverErrorRef> found = FindingsFromObjections(
      resolvertests::parameterObjections("m.yaml", {"k"},
                                   [&](const cf::DocumentParameterSubject& s) { return s.Raise(pin, {"k"}); }),
      "Manifest");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(Is(AsError(found[0]), types::ErrMalformedVersionPin()));
  EXPECT_FALSE(Is(AsError(found[0]), ErrMalformedRecipeReference()));
  EXPECT_EQ(errors::ShortCodeOf(AsError(found[0])), "E0311");
  EXPECT_TRUE(manifestRecipeReferenceIsWellShaped().Sentinel == Error(ErrMalformedRecipeReference()));
}

TEST(ResolverRules, AnUnboundRecordFindsNothing) {
  resolvertests::emptyAggregateView view;
  for (const RuleRecord& r : RuleRecords()) {
    if (r.BodyBound) continue;
    if (r.Name == "declaredParameterRead") {
      auto objections = cf::RunOnDocumentParameters<cf::DocumentView>("agg.yaml", {"a", "b"}, view,
                                                                       declaredParameterRead());
      EXPECT_TRUE(objections.empty());
    }
  }
  EXPECT_TRUE(cf::RunOnDocument<cf::DocumentView>("agg.yaml", view, aggregateTextParsesAsATemplate()).empty());
  EXPECT_EQ(aggregateTextParsesAsATemplate().Severity.String(), "fatal");
  EXPECT_TRUE(aggregateTextParsesAsATemplate().SubjectOnly.empty());
}

}  // namespace
}  // namespace vorlane::resolver
