#include "pkg/resolver/conditions.h"

#include <gtest/gtest.h>

#include "pkg/errors/condition.h"
#include "pkg/types/conditions.h"

namespace vorlane::resolver {
namespace {

// The conditions as the stage's list gives them, in registration order.
struct conditionsExpected {
  std::string code, shortCode;
  int place;
  std::string message;
};

const std::vector<conditionsExpected>& conditionsList() {
  static const std::vector<conditionsExpected> list = {
      {"invalid-parameter-ref", "E0158", 1,
       "invalid parameter reference: check the {{ .parameters.* }} expression names a declared parameter and parses as a Go template"},
      {"document-not-loadable", "E0175", 4,
       "file load failed: the file could not be read, or its bytes did not parse"},
      {"manifest-reserved-prefix", "E0161", 1,
       "Manifest annotation binding uses reserved prefix"},
      {"manifest-cross-binding-pillar-collision", "E0160", 1,
       "Manifest annotation bindings collide on same Feature path+pillar"},
      {"malformed-recipe-reference", "E0095", 1,
       "malformed recipe reference in a Manifest mapping value"},
      {"annotation-binding-target-unresolved", "E0253", 1,
       "annotation binding does not resolve against its target Feature"},
      {"annotation-subkey-not-conforming", "E0254", 1,
       "annotation subkey does not conform to the target Feature's schema at the routed pillar"},
      {"annotation-subkey-not-bound", "E0363", 1,
       "annotation subkey is not routed by the annotation's binding"},
      {"annotation-scalar-not-routable", "E0367", 1,
       "a scalar annotation value does not route to exactly one path of its binding"},
      {"annotation-side-pillar-mismatch", "E0255", 1,
       "annotation routes through a pillar its authoring side may not use"},
      {"annotation-binding-pillar-overlap", "E0256", 1,
       "annotation binding declares one path in both pillar lists"},
      {"invalid-inject-key", "E0156", 1,
       "invalid inject key: the from-key must name a provides key its source publishes"},
      {"inject-entry-ambiguous", "E0014", 1,
       "inject entry carries both `value:` and `from:`; schema requires exactly one"},
      {"uses-inject-value", "E0362", 1,
       "inject entry on a connection carries `value:`; a connection delivers the target's published keys, each named with `from:`"},
      {"attachment-inject-value", "E0372", 1,
       "inject entry on an attachment carries `value:`; an attachment delivers the keys its FeatureRecipe publishes, each named with `from:`, and a literal belongs in the component's own inject block"},
      {"inject-delivery-shape", "E0355", 1,
       "inject delivery: shape must be a list of entries, each `in:` with exactly one of `from:` or `value:`"},
      {"schema-conformance", "E0168", 1,
       "authored pillar does not conform to its declared schema"},
      {"schema-contract-compile-failure", "E0257", 1,
       "declared schema contract could not be compiled into a usable schema, so nothing was validated against it: correct the contract where it is declared, or remove it if the configuration it covers needs no validation"},
      {"attachment-slot-shape", "E0150", 1,
       "attachment does not conform to its declared slot shape"},
      {"attachment-slot-near-miss", "E0149", 1,
       "attachment name is a near miss for a declared slot"},
      {"misnamed-slot-fill", "E0328", 1,
       "attachment written under a name no slot declares fits a slot its component leaves empty"},
      {"uses-socket-near-miss", "E0174", 1,
       "uses socket name is a near miss for a declared socket"},
      {"provides-key-not-declared", "E0167", 1,
       "Recipe publishes a provides key its Component does not declare"},
      {"unread-parameter", "E0173", 1,
       "declared parameter is read by no reference in the Aggregate"},
      {"internal-catalog-view-disagreement", "E0154", 1,
       "the compiler's own views of the catalog disagree"},
      {"missing-required-feature", "E0162", 1,
       "missing required feature: attach a Feature of the required type to the component"},
      {"feature-merge-conflict", "E0153", 1,
       "feature merge conflict: reconcile the Aggregate and Release declarations for the feature"},
      {"unknown-uses-socket", "E0171", 1,
       "unknown uses socket: name a socket the entity declares in its usesSchema — only a component's own uses block may name one the catalog did not declare"},
      {"connection-attachment-slot-undeclared", "E0315", 1,
       "a connection carries an attachment under a name its socket declares no slot for"},
      {"self-inject-forbidden", "E0169", 1,
       "self-inject on component without spec.inject allowlist"},
      {"inject-key-collision", "E0155", 1,
       "duplicate delivery key across inject sources"},
      {"missing-required-socket", "E0163", 1,
       "required uses socket not populated"},
      {"parameter-missing", "E0165", 1,
       "required parameter not supplied"},
      {"parameter-contract-violation", "E0164", 1,
       "parameter contract violated"},
      {"duplicate-boundary-component", "E0151", 1,
       "component declared in more than one boundary: declare each component in exactly one boundary"},
      {"release-not-in-canonical-form", "E0172", 4,
       "release reached resolve un-normalized (non-empty root components alongside a synthesized default boundary)"},
      {"release-chain-composes-both-routing-keys", "E0296", 1,
       "release extends chain composes both named boundaries and top-level components: declare one routing shape across the chain, never both"},
      {"inherited-boundary-directory-is-literal", "E0297", 1,
       "inherited boundary directory carries no template variable, so it resolves to the path the extended Release writes to"},
      {"verdict-plugin-trust-mismatch", "E0246", 4,
       "the digest recorded as trusted for this plugin does not match the digest its cached manifest reports"},
      {"manifest-implements-mismatch", "E0096", 1,
       "Manifest mapping entry's recipe spec.implements does not match the mapped component-type / feature-type key"},
      {"duplicate-triad-identity", "E0152", 3,
       "duplicate Aggregate/Manifest identity (metadata.name) in the Release directory"},
      {"triad-ref-unresolvable", "E0170", 3,
       "Aggregate/Manifest reference unresolvable"},
  };
  return list;
}

TEST(ResolverConditions, RegisteredInTheListsOrderWithItsTexts) {
  const std::vector<conditionsExpected>& want = conditionsList();
  ASSERT_EQ(want.size(), kConditionCount);
  const ConditionRow* rows = ConditionRows();
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].code);
    EXPECT_EQ(rows[i].Code, want[i].code);
    EXPECT_EQ(rows[i].ShortCode, want[i].shortCode);
    EXPECT_EQ(rows[i].Place, want[i].place);
    EXPECT_EQ(rows[i].Message, want[i].message);
    // Places 3 and 4 carry a reason, place 1 none.
    EXPECT_EQ(rows[i].Reason.empty(), want[i].place == 1);
    std::optional<errors::Condition> registered = errors::ConditionByShortCode(want[i].shortCode);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->Code, want[i].code);
    EXPECT_EQ(registered->Message, want[i].message);
  }
}

