#include "pkg/validator/documentviews.h"

#include <gtest/gtest.h>

#include "pkg/validator/rules.h"
#include "pkg/validator/support_test.h"

namespace vorlane::validator {
namespace {

using testsupport::Entities;

std::vector<std::string> viewsSelectorTexts(const std::vector<cf::DeclaredSelector>& selectors) {
  std::vector<std::string> out;
  for (const cf::DeclaredSelector& s : selectors) out.push_back(s.Socket + "|" + s.Slot + "|" + s.Selector);
  return out;
}

TEST(DocumentViews, DeclaredSelectorsInPresentationOrder) {
  auto components = Entities<types::Component>("selectors.yaml");
  componentDocumentView view = PresentComponentDeclaredSelectors("c.yaml", components.at("two-sockets"));
  EXPECT_EQ(viewsSelectorTexts(view.ComponentSocketSelectors("c.yaml")),
            (std::vector<std::string>{"db||role=db", "cache||role=cache"}));
  EXPECT_EQ(viewsSelectorTexts(view.ComponentSlotSelectors("c.yaml")),
            (std::vector<std::string>{"|logs|kind=logs", "cache|tls|kind=cert"}))
      << "the entity's own slot first";

  auto features = Entities<types::Feature>("selector_features.yaml");
  featureDocumentView feature = PresentFeatureDeclaredSelectors("f.yaml", features.at("socketed"));
  EXPECT_EQ(viewsSelectorTexts(feature.FeatureSocketSelectors("f.yaml")), (std::vector<std::string>{"db||role=db"}));
  EXPECT_TRUE(feature.FeatureSlotSelectors("f.yaml").empty()) << "a socket's slots are not presented for a Feature";
}

TEST(DocumentViews, AssertionDeclarationsAlongTheChain) {
  auto components = Entities<types::Component>("compose_components.yaml");
  // Given from the entity to its root.
  componentDocumentView view = newComponentDocumentView(
      "", {components.at("returner"), components.at("rebel"), components.at("base")});
  EXPECT_EQ(view.EntityAssertionNameSet(""), (std::vector<std::string>{"healthy", "healthy", "healthy", "ready"}));
  EXPECT_EQ(chainAssertionNames(view), (std::vector<std::string>{"healthy", "ready"}));
  EXPECT_EQ(view.EntityAssertionDeclaringEntity("", "healthy"), (Flagged<std::string>{"base", true}));
  EXPECT_EQ(view.EntityAssertionDeclaringEntity("", "ready"), (Flagged<std::string>{"returner", true}));
  EXPECT_EQ(view.EntityAssertionDeclaringEntity("", "other"), (Flagged<std::string>{"", false}));
}

TEST(DocumentViews, ChainShapes) {
  componentDocumentView closed = presentComponentChainShape("", {{"b", "a"}, true, 0});
  EXPECT_EQ(closed.ComponentExtendsChainLength(""), (Flagged<int64_t>{0, false}));
  EXPECT_EQ(closed.ComponentExtendsChainCycleEdge(""), (Flagged<cf::ExtendsChainCycleEdge>{{"b", "a"}, true}));
  componentDocumentView open = presentComponentChainShape("", {{}, false, 3});
  EXPECT_EQ(open.ComponentExtendsChainLength(""), (Flagged<int64_t>{3, true}));
  EXPECT_FALSE(open.ComponentExtendsChainCycleEdge("").second);
  EXPECT_EQ(releaseChainDocumentView({{}, false, 4}).ReleaseExtendsChainLength(""), (Flagged<int64_t>{4, true}));
  EXPECT_EQ(manifestChainDocumentView({{"m", "m"}, true, 0}).ManifestExtendsChainCycleEdge("").first.Declaring, "m");
}

TEST(DocumentViewsDeathTest, QuestionsAViewCannotAnswer) {
  auto components = Entities<types::Component>("selectors.yaml");
  componentDocumentView selectors = PresentComponentDeclaredSelectors("c.yaml", components.at("two-sockets"));
  EXPECT_DEATH((void)selectors.ComponentSchemaPillarKeys("c.yaml"),
               "componentDocumentView.ComponentSchemaPillarKeys asked of a view built from the selectors the "
               "Component's own document declares: the fact is read from the Component's authored schema block, so "
               "present that");
  EXPECT_DEATH((void)selectors.ComponentSocketSelectors("other.yaml"),
               "componentDocumentView.ComponentSocketSelectors asked about document \"other.yaml\" while presenting "
               "\"c.yaml\": a view presents one document, so present the document being asked about");
  featureDocumentView feature = presentFeatureSchemaBlock("f.yaml", {"values"});
  EXPECT_DEATH((void)feature.FeatureExtendsChainLength("f.yaml"), "featureDocumentView.FeatureExtendsChainLength asked of");
  EXPECT_DEATH((void)selectors.RecipeSourceDeclared("c.yaml"), "this view does not carry recipe-source-declared");
  releaseChainDocumentView release({});
  EXPECT_DEATH((void)release.ReleaseExtendsChainLength("r.yaml"),
               "releaseChainDocumentView.ReleaseExtendsChainLength asked about document \"r.yaml\" while presenting a "
               "chain assembled from links reached by reference, which has no file of its own: ask about that chain");
  EXPECT_DEATH((void)release.ReleaseBoundaryPlacements(),
               "releaseChainDocumentView.ReleaseBoundaryPlacements asked of a view built from the shape of the chain "
               "the Release extends: the fact is read from the Release's own document, so present that");
  manifestChainDocumentView manifest({});
  EXPECT_DEATH((void)manifest.ManifestAnnotationBindingKeys(""),
               "manifestChainDocumentView.ManifestAnnotationBindingKeys asked of a view built from the shape of the "
               "chain the Manifest extends: the fact is read from the Manifest's own document, so present that");
  EXPECT_DEATH((void)manifest.ManifestExtendsChainLength("m.yaml"), "manifestChainDocumentView.ManifestExtendsChainLength asked about document");
}

TEST(RuleRecords, TwentyThreeFatalRecordsWithTheirSentinels) {
  std::vector<ruleRecordEntry> index = ruleRecordIndex();
  ASSERT_EQ(index.size(), 23u);
  const char* codes[] = {"E0201", "E0202", "E0220", "E0202", "E0220", "E0202", "E0220", "E0202",
                         "E0220", "E0204", "E0379", "E0379", "E0210", "E0208", "E0207", "E0251",
                         "E0209", "E0267", "E0267", "E0186", "E0186", "E0361", "E0361"};
  for (size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(errors::ShortCodeOf(index[i].Sentinel).value_or(""), codes[i]) << index[i].Name;
    EXPECT_EQ(index[i].Severity, "fatal") << index[i].Name;
    bool subjectOnly = index[i].Name == "recipeOutputLabelAvoidsAReservedNamespace" ||
                       index[i].Name == "componentSchemaKeyNamesAPillar" ||
                       index[i].Name == "featureSchemaKeyNamesAPillar";
    EXPECT_EQ(!index[i].SubjectOnly.empty(), subjectOnly) << index[i].Name;
  }
  EXPECT_TRUE(index[18].SubjectOnly.starts_with("reads SchemaPillarKey, the authored key the subject carries, for the "
                                                "reason the Component document's declaration states."));
}

}  // namespace
}  // namespace vorlane::validator
