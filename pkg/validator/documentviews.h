#pragma once

// The validator's one-document views. A view is built for one presentation over one document and
// answers only that presentation's facts about that document; a question about another document,
// or a fact another presentation carries, is a fault of the rule's wiring and stops the program.
// Every fact the document kind does not carry is refused by the framework's document base.
//
// The Release and Manifest chain views present only the shape of an extends chain, which has no
// file of its own: they answer their two chain facts for the empty path alone.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/compiler/constraint/views.h"
#include "pkg/types/component.h"

namespace vorlane::validator {

namespace cf = compiler::constraint;
using cf::Flagged;

// What the chain rules judge: the link that closes the chain, whether it closes, and how many
// entities the walk reached (the extending one included) when it does not.
struct extendsChainShape {
  cf::ExtendsChainCycleEdge cycle;
  bool closes = false;
  int64_t reached = 0;
};

// The presentations.
inline constexpr const char* kPresentsChainAssertions = "the assertions declared across the chain the Component extends";
inline constexpr const char* kPresentsComponentSchemaBlock = "the Component's authored schema block";
inline constexpr const char* kPresentsComponentChainShape = "the shape of the chain the Component extends";
inline constexpr const char* kPresentsComponentSelectors = "the selectors the Component's own document declares";
inline constexpr const char* kPresentsFeatureSchemaBlock = "the Feature's authored schema block";
inline constexpr const char* kPresentsFeatureChainShape = "the shape of the chain the Feature extends";
inline constexpr const char* kPresentsFeatureSelectors = "the selectors the Feature's own document declares";

class componentDocumentView final : public cf::ComponentDocumentBase {
 public:
  std::vector<std::string> EntityAssertionNameSet(const std::string& path) const override;
  Flagged<std::string> EntityAssertionDeclaringEntity(const std::string& path,
                                                      const std::string& assertionName) const override;
  std::vector<std::string> ComponentSchemaPillarKeys(const std::string& path) const override;
  Flagged<cf::ExtendsChainCycleEdge> ComponentExtendsChainCycleEdge(const std::string& path) const override;
  Flagged<int64_t> ComponentExtendsChainLength(const std::string& path) const override;
  std::vector<cf::DeclaredSelector> ComponentSocketSelectors(const std::string& path) const override;
  std::vector<cf::DeclaredSelector> ComponentSlotSelectors(const std::string& path) const override;

 private:
  friend componentDocumentView newComponentDocumentView(std::string path, const std::vector<types::Component>& chain);
  friend componentDocumentView presentComponentSchemaBlock(std::string path, std::vector<std::string> keys);
  friend componentDocumentView presentComponentChainShape(std::string path, extendsChainShape shape);
  friend componentDocumentView PresentComponentDeclaredSelectors(std::string path, const types::Component& component);
  friend std::vector<std::string> chainAssertionNames(const componentDocumentView& view);

  void check(const char* fact, const std::string& asked, const char* needed) const;

  const char* presents = "";
  std::string path;
  std::vector<std::string> declarations;
  std::vector<std::string> names;
  std::map<std::string, std::string> declaredBy;
  std::vector<std::string> pillarKeys;
  extendsChainShape shape;
  std::vector<cf::DeclaredSelector> socketSelectors;
  std::vector<cf::DeclaredSelector> slotSelectors;
};

class featureDocumentView final : public cf::FeatureDocumentBase {
 public:
  std::vector<std::string> FeatureSchemaPillarKeys(const std::string& path) const override;
  Flagged<cf::ExtendsChainCycleEdge> FeatureExtendsChainCycleEdge(const std::string& path) const override;
  Flagged<int64_t> FeatureExtendsChainLength(const std::string& path) const override;
  std::vector<cf::DeclaredSelector> FeatureSocketSelectors(const std::string& path) const override;
  std::vector<cf::DeclaredSelector> FeatureSlotSelectors(const std::string& path) const override;