TEST(ResolverConditions, LookupsAndReasons) {
  std::optional<errors::Condition> e0014 = errors::ConditionByShortCode("E0014");
  ASSERT_TRUE(e0014);
  EXPECT_EQ(e0014->Code, "inject-entry-ambiguous");
  EXPECT_EQ(e0014->Message, "inject entry carries both `value:` and `from:`; schema requires exactly one");
  // E0311 is the entity model's, and none of this package's rows.
  std::optional<errors::Condition> e0311 = errors::ConditionByShortCode("E0311");
  ASSERT_TRUE(e0311);
  EXPECT_EQ(e0311->Code, "malformed-version-pin");
  for (size_t i = 0; i < kConditionCount; ++i) EXPECT_NE(ConditionRows()[i].ShortCode, "E0311");

  auto reasonOf = [](std::string_view code) {
    for (size_t i = 0; i < kConditionCount; ++i) {
      if (ConditionRows()[i].Code == code) return std::string(ConditionRows()[i].Reason);
    }
    return std::string("<no row>");
  };
  EXPECT_EQ(reasonOf("triad-ref-unresolvable"),
            "Triad resolution evaluates the rule, when a Release's bare-identity aggregate or manifest reference "
            "matches nothing in the Release directory, the catalog, or the registry. The resolution chooses which "
            "documents a build will read, so it happens ahead of every declared stage and no stage holds the "
            "candidates it searched.");
  EXPECT_EQ(reasonOf("schema-conformance"), "");
  EXPECT_EQ(reasonOf("document-not-loadable").substr(0, 56),
            "A file a build had to read, or a Vorlane document a whol");
}

TEST(ResolverConditions, AccessorsAnswerTheRegisteredIdentity) {
  EXPECT_EQ(ErrTriadRefUnresolvable().ErrorShortCode(), "E0170");
  EXPECT_EQ(ErrDocumentNotLoadable().ErrorCode(), "document-not-loadable");
  EXPECT_EQ(Error(ErrSchemaConformance()).Text(), "authored pillar does not conform to its declared schema");
  EXPECT_FALSE(ErrUnknownUsesSocket() == ErrSchemaConformance());
}

}  // namespace
}  // namespace vorlane::resolver
