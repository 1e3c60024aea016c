#include "pkg/validator/rules.h"

#include "pkg/sourcekind/sourcekind.h"
#include "pkg/sourceresolver/netrc/netrc.h"
#include "pkg/validator/validator.h"
#include "platform/base/fmt.h"

namespace vorlane::validator {

namespace {

constexpr const char* kRulesOutputLabelSubjectOnly =
    "reads OutputLabelKey, the authored key the subject carries, and OutputLabelBlock, the block it was written in. "
    "The rule is a prefix test on that key against the roots the platform owns, so there is nothing about the "
    "document to read and no fact to narrow to.";
constexpr const char* kRulesComponentPillarSubjectOnly =
    "reads SchemaPillarKey, the authored key the subject carries. The rule is a membership test on that key against "
    "a set the block's own contract closes, so there is nothing about the document to read and no fact to narrow "
    "to.";
constexpr const char* kRulesFeaturePillarSubjectOnly =
    "reads SchemaPillarKey, the authored key the subject carries, for the reason the Component document's "
    "declaration states.";

template <class S>
using rulesBody = std::function<std::vector<cf::Objection>(const cf::DocumentView&, const S&, const Error&)>;

// A record whose body reads its own sentinel when it runs, so binding the sentinel later reaches it.
template <class S>
documentCheck<S> rulesRecord(const Error* sentinel, rulesBody<S> body, std::string subjectOnly = "") {
  documentCheck<S> check;
  check.Severity = cf::kSeverityFatal;
  check.SubjectOnly = std::move(subjectOnly);
  check.Run = [sentinel, body = std::move(body)](const cf::DocumentView& view, std::shared_ptr<const S> subject) {
    return body(view, *subject, *sentinel);
  };
  return check;
}

struct rulesTable {
#define VORLANE_VALIDATOR_RULE_MEMBER(name, subject) documentCheck<cf::subject> name;
  VORLANE_VALIDATOR_RULES(VORLANE_VALIDATOR_RULE_MEMBER)
#undef VORLANE_VALIDATOR_RULE_MEMBER
};

rulesTable buildRulesTable(rulesTable* self) {
  using DS = cf::DocumentSubject;
  rulesTable t;
  auto chainCycle = [](const char* kind) {
    return rulesBody<DS>([kind](const cf::DocumentView& v, const DS& s, const Error& e) {
      return extendsChainCycleObjections(kind, v, s, e);
    });
  };
  auto chainDepth = [](const char* kind) {
    return rulesBody<DS>([kind](const cf::DocumentView& v, const DS& s, const Error& e) {
      return extendsChainDepthObjections(kind, v, s, e);
    });
  };
  auto twin = [](auto body, bool featureRecipe) {
    return rulesBody<DS>([body, featureRecipe](const cf::DocumentView& v, const DS& s, const Error& e) {
      return body(featureRecipe, v, s, e);
    });
  };
  t.entityAssertionNamesCarryOneRule = rulesRecord<cf::DocumentAssertionSubject>(
      &self->entityAssertionNamesCarryOneRule.Sentinel, &assertionNameObjections);
  t.componentExtendsChainReachesNoEntityTwice =
      rulesRecord<DS>(&self->componentExtendsChainReachesNoEntityTwice.Sentinel, chainCycle("Component"));
  t.componentExtendsChainStaysWithinTheDepthBound =
      rulesRecord<DS>(&self->componentExtendsChainStaysWithinTheDepthBound.Sentinel, chainDepth("Component"));
  t.featureExtendsChainReachesNoEntityTwice =
      rulesRecord<DS>(&self->featureExtendsChainReachesNoEntityTwice.Sentinel, chainCycle("Feature"));
  t.featureExtendsChainStaysWithinTheDepthBound =
      rulesRecord<DS>(&self->featureExtendsChainStaysWithinTheDepthBound.Sentinel, chainDepth("Feature"));
  t.manifestExtendsChainReachesNoEntityTwice =
      rulesRecord<DS>(&self->manifestExtendsChainReachesNoEntityTwice.Sentinel, chainCycle("Manifest"));
  t.manifestExtendsChainStaysWithinTheDepthBound =
      rulesRecord<DS>(&self->manifestExtendsChainStaysWithinTheDepthBound.Sentinel, chainDepth("Manifest"));
  t.releaseExtendsChainReachesNoEntityTwice =
      rulesRecord<DS>(&self->releaseExtendsChainReachesNoEntityTwice.Sentinel, chainCycle("Release"));
  t.releaseExtendsChainStaysWithinTheDepthBound =
      rulesRecord<DS>(&self->releaseExtendsChainStaysWithinTheDepthBound.Sentinel, chainDepth("Release"));
  t.featureRecipeValuesMappingHasASource = rulesRecord<DS>(
      &self->featureRecipeValuesMappingHasASource.Sentinel, twin(&valuesMappingObjections, true));
  t.recipeOCIModuleSourceNamesOneArtifact = rulesRecord<DS>(
      &self->recipeOCIModuleSourceNamesOneArtifact.Sentinel, twin(&ociModuleSourceObjections, false));
  t.featureRecipeOCIModuleSourceNamesOneArtifact = rulesRecord<DS>(
      &self->featureRecipeOCIModuleSourceNamesOneArtifact.Sentinel, twin(&ociModuleSourceObjections, true));
  t.recipeDeclaresAnInputKind = rulesRecord<DS>(&self->recipeDeclaresAnInputKind.Sentinel, &inputKindObjections);
  t.recipeOutputLabelAvoidsAReservedNamespace = rulesRecord<cf::DocumentOutputLabelSubject>(
      &self->recipeOutputLabelAvoidsAReservedNamespace.Sentinel,
      [](const cf::DocumentView&, const cf::DocumentOutputLabelSubject& s, const Error& e) {
        return reservedNamespaceObjections(s, e);
      },
      kRulesOutputLabelSubjectOnly);
  t.recipePromotedOutputLabelIsNotAlsoLiteral = rulesRecord<cf::DocumentOutputLabelSubject>(
      &self->recipePromotedOutputLabelIsNotAlsoLiteral.Sentinel, &promotedLabelObjections);
  t.recipeSourceEntryNamesAValue = rulesRecord<cf::DocumentRecipeSourceFieldSubject>(
      &self->recipeSourceEntryNamesAValue.Sentinel, &sourceEntryObjections);
  t.recipeValuesMappingHasASource = rulesRecord<DS>(&self->recipeValuesMappingHasASource.Sentinel,
                                                    twin(&valuesMappingObjections, false));
  auto pillarKey = [](const cf::DocumentView&, const cf::DocumentSchemaPillarSubject& s, const Error& e) {
    return schemaPillarKeyObjections(s, s.SchemaPillarKey(), e);
  };
  t.componentSchemaKeyNamesAPillar = rulesRecord<cf::DocumentSchemaPillarSubject>(
      &self->componentSchemaKeyNamesAPillar.Sentinel, pillarKey, kRulesComponentPillarSubjectOnly);
  t.featureSchemaKeyNamesAPillar = rulesRecord<cf::DocumentSchemaPillarSubject>(
      &self->featureSchemaKeyNamesAPillar.Sentinel, pillarKey, kRulesFeaturePillarSubjectOnly);
  t.recipeSourceKindHasAnAdapter =
      rulesRecord<DS>(&self->recipeSourceKindHasAnAdapter.Sentinel, twin(&sourceKindObjections, false));
  t.featureRecipeSourceKindHasAnAdapter =
      rulesRecord<DS>(&self->featureRecipeSourceKindHasAnAdapter.Sentinel, twin(&sourceKindObjections, true));
  t.recipeSourceURLCarriesNoCredential =
      rulesRecord<DS>(&self->recipeSourceURLCarriesNoCredential.Sentinel, twin(&sourceURLObjections, false));
  t.featureRecipeSourceURLCarriesNoCredential = rulesRecord<DS>(
      &self->featureRecipeSourceURLCarriesNoCredential.Sentinel, twin(&sourceURLObjections, true));
  return t;
}

// Built on first use, sentinels bound by start-up, only read afterwards.
rulesTable& rulesRecords() {
  static rulesTable table;
  static const bool built = [] {
    table = buildRulesTable(&table);
    return true;
  }();
  (void)built;
  return table;
}

template <class S>
const documentCheck<S>& rulesBound(const documentCheck<S>& record, const char* name) {
  if (!record.Sentinel) Fatal(Sprintf("validator: rule record %s used before start-up bound its sentinel", name));
  return record;
}

}  // namespace

#define VORLANE_VALIDATOR_RULE_ACCESSOR(name, subject) \
  const documentCheck<cf::subject>& name() { return rulesBound(rulesRecords().name, #name); }
VORLANE_VALIDATOR_RULES(VORLANE_VALIDATOR_RULE_ACCESSOR)
#undef VORLANE_VALIDATOR_RULE_ACCESSOR

std::vector<ruleRecordEntry> ruleRecordIndex() {
  std::vector<ruleRecordEntry> out;
  const rulesTable& t = rulesRecords();
#define VORLANE_VALIDATOR_RULE_ENTRY(name, subject) \
  out.push_back({#name, t.name.Sentinel, t.name.Severity.String(), t.name.SubjectOnly});
  VORLANE_VALIDATOR_RULES(VORLANE_VALIDATOR_RULE_ENTRY)
#undef VORLANE_VALIDATOR_RULE_ENTRY
  return out;
}

void bindRuleSentinels() {
  rulesTable& t = rulesRecords();
  t.entityAssertionNamesCarryOneRule.Sentinel = ErrAssertionNameCollision();
  for (auto* record : {&t.componentExtendsChainReachesNoEntityTwice, &t.featureExtendsChainReachesNoEntityTwice,
                       &t.manifestExtendsChainReachesNoEntityTwice, &t.releaseExtendsChainReachesNoEntityTwice}) {
    record->Sentinel = ErrCyclicExtension();
  }
  for (auto* record :
       {&t.componentExtendsChainStaysWithinTheDepthBound, &t.featureExtendsChainStaysWithinTheDepthBound,
        &t.manifestExtendsChainStaysWithinTheDepthBound, &t.releaseExtendsChainStaysWithinTheDepthBound}) {
    record->Sentinel = ErrExtendsChainTooDeep();
  }
  t.featureRecipeValuesMappingHasASource.Sentinel = ErrFeatureRecipeValuesMappingRequiresSource();
  t.recipeOCIModuleSourceNamesOneArtifact.Sentinel = sourcekind::ErrOCIModuleSourceMalformed();
  t.featureRecipeOCIModuleSourceNamesOneArtifact.Sentinel = sourcekind::ErrOCIModuleSourceMalformed();
  t.recipeDeclaresAnInputKind.Sentinel = ErrRecipeNoInputKind();
  t.recipeOutputLabelAvoidsAReservedNamespace.Sentinel = ErrRecipeOutputLabelReservedNamespace();
  t.recipePromotedOutputLabelIsNotAlsoLiteral.Sentinel = ErrRecipeOutputComponentLabelCollision();
  t.recipeSourceEntryNamesAValue.Sentinel = ErrEmptySource();
  t.recipeValuesMappingHasASource.Sentinel = ErrRecipeValuesMappingRequiresSource();
  t.componentSchemaKeyNamesAPillar.Sentinel = ErrUnknownSchemaPillar();
  t.featureSchemaKeyNamesAPillar.Sentinel = ErrUnknownSchemaPillar();
  t.recipeSourceKindHasAnAdapter.Sentinel = sourcekind::ErrUnknownKind();
  t.featureRecipeSourceKindHasAnAdapter.Sentinel = sourcekind::ErrUnknownKind();
  t.recipeSourceURLCarriesNoCredential.Sentinel = sourceresolver::netrc::ErrSourceURLCarriesCredential();
  t.featureRecipeSourceURLCarriesNoCredential.Sentinel = sourceresolver::netrc::ErrSourceURLCarriesCredential();
}

}  // namespace vorlane::validator
