#include "internal/compiler/constraint/kinds.h"

#include <gtest/gtest.h>

#include <cctype>

#include "internal/compiler/constraint/constraint_internal.h"
#include "pkg/errors/errors.h"

namespace vorlane::compiler::constraint {
namespace {

const errors::Identity& kindProbe() {
  static const errors::Identity id =
      errors::Register("test-constraint-kind-probe", "the subject was probed", "E9604", "", 1, "");
  return id;
}

// The subject kinds as designed, in the designed order: the interface, its private marker, its
// coordinate accessors in slot order with the record field each gives, and its constructors
// (plain; written_in: only the one that takes the document word; plain_and_written_in: both;
// delivery: file, then the document word, which it also stores).
struct kindRow {
  std::string name, marker;
  std::vector<std::pair<std::string, std::string>> accessors;
  std::string form;
};

const std::vector<kindRow>& designedKinds() {
  static const std::vector<kindRow> rows = {
      {"DocumentSubject", "document", {}, "plain"},
      {"DocumentParameterSubject", "documentParameter", {{"ParameterName", "parameter"}}, "plain"},
      {"DocumentAssertionSubject", "documentAssertion", {{"AssertionName", "assertion"}}, "plain"},
      {"DocumentSchemaPillarSubject", "documentSchemaPillar", {{"SchemaPillarKey", "key"}}, "plain"},
      {"DocumentOutputLabelSubject",
       "documentOutputLabel",
       {{"OutputLabelBlock", "block"}, {"OutputLabelKey", "key"}},
       "plain"},
      {"DocumentRecipeSourceFieldSubject", "documentRecipeSourceField", {{"RecipeSourceField", "field"}}, "plain"},
      {"DocumentAnnotationBindingSubject", "documentAnnotationBinding", {{"AnnotationBindingKey", "binding"}}, "plain"},
      {"DocumentMappingEntrySubject",
       "documentMappingEntry",
       {{"MappingAxis", "axis"}, {"MappingKey", "key"}, {"MappingTier", "tier"}},
       "plain"},
      {"NodeSubject", "node", {{"NodeID", "nodeID"}}, "plain"},
      {"NodeSocketSubject", "nodeSocket", {{"NodeID", "node"}, {"SocketName", "socket"}}, "plain"},
      {"NodeSlotSubject", "nodeSlot", {{"NodeID", "node"}, {"SlotName", "slot"}}, "plain_and_written_in"},
      {"NodeMechanismSubject", "nodeMechanism", {{"MechanismName", "mechanism"}, {"NodeID", "node"}}, "plain"},
      {"NodeMechanismDeliveryKeySubject",
       "nodeMechanismDeliveryKey",
       {{"DeliveryKey", "key"}, {"MechanismName", "mechanism"}, {"NodeID", "node"}},
       "plain"},
      {"NodeAttachmentSubject",
       "nodeAttachment",
       {{"AttachmentName", "attachment"}, {"NodeID", "node"}},
       "plain_and_written_in"},
      {"NodeAttachmentSocketSubject",
       "nodeAttachmentSocket",
       {{"AttachmentName", "attachment"}, {"NodeID", "node"}, {"SocketName", "socket"}},
       "plain_and_written_in"},
      {"NodeAttachmentPillarLeafSubject",
       "nodeAttachmentPillarLeaf",
       {{"AttachmentName", "attachment"}, {"LeafName", "leaf"}, {"NodeID", "node"}, {"PillarName", "pillar"}},
       "plain"},
      {"NodeLocalsKeySubject", "nodeLocalsKey", {{"LocalsKey", "key"}, {"NodeID", "node"}}, "plain"},
      {"NodeAttachmentLocalsKeySubject",
       "nodeAttachmentLocalsKey",
       {{"AttachmentName", "attachment"}, {"LocalsKey", "key"}, {"NodeID", "node"}},
       "plain"},
      {"NodeTemplateFieldSubject", "nodeTemplateField", {{"NodeID", "node"}, {"TemplateField", "field"}}, "plain"},
      {"NodeAttachmentTemplateFieldSubject",
       "nodeAttachmentTemplateField",
       {{"AttachmentName", "attachment"}, {"NodeID", "node"}, {"TemplateField", "field"}},
       "plain"},
      {"NodeProvidesKeySubject", "nodeProvidesKey", {{"NodeID", "node"}, {"ProvidesKey", "key"}}, "plain"},
      {"NodePipelineStepSubject", "nodePipelineStep", {{"NodeID", "node"}, {"StepID", "stepID"}}, "plain"},
      {"NodeAttachmentPipelineStepSubject",
       "nodeAttachmentPipelineStep",
       {{"AttachmentName", "attachment"}, {"NodeID", "node"}, {"StepID", "stepID"}},
       "plain"},
      {"NodePathSubject", "nodePath", {{"EmittedPath", "path"}, {"NodeID", "node"}}, "plain"},
      {"NodeAttachmentPathSubject",
       "nodeAttachmentPath",
       {{"AttachmentName", "attachment"}, {"EmittedPath", "path"}, {"NodeID", "node"}},
       "plain"},
      {"NodeArtifactSubject", "nodeArtifact", {{"ArtifactName", "artifact"}, {"NodeID", "node"}}, "plain"},
      {"NodeArtifactsEntrySubject",
       "nodeArtifactsEntry",
       {{"ArtifactsEntryKey", "entry"}, {"NodeID", "node"}},
       "plain"},
      {"NodeRecipeImportFieldSubject",
       "nodeRecipeImportField",
       {{"NodeID", "node"}, {"RecipeImportField", "field"}},
       "plain"},
      {"NodeRecipeBoundaryBlockSubject",
       "nodeRecipeBoundaryBlock",
       {{"NodeID", "node"}, {"RecipeBoundaryBlock", "block"}},
       "plain"},
      {"NodeAttachmentArtifactSubject",
       "nodeAttachmentArtifact",
       {{"ArtifactName", "artifact"}, {"AttachmentName", "attachment"}, {"NodeID", "node"}},
       "plain"},
      {"SubsystemAttachmentSubject",
       "subsystemAttachment",
       {{"AttachmentName", "attachment"}, {"SubsystemPath", "subsystem"}},
       "plain"},
      {"BoundaryAttachmentSubject",
       "boundaryAttachment",
       {{"AttachmentName", "attachment"}, {"BoundaryPath", "boundary"}},
       "plain"},
      {"BoundaryAttachmentLocalsKeySubject",
       "boundaryAttachmentLocalsKey",
       {{"AttachmentName", "attachment"}, {"BoundaryPath", "boundary"}, {"LocalsKey", "key"}},
       "plain"},
      {"BoundaryAttachmentTemplateFieldSubject",
       "boundaryAttachmentTemplateField",
       {{"AttachmentName", "attachment"}, {"BoundaryPath", "boundary"}, {"TemplateField", "field"}},
       "plain"},
      {"BoundaryPathTemplateFieldSubject",
       "boundaryPathTemplateField",
       {{"BoundaryPath", "boundary"}, {"PathTemplateField", "field"}},
       "plain"},
      {"BoundaryAttachmentPathSubject",
       "boundaryAttachmentPath",
       {{"AttachmentName", "attachment"}, {"BoundaryPath", "boundary"}, {"EmittedPath", "path"}},
       "plain"},
      {"AssemblyPathProviderSubject",
       "assemblyPathProvider",
       {{"AssemblyPath", "assemblyPath"}, {"ProviderName", "provider"}},
       "plain"},
      {"BoundaryAttachmentPipelineStepSubject",
       "boundaryAttachmentPipelineStep",
       {{"AttachmentName", "attachment"}, {"BoundaryPath", "boundary"}, {"StepID", "stepID"}},
       "plain"},
      {"BoundaryAttachmentArtifactSubject",
       "boundaryAttachmentArtifact",
       {{"ArtifactName", "artifact"}, {"AttachmentName", "attachment"}, {"BoundaryPath", "boundary"}},
       "plain"},
      {"ModuleSubject", "module", {{"ModulePath", "modulePath"}}, "plain"},
      {"EdgeSubject", "edge", {{"AliasName", "alias"}, {"NodeID", "node"}, {"SocketName", "socket"}}, "written_in"},
      {"OriginatedConnectionSubject",
       "originatedConnection",
       {{"AliasName", "alias"},
        {"NodeID", "node"},
        {"OriginAttachment", "attachment"},
        {"OriginKind", "kind"},
        {"SocketName", "socket"},
        {"TargetNodeID", "target"}},
       "written_in"},
      {"ReleaseEdgeConfigurationSubject",
       "releaseEdgeConfiguration",
       {{"AliasName", "alias"},
        {"AuthoringDocumentKind", "document"},
        {"BoundaryPath", "boundary"},
        {"NodeID", "node"},
        {"SocketName", "socket"}},
       "plain"},
      {"BoundaryPlacementSubject",
       "boundaryPlacement",
       {{"AuthoringDocumentKind", "document"},
        {"BoundaryPath", "boundary"},
        {"PlacementAxis", "axis"},
        {"PlacementReference", "reference"}},
       "plain"},
      {"AuthoredAnnotationSubject",
       "authoredAnnotation",
       {{"AnnotationComponentName", "component"},
        {"AnnotationKey", "key"},
        {"AnnotationScopePath", "scope"},
        {"AnnotationSubkey", "subkey"},
        {"AuthoringDocumentKind", "document"}},
       "plain"},
      {"BoundaryComponentReferenceSubject",
       "boundaryComponentReference",
       {{"ComponentReference", "reference"}},
       "plain"},
      {"InjectDeliverySubject",
       "injectDelivery",
       {{"AuthoringDocumentKind", "document"}, {"InjectBlockPath", "block"}, {"MechanismName", "mechanism"}},
       "delivery"},
  };
  return rows;
}

bool takesDocument(const std::string& form) { return form != "plain"; }

TEST(KindsTest, RegistryIsTheDesignedTable) {
  const std::vector<kindRow>& rows = designedKinds();
  std::vector<subjectKindEntry> kinds = subjectKindRegistry();
  ASSERT_EQ(rows.size(), 47u);
  ASSERT_EQ(kinds.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const kindRow& row = rows[i];
    const subjectKindEntry& kind = kinds[i];
    EXPECT_EQ(kind.name, row.name);
    EXPECT_EQ(kind.marker, row.marker);
    EXPECT_EQ(kind.form, row.form);
    std::string lowered = row.name;
    lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    EXPECT_EQ(kind.record, lowered) << "the record is the interface with a small first letter";
    ASSERT_EQ(kind.accessors.size(), row.accessors.size()) << row.name;
    for (size_t a = 0; a < row.accessors.size(); ++a) {
      EXPECT_EQ(kind.accessors[a].name, row.accessors[a].first) << row.name;
      EXPECT_EQ(kind.accessors[a].field, row.accessors[a].second) << row.name;
      if (a > 0) {
        EXPECT_LT(row.accessors[a - 1].first, row.accessors[a].first) << row.name << ": slot order";
      }
    }
    EXPECT_EQ(static_cast<bool>(kind.makePlain), row.form == "plain" || row.form == "plain_and_written_in") << row.name;
  }
}

TEST(KindsTest, EveryKindAgreesWithTheDesignedTable) {
  const std::vector<kindRow>& rows = designedKinds();
  std::vector<subjectKindEntry> kinds = subjectKindRegistry();
  ASSERT_EQ(kinds.size(), rows.size());
  const std::string word = "release";
  for (size_t i = 0; i < rows.size(); ++i) {
    const kindRow& row = rows[i];
    const subjectKindEntry& kind = kinds[i];
    std::vector<std::string> values;
    for (const auto& [name, field] : row.accessors) values.push_back(row.name + "-" + field);
    const std::string file = row.name + ".yaml";
    std::shared_ptr<const Subject> subject = kind.make(file, {"spec", "at", row.name}, word, values);
    ASSERT_NE(subject, nullptr) << row.name;

    for (size_t a = 0; a < row.accessors.size(); ++a) {
      std::string want = values[a];
      if (row.form == "delivery" && row.accessors[a].second == "document") want = word;
      EXPECT_EQ(kind.accessors[a].read(*subject), want) << row.name << "." << row.accessors[a].first;
    }
    EXPECT_EQ(subject->Locator(), ".spec.at." + row.name) << row.name;
    EXPECT_EQ(subject->SourceFile(), file) << row.name;

    Objection o = subject->RaiseAt(kindProbe(), "deeper.key", {"v"});
    EXPECT_EQ(o.Locator(), ".spec.at." + row.name + ".deeper.key") << row.name;
    EXPECT_EQ(o.SourceFile(), file) << row.name;
    EXPECT_EQ(o.AuthoringDocument(), takesDocument(row.form) ? word : "")
        << row.name << ": only the constructors that take the word record it";

    for (const subjectKindEntry& other : kinds) {
      EXPECT_EQ(other.isKind(*subject), other.name == kind.name) << row.name << " as " << other.name;
    }

    if (kind.makePlain) {
      std::shared_ptr<const Subject> plain = kind.makePlain(file, {"spec", "at", row.name}, values);
      EXPECT_EQ(plain->Raise(kindProbe(), {"v"}).AuthoringDocument(), "") << row.name;
      if (takesDocument(row.form)) {
        // The traversals pass the empty word when no attachment site is recorded.
        std::shared_ptr<const Subject> unrecorded = kind.make(file, {"spec", "at", row.name}, "", values);
        EXPECT_EQ(unrecorded->Raise(kindProbe(), {"v"}), plain->Raise(kindProbe(), {"v"})) << row.name;
        EXPECT_EQ(unrecorded->Locator(), plain->Locator()) << row.name;
        for (const kindAccessor& a : kind.accessors) EXPECT_EQ(a.read(*unrecorded), a.read(*plain)) << row.name;
      }
    }
  }
}

TEST(KindsTest, AgreeingFieldsDoNotMakeOneKindAnother) {
  std::shared_ptr<const NodeArtifactSubject> artifact =
      newNodeArtifactSubject("r.yaml", {"spec", "artifacts", "logs"}, "logs", "web");
  std::shared_ptr<const Subject> asSubject = artifact;
  EXPECT_EQ(std::dynamic_pointer_cast<const NodeArtifactsEntrySubject>(asSubject), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const NodeArtifactSubject>(asSubject), nullptr);
  EXPECT_EQ(artifact->ArtifactName(), "logs");
  EXPECT_EQ(artifact->NodeID(), "web");
}

TEST(KindsTest, DocumentWordAsCoordinateOrAsProvenance) {
  auto placement =
      newBoundaryPlacementSubject("rel.yaml", {"spec", "boundaries", "eu"}, "release", "eu", "named-component", "web");
  EXPECT_EQ(placement->AuthoringDocumentKind(), "release");
  EXPECT_EQ(placement->Raise(kindProbe()).AuthoringDocument(), "") << "its provenance records no document";

  auto delivery = newInjectDeliverySubject("rel.yaml", "release", "spec.inject.env", "env", {"spec", "inject"});
  EXPECT_EQ(delivery->AuthoringDocumentKind(), "release");
  EXPECT_EQ(delivery->Raise(kindProbe()).AuthoringDocument(), "release");
  EXPECT_EQ(delivery->InjectBlockPath(), "spec.inject.env");
  EXPECT_EQ(delivery->MechanismName(), "env");

  auto attachment = newNodeAttachmentSubjectWrittenIn("aggregate", "agg.yaml", "web", "cache",
                                                      {"spec", "components", "web", "features", "cache"});
  EXPECT_EQ(attachment->NodeID(), "web");
  EXPECT_EQ(attachment->AttachmentName(), "cache");
  EXPECT_EQ(attachment->Raise(kindProbe()).AuthoringDocument(), "aggregate");

  auto edge = newEdgeSubjectWrittenIn("release", "rel.yaml", "web", "db", "main", {"spec", "components", "web"});
  EXPECT_EQ(edge->NodeID(), "web");
  EXPECT_EQ(edge->SocketName(), "db");
  EXPECT_EQ(edge->AliasName(), "main");

  auto drawn = newOriginatedConnectionSubjectWrittenIn("aggregate", "agg.yaml", "web", "attachment", "cache", "db",
                                                       "main", "shop.db", {});
  EXPECT_EQ(drawn->NodeID(), "web");
  EXPECT_EQ(drawn->OriginKind(), "attachment");
  EXPECT_EQ(drawn->OriginAttachment(), "cache");
  EXPECT_EQ(drawn->SocketName(), "db");
  EXPECT_EQ(drawn->AliasName(), "main");
  EXPECT_EQ(drawn->TargetNodeID(), "shop.db");
}

TEST(KindsTest, WholeDocumentSubjectStaysAtItsFile) {
  auto document = newDocumentSubject("recipe.yaml", {});
  Objection o = document->RaiseAt(kindProbe(), "spec.source");
  EXPECT_EQ(o.Locator(), "");
  EXPECT_EQ(o.SourceFile(), "recipe.yaml");
  EXPECT_EQ(o.Detail(), std::vector<std::string>{"spec.source"});
}

TEST(KindsTest, TheSegmentsAreTheSubjectsOwn) {
  std::vector<std::string> segments = {"spec", "parameters", "replicas"};
  auto parameter = newDocumentParameterSubject("agg.yaml", segments, "replicas");
  segments[2] = "changed";
  EXPECT_EQ(parameter->RaiseAt(kindProbe(), "min").Locator(), ".spec.parameters.replicas.min");
}

}  // namespace
}  // namespace vorlane::compiler::constraint