 private:
  friend featureDocumentView presentFeatureSchemaBlock(std::string path, std::vector<std::string> keys);
  friend featureDocumentView presentFeatureChainShape(std::string path, extendsChainShape shape);
  friend featureDocumentView PresentFeatureDeclaredSelectors(std::string path, const types::Feature& feature);

  void check(const char* fact, const std::string& asked, const char* needed) const;

  const char* presents = "";
  std::string path;
  std::vector<std::string> pillarKeys;
  extendsChainShape shape;
  std::vector<cf::DeclaredSelector> socketSelectors;
  std::vector<cf::DeclaredSelector> slotSelectors;
};

// The assertions declared across the chain, given from the entity itself to its root base.
componentDocumentView newComponentDocumentView(std::string path, const std::vector<types::Component>& chain);
// The distinct assertion names of such a view, in first order.
std::vector<std::string> chainAssertionNames(const componentDocumentView& view);
componentDocumentView presentComponentSchemaBlock(std::string path, std::vector<std::string> keys);
componentDocumentView presentComponentChainShape(std::string path, extendsChainShape shape);
// Socket selectors of usesSchema in key order; slot selectors of the Component's own
// featuresSchema, then of each socket's featuresSchema. Taken as written, nothing parsed.
componentDocumentView PresentComponentDeclaredSelectors(std::string path, const types::Component& component);

featureDocumentView presentFeatureSchemaBlock(std::string path, std::vector<std::string> keys);
featureDocumentView presentFeatureChainShape(std::string path, extendsChainShape shape);
// As for a Component, without the featuresSchema of the sockets.
featureDocumentView PresentFeatureDeclaredSelectors(std::string path, const types::Feature& feature);

class releaseChainDocumentView final : public cf::ReleaseDocumentBase {
 public:
  explicit releaseChainDocumentView(extendsChainShape shape) : shape(std::move(shape)) {}

  Flagged<cf::ExtendsChainCycleEdge> ReleaseExtendsChainCycleEdge(const std::string& path) const override;
  Flagged<int64_t> ReleaseExtendsChainLength(const std::string& path) const override;
  std::vector<cf::BoundaryPlacement> ReleaseBoundaryPlacements() const override;
  Flagged<std::string> ReleaseExtendsChainBoundariesDeclaredBy(const std::string& path) const override;
  Flagged<std::string> ReleaseExtendsChainComponentsDeclaredBy(const std::string& path) const override;
  std::vector<std::string> ReleaseExtendsChainInheritedLiteralDirectories(const std::string& path) const override;

 private:
  extendsChainShape shape;
};

class manifestChainDocumentView final : public cf::ManifestDocumentBase {
 public:
  explicit manifestChainDocumentView(extendsChainShape shape) : shape(std::move(shape)) {}

  Flagged<cf::ExtendsChainCycleEdge> ManifestExtendsChainCycleEdge(const std::string& path) const override;
  Flagged<int64_t> ManifestExtendsChainLength(const std::string& path) const override;
  std::vector<std::string> ManifestAnnotationBindingKeys(const std::string& path) const override;
  Flagged<std::string> ManifestAnnotationBindingFeature(const std::string& path,
                                                        const std::string& annotationKey) const override;
  std::vector<cf::AnnotationBindingRoute> ManifestAnnotationBindingRoutes(const std::string& path,
                                                                          const std::string& annotationKey) const override;
  Flagged<cf::AnnotationSubkeyTarget> AnnotationBindingSubkeyTarget(const std::string& path,
                                                                    const std::string& annotationKey,
                                                                    const std::string& subkey) const override;
  Flagged<std::vector<cf::AnnotationBindingRoute>> AnnotationBindingDeclaredRoutes(
      const std::string& path, const std::string& annotationKey) const override;
  std::vector<cf::ManifestRecipeMapping> ManifestRecipeMappingEntries(const std::string& path) const override;
  Flagged<std::string> ManifestRecipeMappingReference(const std::string& path, const std::string& tier,
                                                      const std::string& axis, const std::string& key) const override;

 private:
  extendsChainShape shape;
};

}  // namespace vorlane::validator
